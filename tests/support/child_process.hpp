// A program run as a child process of a test, with its own environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvik::test {

class ChildProcess {
public:
    struct Options {
        std::vector<std::string> argv;                // argv[0] is looked up in PATH
        std::map<std::string, std::string> env;      // set over the test's own environment
        std::vector<std::pair<int, int>> passFds;    // {descriptor here, descriptor in the child}
        bool keepOutput = false;                     // else stdout and stderr go to /dev/null
    };

    explicit ChildProcess(Options options);
    ~ChildProcess();  // kills and reaps it if it still runs
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }

    // The exit status, 128 + the signal for a killed child, or nothing when
    // it still runs after `timeout`.
    std::optional<int> waitExit(std::chrono::milliseconds timeout);

    void signal(int number);

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Runs a program to its end and returns its exit status (the test fails if it hangs).
int runProgram(std::vector<std::string> argv, std::map<std::string, std::string> env = {});

}  // namespace orvik::test

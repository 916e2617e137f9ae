// Runs the built server as a child process on real pipes.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvik::test {

using namespace std::chrono_literals;

// Generous limits that only guard against hangs; they are no speed targets.
inline constexpr auto replyTimeout = 20s;

class ServerProcess {
public:
    struct Options {
        // Added to (or replacing in) the test's own environment.
        std::vector<std::pair<std::string, std::string>> env;
        bool closeStdinAtStart = false;
        bool closeStdoutAtStart = false;
        // Standard input read from this file instead of a pipe.
        std::optional<std::string> stdinPath;
        // Started ignoring SIGPIPE, as the tests do, instead of with its default.
        bool sigpipeIgnored = false;
        std::string program = ORVIK_SERVER_PATH;
    };

    ServerProcess() : ServerProcess(Options{}) {}
    explicit ServerProcess(Options options);
    ~ServerProcess();  // kills the child if it still runs
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    void send(std::string_view bytes);
    // The next line of standard output without its line feed; fails the test
    // and returns "" when none comes in time.
    std::string readLine(std::chrono::milliseconds timeout = replyTimeout);
    // Like readLine, but nothing when no line comes in time.
    std::optional<std::string> tryReadLine(std::chrono::milliseconds timeout);
    // Bytes read from standard output that do not yet form a whole line.
    const std::string& pendingOutput() const { return stdoutBuffer_; }
    void closeStdin();
    // The exit status, or nothing while the process still runs after
    // `timeout`. A death by signal reads as 128 + the signal number.
    std::optional<int> waitExit(std::chrono::milliseconds timeout = replyTimeout);
    bool running();
    // Everything written to standard error so far.
    std::string stderrText();
    pid_t pid() const { return pid_; }

private:
    bool fillStdout(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    int stderr_ = -1;
    std::string stdoutBuffer_;
    std::string stderrBuffer_;
    std::optional<int> exitStatus_;
};

// Sends each line (a line feed appended) and reads as many reply lines.
std::vector<std::string> exchange(ServerProcess& server, const std::vector<std::string>& lines);

}  // namespace orvik::test

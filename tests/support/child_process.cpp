// Child processes for tests: forked, tied to the test's life, waited for with a pidfd.
#include "support/child_process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

extern char** environ;

namespace orvik::test {

namespace {

// Copies this process's environment into a map, drops entries without '=', lets each override
// replace its key, and returns the pairs sorted by key, e.g. PATH=/bin with the override {"PATH",
// "/x"} gives PATH=/x.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& overrides) {
    std::map<std::string, std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [key, value] : overrides) merged[key] = value;
    std::vector<std::string> result;
    for (const auto& [key, value] : merged) result.push_back(key + "=" + value);
    return result;
}

// The pointers point into `strings`, which must outlive their use and not grow meanwhile; the
// trailing null ends the list as exec expects.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::ChildProcess(Options options) {
    // Everything the child needs is built before the fork: after it, only
    // async-signal-safe calls.
    auto environment = mergedEnvironment(options.env);
    auto argv = pointers(options.argv);
    auto envp = pointers(environment);
    // Taken before the fork, so the child can tell that its parent died before the death signal
    // was set.
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork: " + std::string(std::strerror(errno)));
    if (pid_ == 0) {
        // Dies with the test, even when the test crashes.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent ended between fork and prctl, no death signal would ever come, so the
        // child gives up at once.
        if (::getppid() != parent) ::_exit(127);
        if (!options.keepOutput) {
            int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // The same number only clears close-on-exec so the descriptor survives exec; another
        // number is copied there, and the copy does not carry close-on-exec.
        for (auto [here, there] : options.passFds) {
            if (here == there) ::fcntl(here, F_SETFD, 0);
            else ::dup2(here, there);
        }
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    // A reaped child, or a failed or absent fork, leaves nothing to kill or wait for.
    if (status_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

void ChildProcess::signal(int number) {
    // After the reap the process id may belong to another process, so nothing is sent.
    if (!status_) ::kill(pid_, number);
}

std::optional<int> ChildProcess::waitExit(std::chrono::milliseconds timeout) {
    if (status_) return status_;
    // The pidfd gives the timeout; when pidfd_open fails, waitpid below blocks with no limit.
    int pidfd = int(::syscall(SYS_pidfd_open, pid_, 0));
    if (pidfd >= 0) {
        pollfd entry{pidfd, POLLIN, 0};
        int ready;
        // Each retry after a signal starts the full timeout again.
        do ready = ::poll(&entry, 1, int(timeout.count()));
        while (ready < 0 && errno == EINTR);
        ::close(pidfd);
        if (ready == 0) return std::nullopt;
    }
    int status = 0;
    if (::waitpid(pid_, &status, 0) != pid_) return std::nullopt;
    // A child killed by SIGKILL (9) gives 128 + 9 = 137, as a shell reports it.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

int runProgram(std::vector<std::string> argv, std::map<std::string, std::string> env) {
    ChildProcess::Options options;
    options.argv = std::move(argv);
    options.env = std::move(env);
    ChildProcess child(std::move(options));
    auto status = child.waitExit(std::chrono::seconds(30));
    EXPECT_TRUE(status.has_value()) << "the program hangs";
    return status.value_or(-1);
}

}  // namespace orvik::test

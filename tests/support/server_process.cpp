// Runs the built server as a child process on real pipes.
#include "server_process.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// This is the process environment that mergedEnvironment copies for the child.
extern char** environ;

namespace orvik::test {

namespace {

// Entries of the test's environment whose name appears in `extra` are dropped, and `extra` is
// appended in its own order. For example, environ {"LANG=C", "PATH=/bin"} with extra
// {{"LANG","en"}} gives {"PATH=/bin", "LANG=en"}. Matching on name plus "=" keeps "LANGUAGE=x"
// when LANG is replaced.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : extra)
            if (text.starts_with(name + "=")) replaced = true;
        if (!replaced) result.emplace_back(text);
    }
    for (const auto& [name, value] : extra) result.push_back(name + "=" + value);
    return result;
}

// The result is clamped at 0, so a deadline already past makes poll return at once instead of
// blocking.
int remaining(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return int(std::max<long>(0, left.count()));
}

}  // namespace

// All pipes are close-on-exec, and only the ends passed with dup2 reach the child. No stray write
// end stays open in the child to hide end of file from the parent.
ServerProcess::ServerProcess(Options options) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Precedence for standard input: closeStdinAtStart wins over stdinPath, which wins over the
    // pipe.
    if (options.closeStdinAtStart) posix_spawn_file_actions_addclose(&actions, 0);
    else if (options.stdinPath) posix_spawn_file_actions_addopen(&actions, 0, options.stdinPath->c_str(), O_RDONLY, 0);
    else posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    if (options.closeStdoutAtStart) posix_spawn_file_actions_addclose(&actions, 1);
    else posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);

    // envp points into the strings of `env`, so `env` must outlive the posix_spawn call.
    auto env = mergedEnvironment(options.env);
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {options.program.data(), nullptr};
    // The tests ignore SIGPIPE; the server gets the default back unless the
    // options say otherwise.
    ::signal(SIGPIPE, SIG_IGN);
    // The default set names SIGPIPE, but it takes effect only with POSIX_SPAWN_SETSIGDEF. Without
    // that flag the child keeps the ignored disposition it inherits across exec.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    if (!options.sigpipeIgnored) posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    // posix_spawn returns an error number rather than setting errno, hence strerror(rc) below.
    int rc = posix_spawn(&pid_, options.program.c_str(), &actions, &attributes, argv, envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    // The parent keeps the write end of standard input and the read ends of the output pipes. The
    // child's ends are already closed here, so reads see end of file once the child exits.
    stdin_ = in[1];
    stdout_ = out[0];
    stderr_ = err[0];
    if (rc != 0) throw std::runtime_error(std::string("cannot start the server: ") + std::strerror(rc));
    ::fcntl(stderr_, F_SETFL, O_NONBLOCK);
}

// A child still running is killed and then reaped through waitExit.
ServerProcess::~ServerProcess() {
    if (running()) {
        ::kill(pid_, SIGKILL);
        waitExit(10s);
    }
    for (int fd : {stdin_, stdout_, stderr_})
        if (fd >= 0) ::close(fd);
}

// Short writes are continued and EINTR is retried. Because SIGPIPE is ignored, writing to a server
// that has exited fails with EPIPE, so the test records a failure and the rest of the bytes are
// dropped.
void ServerProcess::send(std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(stdin_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ADD_FAILURE() << "write to the server failed: " << std::strerror(errno);
            return;
        }
        bytes.remove_prefix(std::size_t(n));
    }
}

// One poll and at most one read of up to 64 KiB per call. It returns false on timeout, on error,
// or on end of file (a read of 0).
bool ServerProcess::fillStdout(std::chrono::steady_clock::time_point deadline) {
    pollfd pfd{stdout_, POLLIN, 0};
    int ready = ::poll(&pfd, 1, remaining(deadline));
    if (ready <= 0) return false;
    char chunk[65536];
    ssize_t n = ::read(stdout_, chunk, sizeof chunk);
    if (n <= 0) return false;
    stdoutBuffer_.append(chunk, std::size_t(n));
    return true;
}

// Whole lines already in the buffer are served before any new read. For example, a buffer holding
// "a\nb" returns "a" and leaves "b" in pendingOutput().
std::optional<std::string> ServerProcess::tryReadLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (auto end = stdoutBuffer_.find('\n'); end != std::string::npos) {
            std::string line = stdoutBuffer_.substr(0, end);
            stdoutBuffer_.erase(0, end + 1);
            return line;
        }
        if (!fillStdout(deadline)) return std::nullopt;
    }
}

std::string ServerProcess::readLine(std::chrono::milliseconds timeout) {
    auto line = tryReadLine(timeout);
    if (!line) {
        ADD_FAILURE() << "no reply line within " << timeout.count() << " ms; stderr: " << stderrText();
        return {};
    }
    return *line;
}

// Setting the descriptor to -1 keeps the destructor from closing it a second time.
void ServerProcess::closeStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
}

// The status is cached because a reaped child cannot be waited for again. A timeout of 0 makes one
// non-blocking check. A death by SIGKILL (9) reads as 137.
std::optional<int> ServerProcess::waitExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!exitStatus_) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(2ms);  // polling a child's end; no test waits on this alone
    }
    return exitStatus_;
}

bool ServerProcess::running() { return !waitExit(0ms).has_value(); }

// stderr is non-blocking, so the loop drains what is available and stops at EAGAIN or end of file.
// Output gathered earlier stays in the buffer.
std::string ServerProcess::stderrText() {
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(stderr_, chunk, sizeof chunk)) > 0) stderrBuffer_.append(chunk, std::size_t(n));
    return stderrBuffer_;
}

// All lines are written before any reply is read, then exactly lines.size() replies are taken in
// order.
std::vector<std::string> exchange(ServerProcess& server, const std::vector<std::string>& lines) {
    for (const auto& line : lines) server.send(line + "\n");
    std::vector<std::string> replies;
    for (std::size_t i = 0; i < lines.size(); ++i) replies.push_back(server.readLine());
    return replies;
}

}  // namespace orvik::test

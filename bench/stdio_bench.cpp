// Measures a stdio server from the outside: cold start to the first reply,
// pipelined throughput, concurrent calls, activations, and the server's peak
// memory. Runs the same measures against the floor program (one fixed reply
// per line) so every figure is also a ratio to it.
#include "support/orvik_scheme_handler.hpp"
#include "support/private_bus.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using Environment = std::vector<std::pair<std::string, std::string>>;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

class Child {
public:
    // `env` comes before the bench's own.
    explicit Child(const std::string& program, const Environment& env = {}) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        std::vector<std::string> variables;
        for (const auto& [name, value] : env) variables.push_back(name + "=" + value);
        for (char** variable = environ; *variable; ++variable) variables.emplace_back(*variable);
        std::vector<char*> envp;
        for (auto& variable : variables) envp.push_back(variable.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            throw std::runtime_error("cannot start " + program);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~Child() {
        ::close(input_);
        ::close(output_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    void write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            ssize_t n = ::write(input_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) throw std::runtime_error("write failed");
            done += std::size_t(n);
        }
    }

    // Reads until `lines` line feeds have arrived.
    void readLines(std::size_t lines) {
        char chunk[1 << 16];
        while (lines > 0) {
            ssize_t n = ::read(output_, chunk, sizeof chunk);
            if (n <= 0) throw std::runtime_error("the server stopped answering");
            lines -= std::min<std::size_t>(lines, std::count(chunk, chunk + n, '\n'));
        }
    }

    // Peak resident memory in KiB, as the kernel counts it.
    long peakKib() const {
        std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
};

std::string request(int id, const std::string& method, const std::string& params = "{}") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" + params + "}\n";
}

struct Figures {
    double coldStartMs = 0;
    double pingsPerSecond = 0;
    double listsPerSecond = 0;
    double concurrentCallsMs = 0;
    double activationMs = 0;
    long peakKib = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Writes all lines from a thread of its own while the replies are read, as a
// pipelining client does; returns the seconds from the first byte to the last
// reply.
double pipelined(Child& child, const std::string& lines, std::size_t count) {
    auto start = Clock::now();
    std::thread writer([&] { child.write(lines); });
    child.readLines(count);
    writer.join();
    return millisecondsSince(start) / 1000.0;
}

// Calls one after another, each sent once the previous one is answered; the
// first, which loads GIO, is left out.
double activationMs(const std::string& program, const Environment& desktop) {
    constexpr int calls = 500;
    auto activation = [](int id) {
        return request(id, "tools/call", R"({"name":"activate_font_families","arguments":{"families":["Inter"]}})");
    };
    Child child(program, desktop);
    child.write(activation(0));
    child.readLines(1);
    auto start = Clock::now();
    for (int i = 1; i <= calls; ++i) {
        child.write(activation(i));
        child.readLines(1);
    }
    return millisecondsSince(start) / calls;
}

Figures measure(const std::string& program, const Environment& desktop) {
    Figures figures;
    std::vector<double> starts;
    for (int i = 0; i < 21; ++i) {
        auto start = Clock::now();
        Child child(program);
        child.write(request(1, "tools/list"));
        child.readLines(1);
        starts.push_back(millisecondsSince(start));
        figures.peakKib = std::max(figures.peakKib, child.peakKib());
    }
    figures.coldStartMs = median(starts);

    constexpr int lineCount = 20000;
    Child child(program);
    std::string pings, lists, calls;
    for (int i = 0; i < lineCount; ++i) pings += request(i, "ping");
    for (int i = 0; i < lineCount; ++i) lists += request(i, "tools/list");
    for (int i = 0; i < 1000; ++i)
        calls += request(i, "tools/call", R"({"name":"get_currently_available_font_families"})");
    figures.pingsPerSecond = lineCount / pipelined(child, pings, lineCount);
    figures.listsPerSecond = lineCount / pipelined(child, lists, lineCount);
    figures.concurrentCallsMs = pipelined(child, calls, 1000) * 1000.0;
    figures.peakKib = std::max(figures.peakKib, child.peakKib());
    figures.activationMs = activationMs(program, desktop);
    return figures;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SERVER FLOOR\n", argv[0]);
        return 2;
    }
    ::signal(SIGPIPE, SIG_IGN);
    // Activations go, through a session bus of the bench's own, to a handler
    // in private XDG folders that only records them.
    orvik::test::OrvikSchemeHandler handler;
    orvik::test::PrivateBus bus;
    Environment desktop = handler.env();
    desktop.emplace_back("DBUS_SESSION_BUS_ADDRESS", bus.address());
    Figures server = measure(argv[1], desktop);
    Figures floor = measure(argv[2], desktop);
    auto row = [](const char* name, double ours, double base, const char* unit) {
        std::printf("%-38s %12.2f %12.2f %8.2fx  %s\n", name, ours, base, ours / base, unit);
    };
    std::printf("%-38s %12s %12s %9s\n", "measure", "server", "floor", "ratio");
    row("cold start to first tools/list reply", server.coldStartMs, floor.coldStartMs, "ms (median of 21)");
    row("pipelined ping", server.pingsPerSecond, floor.pingsPerSecond, "per second (20,000)");
    row("pipelined tools/list", server.listsPerSecond, floor.listsPerSecond, "per second (20,000)");
    row("1,000 concurrent current-families calls", server.concurrentCallsMs, floor.concurrentCallsMs, "ms");
    row("activation, one call after another", server.activationMs, floor.activationMs, "ms each (mean of 500)");
    row("peak resident memory (VmHWM)", server.peakKib / 1024.0, floor.peakKib / 1024.0, "MiB, worst run");
    return 0;
}

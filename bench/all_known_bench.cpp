// What the all-known exchange costs the built server: one call with a large
// hand-off file, and many calls waiting at once. Prints a report; asserts nothing.
#include "bridge/hand_off_folder.hpp"
#include "platform/distributed_notifications.hpp"
#include "support/main_queue.hpp"
#include "support/private_bus.hpp"
#include "support/server_process.hpp"
#include "support/standin_process.hpp"
#include "support/temporary_folder.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using namespace orvik;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t nameCount = 100'000;
// Fifteen runs give an odd count, so `median` picks one real sample: the eighth after sorting, at
// index 7.
constexpr int runs = 15;
// This many calls go out before any figure is read, so all of them are waiting at once when
// threads and memory are measured.
constexpr int waitingCalls = 1000;

// Names as a large library holds them: some outside ASCII, some decomposed.
std::string familiesJson(std::size_t count) {
    static const char* const stems[] = {"Inter", "Roboto", "Open Sans", "Noto Sans", "Source Serif",
                                        "\u00C4rvik", "A\u0308rvik", "\u00C9lan", "\u6E90\u30CE\u89D2"};
    static const char* const styles[] = {" Regular", " Bold", " Condensed", ""};
    // A fixed seed gives the same list on every run of the bench, so file size, reply size and
    // timings can be compared between runs.
    std::mt19937 random(20240601);
    nlohmann::json names = nlohmann::json::array();
    // Each name takes three draws in order: a stem, a number below 100000, and a style that may be
    // empty.
    for (std::size_t i = 0; i < count; ++i)
        names.push_back(std::string(stems[random() % std::size(stems)]) + " " + std::to_string(random() % 100000) +
                        styles[random() % std::size(styles)]);
    return names.dump();
}

// One line-delimited JSON-RPC request for the all-known tool; the trailing line feed is what makes
// the server take it as a whole message.
std::string callLine(int id) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
           R"(,"method":"tools/call","params":{"name":"get_all_known_font_families"}})" "\n";
}

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// Takes the vector by value, so the caller's samples stay in their order; for an even count this
// picks the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Threads and resident memory of a process, from /proc.
std::pair<int, long> threadsAndResidentKiB(pid_t pid) {
    // Both figures stay -1 when the file cannot be read or a line is missing; `stoi`/`stol` skip
    // the spaces after the label and stop at the " kB" unit.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    int threads = -1;
    long resident = -1;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Threads:", 0) == 0) threads = std::stoi(line.substr(8));
        if (line.rfind("VmRSS:", 0) == 0) resident = std::stol(line.substr(6));
    }
    return {threads, resident};
}

void largeList(test::PrivateBus& bus, test::TemporaryFolder& runtime) {
    const std::string json = familiesJson(nameCount);
    const fs::path contentFile = runtime.path() / "families.json";
    std::ofstream(contentFile, std::ios::binary) << json;

    // The stand-in's own share: writing the file the way it does.
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    bridge::createHandOffFolder();
    std::vector<double> writes;
    for (int i = 0; i < runs; ++i) {
        auto folder = bridge::HandOffFolder::open();
        // The clock starts after `open`, so only `writeFile` is timed.
        auto start = Clock::now();
        folder->writeFile(json);
        writes.push_back(milliseconds(Clock::now() - start));
    }

    auto fontManager = test::startStandIn(bus.address(), runtime.path(), {"--content-file", contentFile.string()});
    test::ServerProcess::Options options;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"XDG_RUNTIME_DIR", runtime.path().string()}};
    test::ServerProcess server(options);
    std::vector<double> calls;
    std::size_t replyBytes = 0;
    // Calls are strictly one after another, each timed from send to its reply line; `replyBytes`
    // keeps only the last reply's size.
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        server.send(callLine(i));
        replyBytes = server.readLine().size();
        calls.push_back(milliseconds(Clock::now() - start));
    }
    std::printf("all-known call, %zu names (%zu bytes of file, %zu bytes of reply), %d runs:\n", nameCount,
                json.size(), replyBytes, runs);
    std::printf("  request to reply: median %.1f ms, best %.1f ms\n", median(calls),
                *std::min_element(calls.begin(), calls.end()));
    std::printf("  of which the stand-in writing the file: median %.1f ms\n", median(writes));
    // A difference of two medians, not a median of per-run differences, so it is an estimate of
    // the server's own share.
    std::printf("  beyond the stand-in's write: median %.1f ms (target: under 100 ms)\n",
                median(calls) - median(writes));
}

void manyWaiting(test::PrivateBus& bus, test::TemporaryFolder& runtime) {
    auto fontManager = test::startStandIn(bus.address(), runtime.path(), {"--silent"});
    test::ServerProcess::Options options;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"XDG_RUNTIME_DIR", runtime.path().string()}};
    test::ServerProcess server(options);
    // The ping's reply proves the server has finished starting, so the idle figures below are not
    // taken mid start-up.
    server.send(R"({"jsonrpc":"2.0","id":0,"method":"ping"})" "\n");
    server.readLine();
    auto [idleThreads, idleResident] = threadsAndResidentKiB(server.pid());

    // Every call has subscribed once its request is on the bus.
    test::MainQueue queue(1);
    platform::DistributedNotificationCenter center(queue.context(), bus.address());
    int requests = 0;
    // The observer is in place before any call is sent, and its one-hour bound keeps it alive for
    // the whole wait.
    queue.run(center.observe("kelvo.Orvik.MCPServer.RequestForMainApp",
                             [&](const platform::Notification&) { ++requests; }, std::chrono::hours(1)));
    for (int id = 1; id <= waitingCalls; ++id) server.send(callLine(id));
    // Once every request notification has been seen, every call has subscribed and is waiting, so
    // the snapshot below catches all of them at once.
    queue.serveUntil([&] { return requests == waitingCalls; });
    auto [threads, resident] = threadsAndResidentKiB(server.pid());
    std::printf("%d all-known calls waiting at once:\n", waitingCalls);
    std::printf("  threads: %d (%d when idle)\n", threads, idleThreads);
    std::printf("  resident memory: %.1f MiB (%.1f MiB when idle)\n", resident / 1024.0, idleResident / 1024.0);
}

}  // namespace

// One private bus serves both benches; each bench has its own temporary folder, scoped so it is
// gone before the next bench starts.
int main() {
    test::PrivateBus bus;
    {
        test::TemporaryFolder runtime;
        largeList(bus, runtime);
    }
    {
        test::TemporaryFolder runtime;
        manyWaiting(bus, runtime);
    }
}

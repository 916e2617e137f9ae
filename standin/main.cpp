// orvik-standin: a stand-in for the Orvik font manager on the session bus,
// for tests and demos.
//
//   orvik-standin state <true|false>
//       Broadcasts the state notification once, with {"state": <bool>}.
//   orvik-standin serve [--families JSON | --content RAWTEXT | --content-file PATH]
//                       [--silent] [--no-file] [--user-info] [--requests-per-answer N]
//                       [--ready-file PATH]
//       Until killed, answers requests for the family list: writes the
//       families (a JSON array of strings, re-encoded), the raw content or the
//       bytes of a file to the hand-off file, then posts the response. --silent never answers;
//       --no-file answers without writing; --user-info puts a user info on the
//       response; --requests-per-answer N answers once for every N requests.
//       PATH is written once requests are being listened for.
//   orvik-standin receive-url --record FILE URL
//       The orvik scheme's handler: appends URL and a line feed to FILE.
#include "bridge/hand_off_folder.hpp"
#include "bridge/notification_names.hpp"
#include "platform/distributed_notifications.hpp"

#include <asio/co_spawn.hpp>
#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace {

using orvik::platform::DistributedNotificationCenter;
using orvik::platform::Task;
namespace bridge = orvik::bridge;

struct ServeOptions {
    std::string content = R"(["Inter","Fira Sans","Atkinson Hyperlegible"])";
    bool silent = false;
    bool writeFile = true;
    bool userInfo = false;
    unsigned requestsPerAnswer = 1;
    std::optional<std::string> readyFile;
};

int usage() {
    std::fputs("usage: orvik-standin state <true|false>\n"
               "       orvik-standin serve [--families JSON | --content RAWTEXT | --content-file PATH]\n"
               "                           [--silent] [--no-file] [--user-info] [--requests-per-answer N]\n"
               "                           [--ready-file PATH]\n"
               "       orvik-standin receive-url --record FILE URL\n",
               stderr);
    return 2;
}

// Runs `task` on the main queue until it ends.
int runMainQueue(asio::io_context& mainQueue, Task<int> task) {
    int status = 1;
    asio::co_spawn(mainQueue, std::move(task), [&](std::exception_ptr error, int result) {
        status = error ? 1 : result;
        mainQueue.stop();
    });
    mainQueue.run();
    return status;
}

int broadcastState(bool enabled) {
    asio::io_context mainQueue;
    int status = 0;
    {
        DistributedNotificationCenter center(mainQueue);
        if (!center.isConnected()) {
            std::fputs("orvik-standin: no session bus\n", stderr);
            return 1;
        }
        status = runMainQueue(mainQueue, [&]() -> Task<int> {
            orvik::platform::UserInfo userInfo;
            userInfo.emplace("state", enabled);
            co_await center.post(std::string(bridge::stateNotificationName), std::move(userInfo));
            co_return 0;
        }());
    }  // the center writes out the signal as it closes
    return status;
}

Task<int> serve(DistributedNotificationCenter& center, ServeOptions options) {
    auto requests = co_await center.subscribe(std::string(bridge::requestNotificationName), std::chrono::hours(1));
    if (!center.isConnected()) {
        std::fputs("orvik-standin: no session bus\n", stderr);
        co_return 1;
    }
    if (options.readyFile) std::ofstream(*options.readyFile) << "ready\n";
    unsigned unanswered = 0;
    for (;;) {
        auto request = co_await requests.next(std::chrono::hours(1));
        if (!request) {
            if (!center.isConnected()) co_return 1;
            continue;
        }
        if (options.silent || ++unanswered < options.requestsPerAnswer) continue;
        unanswered = 0;
        if (options.writeFile) {
            bridge::createHandOffFolder();
            auto folder = bridge::HandOffFolder::open();
            if (!folder || !folder->writeFile(options.content))
                std::fputs("orvik-standin: cannot write the hand-off file\n", stderr);
        }
        std::optional<orvik::platform::UserInfo> userInfo;
        if (options.userInfo) {
            userInfo.emplace();
            userInfo->emplace("file", std::string(bridge::handOffFileName));
            userInfo->emplace("state", true);
        }
        co_await center.post(std::string(bridge::responseNotificationName), std::move(userInfo));
    }
}

int runServe(const std::vector<std::string>& args) {
    ServeOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) return std::nullopt;
            return args[++i];
        };
        if (arg == "--families") {
            auto json = value();
            if (!json) return usage();
            auto parsed = nlohmann::json::parse(*json, nullptr, false);
            if (!parsed.is_array()) return usage();
            options.content = parsed.dump();
        } else if (arg == "--content") {
            auto content = value();
            if (!content) return usage();
            options.content = *content;
        } else if (arg == "--content-file") {
            auto path = value();
            if (!path) return usage();
            std::ifstream in(*path, std::ios::binary);
            if (!in) return usage();
            options.content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } else if (arg == "--silent") {
            options.silent = true;
        } else if (arg == "--no-file") {
            options.writeFile = false;
        } else if (arg == "--user-info") {
            options.userInfo = true;
        } else if (arg == "--requests-per-answer") {
            auto count = value();
            if (!count || std::stoul(*count) == 0) return usage();
            options.requestsPerAnswer = unsigned(std::stoul(*count));
        } else if (arg == "--ready-file") {
            options.readyFile = value();
            if (!options.readyFile) return usage();
        } else {
            return usage();
        }
    }
    asio::io_context mainQueue;
    DistributedNotificationCenter center(mainQueue);
    return runMainQueue(mainQueue, serve(center, std::move(options)));
}

int receiveURL(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[0] != "--record") return usage();
    std::ofstream record(args[1], std::ios::app | std::ios::binary);
    record << args[2] << '\n';
    record.flush();
    return record ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage();
    const std::string command = args.front();
    args.erase(args.begin());
    try {
        if (command == "state" && args.size() == 1 && (args[0] == "true" || args[0] == "false"))
            return broadcastState(args[0] == "true");
        if (command == "serve") return runServe(args);
        if (command == "receive-url") return receiveURL(args);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "orvik-standin: %s\n", error.what());
        return 1;
    }
    return usage();
}

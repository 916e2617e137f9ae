// The built server under load, on a private bus with the stand-in font
// manager and fontconfig over fixture fonts: every kind of line written at
// once, a thousand calls woken by one response, and activations while the
// bus stalls. Each reply is checked whole, the server's threads are counted
// throughout, and its standard error must stay empty.
#include "support/fixture_fonts.hpp"
#include "support/orvik_scheme_handler.hpp"
#include "support/private_bus.hpp"
#include "support/server_process.hpp"
#include "support/standin_process.hpp"
#include "support/temporary_folder.hpp"
#include "tools/result_sentences.hpp"
#include "tools/tool_catalogue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <regex>
#include <thread>

namespace orvik::test {
namespace {

using Json = nlohmann::json;

constexpr int lineCount = 1000;
const std::string libraryFamilies = R"(["Zeta","Alpha","Mu"])";
const std::string libraryAnswer = R"(["Alpha","Mu","Zeta"])";

std::string request(const Json& id, const std::string& method, const Json& params = nullptr) {
    Json line{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
    if (!params.is_null()) line["params"] = params;
    return line.dump();
}

Json toolCall(const std::string& tool, const Json& arguments = nullptr) {
    Json params{{"name", tool}};
    if (!arguments.is_null()) params["arguments"] = arguments;
    return params;
}

Json textReply(const Json& id, const std::string& text, bool isError = false) {
    Json result{{"content", {{{"type", "text"}, {"text", text}}}}};
    if (isError) result["isError"] = true;
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", result}};
}

Json errorReply(const Json& id, int code, const std::string& message, const std::string& detail = "") {
    Json error{{"code", code}, {"message", detail.empty() ? message : message + ": " + detail}};
    if (!detail.empty()) error["data"] = {{"detail", detail}};
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", error}};
}

// Ids the server makes up (for lines it cannot take an id from) are fresh
// UUIDs: compared as "<uuid>".
std::string masked(Json reply) {
    static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    if (reply.is_object() && reply.contains("id") && reply["id"].is_string() &&
        std::regex_match(reply["id"].get<std::string>(), uuid))
        reply["id"] = "<uuid>";
    return reply.dump();
}

// One kind of line: its text for a line number, and the reply it must get
// (null when none is due).
struct LineKind {
    const char* name;
    std::function<std::string(int)> line;
    std::function<Json(int)> reply;
};

// Every kind of line a client may write. All-known calls are left out of
// batches: a batch holds up the reading until it is answered, and the
// stand-in answers only once every all-known request has reached it.
std::vector<LineKind> everyKindOfLine(bool handlerRegistered) {
    const Json toolList = tools::handleListTools(tools::buildToolCatalogue(), {});
    const std::string parseError = "Parse error: Invalid JSON";
    auto family = [](int n) { return "Stress " + std::to_string(n); };
    return {
        {"ping", [](int n) { return request(n, "ping"); },
         [](int n) { return Json{{"jsonrpc", "2.0"}, {"id", n}, {"result", Json::object()}}; }},
        {"tools/list", [](int n) { return request(n, "tools/list"); },
         [toolList](int n) { return Json{{"jsonrpc", "2.0"}, {"id", n}, {"result", toolList}}; }},
        {"current families", [](int n) { return request(n, "tools/call", toolCall("get_currently_available_font_families")); },
         [](int n) { return textReply(n, FixtureFonts::standardFamiliesAnswer); }},
        {"all known", [](int n) { return request(n, "tools/call", toolCall("get_all_known_font_families")); },
         [](int n) { return textReply(n, libraryAnswer); }},
        {"activate",
         [family](int n) { return request(n, "tools/call", toolCall("activate_font_families", {{"families", {family(n)}}})); },
         [family, handlerRegistered](int n) {
             return handlerRegistered
                        ? textReply(n, tools::activationSucceededPrefix + family(n) + tools::activationSucceededSuffix)
                        : textReply(n, tools::activationSendFailedPrefix + std::string("Operation not supported"), true);
         }},
        {"activate with bad arguments",
         [](int n) { return request(n, "tools/call", toolCall("activate_font_families", {{"families", "Inter"}})); },
         [](int n) { return textReply(n, tools::invalidParametersMessage, true); }},
        {"unknown tool", [](int n) { return request(n, "tools/call", toolCall("get_font_families")); },
         [](int n) { return errorReply(n, -32601, "Method not found"); }},
        {"unknown method", [](int n) { return request(n, "resources/list"); },
         [](int n) { return errorReply(n, -32601, "Method not found", "Unknown method: resources/list"); }},
        {"not JSON", [](int) { return std::string(R"({"jsonrpc":"2.0","id":)"); },
         [parseError](int) { return errorReply("<uuid>", -32700, parseError, "Invalid message format"); }},
        {"id alone", [](int n) { return Json{{"id", n}}.dump(); },
         [parseError](int n) { return errorReply(n, -32700, parseError, "Invalid message format"); }},
        {"notifications",
         [](int n) {
             return R"({"jsonrpc":"2.0","method":"notifications/initialized"})" "\n" +
                    Json{{"jsonrpc", "2.0"}, {"method", "notifications/cancelled"},
                         {"params", {{"requestId", "never-" + std::to_string(n)}}}}.dump();
         },
         [](int) { return Json(); }},
        {"batch",
         [](int n) {
             const std::string id = std::to_string(n);
             return Json::array({Json::parse(request(id + "/ping", "ping")),
                                 {{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}},
                                 Json::parse(request(id + "/unknown", "prompts/list")),
                                 Json::parse(request(id + "/current", "tools/call",
                                                     toolCall("get_currently_available_font_families")))})
                 .dump();
         },
         [](int n) {
             const std::string id = std::to_string(n);
             return Json::array({{{"jsonrpc", "2.0"}, {"id", id + "/ping"}, {"result", Json::object()}},
                                 errorReply(id + "/unknown", -32601, "Method not found", "Unknown method: prompts/list"),
                                 textReply(id + "/current", FixtureFonts::standardFamiliesAnswer)});
         }},
        {"empty batch", [](int) { return std::string("[]"); },
         [](int) { return errorReply("<uuid>", -32600, "Invalid Request", "Batch array must not be empty"); }},
    };
}

// Shows only the replies that differ: the sets hold a thousand.
void expectSameReplies(const std::multiset<std::string>& received, const std::multiset<std::string>& expected) {
    std::vector<std::string> missing, unexpected;
    std::set_difference(expected.begin(), expected.end(), received.begin(), received.end(), std::back_inserter(missing));
    std::set_difference(received.begin(), received.end(), expected.begin(), expected.end(), std::back_inserter(unexpected));
    EXPECT_EQ(missing, std::vector<std::string>{});
    EXPECT_EQ(unexpected, std::vector<std::string>{});
}

std::vector<std::string> threadNames(pid_t pid) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::getline(comm, names.emplace_back());
    }
    return names;
}

// The process's threads, less the helpers that GLib starts and names itself
// once GIO has launched a handler ("gmain", "gdbus", and a "pool" that GLib
// grows and shrinks by its own idle policy).
int ourThreadCount(pid_t pid) {
    const auto names = threadNames(pid);
    return int(std::count_if(names.begin(), names.end(), [](const std::string& name) {
        return name != "gmain" && name != "gdbus" && !name.starts_with("pool");
    }));
}

// Reads `holds` again until it is true; false once `patience` is over, which
// only guards against waiting for good.
bool pollUntil(const std::function<bool()>& holds, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A thread that GLib has just started carries its creator's name until it
// names itself, so a count that is off is read again for a moment before it
// counts. A failure lists every thread by name.
::testing::AssertionResult hasThreads(pid_t pid, int expected) {
    if (pollUntil([&] { return ourThreadCount(pid) == expected; }, std::chrono::seconds(1)))
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << "not " << expected << " threads of ours:";
    for (const auto& name : threadNames(pid)) failure << " " << name;
    return failure;
}

// Every thread of the process, GLib's among them.
int threadCount(pid_t pid) { return int(threadNames(pid).size()); }

class ServerStressTest : public ::testing::Test {
protected:
    // A server past its start, on the private bus, seeing the fixture fonts
    // and the given handler; `idleThreads` is its thread count then.
    std::unique_ptr<ServerProcess> startServer(const OrvikSchemeHandler& handler) {
        ServerProcess::Options options;
        options.env = handler.env();
        options.env.insert(options.env.end(), {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                                               {"XDG_RUNTIME_DIR", runtime.path().string()}});
        for (const auto& variable : fonts.environment()) options.env.push_back(variable);
        auto server = std::make_unique<ServerProcess>(options);
        server->send(request("start", "ping") + "\n");
        EXPECT_EQ(server->readLine(), R"({"id":"start","jsonrpc":"2.0","result":{}})");
        idleThreads = ourThreadCount(server->pid());
        return server;
    }

    // Writes `input` whole from another thread (so that neither side waits
    // on the other's pipe), then reads `replies` lines, each one JSON as it
    // came and masked; the thread count is checked as the replies come.
    std::multiset<std::string> sendAndCollect(ServerProcess& server, const std::string& input, std::size_t replies) {
        std::thread writer([&] { server.send(input); });
        std::multiset<std::string> received;
        for (std::size_t i = 0; i < replies; ++i) {
            const std::string line = server.readLine();
            if (line.empty()) break;  // the failure is reported
            const Json reply = Json::parse(line, nullptr, false);
            EXPECT_FALSE(reply.is_discarded()) << "not one whole line of JSON: " << line;
            received.insert(masked(reply));
            if (i % 100 == 0) {
                EXPECT_TRUE(hasThreads(server.pid(), idleThreads)) << "after " << i << " replies";
            }
        }
        writer.join();
        return received;
    }

    // Nothing left over: the next reply is a last ping's.
    void expectNothingMore(ServerProcess& server) {
        server.send(request("last", "ping") + "\n");
        EXPECT_EQ(server.readLine(), R"({"id":"last","jsonrpc":"2.0","result":{}})");
        EXPECT_TRUE(hasThreads(server.pid(), idleThreads));
        EXPECT_EQ(server.stderrText(), "");
    }

    PrivateBus bus;
    TemporaryFolder runtime;
    FixtureFonts fonts;
    int idleThreads = 0;
};

TEST_F(ServerStressTest, EveryKindOfLineWrittenAtOnceGetsExactlyItsOwnReply) {
    for (auto registration : {OrvikSchemeHandler::Registration::recordingHandler, OrvikSchemeHandler::Registration::none}) {
        const bool registered = registration == OrvikSchemeHandler::Registration::recordingHandler;
        SCOPED_TRACE(registered ? "orvik handler registered" : "no orvik handler");
        const auto kinds = everyKindOfLine(registered);
        std::string input;
        std::multiset<std::string> expected;
        int allKnownCalls = 0;
        for (int n = 1; n <= lineCount; ++n) {
            const LineKind& kind = kinds[std::size_t(n) % kinds.size()];
            input += kind.line(n) + "\n";
            if (const Json reply = kind.reply(n); !reply.is_null()) expected.insert(masked(reply));
            if (std::string(kind.name) == "all known") ++allKnownCalls;
        }
        // One answer once every all-known request has reached the font manager.
        auto fontManager = startStandIn(bus.address(), runtime.path(),
                                        {"--requests-per-answer", std::to_string(allKnownCalls), "--families", libraryFamilies});
        OrvikSchemeHandler handler(registration);
        auto server = startServer(handler);
        // The first activation starts the opener's own thread, which stays
        // for the life of the process.
        const auto& activate = *std::find_if(kinds.begin(), kinds.end(),
                                             [](const LineKind& kind) { return std::string(kind.name) == "activate"; });
        server->send(activate.line(0) + "\n");
        EXPECT_EQ(masked(Json::parse(server->readLine())), masked(activate.reply(0)));
        idleThreads = ourThreadCount(server->pid());
        expectSameReplies(sendAndCollect(*server, input, expected.size()), expected);
        expectNothingMore(*server);
    }
}

TEST_F(ServerStressTest, AThousandCallsWokenByOneResponseAllGetTheList) {
    auto fontManager = startStandIn(bus.address(), runtime.path(),
                                    {"--requests-per-answer", std::to_string(lineCount), "--families", libraryFamilies});
    OrvikSchemeHandler handler;
    auto server = startServer(handler);
    std::string input;
    std::multiset<std::string> expected;
    for (int n = 1; n <= lineCount; ++n) {
        input += request(n, "tools/call", toolCall("get_all_known_font_families")) + "\n";
        expected.insert(masked(textReply(n, libraryAnswer)));
    }
    expectSameReplies(sendAndCollect(*server, input, expected.size()), expected);
    expectNothingMore(*server);
}

// GIO announces each launch on the session bus and flushes that in GLib's
// pool threads. Activations that keep coming while the bus reads nothing
// must leave no more threads behind, GLib's included, than a single one does.
TEST_F(ServerStressTest, ActivationsWhileTheBusStallsLeaveNoMoreThreadsThanOne) {
    // Each announcement carries the URL: a hundred names fill the bus's
    // socket after some dozens of launches.
    constexpr int activations = 300;
    constexpr int familiesPerCall = 100;
    auto families = [](int n) {
        Json names = Json::array();
        for (int i = 0; i < familiesPerCall; ++i) names.push_back("Stall " + std::to_string(n) + "-" + std::to_string(i));
        return names;
    };
    auto line = [&](int n) {
        return request(n, "tools/call", toolCall("activate_font_families", {{"families", families(n)}})) + "\n";
    };
    auto reply = [&](int n) {
        std::string joined;
        for (const auto& name : families(n)) {
            if (!joined.empty()) joined += ':';
            joined += name.get<std::string>();
        }
        return masked(textReply(n, tools::activationSucceededPrefix + joined + tools::activationSucceededSuffix));
    };
    OrvikSchemeHandler handler;
    auto server = startServer(handler);
    server->send(line(0));
    EXPECT_EQ(masked(Json::parse(server->readLine())), reply(0));
    idleThreads = ourThreadCount(server->pid());
    const int afterOne = threadCount(server->pid());

    std::string input;
    std::multiset<std::string> expected, received;
    for (int n = 1; n <= activations; ++n) {
        input += line(n);
        expected.insert(reply(n));
    }
    std::thread writer([&] { server->send(input); });
    auto readReplies = [&](std::size_t until, std::chrono::milliseconds patience) {
        while (received.size() < until) {
            const auto line = server->tryReadLine(patience);
            if (!line) return;
            received.insert(masked(Json::parse(*line)));
        }
    };
    // The bus stops once activations follow one another. A server that waits
    // for the bus stops answering then, so the bus resumes when all replies
    // have come or none comes for a while.
    readReplies(20, replyTimeout);
    bus.pause();
    readReplies(expected.size(), std::chrono::seconds(2));
    bus.resume();
    readReplies(expected.size(), replyTimeout);
    writer.join();
    expectSameReplies(received, expected);

    // GLib lets its idle pool threads go after some seconds of its own.
    EXPECT_TRUE(pollUntil([&] { return threadCount(server->pid()) <= afterOne; }, std::chrono::seconds(45)))
        << threadCount(server->pid()) << " threads, " << afterOne << " after one activation";
    expectNothingMore(*server);
}

}  // namespace
}  // namespace orvik::test

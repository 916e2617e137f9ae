// The built server's "get_all_known_font_families" against the stand-in font
// manager, on a private bus, with the hand-off folder in a runtime folder of
// the test's own.
#include "bridge/hand_off_folder.hpp"
#include "support/bus_signals.hpp"
#include "support/private_bus.hpp"
#include "support/server_process.hpp"
#include "support/standin_process.hpp"
#include "support/temporary_folder.hpp"
#include "tools/result_sentences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <set>

namespace orvik::test {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Builds one newline-ended tools/call request with no arguments; the trailing newline is what
// makes it a whole line for the server.
std::string callLine(int id, const std::string& tool) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", "tools/call"}, {"params", {{"name", tool}}}}.dump() + "\n";
}

const std::string allKnown = "get_all_known_font_families";
// Every failing case expects this exact sentence, and a reply carrying it must also be flagged
// isError.
const std::string failure = tools::allKnownFamiliesFailedMessage;

struct ToolAnswer {
    Json id;
    std::string text;
    bool isError = false;
};

// Expects exactly one content item and returns its text; a missing isError counts as false, and a
// reply without a result throws from at().
ToolAnswer answerOf(const std::string& line) {
    auto reply = Json::parse(line);
    const auto& result = reply.at("result");
    EXPECT_EQ(result.at("content").size(), 1u) << line;
    return {reply.at("id"), result.at("content").at(0).at("text").get<std::string>(),
            result.value("isError", false)};
}

class ServerAllKnownTest : public ::testing::Test {
protected:
    fs::path folder() const { return runtime.path() / bridge::handOffFolderName; }
    fs::path file() const { return folder() / bridge::handOffFileName; }

    // Each server gets the private bus and the test's runtime folder through its environment, and
    // the checks expect its hand-off folder to be the one folder() names.
    std::unique_ptr<ServerProcess> startServer() {
        ServerProcess::Options options;
        options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                       {"XDG_RUNTIME_DIR", runtime.path().string()}};
        return std::make_unique<ServerProcess>(options);
    }

    std::unique_ptr<ChildProcess> standIn(std::vector<std::string> options) {
        return startStandIn(bus.address(), runtime.path(), std::move(options));
    }

    ToolAnswer callAllKnown(ServerProcess& server, std::chrono::milliseconds timeout = replyTimeout) {
        server.send(callLine(1, allKnown));
        return answerOf(server.readLine(timeout));
    }

    void plant(const fs::path& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        ASSERT_TRUE(out) << path;
    }

    void makeFolder(const fs::path& path) {
        fs::create_directory(path);
        fs::permissions(path, fs::perms::owner_all);
    }

    PrivateBus bus;
    TemporaryFolder runtime;
};

// One server serves every case in turn: a well-formed list comes back sorted with duplicates kept
// and its file removed, while anything else gets the failure sentence and leaves the file as it
// was.
TEST_F(ServerAllKnownTest, AnswersTheFontManagersListSortedOrTheFailureSentence) {
    struct Case {
        const char* name;
        std::vector<std::string> standInOptions;
        std::string expectedText;
        std::optional<std::string> fileAfter;  // nothing: gone
        std::optional<std::string> staleFile = {};
    };
    const Case cases[] = {
        {"three names with a duplicate", {"--families", R"(["Zeta","Alpha","Zeta"])"},
         R"(["Alpha","Zeta","Zeta"])", {}},
        {"a response that carries user info", {"--user-info", "--families", R"(["Inter"])"}, R"(["Inter"])", {}},
        {"a stale file is not what is read", {"--families", R"(["Fresh"])"}, R"(["Fresh"])", {}, R"(["Stale"])"},
        {"empty array", {"--families", "[]"}, failure, {}},
        {"object", {"--content", R"({"a":"b"})"}, failure, R"({"a":"b"})"},
        {"number among the names", {"--content", R"(["A",1])"}, failure, R"(["A",1])"},
        {"null among the names", {"--content", R"(["A",null])"}, failure, R"(["A",null])"},
        {"empty file", {"--content", ""}, failure, ""},
        {"not JSON", {"--content", "Alpha Zeta"}, failure, "Alpha Zeta"},
        {"a response without a file", {"--no-file"}, failure, {}},
    };
    auto server = startServer();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The server outlives each case and failing cases leave their file behind, so the folder
        // is cleared before each case.
        fs::remove_all(folder());
        if (c.staleFile) {
            makeFolder(folder());
            plant(file(), *c.staleFile);
        }
        auto fontManager = standIn(c.standInOptions);
        auto answer = callAllKnown(*server);
        EXPECT_EQ(answer.text, c.expectedText);
        EXPECT_EQ(answer.isError, c.expectedText == failure);
        // contentsOf gives nothing for a missing file, so a valid list must be consumed while bad
        // content stays untouched.
        EXPECT_EQ(contentsOf(file()), c.fileAfter);
    }
}

// Each case puts something other than a plain folder holding a plain file at the hand-off path;
// the server must answer the failure sentence and leave the planted content unchanged.
TEST_F(ServerAllKnownTest, RefusesAHandOffPlaceThatIsNotOurs) {
    const fs::path elsewhere = runtime.path() / "elsewhere";
    const fs::path outsideFile = elsewhere / bridge::handOffFileName;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        fs::path planted;  // must be left as it is
    };
    const Case cases[] = {
        {"plain file where the folder belongs", [&] { plant(folder(), R"(["Planted"])"); }, folder()},
        {"the folder a symbolic link", [&] { fs::create_directory_symlink(elsewhere, folder()); }, outsideFile},
        {"the file a symbolic link",
         [&] {
             makeFolder(folder());
             fs::create_symlink(outsideFile, file());
         },
         outsideFile},
    };
    auto server = startServer();
    // The stand-in answers without writing, so whatever the server could read was planted.
    auto fontManager = standIn({"--no-file"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both places are rebuilt every case so no earlier link or file carries over; elsewhere
        // always holds a valid list that must never be returned.
        fs::remove_all(folder());
        fs::remove_all(elsewhere);
        makeFolder(elsewhere);
        plant(outsideFile, R"(["Planted"])");
        c.arrange();
        auto answer = callAllKnown(*server);
        EXPECT_EQ(answer.text, failure);
        EXPECT_TRUE(answer.isError);
        EXPECT_EQ(contentsOf(c.planted), R"(["Planted"])");
    }
}

TEST_F(ServerAllKnownTest, ConcurrentCallsWokenByOneResponseAllGetTheList) {
    constexpr int calls = 4;
    auto server = startServer();
    auto fontManager = standIn({"--requests-per-answer", std::to_string(calls), "--families", R"(["b","a"])"});
    for (int id = 1; id <= calls; ++id) server->send(callLine(id, allKnown));
    std::set<int> answered;
    for (int i = 0; i < calls; ++i) {
        auto answer = answerOf(server->readLine());
        EXPECT_EQ(answer.text, R"(["a","b"])");
        answered.insert(answer.id.get<int>());
    }
    EXPECT_EQ(answered.size(), std::size_t(calls));
    EXPECT_EQ(contentsOf(file()), std::nullopt);
}

// Counts the entries of /proc/<pid>/fd, that is, the open descriptors of a process on Linux.
std::size_t openDescriptors(pid_t pid) {
    const auto folder = fs::path("/proc") / std::to_string(pid) / "fd";
    return std::size_t(std::distance(fs::directory_iterator(folder), fs::directory_iterator{}));
}

// Twenty calls at five per response make four responses, each waking five calls that meet the
// oversized file; every call must fail, no descriptor may stay open, and the file must keep its
// size.
TEST_F(ServerAllKnownTest, AFileTooLargeToHoldFailsEveryCallItWokeAndStaysInPlace) {
    constexpr int calls = 20;
    constexpr int callsPerResponse = 5;
    makeFolder(folder());
    // Sparse: a terabyte that takes no room on disk.
    plant(file(), "");
    fs::resize_file(file(), std::uintmax_t(1) << 40);

    auto server = startServer();
    auto fontManager = standIn({"--no-file", "--requests-per-answer", std::to_string(callsPerResponse)});
    // A ping round trip first, so the descriptor baseline is taken only once the server is up and
    // serving.
    server->send(R"({"jsonrpc":"2.0","id":0,"method":"ping"})" "\n");
    server->readLine();
    const auto descriptorsBefore = openDescriptors(server->pid());

    for (int id = 1; id <= calls; ++id) server->send(callLine(id, allKnown));
    std::set<int> answered;
    for (int i = 0; i < calls; ++i) {
        auto answer = answerOf(server->readLine());
        EXPECT_EQ(answer.text, failure);
        EXPECT_TRUE(answer.isError);
        answered.insert(answer.id.get<int>());
    }
    EXPECT_EQ(answered.size(), std::size_t(calls));
    EXPECT_EQ(openDescriptors(server->pid()), descriptorsBefore);
    EXPECT_EQ(fs::file_size(file()), std::uintmax_t(1) << 40);
}

TEST_F(ServerAllKnownTest, WithoutAnAnswerGivesTheFailureSentenceAfterTheBound) {
    auto server = startServer();
    auto fontManager = standIn({"--silent"});
    auto answer = callAllKnown(*server, std::chrono::seconds(90));
    EXPECT_EQ(answer.text, failure);
    EXPECT_TRUE(answer.isError);
}

// Call 1 waits on a font manager that never answers, yet calls 2 and 3 must come back first; the
// set accepts them in either order.
TEST_F(ServerAllKnownTest, OtherCallsAreAnsweredWhileOneWaits) {
    auto server = startServer();
    auto fontManager = standIn({"--silent"});
    server->send(callLine(1, allKnown));
    server->send(callLine(2, "get_currently_available_font_families"));
    server->send(R"({"jsonrpc":"2.0","id":3,"method":"ping"})" "\n");
    std::set<int> first;
    for (int i = 0; i < 2; ++i) first.insert(Json::parse(server->readLine()).at("id").get<int>());
    EXPECT_EQ(first, (std::set<int>{2, 3}));
}

// The state signal must end the process with status 0 while call 1 is unanswered, with no reply
// and no stderr text after it.
TEST_F(ServerAllKnownTest, DisabledStateEndsTheProcessWhileACallWaits) {
    auto server = startServer();
    auto fontManager = standIn({"--silent"});
    server->send(callLine(1, allKnown));
    // Once the request reached the stand-in's bus, the call is waiting.
    server->send(R"({"jsonrpc":"2.0","id":2,"method":"ping"})" "\n");
    EXPECT_EQ(Json::parse(server->readLine()).at("id"), 2);
    emitSignal(bus.address(), "kelvo.Orvik.MCPServer.State", {R"({"state": <false>})"});
    EXPECT_EQ(server->waitExit(), 0);
    // A zero timeout takes only what is already buffered, so nothing was written after the ping's
    // reply.
    EXPECT_EQ(server->tryReadLine(std::chrono::milliseconds(0)), std::nullopt);
    EXPECT_EQ(server->pendingOutput(), "");
    EXPECT_EQ(server->stderrText(), "");
}

}  // namespace
}  // namespace orvik::test

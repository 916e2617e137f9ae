// The built server and the font manager's state broadcast, on a private bus.
#include "support/bus_signals.hpp"
#include "support/fixture_fonts.hpp"
#include "support/private_bus.hpp"
#include "support/server_process.hpp"
#include "support/silent_bus.hpp"
#include "support/standin_process.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace orvik::test {
namespace {

const std::string stateName = "kelvo.Orvik.MCPServer.State";
const std::string pingLine = R"({"jsonrpc":"2.0","id":"probe","method":"ping"})";
// Compared as an exact string, so the server must write these keys in this order, with no spaces.
const std::string pingReply = R"({"id":"probe","jsonrpc":"2.0","result":{}})";

class ServerStateTest : public ::testing::Test {
protected:
    // A server on the private bus, past its start: the state watch is in force.
    std::unique_ptr<ServerProcess> startServer() {
        ServerProcess::Options options;
        options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                       {"XDG_RUNTIME_DIR", runtime.path().string()}};
        auto server = std::make_unique<ServerProcess>(options);
        expectServing(*server);
        return server;
    }

    // A reply to the ping shows the server is still reading and answering input.
    void expectServing(ServerProcess& server) {
        server.send(pingLine + "\n");
        EXPECT_EQ(server.readLine(), pingReply);
    }

    void emitState(const std::string& argument, const std::string& objectPath = defaultObjectPath) {
        emitSignal(bus.address(), stateName, {argument}, objectPath);
    }

    // Ended with status 0, having written nothing beyond what was read.
    void expectSilentEnd(ServerProcess& server) {
        EXPECT_EQ(server.waitExit(), 0);
        EXPECT_EQ(server.tryReadLine(std::chrono::milliseconds(0)), std::nullopt);
        EXPECT_EQ(server.pendingOutput(), "");
        EXPECT_EQ(server.stderrText(), "");
    }

    PrivateBus bus;
    TemporaryFolder runtime;
};

// False and a numeric 0 both end the server, whatever object path posts the signal and whatever
// other keys ride along; each case needs a fresh server because the last one ended.
TEST_F(ServerStateTest, DisabledStateEndsTheProcessAtOnceWithStatusZero) {
    struct Case {
        const char* name;
        std::string argument;
        std::string objectPath = defaultObjectPath;
    };
    const Case cases[] = {
        {"false", R"({"state": <false>})"},
        {"number 0", R"({"state": <uint32 0>})"},
        {"posted from any object path", R"({"state": <false>})", "/org/example/Elsewhere"},
        {"among other keys", R"({"other": <"x">, "state": <false>})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = startServer();
        emitState(c.argument, c.objectPath);
        expectSilentEnd(*server);
    }
}

// Each argument is GVariant text: true, non-zero numbers, strings, a differently cased key, a
// wrapped or nested false, an empty dictionary, a bare string and a plain boolean outside a
// variant must all leave the server answering pings.
TEST_F(ServerStateTest, OtherStatesLeaveTheServerServing) {
    auto server = startServer();
    for (const char* argument : {
             R"({"state": <true>})", R"({"state": <true>})", R"({"state": <1>})",
             R"({"state": <2>})", R"({"state": <"false">})", R"({"state": <"0">})",
             R"({"State": <false>})", R"({"state": <[false]>})", R"({"state": <{"state": <false>}>})",
             "@a{sv} {}", R"("false")", R"(@a{sb} {"state": false})"}) {
        SCOPED_TRACE(argument);
        emitState(argument);
        expectServing(*server);
    }
    emitSignal(bus.address(), stateName);  // no user info at all
    expectServing(*server);
    // Still watching: the next false ends it.
    emitState(R"({"state": <false>})");
    expectSilentEnd(*server);
}

// Closing stdin alone must not end the server: it is still running 200 ms later, and only the
// false state then ends it.
TEST_F(ServerStateTest, AfterTheEndOfInputFalseStillEndsTheProcess) {
    auto server = startServer();
    server->closeStdin();
    EXPECT_EQ(server->waitExit(std::chrono::milliseconds(200)), std::nullopt) << "ended with its input";
    emitState(R"({"state": <false>})");
    expectSilentEnd(*server);
}

// Twenty runs, each on a fresh server, because the race between the state and the running calls
// differs from run to run.
TEST_F(ServerStateTest, DisabledStateWhileCallsAreInFlightEndsTheProcessCleanlyEveryTime) {
    // A hundred calls wait on a font manager that never answers, a hundred
    // more read fontconfig as the state arrives.
    auto fontManager = startStandIn(bus.address(), runtime.path(), {"--silent"});
    const FixtureFonts fonts;
    // Builds a hundred newline-ended tools/call lines for one tool, with ids 1 to 100.
    auto calls = [](const char* tool) {
        std::string lines;
        for (int id = 1; id <= 100; ++id)
            lines += R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
                     R"(,"method":"tools/call","params":{"name":")" + tool + "\"}}\n";
        return lines;
    };
    const std::string waiting = calls("get_all_known_font_families");
    const std::string reading = calls("get_currently_available_font_families");
    ServerProcess::Options options;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"XDG_RUNTIME_DIR", runtime.path().string()}};
    // The fixture fonts' variables join the bus settings so the reading calls see those fonts.
    for (const auto& variable : fonts.environment()) options.env.push_back(variable);
    for (int run = 1; run <= 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ServerProcess server(options);
        // The ping is answered once the waiting calls have all been read.
        server.send(waiting + pingLine + "\n");
        EXPECT_EQ(server.readLine(), pingReply);
        // The reading calls go out and the state follows at once, so it lands while they are being
        // read or answered; each run must still exit 0 with empty stderr.
        server.send(reading);
        emitState(R"({"state": <false>})");
        EXPECT_EQ(server.waitExit(), 0);
        EXPECT_EQ(server.stderrText(), "");
    }
}

// The bus address names a socket that does not exist in the fresh folder, so connecting fails, yet
// the server must answer and keep running.
TEST(ServerWithoutBus, ServesAllTheSame) {
    TemporaryFolder runtime;
    ServerProcess::Options options;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (runtime.path() / "no-bus").string()},
                   {"XDG_RUNTIME_DIR", runtime.path().string()}};
    ServerProcess server(options);
    server.send(pingLine + "\n");
    EXPECT_EQ(server.readLine(), pingReply);
    EXPECT_TRUE(server.running());
}

// sd-bus waits 90 s for a bus to answer its handshake; hosts give up on
// "initialize" long before that.
TEST(ServerWithSilentBus, AnswersLongBeforeTheHandshakeTimesOut) {
    SilentBus bus;
    TemporaryFolder runtime;
    ServerProcess::Options options;
    options.env = {{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"XDG_RUNTIME_DIR", runtime.path().string()}};
    ServerProcess server(options);
    // The server must connect first, so the initialize below is sent while its bus handshake is
    // still unanswered.
    ASSERT_TRUE(bus.accept(replyTimeout)) << "the server did not connect to the bus";
    server.send(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{}})" "\n");
    // The exact initialize reply must come back while that handshake still waits, and a ping after
    // it must be answered as usual.
    EXPECT_EQ(server.readLine(),
              R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
              R"("protocolVersion":"2025-11-25","serverInfo":{"name":"Orvik font manager :: MCP Server","version":"1.0"}}})");
    server.send(pingLine + "\n");
    EXPECT_EQ(server.readLine(), pingReply);
}

}  // namespace
}  // namespace orvik::test

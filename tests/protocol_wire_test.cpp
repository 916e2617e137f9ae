// The protocol as a client sees it, byte for byte, over real pipes to the
// built server.
#include "support/server_process.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

namespace orvik::test {
namespace {

const std::string pingLine = R"({"jsonrpc":"2.0","id":"probe","method":"ping"})";
const std::string pingReply = R"({"id":"probe","jsonrpc":"2.0","result":{}})";

// Fresh UUIDs cannot be predicted: they are compared as "<uuid>".
std::string maskUuids(const std::string& line) {
    static const std::regex uuid(R"("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")");
    return std::regex_replace(line, uuid, "\"<uuid>\"");
}

// The id text must already be JSON, for example 7, "\"a\"", or "\"<uuid>\"" for a reply whose id
// the server makes up.
std::string parseError(const std::string& id) {
    return R"({"error":{"code":-32700,"data":{"detail":"Invalid message format"},"message":"Parse error: Invalid JSON: Invalid message format"},"id":)" +
           id + R"(,"jsonrpc":"2.0"})";
}

TEST(ProtocolWire, EachLineGetsItsExactReplyOrNone) {
    struct Case {
        const char* name;
        std::string input;     // sent as is, a line feed appended
        std::string expected;  // "" when no reply is due
    };
    // Ids are kept when readable: a null id turns into "", while true or 1.5 make the line a
    // notification with no reply. A batch answers only its requests, inside an array. One bad
    // element fails the whole batch with a single parse error.
    const Case cases[] = {
        {"ping with params", R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"x":[1]}})",
         R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"carriage return kept and allowed", "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}\r",
         R"({"id":2,"jsonrpc":"2.0","result":{}})"},
        {"slash in id written plain", R"({"jsonrpc":"2.0","id":"a/b","method":"ping"})",
         R"({"id":"a/b","jsonrpc":"2.0","result":{}})"},
        {"null id reads as empty string", R"({"jsonrpc":"2.0","id":null,"method":"ping"})",
         R"({"id":"","jsonrpc":"2.0","result":{}})"},
        {"negative integer id", R"({"jsonrpc":"2.0","id":-5,"method":"ping"})",
         R"({"id":-5,"jsonrpc":"2.0","result":{}})"},
        {"unknown method", R"({"jsonrpc":"2.0","id":3,"method":"resources/list"})",
         R"({"error":{"code":-32601,"data":{"detail":"Unknown method: resources/list"},"message":"Method not found: Unknown method: resources/list"},"id":3,"jsonrpc":"2.0"})"},
        {"only a carriage return", "\r", parseError("\"<uuid>\"")},
        {"not JSON", "hello", parseError("\"<uuid>\"")},
        {"object with integer id only", R"({"id":7})", parseError("7")},
        {"object with string id only", R"({"id":"a"})", parseError("\"a\"")},
        {"wrong version keeps its id", R"({"jsonrpc":"1.0","id":4,"method":"ping"})", parseError("4")},
        {"JSON that is no object", "42", parseError("\"<uuid>\"")},
        {"id true is a notification", R"({"jsonrpc":"2.0","id":true,"method":"ping"})", ""},
        {"fractional id is a notification", R"({"jsonrpc":"2.0","id":1.5,"method":"ping"})", ""},
        {"initialized notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", ""},
        {"unknown notification", R"({"jsonrpc":"2.0","method":"notifications/whatever","params":5})", ""},
        {"cancel of nothing", R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":99}})", ""},
        {"response from the client", R"({"jsonrpc":"2.0","id":5,"result":{}})", ""},
        {"error response from the client", R"({"jsonrpc":"2.0","id":5,"error":{"code":1,"message":"no"}})", ""},
        {"batch", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},{"jsonrpc":"2.0","method":"n"},{"jsonrpc":"2.0","id":2,"method":"nope"}])",
         R"([{"id":1,"jsonrpc":"2.0","result":{}},{"error":{"code":-32601,"data":{"detail":"Unknown method: nope"},"message":"Method not found: Unknown method: nope"},"id":2,"jsonrpc":"2.0"}])"},
        {"batch of notifications only", R"([{"jsonrpc":"2.0","method":"n"}])", ""},
        {"empty batch", "[]",
         R"({"error":{"code":-32600,"data":{"detail":"Batch array must not be empty"},"message":"Invalid Request: Batch array must not be empty"},"id":"<uuid>","jsonrpc":"2.0"})"},
        {"batch with a bad element", R"([{"jsonrpc":"2.0","id":1,"method":"ping"},3])", parseError("\"<uuid>\"")},
        {"NUL after a whole message", pingLine + std::string(1, '\0') + "x", parseError("\"<uuid>\"")},
        {"absurdly deep nesting", std::string(100000, '[') + std::string(100000, ']'), parseError("\"<uuid>\"")},
    };
    // One process serves every case, so each case also shows that the one before left no reply or
    // state behind.
    ServerProcess server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A ping after each line proves that nothing else was answered. The
        // two replies may come in either order: requests run concurrently.
        server.send(c.input + "\n" + pingLine + "\n");
        // Multisets make the order irrelevant. The first line is read in any case, and a second
        // only when the case expects a reply of its own.
        std::multiset<std::string> expected{pingReply}, replies{maskUuids(server.readLine())};
        if (!c.expected.empty()) {
            expected.insert(c.expected);
            replies.insert(maskUuids(server.readLine()));
        }
        EXPECT_EQ(replies, expected);
    }
}

TEST(ProtocolWire, EmptyLinesGetNoReply) {
    ServerProcess server;
    // The three empty lines before the ping and the two after it must produce nothing.
    server.send("\n\n\n" + pingLine + "\n\n");
    EXPECT_EQ(server.readLine(), pingReply);
    // Closing input ends the reading. No further line arrives within 200 ms, and no partial line
    // is left unread.
    server.closeStdin();
    EXPECT_FALSE(server.tryReadLine(200ms));
    EXPECT_EQ(server.pendingOutput(), "");
}

TEST(ProtocolWire, InitializeNegotiatesOnceAndKeepsKeysSorted) {
    // params arrives with its leading comma, or empty to send no params member.
    auto initialize = [](int id, const std::string& params) {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"initialize")" + params + "}";
    };
    auto result = [](int id, const std::string& version) {
        return R"({"id":)" + std::to_string(id) +
               R"(,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":")" + version +
               R"(","serverInfo":{"name":"Orvik font manager :: MCP Server","version":"1.0"}}})";
    };
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::vector<std::string> expected;  // "internal" stands for any internal-error reply
    };
    // An unknown revision falls back to the newest one. A supported older revision is echoed back.
    const Case cases[] = {
        {"empty params give the newest revision", {initialize(1, R"(,"params":{})")}, {result(1, "2025-11-25")}},
        {"a supported older revision is kept",
         {initialize(1, R"(,"params":{"protocolVersion":"2024-11-05","capabilities":{},"clientInfo":{"name":"c","version":"1"}})")},
         {result(1, "2024-11-05")}},
        {"an unknown revision falls back",
         {initialize(1, R"(,"params":{"protocolVersion":"1999-01-01"})")}, {result(1, "2025-11-25")}},
        {"a second initialize is refused",
         {initialize(1, R"(,"params":{"protocolVersion":"2025-03-26"})"), initialize(2, R"(,"params":{})")},
         {result(1, "2025-03-26"),
          R"({"error":{"code":-32600,"data":{"detail":"Server is already initialized"},"message":"Invalid Request: Server is already initialized"},"id":2,"jsonrpc":"2.0"})"}},
        {"a failed decode leaves the server uninitialised",
         {initialize(1, ""), initialize(2, R"(,"params":{"clientInfo":{"name":"c"}})"), initialize(3, R"(,"params":{})")},
         {"internal", "internal", result(3, "2025-11-25")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh process per case, since a successful initialize stays in force for the rest of a
        // process's life.
        ServerProcess server;
        auto replies = exchange(server, c.lines);
        for (std::size_t i = 0; i < replies.size(); ++i) {
            if (c.expected[i] == "internal") {
                // Only the code and the start of data are fixed for these replies. The detail text
                // may vary.
                EXPECT_NE(replies[i].find(R"({"error":{"code":-32603,"data":{"detail":)"), std::string::npos) << replies[i];
            } else {
                EXPECT_EQ(replies[i], c.expected[i]);
            }
        }
    }
}

TEST(ProtocolWire, EndOfInputEndsOnlyTheReading) {
    ServerProcess server;
    // The last line has no line feed: it is never answered.
    server.send(pingLine + "\n" + R"({"jsonrpc":"2.0","id":"tail","method":"ping"})");
    server.closeStdin();
    EXPECT_EQ(server.readLine(), pingReply);
    EXPECT_FALSE(server.tryReadLine(300ms));
    // End of input leaves the process running without any complaint on stderr.
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.stderrText(), "");
}

// A regular file ends after its one line, and /dev/null ends at once. In both cases the process
// keeps running after end of input.
TEST(ProtocolWire, ServesInputFromARegularFileAndFromDevNull) {
    std::string path = ::testing::TempDir() + "orvik-input.jsonl";
    std::ofstream(path) << pingLine << "\n";
    ServerProcess::Options fileInput;
    fileInput.stdinPath = path;
    ServerProcess fromFile(fileInput);
    EXPECT_EQ(fromFile.readLine(), pingReply);
    EXPECT_TRUE(fromFile.running());

    ServerProcess::Options nullInput;
    nullInput.stdinPath = "/dev/null";
    ServerProcess fromNull(nullInput);
    EXPECT_FALSE(fromNull.tryReadLine(200ms));
    EXPECT_TRUE(fromNull.running());
    EXPECT_EQ(fromNull.stderrText(), "");
}

// A standard stream closed before start makes the process exit non-zero with a transport error on
// stderr.
TEST(ProtocolWire, AClosedStandardStreamAtStartFailsTheStart) {
    for (bool closeStdin : {true, false}) {
        SCOPED_TRACE(closeStdin ? "stdin closed" : "stdout closed");
        ServerProcess::Options options;
        options.closeStdinAtStart = closeStdin;
        options.closeStdoutAtStart = !closeStdin;
        ServerProcess server(options);
        auto status = server.waitExit();
        ASSERT_TRUE(status.has_value());
        EXPECT_NE(*status, 0);
        EXPECT_NE(server.stderrText().find("Transport error: Bad file descriptor"), std::string::npos)
            << server.stderrText();
        // Nothing may reach stdout, not even part of a line.
        EXPECT_FALSE(server.tryReadLine(0ms));
        EXPECT_EQ(server.pendingOutput(), "");
    }
}

}  // namespace
}  // namespace orvik::test

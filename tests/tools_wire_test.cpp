// The three tools as a client sees them over real pipes to the built server,
// with fontconfig looking at fixture fonts only.
#include "support/fixture_fonts.hpp"
#include "support/server_process.hpp"
#include "tools/tool_catalogue.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace orvik::test {
namespace {

using nlohmann::json;

// The line is built by concatenation, so `params` is inserted raw. That lets the cases send shapes
// a JSON builder would reject as params, such as "1" or "[]". For example, request(1,
// "tools/list", "{}") gives {"jsonrpc":"2.0","id":1,"method":"tools/list","params":{}}.
std::string request(int id, const std::string& method, const std::optional<std::string>& params) {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + '"' +
           (params ? R"(,"params":)" + *params : "") + "}";
}

// nlohmann::json keeps object keys sorted, so this dumps as {"id":1,"jsonrpc":"2.0","result":...},
// the order the server's replies are compared in.
std::string success(int id, const json& result) {
    return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", result}}.dump();
}

// A tool answer is one text item in a "content" array.
std::string textResult(int id, const std::string& text) {
    return success(id, {{"content", json::array({{{"type", "text"}, {"text", text}}})}});
}

// -32603 is the JSON-RPC internal error code. The detail appears in the message after "Internal
// error: " and again under data.detail.
std::string internalError(int id, const std::string& detail) {
    return json{{"jsonrpc", "2.0"},
                {"id", id},
                {"error", {{"code", -32603}, {"message", "Internal error: " + detail}, {"data", {{"detail", detail}}}}}}
        .dump();
}

// The fixture's variables are added to or replace the test's own environment in the server's.
ServerProcess::Options seeing(const FixtureFonts& fonts) {
    ServerProcess::Options options;
    options.env = fonts.environment();
    return options;
}

// name is the trace label for a failing case.
struct Case {
    const char* name;
    std::string method;
    std::optional<std::string> params;  // absent: no "params" member
    std::string expected;               // the reply to id 1
};

// One request at a time, so each reply is known to answer its own line.
void expectReplies(ServerProcess& server, const std::vector<Case>& cases) {
    // Reusing id 1 for every case is possible because each reply is read before the next request
    // is sent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server.send(request(1, c.method, c.params) + "\n");
        EXPECT_EQ(server.readLine(), c.expected);
    }
}

// Absent, null and empty params, and a null or string cursor, all give the full list. Params of
// the wrong type come back as internal errors carrying the message.
TEST(ToolsWire, ListsTheToolsForEveryWellFormedParams) {
    // The expected list comes from the library in-process, so this checks that the built server's
    // wire output matches it.
    const auto tools = json(tools::handleListTools(tools::buildToolCatalogue(), {}));
    const auto listed = success(1, tools);
    const std::string badCursor = "Invalid parameters for tools/list: 'cursor' must be a string";
    const std::string notObject = "Invalid parameters for tools/list: params must be an object";
    ServerProcess server;
    expectReplies(server, {
        {"no params", "tools/list", std::nullopt, listed},
        {"null params", "tools/list", "null", listed},
        {"empty params", "tools/list", "{}", listed},
        {"null cursor", "tools/list", R"({"cursor":null})", listed},
        {"string cursor", "tools/list", R"({"cursor":"next/page"})", listed},
        {"number cursor", "tools/list", R"({"cursor":3})", internalError(1, badCursor)},
        {"array params", "tools/list", "[]", internalError(1, notObject)},
        {"string params", "tools/list", R"("x")", internalError(1, notObject)},
        {"number params", "tools/list", "1", internalError(1, notObject)},
    });
}

// Unlike tools/list, absent params are refused here. A name with a trailing space is not matched
// and gets -32601 without data. Arguments and a null _meta sent to a tool that takes none are
// ignored.
TEST(ToolsWire, AnswersToolCallsOrRefusesTheirParams) {
    const FixtureFonts fonts;
    ServerProcess server(seeing(fonts));
    const auto current = textResult(1, FixtureFonts::standardFamiliesAnswer);
    const std::string notObject = "Invalid parameters for tools/call: params must be an object";
    const std::string badName = "Invalid parameters for tools/call: 'name' must be a string";
    expectReplies(server, {
        {"current families", "tools/call", R"({"name":"get_currently_available_font_families"})", current},
        {"arguments ignored", "tools/call",
         R"({"name":"get_currently_available_font_families","arguments":{"families":["X"]},"_meta":null})", current},
        {"unknown tool", "tools/call", R"({"name":"get_currently_available_font_families "})",
         R"({"error":{"code":-32601,"message":"Method not found"},"id":1,"jsonrpc":"2.0"})"},
        {"no params", "tools/call", std::nullopt, internalError(1, notObject)},
        {"no name", "tools/call", R"({"arguments":{}})", internalError(1, badName)},
        {"number name", "tools/call", R"({"name":7})", internalError(1, badName)},
        {"array arguments", "tools/call", R"({"name":"get_currently_available_font_families","arguments":[]})",
         internalError(1, "Invalid parameters for tools/call: 'arguments' must be an object")},
        {"string meta", "tools/call", R"({"name":"get_currently_available_font_families","_meta":"m"})",
         internalError(1, "Invalid parameters for tools/call: '_meta' must be an object")},
    });
}

// An empty fixture set makes the tool answer the text "[]".
TEST(ToolsWire, NoFontsAnswerAnEmptyList) {
    const FixtureFonts fonts(std::vector<FixtureFace>{});
    ServerProcess server(seeing(fonts));
    expectReplies(server, {{"current families", "tools/call",
                            R"({"name":"get_currently_available_font_families"})", textResult(1, "[]")}});
}

}  // namespace
}  // namespace orvik::test

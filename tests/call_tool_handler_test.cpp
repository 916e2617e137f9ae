// The "tools/call" dispatch: the enabled flag first, then exact names.
#include "tools/call_tool_handler.hpp"

#include "app/server_enabled.hpp"
#include "support/run_task.hpp"
#include "tools/result_sentences.hpp"

#include <gtest/gtest.h>

namespace orvik::tools {
namespace {

// Services that answer canned lists and count every call.
struct RecordingServices {
    // The two names start out of order, and one holds a slash, so an answer can show both the
    // sorting ("A/B" before "b") and the escaping ("A\/B"). Setting the field to nullopt makes the
    // current-families service report failure.
    std::optional<FamilyList> available = FamilyList{"b", "A/B"};
    // The names start unsorted, so a correct answer must come back as ["Alpha","Zed"]. An empty
    // list stands for a failed lookup.
    FamilyList allKnown = {"Zed", "Alpha"};
    // Each of the three services adds one here when it is invoked. The disabled and unknown-name
    // tests require that it stays at zero.
    int calls = 0;

    // Every lambda captures this, so the returned ToolServices must not outlive the recorder.
    // Later changes to available or allKnown are still seen through it, which
    // ListToolsAnswerTheirServicesFailures relies on when it edits the recorder after this call.
    ToolServices services() {
        return {
            .copyAvailableFontFamilyNames = [this] { ++calls; return available; },
            .fetchAllKnownFontFamilies = [this]() -> platform::Task<FamilyList> {
                ++calls;
                co_return allKnown;
            },
            .openURL = [this](std::string) -> platform::Task<platform::OpenOutcome> {
                ++calls;
                co_return platform::OpenOutcome{};
            },
        };
    }
};

// Clears the global enabled flag for one scope. The destructor sets the flag to true rather than
// to its earlier value, so the other tests are assumed to run with it enabled.
class ServerDisabled {
public:
    ServerDisabled() { app::isServerEnabled = false; }
    ~ServerDisabled() { app::isServerEnabled = true; }
};

// Drives the handler's coroutine to completion on the test thread. Arguments default to none, the
// same as a request without "arguments".
mcp::CallToolResult call(const ToolServices& services, std::string name,
                         std::optional<mcp::Json> arguments = std::nullopt) {
    return test::runTask(handleCallTool(services, {std::move(name), std::move(arguments)}));
}

// Because this is a void helper, ASSERT_EQ on the content size only returns from the helper. The
// isError check compares optionals, so success must be nullopt, not false.
void expectResult(const mcp::CallToolResult& result, const std::string& text, std::optional<bool> isError) {
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].text, text);
    EXPECT_EQ(result.isError, isError);
}

TEST(CallToolHandler, DisabledServerAnswersEveryNameAndRunsNoTool) {
    const ServerDisabled disabled;
    RecordingServices recorder;
    const auto services = recorder.services();
    const auto families = mcp::Json::parse(R"({"families":["Inter"]})");
    // The enabled flag is checked before the name, so even an unknown or empty name gets
    // disabledMessage with isError true. Valid arguments are passed so that only the flag can
    // explain the answer.
    for (const char* name : {"get_currently_available_font_families", "get_all_known_font_families",
                             "activate_font_families", "no_such_tool", ""}) {
        SCOPED_TRACE(name);
        expectResult(call(services, name, families), disabledMessage, true);
    }
    EXPECT_EQ(recorder.calls, 0);
}

TEST(CallToolHandler, OnlyExactNamesReachATool) {
    RecordingServices recorder;
    const auto services = recorder.services();
    // Near misses: wrong case, a trailing space, a prefix, an empty name, and another MCP method's
    // name. None of them may reach a tool.
    for (const char* name : {"Get_currently_available_font_families", "get_currently_available_font_families ",
                             "get_all_known", "", "tools/list"}) {
        SCOPED_TRACE(name);
        // An unknown name does not produce an error result. It throws a ProtocolError of kind
        // methodNotFound with no detail, which is what this block expects.
        try {
            call(services, name);
            ADD_FAILURE() << "answered";
        } catch (const mcp::ProtocolError& error) {
            EXPECT_EQ(error.kind, mcp::ErrorKind::methodNotFound);
            EXPECT_EQ(error.detail, std::nullopt);
        }
    }
    EXPECT_EQ(recorder.calls, 0);
}

TEST(CallToolHandler, RoutesEachNameToItsTool) {
    struct Case {
        const char* name;
        const char* tool;
        std::optional<mcp::Json> arguments;
        std::string expectedText;
        std::optional<bool> isError;
    };
    // The list tools must ignore arguments entirely, including an extra key they do not know.
    const auto unrelated = mcp::Json::parse(R"({"families":["Inter"],"other":1})");
    const Case cases[] = {
        {"current families", "get_currently_available_font_families", std::nullopt, R"(["A\/B","b"])", {}},
        {"current families ignore arguments", "get_currently_available_font_families", unrelated,
         R"(["A\/B","b"])", {}},
        {"all known families", "get_all_known_font_families", std::nullopt, R"(["Alpha","Zed"])", {}},
        {"all known families ignore arguments", "get_all_known_font_families", unrelated,
         R"(["Alpha","Zed"])", {}},
        {"activation without arguments", "activate_font_families", std::nullopt, invalidParametersMessage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh recorder for each case, so every answer comes from the default canned lists.
        RecordingServices recorder;
        expectResult(call(recorder.services(), c.tool, c.arguments), c.expectedText, c.isError);
    }
}

TEST(CallToolHandler, ListToolsAnswerTheirServicesFailures) {
    RecordingServices recorder;
    recorder.available = std::nullopt;
    recorder.allKnown = {};
    const auto services = recorder.services();
    // A nullopt current list and an empty all-known list each become their tool's failure sentence
    // with isError true.
    expectResult(call(services, "get_currently_available_font_families"), currentFamiliesFailedMessage, true);
    expectResult(call(services, "get_all_known_font_families"), allKnownFamiliesFailedMessage, true);

    // An empty system list is no failure: no font is active.
    recorder.available = FamilyList{};
    // Success leaves isError unset (nullopt), not false.
    expectResult(call(services, "get_currently_available_font_families"), "[]", std::nullopt);
}

}  // namespace
}  // namespace orvik::tools

// Which tool parameters the server takes, and how tool results look on the wire.
#include "platform/mcp_types.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>

namespace orvik::mcp {
namespace {

// Shared by both parameter tests. When refusal is set, it holds the exact what() text.
struct ParamsCase {
    const char* name;
    const char* params;
    // Absent: the params are refused with this text.
    std::optional<const char*> refusal;
};

// Null params count as no params, and the cursor may be absent or null. Any non-object params or a
// non-string cursor is refused.
TEST(ListToolsParams, AcceptsOnlyAnObjectWithAStringCursorIfAny) {
    const ParamsCase cases[] = {
        {"null", "null", std::nullopt},
        {"empty object", "{}", std::nullopt},
        {"null cursor", R"({"cursor":null})", std::nullopt},
        {"string cursor", R"({"cursor":"next"})", std::nullopt},
        {"other members ignored", R"({"other":[1]})", std::nullopt},
        {"number cursor", R"({"cursor":3})", "Invalid parameters for tools/list: 'cursor' must be a string"},
        {"array", "[]", "Invalid parameters for tools/list: params must be an object"},
        {"string", R"("x")", "Invalid parameters for tools/list: params must be an object"},
        {"number", "1", "Invalid parameters for tools/list: params must be an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = Json::parse(c.params);
        if (!c.refusal) {
            EXPECT_NO_THROW(json.get<ListToolsParams>());
            continue;
        }
        // The refusal must be std::invalid_argument with this exact text. Any other exception type
        // escapes the catch and fails the test.
        try {
            json.get<ListToolsParams>();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), *c.refusal);
        }
    }
    // Beyond being accepted, the cursor's value must be carried through.
    EXPECT_EQ(Json::parse(R"({"cursor":"next"})").get<ListToolsParams>().cursor, "next");
}

// Unlike tools/list, null params are refused here. name must be a string, while arguments and
// _meta may each be an object, null or absent.
TEST(CallToolParams, AcceptsANameWithObjectOrNullArgumentsAndMeta) {
    constexpr auto notObject = "Invalid parameters for tools/call: params must be an object";
    constexpr auto badName = "Invalid parameters for tools/call: 'name' must be a string";
    constexpr auto badArguments = "Invalid parameters for tools/call: 'arguments' must be an object";
    constexpr auto badMeta = "Invalid parameters for tools/call: '_meta' must be an object";
    const ParamsCase cases[] = {
        {"name only", R"({"name":"t"})", std::nullopt},
        {"object arguments", R"({"name":"t","arguments":{"families":["A"]}})", std::nullopt},
        {"null arguments and meta", R"({"name":"t","arguments":null,"_meta":null})", std::nullopt},
        {"object meta", R"({"name":"t","_meta":{"progressToken":1}})", std::nullopt},
        {"null", "null", notObject},
        {"array", R"([{"name":"t"}])", notObject},
        {"no name", R"({"arguments":{}})", badName},
        {"number name", R"({"name":1})", badName},
        {"null name", R"({"name":null})", badName},
        {"array arguments", R"({"name":"t","arguments":[]})", badArguments},
        {"string arguments", R"({"name":"t","arguments":"{}"})", badArguments},
        {"number meta", R"({"name":"t","_meta":5})", badMeta},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto json = Json::parse(c.params);
        if (!c.refusal) {
            EXPECT_NO_THROW(json.get<CallToolParams>());
            continue;
        }
        try {
            json.get<CallToolParams>();
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), *c.refusal);
        }
    }
}

// An object argument is kept as parsed, while null ends up the same as absent: an empty optional.
TEST(CallToolParams, NullArgumentsCountAsAbsent) {
    const auto withArguments = Json::parse(R"({"name":"t","arguments":{"a":1}})").get<CallToolParams>();
    EXPECT_EQ(withArguments.name, "t");
    EXPECT_EQ(withArguments.arguments, Json::parse(R"({"a":1})"));
    EXPECT_EQ(Json::parse(R"({"name":"t","arguments":null})").get<CallToolParams>().arguments, std::nullopt);
}

TEST(CallToolResult, WritesIsErrorOnlyWhenSet) {
    // The innermost braces build one text item. Keys come out in alphabetical order, and isError
    // is left out when its optional is empty.
    EXPECT_EQ(Json(CallToolResult{{{"[]"}}, std::nullopt}).dump(),
              R"({"content":[{"text":"[]","type":"text"}]})");
    // isError is written once it holds a value, here true.
    EXPECT_EQ(Json(CallToolResult{{{"Error: x"}}, true}).dump(),
              R"({"content":[{"text":"Error: x","type":"text"}],"isError":true})");
}

}  // namespace
}  // namespace orvik::mcp

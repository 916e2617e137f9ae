// Wire forms of the MCP values that handlers exchange with the server.
#include "platform/mcp_types.hpp"

#include <stdexcept>

namespace orvik::mcp {

namespace {

// Throws std::invalid_argument, e.g. "Invalid parameters for tools/call: 'name' must be a string";
// typedHandler turns any exception from reading parameters into an internal error that carries
// this text.
[[noreturn]] void refuse(const char* method, const char* what) {
    throw std::invalid_argument(std::string("Invalid parameters for ") + method + ": " + what);
}

bool isObjectOrNull(const Json& value) { return value.is_object() || value.is_null(); }

}  // namespace

void to_json(Json& json, const Tool& tool) {
    json = {{"name", tool.name}, {"description", tool.description}, {"inputSchema", tool.inputSchema}};
}

void to_json(Json& json, const ListToolsResult& result) {
    json = {{"tools", result.tools}};
}

// Every content item is written as a "text" item, and "isError" appears only when the optional
// holds a value.
void to_json(Json& json, const CallToolResult& result) {
    auto content = Json::array();
    for (const auto& item : result.content) content.push_back({{"type", "text"}, {"text", item.text}});
    json = {{"content", std::move(content)}};
    if (result.isError) json["isError"] = *result.isError;
}

// Absent or null params are served as empty ones.
void from_json(const Json& json, ListToolsParams& params) {
    constexpr auto method = "tools/list";
    // Reset first, so a reused object keeps no cursor when a null params or a missing cursor
    // returns early.
    params = {};
    if (json.is_null()) return;
    if (!json.is_object()) refuse(method, "params must be an object");
    const auto cursor = json.find("cursor");
    // A missing or null cursor leaves `cursor` empty rather than refusing the request.
    if (cursor == json.end() || cursor->is_null()) return;
    if (!cursor->is_string()) refuse(method, "'cursor' must be a string");
    params.cursor = cursor->get<std::string>();
}

void from_json(const Json& json, CallToolParams& params) {
    constexpr auto method = "tools/call";
    // Unlike tools/list, null or absent params are refused here, since a name is required.
    if (!json.is_object()) refuse(method, "params must be an object");
    const auto name = json.find("name");
    if (name == json.end() || !name->is_string()) refuse(method, "'name' must be a string");
    const auto arguments = json.find("arguments");
    // All checks run before any assignment, so a refused call leaves `params` unchanged.
    if (arguments != json.end() && !isObjectOrNull(*arguments))
        refuse(method, "'arguments' must be an object");
    const auto meta = json.find("_meta");
    if (meta != json.end() && !isObjectOrNull(*meta)) refuse(method, "'_meta' must be an object");

    params.name = name->get<std::string>();
    // Cleared so that a null or missing "arguments" reads as absent, e.g.
    // {"name":"x","arguments":null} yields no arguments.
    params.arguments.reset();
    if (arguments != json.end() && arguments->is_object()) params.arguments = *arguments;
}

}  // namespace orvik::mcp

// The MCP values that handlers exchange with the server library: tool
// descriptions, tool results, the typed parameters of "tools/list" and
// "tools/call", and the protocol errors a handler may raise.
#pragma once

#include <nlohmann/json.hpp>

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace orvik::mcp {

using Json = nlohmann::json;

struct Tool {
    std::string name;
    std::string description;
    Json inputSchema;  // always an object
};
void to_json(Json& json, const Tool& tool);

struct ListToolsResult {
    std::vector<Tool> tools;
};
void to_json(Json& json, const ListToolsResult& result);

struct TextContent {
    std::string text;
};

// A tool's answer. `isError` is either absent or true on the wire.
struct CallToolResult {
    std::vector<TextContent> content;
    std::optional<bool> isError;
};
void to_json(Json& json, const CallToolResult& result);

struct ListToolsParams {
    std::optional<std::string> cursor;
};
void from_json(const Json& json, ListToolsParams& params);

struct CallToolParams {
    std::string name;
    std::optional<Json> arguments;  // an object when present; null counts as absent
};
void from_json(const Json& json, CallToolParams& params);

enum class ErrorKind { parseError, invalidRequest, methodNotFound, internalError };

// A JSON-RPC error, raised by a handler or by the library itself. Rendered in
// one place (see protocol_error.cpp): "message" is the kind's fixed prefix,
// then ": " and the detail when there is one, and "data" carries the detail.
struct ProtocolError : std::exception {
    ErrorKind kind;
    std::optional<std::string> detail;

    explicit ProtocolError(ErrorKind k, std::optional<std::string> d = std::nullopt);
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;  // as the "message" member reads
};

}  // namespace orvik::mcp

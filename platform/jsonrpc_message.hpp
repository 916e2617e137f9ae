// Classifies one incoming line as a JSON-RPC message.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orvik::mcp {

using Json = nlohmann::json;

// A request id as the client sent it: a string or an integer. A null id reads
// as the empty string.
using RequestId = std::variant<std::string, std::int64_t>;
Json idToJson(const RequestId& id);
std::optional<RequestId> decodeRequestId(const Json& json);

struct Request {
    RequestId id;
    std::string method;
    Json params;  // null when absent
};

struct Notification {
    std::string method;
    Json params;  // null when absent
};

// A reply from the client; the server sends no requests, so it is ignored.
struct Response {};

struct Batch {
    std::vector<std::variant<Request, Notification>> items;
};

// Anything else. Keeps the id it could salvage for the parse-error reply.
struct Invalid {
    std::optional<RequestId> id;
};

using Message = std::variant<Request, Notification, Response, Batch, Invalid>;

// Tried in a fixed order: batch, response, request, notification, invalid.
Message classifyLine(std::string_view line);

}  // namespace orvik::mcp

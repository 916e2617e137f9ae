// Builds JSON-RPC replies and encodes them as lines for standard output.
#include "platform/reply_encoding.hpp"

#include "platform/protocol_error.hpp"

namespace orvik::mcp {

Json successReply(const RequestId& id, Json result) {
    return {{"id", idToJson(id)}, {"jsonrpc", "2.0"}, {"result", std::move(result)}};
}

Json errorReply(const RequestId& id, const ProtocolError& error) {
    return {{"error", renderError(error)}, {"id", idToJson(id)}, {"jsonrpc", "2.0"}};
}

std::string encodeLine(const Json& reply) {
    // nlohmann's object keeps its keys sorted and leaves "/" alone. Text from
    // outside (an error's description) may hold stray bytes: they are replaced
    // rather than lose the whole reply.
    std::string line = reply.dump(-1, ' ', false, Json::error_handler_t::replace);
    line += '\n';
    return line;
}

}  // namespace orvik::mcp

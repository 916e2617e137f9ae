// Builds JSON-RPC replies and encodes them as lines for standard output.
#pragma once

#include "platform/jsonrpc_message.hpp"
#include "platform/mcp_types.hpp"

#include <string>

namespace orvik::mcp {

Json successReply(const RequestId& id, Json result);
Json errorReply(const RequestId& id, const ProtocolError& error);

// One compact JSON text, object keys sorted at every depth, "/" plain, and one
// line feed.
std::string encodeLine(const Json& reply);

}  // namespace orvik::mcp

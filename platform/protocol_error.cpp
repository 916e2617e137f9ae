// Stand-in for the protocol layer's rendering of protocol errors, so the tools
// link before that layer lands; the protocol layer's version replaces it.
#include "platform/mcp_types.hpp"

namespace orvik::mcp {

const char* ProtocolError::what() const noexcept { return "protocol error"; }

}  // namespace orvik::mcp

// Renders protocol errors: the one place that knows their codes and texts.
#pragma once

#include "platform/mcp_types.hpp"

namespace orvik::mcp {

// The "error" member of an error reply.
Json renderError(const ProtocolError& error);

}  // namespace orvik::mcp

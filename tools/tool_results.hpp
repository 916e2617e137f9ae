// The only two ways to build a tool result: one text item, flagged or not.
#pragma once

#include "platform/mcp_types.hpp"

#include <string>

namespace orvik::tools {

// A failure: the error flag is set.
mcp::CallToolResult makeErrorResult(std::string text);

// Any other answer: the error flag stays absent, never false.
mcp::CallToolResult makeTextResult(std::string text);

}  // namespace orvik::tools

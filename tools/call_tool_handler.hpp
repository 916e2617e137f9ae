// The "tools/call" handler: the enabled check, the routing by exact name, and
// the bodies of the two list tools.
//
// Calls may run on several worker threads at once. Each keeps its arguments
// to itself; `services` is only read and must outlive every call.
#pragma once

#include "platform/async.hpp"
#include "platform/mcp_types.hpp"
#include "tools/tool_services.hpp"

namespace orvik::tools {

// While the server is disabled every call, whatever its name, answers
// disabledMessage and runs no tool. A name that is none of the three tools'
// throws mcp::ProtocolError(methodNotFound) with no detail. Every other
// failure is a tool result.
platform::Task<mcp::CallToolResult> handleCallTool(const ToolServices& services,
                                                   mcp::CallToolParams params);

// The families the system has active now, looked up afresh; never waits.
mcp::CallToolResult getCurrentlyAvailableFontFamilies(const ToolServices& services);

// Every family the font manager knows; waits for its answer.
platform::Task<mcp::CallToolResult> getAllKnownFontFamilies(const ToolServices& services);

}  // namespace orvik::tools

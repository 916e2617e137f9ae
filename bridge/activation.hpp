// The activate tool: asks the font manager, through its orvik scheme handler,
// to activate the named families.
#pragma once

#include "platform/async.hpp"
#include "platform/mcp_types.hpp"
#include "tools/tool_services.hpp"

#include <optional>

namespace orvik::bridge {

// Refuses arguments that hold no list of names, and an empty list; otherwise
// opens the activation URL through `services.openURL` and answers once the
// handler was started (never waiting for the activation itself). Suspends
// while the URL is being opened; `services` must outlive the task.
platform::Task<mcp::CallToolResult> activateFontFamilies(const tools::ToolServices& services,
                                                         std::optional<mcp::Json> arguments);

}  // namespace orvik::bridge

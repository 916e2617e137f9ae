// The "activate_font_families" tool.
#pragma once

#include "platform/async.hpp"
#include "platform/mcp_types.hpp"
#include "tools/tool_services.hpp"

#include <optional>

namespace orvik::bridge {

// Runs the activate tool with the call's arguments, absent or as given.
platform::Task<mcp::CallToolResult> activateFontFamilies(const tools::ToolServices& services,
                                                         std::optional<mcp::Json> arguments);

}  // namespace orvik::bridge

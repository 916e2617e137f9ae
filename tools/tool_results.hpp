// The only two ways to build a tool result.
// Stand-in until the tool results land; that version wins.
#pragma once

#include "platform/mcp_types.hpp"

#include <optional>
#include <string>
#include <utility>

namespace orvik::tools {

inline mcp::CallToolResult makeErrorResult(std::string text) {
    return {{{std::move(text)}}, true};
}

inline mcp::CallToolResult makeTextResult(std::string text) {
    return {{{std::move(text)}}, std::nullopt};
}

}  // namespace orvik::tools

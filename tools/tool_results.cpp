// The only two ways to build a tool result.
#include "tools/tool_results.hpp"

#include <utility>

namespace orvik::tools {

mcp::CallToolResult makeErrorResult(std::string text) {
    return {.content = {{std::move(text)}}, .isError = true};
}

mcp::CallToolResult makeTextResult(std::string text) {
    return {.content = {{std::move(text)}}, .isError = std::nullopt};
}

}  // namespace orvik::tools

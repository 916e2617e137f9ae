// The only two ways to build a tool result.
#include "tools/tool_results.hpp"

#include <utility>

namespace orvik::tools {

namespace {

// Moves the text in: a family list's text can run to megabytes.
mcp::CallToolResult resultOf(std::string text, std::optional<bool> isError) {
    mcp::CallToolResult result;
    result.content.push_back({std::move(text)});
    result.isError = isError;
    return result;
}

}  // namespace

mcp::CallToolResult makeErrorResult(std::string text) { return resultOf(std::move(text), true); }

mcp::CallToolResult makeTextResult(std::string text) { return resultOf(std::move(text), std::nullopt); }

}  // namespace orvik::tools

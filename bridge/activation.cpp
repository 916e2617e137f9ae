// Stand-in for the activate tool until the real one lands: refuses every call.
#include "bridge/activation.hpp"

#include "tools/result_sentences.hpp"
#include "tools/tool_results.hpp"

namespace orvik::bridge {

platform::Task<mcp::CallToolResult> activateFontFamilies(const tools::ToolServices& /*services*/,
                                                         std::optional<mcp::Json> /*arguments*/) {
    co_return tools::makeErrorResult(tools::invalidParametersMessage);
}

}  // namespace orvik::bridge

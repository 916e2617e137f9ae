// The "tools/call" handler.
#include "tools/call_tool_handler.hpp"

#include "app/server_enabled.hpp"
#include "bridge/activation.hpp"
#include "platform/nfc.hpp"
#include "tools/family_list_result.hpp"
#include "tools/result_sentences.hpp"
#include "tools/tool_names.hpp"
#include "tools/tool_results.hpp"

#include <utility>

namespace orvik::tools {

platform::Task<mcp::CallToolResult> handleCallTool(const ToolServices& services,
                                                   mcp::CallToolParams params) {
    // The flag comes before the name, so a disabled server answers even
    // unknown names with the sentence that tells the assistant what to do.
    if (!app::isServerEnabled.load()) co_return makeErrorResult(disabledMessage);

    if (params.name == currentFamiliesToolName) co_return getCurrentlyAvailableFontFamilies(services);
    if (params.name == allKnownFamiliesToolName) co_return co_await getAllKnownFontFamilies(services);
    if (params.name == activateFamiliesToolName)
        co_return co_await bridge::activateFontFamilies(services, std::move(params.arguments));
    throw mcp::ProtocolError(mcp::ErrorKind::methodNotFound);
}

mcp::CallToolResult getCurrentlyAvailableFontFamilies(const ToolServices& services) {
    auto families = services.copyAvailableFontFamilyNames();
    // Without the normaliser the list cannot be sorted: a failure, not "[]".
    if (!families || !platform::canNormalise(*families)) return makeErrorResult(currentFamiliesFailedMessage);
    // No empty check: a system with no active family answers "[]".
    return makeFamilyListResult(std::move(*families));
}

platform::Task<mcp::CallToolResult> getAllKnownFontFamilies(const ToolServices& services) {
    co_return makeAllKnownFamiliesResult(co_await services.fetchAllKnownFontFamilies());
}

}  // namespace orvik::tools

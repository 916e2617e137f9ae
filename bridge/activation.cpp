// The activate tool, from the call's arguments to its answer.
#include "bridge/activation.hpp"

#include "bridge/activate_params.hpp"
#include "bridge/activation_url.hpp"
#include "tools/result_sentences.hpp"
#include "tools/tool_results.hpp"

#include <string>

namespace orvik::bridge {

platform::Task<mcp::CallToolResult> activateFontFamilies(const tools::ToolServices& services,
                                                         std::optional<mcp::Json> arguments) {
    using namespace tools;

    // Missing arguments and malformed ones lead to the same invalid-parameters error.
    const auto params = arguments ? decodeActivateParams(*arguments) : std::nullopt;
    if (!params) co_return makeErrorResult(std::string(invalidParametersMessage));
    if (params->families.empty()) co_return makeErrorResult(std::string(emptyFamiliesMessage));

    // Joined once and used twice: in the URL, where it is encoded, and in the success text, which
    // echoes the names exactly as joined.
    const std::string joinedNames = joinFamilyNames(params->families);
    auto url = makeActivationURL(joinedNames);
    if (!url) co_return makeErrorResult(std::string(activationPreparationFailedMessage));

    // Suspends until the handler has been started; `outcome.error`, when set, is text appended to
    // the send-failed prefix.
    const platform::OpenOutcome outcome = co_await services.openURL(std::move(*url));
    if (outcome.error)
        co_return makeErrorResult(std::string(activationSendFailedPrefix) + *outcome.error);
    co_return makeTextResult(std::string(activationSucceededPrefix) + joinedNames +
                             std::string(activationSucceededSuffix));
}

}  // namespace orvik::bridge

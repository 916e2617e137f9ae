// Every fixed text a tool result can carry, in one table.
#pragma once

namespace orvik::tools {

// Failures: answered through makeErrorResult.
inline constexpr char disabledMessage[] =
    "Error: MCP server is disabled. Please ensure the Orvik font manager application is running, "
    "responsive, and its MCP server is enabled in app settings.";
inline constexpr char invalidParametersMessage[] =
    "Error: Invalid parameters format. Ensure you are passing a JSON object with a 'families' key "
    "containing an array of strings.";
inline constexpr char emptyFamiliesMessage[] =
    "Error: The 'families' array is empty. Provide at least one valid font family name to activate.";
inline constexpr char activationPreparationFailedMessage[] =
    "Error: Unable to prepare the activation request for the Orvik font manager.";
// Followed directly by the opener's description of its error.
inline constexpr char activationSendFailedPrefix[] =
    "Error: Failed to send activation request to the Orvik font manager. Connection or internal error: ";
inline constexpr char allKnownFamiliesFailedMessage[] =
    "Error: Unable to retrieve the complete list of all font families known to the Orvik font manager. "
    "Please ensure the Orvik font manager application is running, responsive, and its library is "
    "accessible.";
inline constexpr char currentFamiliesFailedMessage[] =
    "Error: Unable to retrieve the list of font families currently available in the operating system. "
    "You may try to bypass this and look for required font families directly in "
    "'get_all_known_font_families'.";

// Successes: answered through makeTextResult. The joined family names stand
// between the prefix and the suffix.
inline constexpr char activationSucceededPrefix[] =
    "Success: Activation request successfully sent to the Orvik font manager for the following font "
    "families: ";
inline constexpr char activationSucceededSuffix[] =
    ". They are now should be available in the operating system and ready for use in the current task.";
// A family list that cannot be written as JSON text.
inline constexpr char emptyListFallback[] = "[]";

}  // namespace orvik::tools

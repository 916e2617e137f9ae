// Every fixed text that a tool result can carry.
// Stand-in until the table of result sentences lands; that version wins.
#pragma once

#include <string_view>

namespace orvik::tools {

inline constexpr std::string_view invalidParametersMessage =
    "Error: Invalid parameters format. Ensure you are passing a JSON object with a 'families' key "
    "containing an array of strings.";
inline constexpr std::string_view emptyFamiliesMessage =
    "Error: The 'families' array is empty. Provide at least one valid font family name to activate.";
inline constexpr std::string_view activationPreparationFailedMessage =
    "Error: Unable to prepare the activation request for the Orvik font manager.";
inline constexpr std::string_view activationSendFailedPrefix =
    "Error: Failed to send activation request to the Orvik font manager. Connection or internal "
    "error: ";
inline constexpr std::string_view activationSucceededPrefix =
    "Success: Activation request successfully sent to the Orvik font manager for the following "
    "font families: ";
inline constexpr std::string_view activationSucceededSuffix =
    ". They are now should be available in the operating system and ready for use in the current "
    "task.";

}  // namespace orvik::tools

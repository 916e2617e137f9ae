// The names of the three tools, as a "tools/call" request gives them.
#pragma once

namespace orvik::tools {

inline constexpr char currentFamiliesToolName[] = "get_currently_available_font_families";
inline constexpr char allKnownFamiliesToolName[] = "get_all_known_font_families";
inline constexpr char activateFamiliesToolName[] = "activate_font_families";

}  // namespace orvik::tools

// The activation URL: the font manager's orvik scheme, with the requested
// family names as one query value.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::bridge {

inline constexpr std::string_view activationURLPrefix = "orvik://activate-mcp?families=";
inline constexpr std::string_view familySeparator = ":";

// The names in the caller's order with `familySeparator` between neighbours;
// not encoded, so a name holding ":" cannot be told apart from two names.
std::string joinFamilyNames(const std::vector<std::string>& families);

// `activationURLPrefix` followed by the joined names, percent-encoded as one
// text: the 81 characters a URL query allows stay, every other byte becomes
// "%" and two upper-case hex digits. No normalisation, no trimming. Nothing
// when the result does not parse as a URL.
std::optional<std::string> makeActivationURL(std::string_view joinedNames);

}  // namespace orvik::bridge

// Decoding the hand-off file: a JSON array of strings, and nothing else.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::bridge {

// The strings of a JSON text (RFC 8259, UTF-8, an optional byte order mark)
// whose one value is an array of strings, in their order; nothing for any
// other text, including an array that holds anything but strings. Strict:
// what nlohmann::json accepts, except that a NUL byte ends nothing here (it
// takes one for the end of the text). Several times faster than it, since
// the font manager's list can run to a hundred thousand names.
std::optional<std::vector<std::string>> decodeFamilyList(std::string_view json);

}  // namespace orvik::bridge

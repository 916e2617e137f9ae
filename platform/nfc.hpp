// Unicode normalisation form C of UTF-8 text, by ICU mapped at its first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvik::platform {

// The NFC form of `utf8`, as UTF-8; nothing when it is not well-formed UTF-8
// or ICU cannot be loaded.
std::optional<std::string> toNfc(std::string_view utf8);

// Whether all of `texts` can be brought to NFC here. ASCII text is its own
// NFC form; any other needs ICU, which may be missing at run time, and then
// the texts cannot be put in order.
bool canNormalise(const std::vector<std::string>& texts);

}  // namespace orvik::platform

// Unicode normalisation form C of UTF-8 text, by ICU mapped at its first use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvik::platform {

// The NFC form of `utf8`, as UTF-8; nothing when it is not well-formed UTF-8
// or ICU cannot be loaded.
std::optional<std::string> toNfc(std::string_view utf8);

}  // namespace orvik::platform

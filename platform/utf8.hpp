// UTF-8 validation.
#pragma once

#include <string_view>

namespace orvik::platform {

// Well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool isValidUtf8(std::string_view bytes);

// Only ASCII bytes: text that every normalisation form leaves as it is.
bool isAscii(std::string_view bytes);

}  // namespace orvik::platform

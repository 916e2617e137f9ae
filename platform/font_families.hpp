// The font families the system has active now, as fontconfig reports them.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvik::platform {

// Builds a fresh fontconfig configuration for every call, so a font installed
// a moment ago is listed, and nothing is shared between threads. Each family
// appears once, in the order fontconfig first reports it, under its English
// name where the font has one, else under its first name. Nothing when
// fontconfig gives no list or a name is not UTF-8.
std::optional<std::vector<std::string>> copyAvailableFontFamilyNames();

}  // namespace orvik::platform

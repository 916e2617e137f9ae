// What the tools need from the world outside the process, gathered so that the
// dispatch can run against recorders in tests and in the fuzzer.
#pragma once

#include "platform/async.hpp"
#include "platform/url_opener.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orvik::tools {

// Family names exactly as the system, the font manager or the client spells
// them; duplicates kept.
using FamilyList = std::vector<std::string>;

struct ToolServices {
    // The families the system has active now; nothing when the system gives
    // no list of strings.
    std::function<std::optional<FamilyList>()> copyAvailableFontFamilyNames;
    // Every family the font manager knows, unsorted; empty on every failure.
    std::function<platform::Task<FamilyList>()> fetchAllKnownFontFamilies;
    // Hands an activation URL to the font manager's scheme handler.
    std::function<platform::Task<platform::OpenOutcome>(std::string url)> openURL;
};

}  // namespace orvik::tools

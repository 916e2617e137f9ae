// The arguments of the activate tool, read from a tool call's arguments.
#pragma once

#include "platform/mcp_types.hpp"

#include <optional>
#include <string>
#include <vector>

namespace orvik::bridge {

struct ActivateParams {
    // Exactly as the client sent them, in its order; duplicates and empty
    // names kept.
    std::vector<std::string> families;
};

// Reads "families" (spelled exactly so) as an array of strings and ignores
// every other key. Nothing when the arguments are not an object, the key is
// missing, or its value or any element has another type: nothing is
// converted, and one bad element spoils the whole list.
std::optional<ActivateParams> decodeActivateParams(const mcp::Json& arguments);

}  // namespace orvik::bridge

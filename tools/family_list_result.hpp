// The answers of the two list tools: a family list sorted in the standard
// string order and written as compact JSON text. Pure functions, safe to call
// from any thread.
#pragma once

#include "platform/mcp_types.hpp"
#include "tools/tool_services.hpp"

namespace orvik::tools {

// The list as compact JSON text in one text item, never flagged as an error.
// "/" is written "\/" and control characters are escaped, as Foundation's
// JSONEncoder writes them. A list holding a name that is not UTF-8 answers
// "[]".
mcp::CallToolResult makeFamilyListResult(FamilyList names);

// As makeFamilyListResult, except that an empty list, which is what every
// failure of the exchange with the font manager yields, is a failure.
mcp::CallToolResult makeAllKnownFamiliesResult(FamilyList names);

}  // namespace orvik::tools

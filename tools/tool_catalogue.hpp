// The three tools a client is told about, and the "tools/list" handler.
#pragma once

#include "platform/mcp_types.hpp"

#include <vector>

namespace orvik::tools {

// The three tool descriptions in their fixed order. Built once at start-up;
// never changed afterwards, so any thread may read it.
std::vector<mcp::Tool> buildToolCatalogue();

// Answers "tools/list" with `catalogue` whole; the cursor is not read and no
// shared state is either: the list is the same whether the server is enabled
// or not.
mcp::ListToolsResult handleListTools(const std::vector<mcp::Tool>& catalogue,
                                     const mcp::ListToolsParams& params);

}  // namespace orvik::tools

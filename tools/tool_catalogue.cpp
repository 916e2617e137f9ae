// The three tools a client is told about.
#include "tools/tool_catalogue.hpp"

#include "tools/tool_names.hpp"

namespace orvik::tools {

namespace {

// There are no properties and no "required" key, so a client may send an empty object or no
// arguments at all.
mcp::Json noArgumentSchema() {
    return {{"type", "object"}, {"properties", mcp::Json::object()}};
}

// This schema is advertised to clients only. A single "families" key is required and must hold an
// array of strings.
mcp::Json activateSchema() {
    return {
        {"type", "object"},
        {"properties",
         {{"families",
           {{"type", "array"},
            {"items", {{"type", "string"}}},
            {"description",
             "An array of font families to activate (e.g., ['Inter', 'Open Sans', 'Roboto'])."}}}}},
        {"required", mcp::Json::array({"families"})},
    };
}

}  // namespace

// The names come from the same constants handleCallTool routes on, so the listed tools and the
// callable tools cannot drift apart. The descriptions steer the assistant to check current
// families first, then the library, and to activate last.
std::vector<mcp::Tool> buildToolCatalogue() {
    return {
        {currentFamiliesToolName,
         "Returns a list of font families currently active in the operating system and ready to use "
         "immediately without activation. Use this first to check if the required font families are "
         "already available. If required font families are missing here, check "
         "'get_all_known_font_families' next.",
         noArgumentSchema()},
        {allKnownFamiliesToolName,
         "Returns a complete list of all font families in the Orvik font manager's library, including "
         "both active and inactive ones. Use this only when required font families are unavailable or "
         "missing, to check if they exist in the Orvik font manager's library and can be activated for "
         "subsequent use.",
         noArgumentSchema()},
        {activateFamiliesToolName,
         "Activates one or more specified font families from the Orvik font manager's library, making "
         "them available for all applications in the operating system and immediately ready for use in "
         "the current task. Use this only after confirming that the font families exist in the Orvik "
         "font manager's library via 'get_all_known_font_families'.",
         activateSchema()},
    };
}

// Each call copies the whole catalogue. There is no paging, so the cursor in params is never read.
mcp::ListToolsResult handleListTools(const std::vector<mcp::Tool>& catalogue,
                                     const mcp::ListToolsParams& /*params*/) {
    return {catalogue};
}

}  // namespace orvik::tools

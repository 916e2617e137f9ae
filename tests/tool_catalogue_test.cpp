// The tool list as a client reads it on the wire.
#include "tools/tool_catalogue.hpp"

#include <gtest/gtest.h>

namespace orvik::tools {
namespace {

// These are the test's own copies of the tool descriptions. They are compared byte for byte
// against the catalogue's wire output.
constexpr char currentDescription[] =
    "Returns a list of font families currently active in the operating system and ready to use "
    "immediately without activation. Use this first to check if the required font families are already "
    "available. If required font families are missing here, check 'get_all_known_font_families' next.";
constexpr char allKnownDescription[] =
    "Returns a complete list of all font families in the Orvik font manager's library, including both "
    "active and inactive ones. Use this only when required font families are unavailable or missing, to "
    "check if they exist in the Orvik font manager's library and can be activated for subsequent use.";
constexpr char activateDescription[] =
    "Activates one or more specified font families from the Orvik font manager's library, making them "
    "available for all applications in the operating system and immediately ready for use in the "
    "current task. Use this only after confirming that the font families exist in the Orvik font "
    "manager's library via 'get_all_known_font_families'.";
constexpr char familiesDescription[] =
    "An array of font families to activate (e.g., ['Inter', 'Open Sans', 'Roboto']).";

// Pinning the lengths guards the test's copies themselves: an edit to a constant here would
// otherwise change both sides of the comparison's expectation unnoticed.
TEST(ToolCatalogue, TextsHaveTheirExactLengths) {
    EXPECT_EQ(std::string(currentDescription).size(), 284u);
    EXPECT_EQ(std::string(allKnownDescription).size(), 292u);
    EXPECT_EQ(std::string(activateDescription).size(), 333u);
    EXPECT_EQ(std::string(familiesDescription).size(), 79u);
}

TEST(ToolCatalogue, ListsTheThreeToolsByteForByte) {
    // A tool without arguments is described by an object schema with no properties.
    const std::string noArguments = R"({"properties":{},"type":"object"})";
    const std::string activateSchema =
        std::string(R"({"properties":{"families":{"description":")") + familiesDescription +
        R"(","items":{"type":"string"},"type":"array"}},"required":["families"],"type":"object"})";
    // Within each object the keys appear in alphabetical order (description, inputSchema, name),
    // and the tools appear in catalogue order. The dump must match this exactly, with no spaces.
    const std::string expected =
        std::string(R"({"tools":[)") +
        R"({"description":")" + currentDescription + R"(","inputSchema":)" + noArguments +
        R"(,"name":"get_currently_available_font_families"},)" +
        R"({"description":")" + allKnownDescription + R"(","inputSchema":)" + noArguments +
        R"(,"name":"get_all_known_font_families"},)" +
        R"({"description":")" + activateDescription + R"(","inputSchema":)" + activateSchema +
        R"(,"name":"activate_font_families"}]})";

    // The same catalogue serves both calls, so any difference can come only from the request.
    const auto catalogue = buildToolCatalogue();
    EXPECT_EQ(mcp::Json(handleListTools(catalogue, {})).dump(), expected);
    // The cursor is not read: any page asked for gets the whole list.
    EXPECT_EQ(mcp::Json(handleListTools(catalogue, {.cursor = "page-2"})).dump(), expected);
}

}  // namespace
}  // namespace orvik::tools

// The activation URL built from family names, byte for byte.
#include "bridge/activation_url.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik::bridge {
namespace {

using namespace std::string_literals;

// Each name is percent-encoded byte by byte as UTF-8, and the names are joined with colons.
// Unreserved characters, sub-delims, colon, at sign, slash and question mark stay literal. Because
// the colon is kept, Didot:Bold and the two names Didot and Bold give the same URL. No
// normalisation is applied, so a decomposed accent stays two code points.
TEST(ActivationURL, EncodesTheJoinedNamesAsOneQueryValue) {
    struct Case {
        const char* name;
        std::vector<std::string> families;
        std::string expected;
    };
    const std::string prefix = "orvik://activate-mcp?families=";
    // One empty name yields the bare prefix and two empty names a lone colon. In the control case,
    // the s suffix keeps the embedded NUL in the string, which encodes as %00 beside tab %09 and
    // DEL %7F.
    const Case cases[] = {
        {"three names", {"Inter", "Open Sans", "Roboto"}, prefix + "Inter:Open%20Sans:Roboto"},
        {"precomposed accents", {"Cr\u00E8me Br\u00FBl\u00E9e Serif"},
         prefix + "Cr%C3%A8me%20Br%C3%BBl%C3%A9e%20Serif"},
        {"decomposed accent stays decomposed", {"Cre\u0300me"}, prefix + "Cre%CC%80me"},
        {"percent, hash and query marks", {"50% Grey #2", "A+B/C?D"},
         prefix + "50%25%20Grey%20%232:A+B/C?D"},
        {"blanks at either end are kept", {" Inter ", "  "}, prefix + "%20Inter%20:%20%20"},
        {"printable ASCII outside the set", {" \"`\\|#%<>[]^{}"},
         prefix + "%20%22%60%5C%7C%23%25%3C%3E%5B%5D%5E%7B%7D"},
        {"characters that stay", {"AZaz09-._~!$&'()*+,;=:@/?"},
         prefix + "AZaz09-._~!$&'()*+,;=:@/?"},
        {"colon inside a name", {"Didot:Bold"}, prefix + "Didot:Bold"},
        {"the same as two names", {"Didot", "Bold"}, prefix + "Didot:Bold"},
        {"one empty name", {""}, prefix},
        {"two empty names", {"", ""}, prefix + ":"},
        {"duplicates and order kept", {"Roboto", "Inter", "Inter"}, prefix + "Roboto:Inter:Inter"},
        {"controls, NUL and DEL", {"a\tb", "x\0y"s, "\x7F"}, prefix + "a%09b:x%00y:%7F"},
        {"beyond the basic plane", {"\U0001F600"}, prefix + "%F0%9F%98%80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // makeActivationURL receives the already joined string, so each case checks the join and
        // the encoding together.
        EXPECT_EQ(makeActivationURL(joinFamilyNames(c.families)), c.expected);
    }
}

}  // namespace
}  // namespace orvik::bridge

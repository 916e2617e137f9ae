// Data URLs inside parameters: which strings are rewritten, and into what.
#include "platform/data_url_rewriter.hpp"

#include <gtest/gtest.h>

namespace {

// A non-null expectation is the rewritten URL: an explicit media type, charset kept only for
// text/plain, and the payload in base64. For example, "data:,a%20b%C3%A8" decodes to the bytes "a
// bè", which encode to YSBiw6g=. nullopt means rewriteDataUrl declines the string.
TEST(DataUrlRewriter, RewritesWholeDataUrlsOnly) {
    struct Case {
        const char* name;
        std::string input;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain text payload", "data:,Hello", "data:text/plain;base64,SGVsbG8="},
        {"charset kept for text", "data:text/plain;charset=utf-8,Hi", "data:text/plain;charset=utf-8;base64,SGk="},
        {"charset dropped for other types", "data:image/png;charset=utf-8,Hi", "data:image/png;base64,SGk="},
        {"charset on the default type", "data:;charset=x,Hi", "data:text/plain;charset=x;base64,SGk="},
        {"base64 payload re-encoded", "data:image/png;base64,SGk=", "data:image/png;base64,SGk="},
        {"percent escapes decoded", "data:,a%20b%C3%A8", "data:text/plain;base64,YSBiw6g="},
        {"empty payload", "data:,", "data:text/plain;base64,"},
        {"marker inside the payload decides", "data:,x;base64,SGk=", std::nullopt},
        {"upper-case scheme", "DATA:,Hello", std::nullopt},
        {"unknown parameter", "data:text/plain;foo=bar,Hi", std::nullopt},
        {"malformed percent escape", "data:,%zz", std::nullopt},
        {"percent escape that is no UTF-8", "data:,%FF", std::nullopt},
        {"malformed base64", "data:;base64,SGk", std::nullopt},
        {"empty charset", "data:text/plain;charset=,Hi", std::nullopt},
        {"no comma", "data:text/plain", std::nullopt},
        {"not a data URL", "Inter", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orvik::mcp::rewriteDataUrl(c.input), c.expected);
    }
}

// Strings are rewritten at every depth of arrays and objects, but object keys are not ("data:,k"
// stays as given), and numbers are untouched. dump() writes keys in sorted order, hence "n" before
// "x".
TEST(DataUrlRewriter, ReachesEveryDepthButNotKeys) {
    auto params = nlohmann::json::parse(R"({"data:,k":["data:,a",{"x":"data:,b","n":1}],"s":"data:,c"})");
    orvik::mcp::rewriteDataUrls(params);
    EXPECT_EQ(params.dump(),
              R"({"data:,k":["data:text/plain;base64,YQ==",{"n":1,"x":"data:text/plain;base64,Yg=="}],"s":"data:text/plain;base64,Yw=="})");
}

}  // namespace

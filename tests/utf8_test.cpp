// Well-formed UTF-8, as every name and decoded payload must be.
#include "platform/utf8.hpp"

#include <gtest/gtest.h>

namespace {

// Each case pairs a byte string with the verdict isValidUtf8 must give. The accepted cases cover
// the empty string, ASCII, and each sequence length up to the highest scalar. Each rejected case
// is one distinct kind of ill-formed input.
TEST(Utf8, AcceptsOnlyWellFormedText) {
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"ASCII", "Open Sans", true},
        {"two, three and four bytes", "\xC3\xA8\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"highest scalar", "\xF4\x8F\xBF\xBF", true},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", false},
        {"overlong slash", "\xC0\xAF", false},
        {"overlong three bytes", "\xE0\x80\xAF", false},
        {"surrogate", "\xED\xA0\x80", false},
        {"lone continuation", "\x80", false},
        {"truncated sequence", "\xE2\x82", false},
        {"invalid lead byte", "\xFF", false},
    };
    for (const auto& c : cases) {
        // A failing EXPECT_EQ does not stop the loop, so every case runs; the trace names the case
        // behind each failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(orvik::platform::isValidUtf8(c.bytes), c.valid);
    }
}

}  // namespace

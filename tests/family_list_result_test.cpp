// The list tools' answers: the standard string order and the JSON text.
#include "tools/family_list_result.hpp"

#include "tools/result_sentences.hpp"

#include <gtest/gtest.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <random>

namespace orvik::tools {
namespace {

struct ListCase {
    const char* name;
    FamilyList input;
    std::string expectedText;
};

// On success isError must be nullopt; the empty answer for non-UTF-8 names is also checked as a
// success.
void expectText(const mcp::CallToolResult& result, const std::string& text) {
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].text, text);
    EXPECT_EQ(result.isError, std::nullopt);
}

TEST(FamilyListResult, SortsInTheStandardStringOrder) {
    // The order is bytewise on UTF-8 after NFC, which equals code point order. For example, "Font
    // 10" comes before "Font 9" because '1' (0x31) is less than '9' (0x39). The sort is stable:
    // canonically equivalent names and duplicates keep their input order, as the two
    // precomposed/decomposed cases show.
    const ListCase cases[] = {
        {"empty list", {}, "[]"},
        {"upper case before lower case", {"b", "B", "a", "A"}, R"(["A","B","a","b"])"},
        {"no case folding", {"inter", "Roboto"}, R"(["Roboto","inter"])"},
        {"no numeric order", {"Font 9", "Font 10"}, R"(["Font 10","Font 9"])"},
        {"a prefix first", {"Open Sans Condensed", "Open Sans"}, R"(["Open Sans","Open Sans Condensed"])"},
        {"differing after sixteen bytes", {"Source Sans Pro Light", "Source Sans Pro Black"},
         R"(["Source Sans Pro Black","Source Sans Pro Light"])"},
        {"U+00C4 after every ASCII letter", {"\u00C4rial", "zeta", "Zeta"}, "[\"Zeta\",\"zeta\",\"\u00C4rial\"]"},
        // UTF-16 would put the surrogate pair first.
        {"beyond U+FFFF after U+FF21", {"\U0001D400 Math", "\uFF21 Wide"},
         "[\"\uFF21 Wide\",\"\U0001D400 Math\"]"},
        // Unnormalised, the decomposed form would come before "B".
        {"precomposed then decomposed", {"A\u0308x", "B", "\u00C4x"}, "[\"B\",\"A\u0308x\",\"\u00C4x\"]"},
        {"decomposed then precomposed", {"\u00C4x", "B", "A\u0308x"}, "[\"B\",\"\u00C4x\",\"A\u0308x\"]"},
        // The Angstrom sign composes to U+00C5, before U+00C6; its own bytes sort after.
        {"compared in NFC, written as given", {"\u00C6", "\u212B"}, "[\"\u212B\",\"\u00C6\"]"},
        {"duplicates kept", {"Inter", "Arial", "Inter"}, R"(["Arial","Inter","Inter"])"},
        {"an empty name", {"b", ""}, R"(["","b"])"},
        {"slash escaped", {"A/B"}, R"(["A\/B"])"},
        {"quote, backslash and control characters escaped",
         {"say \"hi\"", "back\\slash", "tab\there", std::string("nul\0", 4), "\x1f"},
         R"(["\u001f","back\\slash","nul\u0000","say \"hi\"","tab\there"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectText(makeFamilyListResult(c.input), c.expectedText);
    }
}

TEST(FamilyListResult, TextReadsBackAsTheNames) {
    // Names mixing a slash, a quote, a backslash, a newline and non-BMP text must parse back
    // unchanged from the JSON answer.
    const FamilyList names = {"A/B \"C\" \\ D\n", "\u00C4/\U0001D400"};
    const auto result = makeFamilyListResult(names);
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(mcp::Json::parse(result.content[0].text).get<FamilyList>(), names);
}

// The plain definition: normalise both names at every comparison.
FamilyList referenceSort(FamilyList names) {
    UErrorCode status = U_ZERO_ERROR;
    // The status is not checked; the test assumes ICU's NFC instance is available.
    const auto* nfc = icu::Normalizer2::getNFCInstance(status);
    const auto normalised = [&](const std::string& name) {
        UErrorCode error = U_ZERO_ERROR;
        std::string out;
        nfc->normalize(icu::UnicodeString::fromUTF8(name), error).toUTF8String(out);
        return out;
    };
    std::stable_sort(names.begin(), names.end(),
                     [&](const auto& a, const auto& b) { return normalised(a) < normalised(b); });
    return names;
}

TEST(FamilyListResult, AgreesWithThePlainDefinitionOnRandomNames) {
    // Few distinct pieces, so that long shared beginnings, equal names and
    // canonically equivalent ones are common.
    const std::string pieces[] = {"a", "A", "Sans ", "/", std::string(1, '\0'), "\u00C4", "A\u0308",
                                  "\u0308", "\u212B", "\uFF21", "\U0001D400", "\u1E0B\u0323"};
    // Seed 7, 2000 names of 0 to 12 pieces each.
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    FamilyList names;
    for (int i = 0; i < 2000; ++i) {
        std::string name;
        for (int n = length(random); n > 0; --n) name += pieces[piece(random)];
        names.push_back(std::move(name));
    }
    const auto result = makeFamilyListResult(names);
    ASSERT_EQ(result.content.size(), 1u);
    // Comparing with a stable reference sort also checks that equivalent names keep their input
    // order.
    EXPECT_EQ(mcp::Json::parse(result.content[0].text).get<FamilyList>(), referenceSort(names));
}

// A single name that is not valid UTF-8 turns the whole answer into "[]", and this is reported as
// success, not as an error.
TEST(FamilyListResult, AnswersAnEmptyListWhenANameIsNotUtf8) {
    const ListCase cases[] = {
        {"truncated sequence", {"Good", "\xC3"}, "[]"},
        {"overlong slash", {"A\xC0\xAF" "B"}, "[]"},
        {"surrogate", {"\xED\xA0\x80"}, "[]"},
        {"beyond U+10FFFF", {"\xF4\x90\x80\x80"}, "[]"},
        {"stray continuation byte", {"\x80" "abc"}, "[]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expectText(makeFamilyListResult(c.input), c.expectedText);
    }
}

// Unlike the current-families answer, an empty all-known list counts as a failure.
TEST(AllKnownFamiliesResult, AnEmptyListIsAFailure) {
    const auto result = makeAllKnownFamiliesResult({});
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].text, allKnownFamiliesFailedMessage);
    EXPECT_EQ(result.isError, true);
}

TEST(AllKnownFamiliesResult, AnyOtherListIsAnswered) {
    // A list holding one empty name is not an empty list, so it is answered normally.
    expectText(makeAllKnownFamiliesResult({""}), R"([""])");
    expectText(makeAllKnownFamiliesResult({"b", "A/B"}), R"(["A\/B","b"])");
}

}  // namespace
}  // namespace orvik::tools

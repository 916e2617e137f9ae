// The list tools' answers: the standard string order and the JSON text.
#include "tools/family_list_result.hpp"

#include "tools/result_sentences.hpp"

#include <gtest/gtest.h>

namespace orvik::tools {
namespace {

struct ListCase {
    const char* name;
    FamilyList input;
    std::string expectedText;
};

void expectText(const mcp::CallToolResult& result, const std::string& text) {
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].text, text);
    EXPECT_EQ(result.isError, std::nullopt);
}

TEST(FamilyListResult, SortsInTheStandardStringOrder) {
    const ListCase cases[] = {
        {"empty list", {}, "[]"},
        {"upper case before lower case", {"b", "B", "a", "A"}, R"(["A","B","a","b"])"},
        {"no case folding", {"inter", "Roboto"}, R"(["Roboto","inter"])"},
        {"no numeric order", {"Font 9", "Font 10"}, R"(["Font 10","Font 9"])"},
        {"a prefix first", {"Open Sans Condensed", "Open Sans"}, R"(["Open Sans","Open Sans Condensed"])"},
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
    const FamilyList names = {"A/B \"C\" \\ D\n", "\u00C4/\U0001D400"};
    const auto result = makeFamilyListResult(names);
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(mcp::Json::parse(result.content[0].text).get<FamilyList>(), names);
}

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

TEST(AllKnownFamiliesResult, AnEmptyListIsAFailure) {
    const auto result = makeAllKnownFamiliesResult({});
    ASSERT_EQ(result.content.size(), 1u);
    EXPECT_EQ(result.content[0].text, allKnownFamiliesFailedMessage);
    EXPECT_EQ(result.isError, true);
}

TEST(AllKnownFamiliesResult, AnyOtherListIsAnswered) {
    expectText(makeAllKnownFamiliesResult({""}), R"([""])");
    expectText(makeAllKnownFamiliesResult({"b", "A/B"}), R"(["A\/B","b"])");
}

}  // namespace
}  // namespace orvik::tools

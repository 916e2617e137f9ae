// Decoding the hand-off file: exact cases, and agreement with nlohmann::json
// on many mutated texts.
#include "bridge/family_list_json.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

namespace orvik::bridge {
namespace {

using Families = std::vector<std::string>;

// What nlohmann::json makes of the text: the reference the decoder must
// match. A raw NUL byte is never valid JSON, but nlohmann takes it for the end.
std::optional<Families> referenceDecode(const std::string& text) {
    if (text.find('\0') != std::string::npos) return std::nullopt;
    // With allow_exceptions false, a parse failure returns a discarded value. That value is not an
    // array, so it is rejected at the is_array check.
    auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!json.is_array()) return std::nullopt;
    Families families;
    // A single non-string element rejects the whole list rather than being skipped.
    for (const auto& element : json) {
        if (!element.is_string()) return std::nullopt;
        families.push_back(element.get<std::string>());
    }
    return families;
}

TEST(FamilyListJson, DecodesArraysOfStringsOnly) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<Families> expected;
    };
    // Beyond plain arrays of strings, the cases cover one leading byte order mark, paired
    // surrogate escapes combined into one code point, escaped NUL kept inside the name, and
    // rejection of invalid raw UTF-8 and of a second byte order mark.
    const Case cases[] = {
        {"names in order, duplicates kept", R"(["Zeta","Alpha","Zeta"])", Families{"Zeta", "Alpha", "Zeta"}},
        {"empty array", "[]", Families{}},
        {"blanks everywhere", " \t\r\n[ \"a\" ,\n\"b\" ] \n", Families{"a", "b"}},
        {"empty name", R"([""])", Families{""}},
        {"escapes", R"(["\"\\\/\b\f\n\r\t"])", Families{"\"\\/\b\f\n\r\t"}},
        {"unicode escapes", R"(["\u00c4\u00E9\u6e90"])", Families{"\u00C4\u00E9\u6E90"}},
        {"surrogate pair", R"(["\ud83d\ude00"])", Families{"\U0001F600"}},
        {"escaped NUL", R"(["a\u0000b"])", Families{std::string("a\0b", 3)}},
        {"raw UTF-8", "[\"A\xCC\x88rvik \xE6\xBA\x90\xF0\x9F\x98\x80\"]", Families{"A\u0308rvik \u6E90\U0001F600"}},
        {"byte order mark", "\xEF\xBB\xBF[\"a\"]", Families{"a"}},
        {"object", R"({"families":["a"]})", std::nullopt},
        {"number among names", R"(["a",1])", std::nullopt},
        {"null among names", R"(["a",null])", std::nullopt},
        {"nested array", R"([["a"]])", std::nullopt},
        {"a string alone", R"("a")", std::nullopt},
        {"empty text", "", std::nullopt},
        {"blanks only", "  ", std::nullopt},
        {"not JSON", "Inter, Fira", std::nullopt},
        {"cut short", R"(["a","b")", std::nullopt},
        {"trailing comma", R"(["a",])", std::nullopt},
        {"two values", R"(["a"] ["b"])", std::nullopt},
        {"single quotes", R"(['a'])", std::nullopt},
        {"raw control character", "[\"a\tb\"]", std::nullopt},
        {"unknown escape", R"(["\x41"])", std::nullopt},
        {"short unicode escape", R"(["\u00c"])", std::nullopt},
        {"lone high surrogate", R"(["\ud83d"])", std::nullopt},
        {"lone low surrogate", R"(["\ude00"])", std::nullopt},
        {"overlong UTF-8", "[\"\xC0\xAF\"]", std::nullopt},
        {"UTF-8 surrogate", "[\"\xED\xA0\x80\"]", std::nullopt},
        {"beyond U+10FFFF", "[\"\xF4\x90\x80\x80\"]", std::nullopt},
        {"Latin-1 byte", "[\"\xC4rvik\"]", std::nullopt},
        {"byte order mark twice", "\xEF\xBB\xBF\xEF\xBB\xBF[]", std::nullopt},
        {"NUL after the array", std::string("[\"a\"]\0", 6), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeFamilyList(c.text), c.expected);
        // Checking the reference against the same cases keeps the expectations in line with
        // nlohmann::json.
        EXPECT_EQ(referenceDecode(c.text), c.expected) << "the reference disagrees with the case";
    }
}

TEST(FamilyListJson, AgreesWithNlohmannOnMutatedTexts) {
    const std::string seeds[] = {
        R"(["Inter","A\u0308rvik","\ud83d\ude00","x\"y\\z"])",
        "[\"\xC3\x84rvik\", \"\xE6\xBA\x90\xE3\x83\x8E\", \"\xF0\x9F\x98\x80\"]",
        "\xEF\xBB\xBF[ ]",
    };
    const std::string pieces[] = {
        "\"", "\\", "u", "[", "]", ",", " ", "\n", std::string(1, '\0'), "\x1F", "\x7F", "\x80", "\xBF",
        "\xC0", "\xC2", "\xE0", "\xED", "\xA0", "\xF0", "\xF4", "\x90", "\xFF", "d", "8", "0", "F", "n",
        "/", "e", "1", "\xEF\xBB\xBF", "\\u", "\\ud83d", "\\udc00", "null", "{}", "\"\"",
    };
    // The fixed seed makes every run test the same 50000 texts.
    std::mt19937 random(20261217);
    for (int round = 0; round < 50000; ++round) {
        std::string text = seeds[random() % std::size(seeds)];
        for (int edits = 1 + int(random() % 3); edits > 0; --edits) {
            const auto& piece = pieces[random() % std::size(pieces)];
            // at ranges over 0 to size inclusive. At the end position, erase removes nothing and
            // replace appends the piece.
            const auto at = random() % (text.size() + 1);
            switch (random() % 3) {
            case 0: text.insert(at, piece); break;
            case 1: text.erase(at, 1 + random() % 2); break;
            default: text.replace(at, 1, piece); break;
            }
        }
        // The failing text is printed ASCII-escaped, with invalid bytes replaced, so the message
        // stays readable whatever bytes the text holds.
        ASSERT_EQ(decodeFamilyList(text), referenceDecode(text)) << "text: " << nlohmann::json(text).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace
}  // namespace orvik::bridge

// The activate tool: its refusals, and its answers once the URL was opened.
#include "bridge/activation.hpp"

#include "platform/url_opener.hpp"
#include "support/orvik_scheme_handler.hpp"
#include "support/run_on_pool.hpp"
#include "tools/result_sentences.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvik::bridge {
namespace {

using mcp::Json;

// Copies a sentence constant into a std::string, so that + can join it to the expected family
// text.
std::string sentence(std::string_view text) { return std::string(text); }

// Every malformed shape of the arguments gets the same invalid-parameters text. A well-formed but
// empty families array gets its own message, even beside other keys.
TEST(ActivateFontFamilies, RefusesAnythingButANonEmptyListOfNames) {
    struct Case {
        const char* name;
        std::optional<std::string> arguments;  // JSON text; nothing for absent arguments
        std::string_view expected;
    };
    const auto invalid = tools::invalidParametersMessage;
    const Case cases[] = {
        {"no arguments", std::nullopt, invalid},
        {"null arguments", "null", invalid},
        {"arguments not an object", R"(["Inter"])", invalid},
        {"empty object", "{}", invalid},
        {"key spelled Families", R"({"Families":["Inter"]})", invalid},
        {"key spelled family", R"({"family":["Inter"]})", invalid},
        {"families null", R"({"families":null})", invalid},
        {"families a string", R"({"families":"Inter"})", invalid},
        {"families a number", R"({"families":3})", invalid},
        {"families true", R"({"families":true})", invalid},
        {"families an object", R"({"families":{"name":"Inter"}})", invalid},
        {"a number among names", R"({"families":["Inter",3]})", invalid},
        {"null among names", R"({"families":["Inter",null]})", invalid},
        {"true among names", R"({"families":["Inter",true]})", invalid},
        {"an array among names", R"({"families":["Inter",["Roboto"]]})", invalid},
        {"empty list", R"({"families":[]})", tools::emptyFamiliesMessage},
        {"empty list beside other keys", R"({"families":[],"x":["Inter"]})",
         tools::emptyFamiliesMessage},
    };

    // Counts calls to the stubbed opener. A refusal must come before any URL is opened, so this
    // stays zero through every case.
    int opens = 0;
    tools::ToolServices services;
    services.openURL = [&opens](std::string) -> platform::Task<platform::OpenOutcome> {
        ++opens;
        co_return platform::OpenOutcome{};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Absent arguments stay an empty optional rather than JSON null, so the first two cases
        // pass different inputs.
        auto arguments = c.arguments ? std::optional(Json::parse(*c.arguments)) : std::nullopt;
        const auto result = test::runOnPool(activateFontFamilies(services, std::move(arguments)));
        ASSERT_TRUE(result);
        ASSERT_EQ(result->content.size(), 1u);
        EXPECT_EQ(result->content[0].text, c.expected);
        // Refusals set isError to true explicitly, whereas the success test below expects it
        // absent (nullopt) rather than false.
        EXPECT_EQ(result->isError, true);
    }
    EXPECT_EQ(opens, 0) << "a refused call opened a URL";
}

// Uses the real GIO opener against a handler that this process registers for the orvik scheme, so
// the URL goes through an actual launch.
TEST(ActivateFontFamilies, HandsTheURLToTheSchemeHandlerAndNamesTheFamiliesUnencoded) {
    const auto& handler = test::OrvikSchemeHandler::forThisProcess();
    tools::ToolServices services;
    services.openURL = platform::openWithSchemeHandler;

    // The names include a precomposed accent, percent and hash signs, and shell metacharacters.
    // The extra note key must not matter.
    const auto result = test::runOnPool(activateFontFamilies(services, Json::parse(R"({
        "families": ["Inter", "Open Sans", "Cr\u00e8me", "50% Grey #2", "$(id);a&b'c'*"],
        "note": "ignored"})")));

    ASSERT_TRUE(result);
    ASSERT_EQ(result->content.size(), 1u);
    // The reply names the families joined by colons exactly as given. The recorded URL carries
    // them percent-encoded: a space becomes %20, è its two UTF-8 bytes %C3%A8, % becomes %25 and #
    // becomes %23. The characters $ ( ) ; & ' * stay as they are.
    EXPECT_EQ(result->content[0].text,
              sentence(tools::activationSucceededPrefix) +
                  "Inter:Open Sans:Cr\u00E8me:50% Grey #2:$(id);a&b'c'*" +
                  sentence(tools::activationSucceededSuffix));
    EXPECT_EQ(result->isError, std::nullopt);
    // The handler got the URL as one argument, untouched by any shell.
    EXPECT_TRUE(handler.waitForRecordedURL(
        "orvik://activate-mcp?families=Inter:Open%20Sans:Cr%C3%A8me:50%25%20Grey%20%232:"
        "$(id);a&b'c'*"))
        << ::testing::PrintToString(handler.recordedURLs());
}

// GIO's own error description must reach the reply, right after the send-failure prefix.
TEST(ActivateFontFamilies, ReportsGiosErrorWhenNothingHandlesTheScheme) {
    test::OrvikSchemeHandler::forThisProcess();
    tools::ToolServices services;
    // This process registers a handler for orvik; the same URL under a scheme
    // that nothing handles meets GIO's answer for a missing handler.
    services.openURL = [](std::string url) {
        url.insert(url.find("://"), "-unhandled");
        return platform::openWithSchemeHandler(std::move(url));
    };

    const auto result =
        test::runOnPool(activateFontFamilies(services, Json::parse(R"({"families":["Inter"]})")));

    ASSERT_TRUE(result);
    ASSERT_EQ(result->content.size(), 1u);
    // With no handler for the scheme, the opener falls back to GIO's file layer, whose error text
    // is Operation not supported.
    EXPECT_EQ(result->content[0].text,
              sentence(tools::activationSendFailedPrefix) + "Operation not supported");
    EXPECT_EQ(result->isError, true);
}

TEST(ActivateFontFamilies, AnErrorWithoutDescriptionLeavesThePrefixAlone) {
    tools::ToolServices services;
    // An error that is an empty string, not nullopt, still counts as a failure. The reply is then
    // the prefix alone, with nothing appended.
    services.openURL = [](std::string) -> platform::Task<platform::OpenOutcome> {
        co_return platform::OpenOutcome{""};
    };

    const auto result =
        test::runOnPool(activateFontFamilies(services, Json::parse(R"({"families":["Inter"]})")));

    ASSERT_TRUE(result);
    ASSERT_EQ(result->content.size(), 1u);
    EXPECT_EQ(result->content[0].text, tools::activationSendFailedPrefix);
    EXPECT_EQ(result->isError, true);
}

}  // namespace
}  // namespace orvik::bridge

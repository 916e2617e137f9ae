// The current-families tool over a real fontconfig and fixture fonts.
#include "platform/font_families.hpp"
#include "support/fixture_fonts.hpp"
#include "support/run_task.hpp"
#include "tools/call_tool_handler.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace orvik::tools {
namespace {

// Only the current-families service is set, backed by the real platform call, so the handler
// cannot reach any other tool here. at(0) throws instead of reading past empty content.
std::string currentFamiliesAnswer() {
    ToolServices services;
    services.copyAvailableFontFamilyNames = platform::copyAvailableFontFamilyNames;
    const auto result =
        test::runTask(handleCallTool(services, {"get_currently_available_font_families", std::nullopt}));
    EXPECT_EQ(result.isError, std::nullopt);
    return result.content.at(0).text;
}

TEST(CurrentFamilies, ListsEachFixtureFamilyOnceUnderItsEnglishName) {
    const test::FixtureFonts fonts;
    // The fixture's environment stays applied for the test's scope, so the lookup sees only the
    // fixture fonts.
    const test::ScopedEnvironment environment(fonts.environment());
    EXPECT_EQ(currentFamiliesAnswer(), test::FixtureFonts::standardFamiliesAnswer);
}

TEST(CurrentFamilies, AnEmptyFontFolderAnswersAnEmptyList) {
    const test::FixtureFonts fonts(std::vector<test::FixtureFace>{});
    const test::ScopedEnvironment environment(fonts.environment());
    EXPECT_EQ(currentFamiliesAnswer(), "[]");
}

TEST(CurrentFamilies, AFontInstalledAMomentAgoIsListed) {
    test::FixtureFonts fonts({{"Late.ttf", {{"en", "Orvik Late"}}}});
    const test::ScopedEnvironment environment(fonts.environment());
    EXPECT_EQ(currentFamiliesAnswer(), R"(["Orvik Late"])");

    // The font is added after the first lookup has already run. The second answer must include it,
    // so the lookup cannot serve a list cached from the earlier call.
    fonts.install({{"Later.ttf", {{"en", "Orvik Later"}}}});
    EXPECT_EQ(currentFamiliesAnswer(), R"(["Orvik Late","Orvik Later"])");
}

// Calls run on several worker threads at once, each with its own configuration.
TEST(CurrentFamilies, ConcurrentLookupsAgree) {
    const test::FixtureFonts fonts;
    const test::ScopedEnvironment environment(fonts.environment());
    // The expected list is computed once on the main thread. Each of the 8 threads then compares
    // 10 lookups against it.
    const auto expected = platform::copyAvailableFontFamilyNames();
    ASSERT_TRUE(expected);
    // std::jthread joins in its destructor. threads is declared last, so it is destroyed first,
    // and every thread finishes before the environment and the fonts go away.
    std::vector<std::jthread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&expected] {
            for (int i = 0; i < 10; ++i) EXPECT_EQ(platform::copyAvailableFontFamilyNames(), expected);
        });
}

}  // namespace
}  // namespace orvik::tools

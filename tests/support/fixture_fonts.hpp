// A private font folder with tiny generated fonts and a fontconfig
// configuration that sees only them, for tests in-process or of a child
// process.
#pragma once

#include "support/scoped_environment.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace orvik::test {

// A family name in one language (a BCP 47 tag such as "en" or "de").
struct LocalizedName {
    std::string language;
    std::string name;
};

// One font file. `family` is the font's family name in each of its languages;
// `typographicFamily`, when given, is the family that a style-qualified
// `family` belongs to (as "DejaVu Sans" for "DejaVu Sans Condensed").
struct FixtureFace {
    std::string fileName;
    std::vector<LocalizedName> family;
    std::string style = "Regular";
    std::vector<LocalizedName> typographicFamily = {};
};

// Owns a temporary folder, removed with it: fonts/ with the generated faces,
// cache/ for fontconfig's private cache, and fonts.conf naming both.
class FixtureFonts {
public:
    explicit FixtureFonts(const std::vector<FixtureFace>& faces = standardFaces());
    ~FixtureFonts();
    FixtureFonts(const FixtureFonts&) = delete;
    FixtureFonts& operator=(const FixtureFonts&) = delete;

    // Writes further faces into the font folder, as a user installing fonts.
    void install(const std::vector<FixtureFace>& faces);

    const std::filesystem::path& fontsDir() const { return fontsDir_; }
    const std::filesystem::path& configFile() const { return configFile_; }
    // What a process needs in its environment to see exactly these fonts.
    EnvironmentPairs environment() const;

    // Two styles of one family, a family with an English and a German name,
    // one with neither English name, a style-qualified family beside its
    // plain one, a name beginning outside ASCII, and one holding "/".
    static std::vector<FixtureFace> standardFaces();
    // The current-families tool's answer over standardFaces().
    static constexpr char standardFamiliesAnswer[] =
        R"(["Orvik A\/B Mono","Orvik Fixture Sans","Orvik Localized","Orvik Nur Deutsch",)"
        R"("Orvik Wide","Ärvik Serif"])";

private:
    std::filesystem::path root_;
    std::filesystem::path fontsDir_;
    std::filesystem::path configFile_;
    int batches_ = 0;
};

}  // namespace orvik::test

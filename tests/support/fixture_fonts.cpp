// A private font folder with tiny generated fonts, seen through fontconfig.
#include "support/fixture_fonts.hpp"
#include "support/temporary_folder.hpp"

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

extern char** environ;

namespace orvik::test {

namespace {

// mkdtemp replaces the trailing XXXXXX in place and creates the folder, so the pattern then holds
// its real name.
std::filesystem::path makeTemporaryFolder() {
    auto pattern = (std::filesystem::temp_directory_path() / "orvik-fonts-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder for fixture fonts");
    return pattern;
}

// A language given twice keeps the later name.
nlohmann::json namesByLanguage(const std::vector<LocalizedName>& names) {
    auto json = nlohmann::json::object();
    for (const auto& [language, name] : names) json[language] = name;
    return json;
}

// Builds {"faces": [...]}, each with file, style and family, and typographicFamily only when the
// face has one.
nlohmann::json facesDocument(const std::vector<FixtureFace>& faces) {
    auto list = nlohmann::json::array();
    for (const auto& face : faces) {
        nlohmann::json entry = {
            {"file", face.fileName}, {"style", face.style}, {"family", namesByLanguage(face.family)}};
        if (!face.typographicFamily.empty())
            entry["typographicFamily"] = namesByLanguage(face.typographicFamily);
        list.push_back(std::move(entry));
    }
    return {{"faces", std::move(list)}};
}

// The generator runs under the interpreter that CMake found with fontTools.
void runGenerator(const std::filesystem::path& facesFile, const std::filesystem::path& outputDir) {
    const std::string python = ORVIK_FIXTURE_PYTHON;
    const std::string script = std::string(ORVIK_TESTS_DIR) + "/make_fixture_fonts.py";
    const std::string faces = facesFile.string();
    const std::string output = outputDir.string();
    char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                    const_cast<char*>(faces.c_str()), const_cast<char*>(output.c_str()), nullptr};
    pid_t child = 0;
    // posix_spawn does not search PATH, so the interpreter must be given as a path; the generator
    // gets this process's environment.
    if (::posix_spawn(&child, python.c_str(), nullptr, nullptr, argv, environ) != 0)
        throw std::runtime_error("cannot start " + python);
    int status = 0;
    // Retries only when interrupted by a signal; any other failure to wait throws.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("lost the fixture font generator");
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("the fixture font generator failed for " + faces);
}

}  // namespace

// root_ is declared before the other two paths, so they can be built from it here.
FixtureFonts::FixtureFonts(const std::vector<FixtureFace>& faces)
    : root_(makeTemporaryFolder()), fontsDir_(root_ / "fonts"), configFile_(root_ / "fonts.conf") {
    std::filesystem::create_directory(fontsDir_);
    // A private cache, removed with the folder, so fontconfig neither reads nor writes the user's
    // cache for these fonts.
    std::filesystem::create_directory(root_ / "cache");
    // No include of the system's configuration: the fixture fonts alone.
    writeFile(configFile_,
              "<?xml version=\"1.0\"?>\n"
              "<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n"
              "<fontconfig>\n"
              "  <dir>" + fontsDir_.string() + "</dir>\n"
              "  <cachedir>" + (root_ / "cache").string() + "</cachedir>\n"
              "</fontconfig>\n");
    install(faces);
}

FixtureFonts::~FixtureFonts() {
    std::error_code ignored;
    // The error_code overload, so the destructor never throws even when removal fails.
    std::filesystem::remove_all(root_, ignored);
}

void FixtureFonts::install(const std::vector<FixtureFace>& faces) {
    // An empty list writes no faces file and runs no generator.
    if (faces.empty()) return;
    // Numbered faces-0.json, faces-1.json and on, so a later install never overwrites the list of
    // an earlier one.
    const auto facesFile = root_ / ("faces-" + std::to_string(batches_++) + ".json");
    writeFile(facesFile, facesDocument(faces).dump());
    runGenerator(facesFile, fontsDir_);
}

EnvironmentPairs FixtureFonts::environment() const {
    // Only FONTCONFIG_FILE: the configuration file names both the font folder and the cache.
    return {{"FONTCONFIG_FILE", configFile_.string()}};
}

// The ArvikSerif face's family "Ärvik Serif" is the name outside ASCII that the tests without
// normalisation rely on.
std::vector<FixtureFace> FixtureFonts::standardFaces() {
    return {
        {"OrvikFixtureSans-Regular.ttf", {{"en", "Orvik Fixture Sans"}}},
        {"OrvikFixtureSans-Bold.ttf", {{"en", "Orvik Fixture Sans"}}, "Bold"},
        {"OrvikLocalized-Regular.ttf", {{"de", "Orvik Lokalisiert"}, {"en", "Orvik Localized"}}},
        {"OrvikNurDeutsch-Regular.ttf", {{"de", "Orvik Nur Deutsch"}, {"fr", "Orvik Seulement"}}},
        {"OrvikWide-Regular.ttf", {{"en", "Orvik Wide"}}},
        {"OrvikWide-Condensed.ttf", {{"en", "Orvik Wide Condensed"}}, "Condensed", {{"en", "Orvik Wide"}}},
        {"ArvikSerif-Regular.ttf", {{"en", "Ärvik Serif"}}},
        {"OrvikSlash-Regular.ttf", {{"en", "Orvik A/B Mono"}}},
    };
}

}  // namespace orvik::test

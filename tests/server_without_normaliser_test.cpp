// The built server where the Unicode normalisation library cannot be loaded:
// a list that needs it to be sorted is a failure, never an empty answer, and
// the font manager's file is kept for a later call.
#include "bridge/hand_off_folder.hpp"
#include "support/fixture_fonts.hpp"
#include "support/private_bus.hpp"
#include "support/server_process.hpp"
#include "support/standin_process.hpp"
#include "support/temporary_folder.hpp"
#include "tools/result_sentences.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unicode/uvernum.h>

#include <filesystem>

namespace orvik::test::without_normaliser {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// The text of a tools/call reply's first content item and its isError flag, compared together in
// each case so that a right text with the wrong flag still fails.
struct ToolAnswer {
    std::string text;
    bool isError = false;
};

// Sends one JSON-RPC request as one line, always with id 1, and takes the next line as its reply,
// so the server must answer each call before the next one and write nothing else in between, or
// at("result") throws; a reply without isError counts as not an error.
ToolAnswer call(ServerProcess& server, const std::string& tool) {
    server.send(Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "tools/call"}, {"params", {{"name", tool}}}}.dump() +
                "\n");
    const auto result = Json::parse(server.readLine()).at("result");
    return {result.at("content").at(0).at("text").get<std::string>(), result.value("isError", false)};
}

class ServerWithoutNormaliserTest : public ::testing::Test {
protected:
    // The file is written before any server starts, because startServer points LD_LIBRARY_PATH at
    // this folder for every server of the test.
    ServerWithoutNormaliserTest() {
        // Found before the real one, and not loadable: as if it were missing.
        writeFile(libraries.path() / ("libicuuc.so." U_ICU_VERSION_SHORT), "");
    }

    std::unique_ptr<ServerProcess> startServer(EnvironmentPairs env = {}) {
        ServerProcess::Options options;
        options.env = std::move(env);
        // Added after the caller's pairs, so each test's own variables, such as FONTCONFIG_FILE or
        // the bus address, reach the server unchanged.
        options.env.emplace_back("LD_LIBRARY_PATH", libraries.path().string());
        return std::make_unique<ServerProcess>(options);
    }

    TemporaryFolder libraries;
};

// The second case shows that the failure comes only from a name outside ASCII: a list of ASCII
// names is still sorted and answered without error.
TEST_F(ServerWithoutNormaliserTest, CurrentFamiliesThatNeedItAreAFailure) {
    struct Case {
        const char* name;
        std::vector<FixtureFace> faces;
        ToolAnswer expected;
    };
    const Case cases[] = {
        {"a name outside ASCII", FixtureFonts::standardFaces(), {tools::currentFamiliesFailedMessage, true}},
        {"ASCII names only", {{"Plain.ttf", {{"en", "Orvik Plain"}}}}, {R"(["Orvik Plain"])", false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh font folder and server for each case, so the fonts of one case are never seen by
        // the other.
        const FixtureFonts fonts(c.faces);
        auto server = startServer(fonts.environment());
        const auto answer = call(*server, "get_currently_available_font_families");
        EXPECT_EQ(answer.text, c.expected.text);
        EXPECT_EQ(answer.isError, c.expected.isError);
    }
}

TEST_F(ServerWithoutNormaliserTest, AllKnownFamiliesThatNeedItAreAFailureAndTheFileStays) {
    struct Case {
        const char* name;
        std::string families;
        ToolAnswer expected;
        // The hand-off file's expected text after the call.
        std::optional<std::string> fileAfter;  // nothing: gone
    };
    const Case cases[] = {
        {"a name outside ASCII", R"(["Zeta","Ärvik"])", {tools::allKnownFamiliesFailedMessage, true},
         R"(["Zeta","Ärvik"])"},
        {"ASCII names only", R"(["Zeta","Alpha"])", {R"(["Alpha","Zeta"])", false}, std::nullopt},
    };
    PrivateBus bus;
    TemporaryFolder runtime;
    // The server is told this runtime folder through XDG_RUNTIME_DIR below, so the file it deals
    // with is this one.
    const fs::path file = runtime.path() / bridge::handOffFolderName / bridge::handOffFileName;
    auto server = startServer({{"DBUS_SESSION_BUS_ADDRESS", bus.address()}, {"XDG_RUNTIME_DIR", runtime.path().string()}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto fontManager = startStandIn(bus.address(), runtime.path(), {"--content", c.families});
        const auto answer = call(*server, "get_all_known_font_families");
        EXPECT_EQ(answer.text, c.expected.text);
        EXPECT_EQ(answer.isError, c.expected.isError);
        // On failure the file must still hold the same list for a later call; on success it must
        // be gone.
        EXPECT_EQ(contentsOf(file), c.fileAfter);
        // Clears a leftover file so the next case starts without one; a file that is already gone
        // is not an error here.
        fs::remove(file);
    }
}

}  // namespace
}  // namespace orvik::test::without_normaliser

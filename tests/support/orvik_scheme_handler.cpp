// Private XDG folders with a recording orvik scheme handler.
#include "support/orvik_scheme_handler.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>
#include <glib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace orvik::test {
namespace fs = std::filesystem;
namespace {

// Made as the fixture font folder is: mkdtemp fills in the XXXXXX and creates the folder.
fs::path makePrivateFolder() {
    std::string pattern = (fs::temp_directory_path() / "orvik-xdg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a private XDG folder");
    return pattern;
}

// Says something on both of its streams before it records, so that a test
// that sees the record knows anything leaked has been written.
constexpr const char* handlerScript =
    "#!/bin/sh\n"
    "echo \"orvik-test handler: $1\"\n"
    "echo \"orvik-test handler: $1\" >&2\n"
    "printf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/record\"\n";

}  // namespace

// All four XDG folders and an empty record exist before the early return, so env() names existing
// folders and recordedURLs finds a file even with no registration.
OrvikSchemeHandler::OrvikSchemeHandler(Registration registration) : root_(makePrivateFolder()) {
    fs::create_directories(root_ / "data/applications");
    fs::create_directories(root_ / "config");
    fs::create_directories(root_ / "system-data");
    fs::create_directories(root_ / "system-config");
    writeFile(root_ / "record", "");
    // With none, the folders exist but no application claims the orvik scheme.
    if (registration == Registration::none) return;

    const fs::path handler = root_ / "handler";
    writeFile(handler, handlerScript);
    // Replaces the permissions with read, write and execute for the owner alone, so the script can
    // be run.
    fs::permissions(handler, fs::perms::owner_all);
    // The quoted path survives blanks in the temporary folder's name, and %u hands the URL to the
    // script as $1.
    writeFile(root_ / "data/applications/orvik-test.desktop",
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Orvik test handler\n"
              "Exec=\"" + handler.string() + "\" %u\n"
              "MimeType=x-scheme-handler/orvik;\n"
              "NoDisplay=true\n");
    // Makes the test entry the default for the orvik scheme in the user's configuration folder.
    writeFile(root_ / "config/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/orvik=orvik-test.desktop\n");
}

OrvikSchemeHandler::~OrvikSchemeHandler() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

std::vector<std::pair<std::string, std::string>> OrvikSchemeHandler::env() const {
    return {{"XDG_DATA_HOME", (root_ / "data").string()},
            {"XDG_CONFIG_HOME", (root_ / "config").string()},
            {"XDG_DATA_DIRS", (root_ / "system-data").string()},
            {"XDG_CONFIG_DIRS", (root_ / "system-config").string()}};
}

// The handler is built and its variables set, overwriting existing ones, once per process; later
// calls only check again that GLib's user data folder is the handler's, which it is not when GLib
// read the XDG folders before the first call.
const OrvikSchemeHandler& OrvikSchemeHandler::forThisProcess() {
    struct ProcessWide {
        OrvikSchemeHandler handler;
        ProcessWide() {
            for (const auto& [name, value] : handler.env()) setenv(name.c_str(), value.c_str(), 1);
        }
    };
    static const ProcessWide processWide;
    EXPECT_EQ(std::string(g_get_user_data_dir()), processWide.handler.env().front().second)
        << "GIO read the XDG folders before the test's handler was set up";
    return processWide.handler;
}

std::vector<std::string> OrvikSchemeHandler::recordedURLs() const {
    std::ifstream record(root_ / "record", std::ios::binary);
    std::stringstream contents;
    contents << record.rdbuf();
    // Only whole lines: the handler may be writing right now.
    std::vector<std::string> urls;
    // Splits on newlines and drops a trailing part without one, e.g. "a\nb" gives just "a".
    std::string text = contents.str();
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
         start = end + 1)
        urls.push_back(text.substr(start, end - start));
    return urls;
}

bool OrvikSchemeHandler::waitForRecordedURL(const std::string& url,
                                            std::chrono::milliseconds limit) const {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    // Reads before checking the deadline, so even a zero limit looks once; otherwise it polls
    // every 10 ms.
    for (;;) {
        const auto urls = recordedURLs();
        if (std::find(urls.begin(), urls.end(), url) != urls.end()) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace orvik::test

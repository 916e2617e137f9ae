// The hand-off folder: where it is, and what is refused there.
#include "bridge/hand_off_folder.hpp"

#include "support/before_folder_change.hpp"
#include "support/temporary_folder.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace orvik::bridge {
namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode through its stream buffer, so the bytes come back exactly as
// written, with no line-end translation.
std::string contentsOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The unnamed stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller's next line reads it. The default mode truncates any existing file.
void writeText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Uses symlink_status so that a planted link reports its own mode and type, not its target's.
fs::perms permissionsOf(const fs::path& path) { return fs::symlink_status(path).permissions(); }

class HandOffFolderTest : public ::testing::Test {
protected:
    // Records each of the three variables, with an empty optional for one that is unset. It then
    // points the runtime base into the temporary folder, so the code under test only ever touches
    // a private tree.
    HandOffFolderTest() {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    }
    // Puts every saved variable back, unsetting those that were absent, so the cases that rewrite
    // them do not affect later tests in the same process.
    ~HandOffFolderTest() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

    // Nothing here creates these paths. createHandOffFolder makes runtime() along with the
    // hand-off folder, because XDG_RUNTIME_DIR names it.
    fs::path runtime() const { return temporary.path() / "runtime"; }
    fs::path folderPath() const { return runtime() / handOffFolderName; }
    fs::path file() const { return folderPath() / handOffFileName; }

    test::TemporaryFolder temporary;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The bases are tried in order: runtime, then cache, then HOME with .cache appended. An empty
// value counts as unset. For example, runtime "" with cache "/c" falls through to "/c" plus the
// folder name.
TEST_F(HandOffFolderTest, LiesUnderTheFirstBaseTheEnvironmentGives) {
    struct Case {
        const char* name;
        const char* runtime;
        const char* cache;
        const char* home;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"runtime folder", "/run/user/7", "/c", "/h", fs::path("/run/user/7/kelvo.Orvik")},
        {"empty runtime folder", "", "/c", "/h", fs::path("/c/kelvo.Orvik")},
        {"cache folder", nullptr, "/c", "/h", fs::path("/c/kelvo.Orvik")},
        {"empty cache folder", nullptr, "", "/h", fs::path("/h/.cache/kelvo.Orvik")},
        {"home", nullptr, nullptr, "/h", fs::path("/h/.cache/kelvo.Orvik")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets or unsets all three variables, so no value from the previous case
        // decides the result.
        auto set = [](const char* name, const char* value) {
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        };
        set("XDG_RUNTIME_DIR", c.runtime);
        set("XDG_CACHE_HOME", c.cache);
        set("HOME", c.home);
        EXPECT_EQ(handOffFolderPath(), c.expected);
    }
}

// XDG_RUNTIME_DIR points two levels below a runtime folder that does not exist yet. Creation must
// therefore make runtime, a, b and the hand-off folder in one call.
TEST_F(HandOffFolderTest, IsCreatedPrivateWithItsParents) {
    ::setenv("XDG_RUNTIME_DIR", (runtime() / "a" / "b").c_str(), 1);
    createHandOffFolder();
    // A second call over folders that already exist must succeed and leave their modes as they
    // are.
    createHandOffFolder();  // an existing folder is fine
    for (const auto& made : {runtime(), runtime() / "a", runtime() / "a" / "b",
                             runtime() / "a" / "b" / handOffFolderName}) {
        SCOPED_TRACE(made);
        EXPECT_TRUE(fs::is_directory(fs::symlink_status(made)));
        // Each mode must equal owner_all exactly, parents included, so any extra group or other
        // bit fails the check.
        EXPECT_EQ(permissionsOf(made), fs::perms::owner_all);
    }
    EXPECT_TRUE(HandOffFolder::open().has_value());
}

TEST_F(HandOffFolderTest, ReadsRemovesAndWritesTheFile) {
    createHandOffFolder();
    auto folder = HandOffFolder::open();
    ASSERT_TRUE(folder);
    // An empty folder yields no value rather than empty bytes.
    EXPECT_FALSE(folder->readFile()) << "no file yet";

    ASSERT_TRUE(folder->writeFile(R"(["A"])"));
    // The written file must be readable and writable by its owner only.
    EXPECT_EQ(permissionsOf(file()), fs::perms::owner_read | fs::perms::owner_write);
    auto first = folder->readFile();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes, R"(["A"])");

    // A file written after the read is a later answer: it stays.
    ASSERT_TRUE(folder->writeFile(R"(["B"])"));
    // The identity kept from the first read no longer matches the "B" file now at the path, so
    // this removal must leave that file in place.
    folder->removeFile(first->identity);
    EXPECT_EQ(contentsOf(file()), R"(["B"])");

    auto second = folder->readFile();
    ASSERT_TRUE(second);
    folder->removeFile(second->identity);
    // Uses symlink_status, so not even a dangling link may remain.
    EXPECT_FALSE(fs::exists(fs::symlink_status(file())));
    // Removal must not leave any renamed or side copy behind in the folder.
    EXPECT_EQ(fs::directory_iterator(folderPath()), fs::directory_iterator()) << "no temporary left over";
}

// The font manager may rename a newer answer over the file at any moment of
// the removal: whatever it wrote last must stand afterwards.
TEST_F(HandOffFolderTest, RemovalNeverTakesAFileWrittenAfterTheRead) {
    struct Case {
        const char* name;
        std::vector<int> writesBefore;  // the removal's folder changes (1, 2, ...) a newer file comes before
    };
    const Case cases[] = {
        {"before its first change", {1}},
        {"before its second change", {2}},
        {"before its first and again before its second change", {1, 2}},
    };
    // One folder serves every case. Each case ends by emptying it, which the next case relies on.
    createHandOffFolder();
    auto folder = HandOffFolder::open();
    ASSERT_TRUE(folder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(folder->writeFile(R"(["Read"])"));
        auto read = folder->readFile();
        ASSERT_TRUE(read);

        std::string newest;
        std::size_t written = 0;
        // Keys are the removal's folder-change numbers. [&, step] copies step so that each
        // callback writes its own text, while newest and written are shared by reference.
        std::map<int, std::function<void()>> writes;
        for (int step : c.writesBefore)
            writes[step] = [&, step] {
                // newest ends as the last text written. For {1, 2} it is the step-2 text, and that
                // text is what must survive the removal.
                newest = "[\"Newer " + std::to_string(step) + "\"]";
                ASSERT_TRUE(folder->writeFile(newest));
                ++written;
            };
        {
            // The object sits in its own block, so it is destroyed right after removeFile and
            // before the checks below remove files themselves.
            test::BeforeFolderChange interleaving(std::move(writes));
            folder->removeFile(read->identity);
        }
        // Equal counts show that the removal reached every planned change, so each newer write
        // really happened during it.
        EXPECT_EQ(written, c.writesBefore.size());
        EXPECT_EQ(contentsOf(file()), newest);
        fs::remove(file());
        // Once the test deletes the file, the folder must be empty, proving the removal set
        // nothing aside.
        EXPECT_EQ(fs::directory_iterator(folderPath()), fs::directory_iterator()) << "nothing left aside";
    }
}

// What sits where the folder or the file belongs, and what must stay untouched.
TEST_F(HandOffFolderTest, RefusesWhatIsNotOurs) {
    // This file is where planted links point. Every case must leave its content untouched.
    const fs::path elsewhere = temporary.path() / "elsewhere";
    const fs::path outsideFile = elsewhere / handOffFileName;
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool folderRefused;  // else the file is refused
        // These cases chown to another owner, which needs root. The loop skips them otherwise.
        bool needsRoot = false;
    };
    const Case cases[] = {
        {"folder is a symbolic link",
         [&] {
             fs::remove(folderPath());
             // The link's target has mode owner_all, so only the fact that the folder is a link
             // can make open refuse it.
             fs::create_directory_symlink(elsewhere, folderPath());
         },
         true},
        {"folder open to others", [&] { fs::permissions(folderPath(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add); }, true},
        {"folder open to the group", [&] { fs::permissions(folderPath(), fs::perms::group_exec, fs::perm_options::add); }, true},
        {"plain file where the folder belongs",
         [&] {
             fs::remove(folderPath());
             writeText(folderPath(), R"(["Planted"])");
         },
         true},
        {"folder of another user", [&] { ASSERT_EQ(::chown(folderPath().c_str(), 65534, 65534), 0); }, true, true},
        {"file is a symbolic link", [&] { fs::create_symlink(outsideFile, file()); }, false},
        {"file is a FIFO", [&] { ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0); }, false},
        {"file is a folder", [&] { fs::create_directory(file()); }, false},
        {"file of another user",
         [&] {
             writeText(file(), R"(["Planted"])");
             ASSERT_EQ(::chown(file().c_str(), 65534, 65534), 0);
         },
         false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0) continue;
        // Both trees are rebuilt from nothing, so one case's plant cannot leak into the next.
        fs::remove_all(runtime());
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::permissions(elsewhere, fs::perms::owner_all);
        writeText(outsideFile, R"(["Outside"])");
        createHandOffFolder();
        c.arrange();
        createHandOffFolder();  // must neither fail loudly nor repair anything

        auto folder = HandOffFolder::open();
        // A refused folder yields no handle. Otherwise the handle opens, but a planted file object
        // yields no content.
        if (c.folderRefused) {
            EXPECT_FALSE(folder);
        } else {
            ASSERT_TRUE(folder);
            EXPECT_FALSE(folder->readFile());
        }
        // No case may write through a link into the outside file.
        EXPECT_EQ(contentsOf(outsideFile), R"(["Outside"])");
    }
}

// A link already sitting at the file's path must be replaced, not written through.
TEST_F(HandOffFolderTest, WritingReplacesAPlantedLinkWithoutFollowingIt) {
    const fs::path outsideFile = temporary.path() / "outside.json";
    writeText(outsideFile, "outside");
    createHandOffFolder();
    fs::create_symlink(outsideFile, file());
    auto folder = HandOffFolder::open();
    ASSERT_TRUE(folder);
    ASSERT_TRUE(folder->writeFile("[]"));
    EXPECT_EQ(contentsOf(outsideFile), "outside");
    // The path itself is now a regular file, not a link holding new content.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file())));
    EXPECT_EQ(contentsOf(file()), "[]");
}

}  // namespace
}  // namespace orvik::bridge

// A folder of a test's own under /tmp, removed with everything in it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace orvik::test {

class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes `contents` to `path`, making the missing folders; throws when it
// cannot.
void writeFile(const std::filesystem::path& path, const std::string& contents);

// The whole contents of the file at `path`, or nothing when it cannot be opened.
std::optional<std::string> contentsOf(const std::filesystem::path& path);

}  // namespace orvik::test

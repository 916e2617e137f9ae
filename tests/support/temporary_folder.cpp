// Temporary folders for tests.
#include "support/temporary_folder.hpp"

#include <stdlib.h>

#include <fstream>
#include <iterator>

#include <stdexcept>
#include <string>
#include <system_error>

namespace orvik::test {

// mkdtemp replaces the XXXXXX in place and creates a folder that only the owner can access, so the
// pattern string then holds the real path.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "orvik-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp");
    path_ = pattern;
}

// Errors are ignored so the destructor never throws. The permissions call restores access to the
// top folder itself before removal.
TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Tests may leave folders without permissions behind.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path_, ignored);
}

// create_directories throws on failure, and an existing file is truncated.
void writeFile(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
}

// An empty file gives an empty string, not nothing.
std::optional<std::string> contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace orvik::test

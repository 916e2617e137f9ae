// The hand-off folder and the safe reading, writing and removal of its file.
#include "bridge/hand_off_folder.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>  // renameat2
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace orvik::bridge {

namespace {

const std::string fileName(handOffFileName);

const char* nonEmptyEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::optional<std::filesystem::path> homeFolder() {
    if (const char* home = nonEmptyEnvironment("HOME")) return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return std::nullopt;
}

// The user's runtime directory as GLib finds it.
std::optional<std::filesystem::path> runtimeFolder() {
    if (const char* runtime = nonEmptyEnvironment("XDG_RUNTIME_DIR")) return runtime;
    if (const char* cache = nonEmptyEnvironment("XDG_CACHE_HOME")) return cache;
    if (auto home = homeFolder()) return *home / ".cache";
    return std::nullopt;
}

// A file larger than the machine's memory cannot be held. Asking the
// allocator for it anyway may end the process instead of failing (the
// sanitizers' allocators do), so such a file is refused before that.
bool fitsInMemory(off_t size) {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return true;
    return std::uintmax_t(size) <= std::uintmax_t(pages) * std::uintmax_t(pageSize);
}

// A hidden name in the folder that no other process or call uses.
std::string privateName(std::string_view purpose) {
    static std::atomic<unsigned> counter{0};
    return "." + fileName + std::string(purpose) + "." + std::to_string(::getpid()) + "." +
           std::to_string(counter++);
}

bool writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(std::size_t(written));
    }
    return true;
}

}  // namespace

std::optional<std::filesystem::path> handOffFolderPath() {
    auto base = runtimeFolder();
    if (!base) return std::nullopt;
    return *base / handOffFolderName;
}

void createHandOffFolder() {
    auto path = handOffFolderPath();
    if (!path) return;
    std::filesystem::path prefix;
    for (const auto& component : *path) {
        prefix /= component;
        ::mkdir(prefix.c_str(), 0700);  // EEXIST and the like are fine; open() checks the result
    }
}

std::optional<HandOffFolder> HandOffFolder::open() {
    auto path = handOffFolderPath();
    if (!path) return std::nullopt;
    platform::FileDescriptor descriptor(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!descriptor) return std::nullopt;
    struct stat status {};
    if (::fstat(descriptor.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
        status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return std::nullopt;
    return HandOffFolder(std::move(descriptor));
}

std::optional<HandOffContents> HandOffFolder::readFile() const {
    platform::FileDescriptor file(::openat(descriptor_.get(), fileName.c_str(),
                                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return std::nullopt;
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        !fitsInMemory(status.st_size))
        return std::nullopt;
    try {
        HandOffContents contents;
        contents.identity = {status.st_dev, status.st_ino};
        contents.bytes.reserve(std::size_t(status.st_size));
        char buffer[65536];
        for (;;) {
            ssize_t count = ::read(file.get(), buffer, sizeof buffer);
            if (count == 0) return contents;
            if (count < 0) {
                if (errno == EINTR) continue;
                return std::nullopt;
            }
            contents.bytes.append(buffer, std::size_t(count));
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;  // it grew past what we can hold while we read it
    }
}

void HandOffFolder::removeFile(const FileIdentity& identity) const {
    // The font manager may rename a newer file over ours at any moment, so
    // the file is first taken aside under a name of our own, where nothing
    // can replace it, and only there told apart from a newer one.
    const int folder = descriptor_.get();
    const std::string claimed = privateName(".claimed");
    if (::renameat(folder, fileName.c_str(), folder, claimed.c_str()) != 0) return;
    struct stat status {};
    if (::fstatat(folder, claimed.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        status.st_dev == identity.device && status.st_ino == identity.inode) {
        ::unlinkat(folder, claimed.c_str(), 0);
        return;
    }
    // Newer than what was read: it goes back, unless a still newer one
    // stands there already, which would have replaced it anyway.
    if (::renameat2(folder, claimed.c_str(), folder, fileName.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno == EEXIST) ::unlinkat(folder, claimed.c_str(), 0);
    else ::renameat(folder, claimed.c_str(), folder, fileName.c_str());  // no such flag on this filesystem
}

bool HandOffFolder::writeFile(std::string_view bytes) const {
    // Written aside and renamed over, so a reader never sees half a list.
    const std::string temporary = privateName("");
    int descriptor = ::openat(descriptor_.get(), temporary.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) return false;
    bool ok = writeAll(descriptor, bytes);
    ok = ::close(descriptor) == 0 && ok;
    ok = ok && ::renameat(descriptor_.get(), temporary.c_str(), descriptor_.get(), fileName.c_str()) == 0;
    if (!ok) ::unlinkat(descriptor_.get(), temporary.c_str(), 0);
    return ok;
}

}  // namespace orvik::bridge

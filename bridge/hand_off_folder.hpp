// The hand-off folder, where the font-manager application leaves the list of
// every family it knows for us to read.
//
// It is "kelvo.Orvik" under the user's runtime directory: $XDG_RUNTIME_DIR
// when set, else $XDG_CACHE_HOME, else ~/.cache (the places GLib's
// g_get_user_runtime_dir looks), found afresh at every use. The folder is
// used only when it is a real directory (not a symbolic link) owned by the
// current user with no access for group or others; the file inside it only
// when it is a regular file owned by the current user. Everything is done
// relative to the opened folder, so nothing outside it is ever read, written
// or removed.
#pragma once

#include "platform/file_descriptor.hpp"

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvik::bridge {

inline constexpr std::string_view handOffFolderName = "kelvo.Orvik";
inline constexpr std::string_view handOffFileName = "orvik_known_font_families.json";

// Where the folder belongs now, or nothing when no base directory is known.
std::optional<std::filesystem::path> handOffFolderPath();

// Creates the folder with mode 0700, and its missing parents likewise; an
// existing folder, or any failure, is left as it is.
void createHandOffFolder();

// Which file was read, so that only that one is removed later.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

struct HandOffContents {
    std::string bytes;
    FileIdentity identity;
};

// An opened hand-off folder that passed the checks. Move-only; owns its descriptor.
class HandOffFolder {
public:
    // The folder, when it exists and is safe to use.
    static std::optional<HandOffFolder> open();

    // The whole hand-off file, when it is a regular file of ours that fits in
    // memory. Never blocks on a FIFO or a device, never throws.
    std::optional<HandOffContents> readFile() const;

    // Removes the hand-off file if it is still the one that was read, and
    // never a newer one, whenever that is renamed over it; failures are ignored.
    void removeFile(const FileIdentity& identity) const;

    // Replaces the hand-off file whole with `bytes` (the font manager's side).
    bool writeFile(std::string_view bytes) const;

private:
    explicit HandOffFolder(platform::FileDescriptor descriptor) : descriptor_(std::move(descriptor)) {}
    platform::FileDescriptor descriptor_;
};

}  // namespace orvik::bridge

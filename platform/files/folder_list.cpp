/*
 * Reads a folder entry by entry and gives each a kind, from the directory record where that has
 * one and from a stat call otherwise. The first error ends the listing and drops what was
 * gathered.
 */
#include "platform/files/folder_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string_view>

namespace kzo::platform {

namespace {

// Closes the stream on each way out of list_folder, the error returns included.
struct Dir {
    DIR* dir = nullptr;
    ~Dir() {
        if (dir) ::closedir(dir);
    }
};

EntryKind kind_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::File;
    if (S_ISDIR(mode)) return EntryKind::Folder;
    if (S_ISLNK(mode)) return EntryKind::Link;
    return EntryKind::Other;
}

// Some file systems leave d_type unknown; the entry is then looked at relative to the open folder. None when
// it was removed in between.
IoResult<std::optional<EntryKind>> kind_of(DIR* dir, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return EntryKind::File;
        case DT_DIR:
            return EntryKind::Folder;
        case DT_LNK:
            return EntryKind::Link;
        case DT_UNKNOWN:
            break;
        // Pipes, sockets and devices.
        default:
            return EntryKind::Other;
    }
    struct stat st {};
    if (::fstatat(::dirfd(dir), entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // Removed since it was read: an empty optional, which list_folder skips, and not an error.
        if (errno == ENOENT) return std::nullopt;
        return last_os_error();
    }
    return kind_of_mode(st.st_mode);
}

}  // namespace

IoResult<std::vector<FolderEntry>> list_folder(const std::filesystem::path& folder) {
    Dir d{::opendir(folder.c_str())};
    if (!d.dir) return last_os_error();
    std::vector<FolderEntry> entries;
    while (true) {
        // readdir returns null both at the end and on failure; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        dirent* entry = ::readdir(d.dir);
        if (!entry) {
            if (errno != 0) return last_os_error();
            return entries;
        }
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto kind = kind_of(d.dir, *entry);
        if (!kind) return std::unexpected(kind.error());
        // The first star opens the result, the second the optional. The name is copied, since the
        // next readdir may overwrite the entry.
        if (*kind) entries.push_back({std::string(name), **kind});
    }
}

}  // namespace kzo::platform

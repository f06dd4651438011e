#pragma once
// A folder opened once, so the files made, renamed and removed in it later land in that very folder even
// when its path is renamed away or swapped for a link meanwhile: every call goes through the descriptor
// with a single name in the folder (openat, renameat2, unlinkat), and a final link is never followed. A
// folder is opened as its path leads now (links followed: the user's own choice of place), or along a
// resolved path without a link anywhere on the way, for a folder checked to lie inside others. Its owner
// holds it as long as it works in the folder (move-only). Blocking; each call fails with the system's error.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

class OpenedFolder {
  public:
    // The folder the path leads to now, its links followed.
    static IoResult<OpenedFolder> open(const std::filesystem::path& folder);
    // `resolved` (absolute, its links resolved) opened part by part from the root, none of them followed
    // if it is a link: one put on the way since the path was resolved fails (see is_link_on_the_way). Its
    // path() is `named`, the path the caller resolved.
    static IoResult<OpenedFolder> open_without_links(const std::filesystem::path& resolved,
                                                     const std::filesystem::path& named);
    // True for the failure of a part that is no folder of its own (a link, or a file) on such a way.
    static bool is_link_on_the_way(const IoError& error);

    OpenedFolder(OpenedFolder&& other) noexcept;
    OpenedFolder& operator=(OpenedFolder&& other) noexcept;
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;
    ~OpenedFolder();

    // A folder in this one, by its name; a link there is followed only when this one was opened so.
    IoResult<OpenedFolder> folder(const std::string& name) const;

    // What is at `name` now, a link itself not followed; not_found when nothing is.
    std::filesystem::file_type type_of(const std::string& name) const;
    // Opens (or with O_CREAT makes, `mode` less the umask) the file at `name`; a link there is refused.
    IoResult<int> open_file(const std::string& name, int flags, mode_t mode = 0666) const;
    // Removes the file (or link) at `name`.
    IoResult<void> remove_file(const std::string& name) const;
    // Renames `from` to `to` in this folder, replacing a file there.
    IoResult<void> rename(const std::string& from, const std::string& to) const;
    // Renames `from` to `to` only when nothing is at `to` (AlreadyExists otherwise).
    IoResult<void> rename_no_replace(const std::string& from, const std::string& to) const;
    // Flushes the folder's entries to the disk.
    IoResult<void> sync() const;

    int native_handle() const { return fd_; }
    // The path it was opened by, for words and logs; the folder may have moved since.
    const std::filesystem::path& path() const { return path_; }
    // `name` in the folder, as path() words it.
    std::filesystem::path path_of(const std::string& name) const { return path_ / name; }

  private:
    OpenedFolder(int fd, std::filesystem::path path, bool follows)
        : fd_(fd), path_(std::move(path)), follows_(follows) {}

    int fd_ = -1;
    std::filesystem::path path_;
    bool follows_ = true;  // its subfolders' links followed too
};

}  // namespace kzo::platform

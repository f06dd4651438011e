/*
 * Holds a folder by its descriptor and does the work inside it with the *at system calls, relative
 * to that descriptor. Every method that takes a name first checks that it is one plain component,
 * since a slash or ".." would lead out of the folder. Whether links to subfolders are followed is
 * fixed when the first folder is opened and passed on to those opened from it. The descriptor has
 * one owner: a move leaves -1 behind, and the destructor closes what is left.
 */
#include "platform/files/opened_folder.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

// A name in the folder and nothing more: no way up, across or through it.
bool single_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Reported as EINVAL, so a bad name reaches callers as an ordinary system error of kind
// InvalidInput.
std::unexpected<IoError> not_a_name() {
    return std::unexpected(IoError::from_errno(EINVAL));
}

// Repeats an open that a signal interrupted. O_CLOEXEC is added here for every caller, so the
// descriptors do not pass to programs started later.
int open_at(int dir, const char* name, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::openat(dir, name, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Readable when it may be, for the flush; else only a place to work from, which is all the calls need.
int open_folder_at(int dir, const char* name, int nofollow) {
    int fd = open_at(dir, name, O_RDONLY | O_DIRECTORY | nofollow);
    // O_PATH asks for no read permission on the folder itself, so one that may be entered but not
    // listed still opens.
    if (fd < 0 && errno == EACCES) fd = open_at(dir, name, O_PATH | O_DIRECTORY | nofollow);
    return fd;
}

fs::file_type type_of_mode(mode_t mode) {
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISCHR(mode)) return fs::file_type::character;
    return fs::file_type::unknown;
}

}  // namespace

IoResult<OpenedFolder> OpenedFolder::open(const fs::path& folder) {
    // An empty path opens the current folder, while path() stays empty as given.
    const int fd = open_folder_at(AT_FDCWD, folder.empty() ? "." : folder.c_str(), 0);
    if (fd < 0) return last_os_error();
    return OpenedFolder(fd, folder, true);
}

IoResult<OpenedFolder> OpenedFolder::open_without_links(const fs::path& resolved, const fs::path& named) {
    if (!resolved.is_absolute()) return not_a_name();
    std::vector<std::string> parts;
    for (const fs::path& part : resolved.relative_path()) {
        if (part.empty()) continue;  // a trailing separator
        // The whole path is checked before anything is opened, so a ".." in it fails without
        // touching the disk.
        if (!single_name(part.string())) return not_a_name();
        parts.push_back(part.string());
    }
    OpenedFolder at(open_folder_at(AT_FDCWD, "/", 0), "/", false);
    if (at.fd_ < 0) return last_os_error();
    for (const std::string& part : parts) {
        // O_NOFOLLOW covers only the last component of a path, so each part is opened by itself
        // from the folder before it. For /srv/data that is "/", then "srv", then "data".
        const int next = open_folder_at(at.fd_, part.c_str(), O_NOFOLLOW);
        if (next < 0) return last_os_error();
        // The assignment closes the parent, so the walk never holds more than two descriptors.
        // `false` carries over to folder(), which then refuses links below this one too.
        at = OpenedFolder(next, at.path_ / part, false);
    }
    at.path_ = named;
    return at;
}

bool OpenedFolder::is_link_on_the_way(const IoError& error) {
    // A link opened with O_NOFOLLOW and O_DIRECTORY may be reported by either code; a plain file
    // in the way gives ENOTDIR.
    return error.os_code == ELOOP || error.os_code == ENOTDIR;
}

OpenedFolder::OpenedFolder(OpenedFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), follows_(other.follows_) {}

OpenedFolder& OpenedFolder::operator=(OpenedFolder&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        follows_ = other.follows_;
    }
    return *this;
}

OpenedFolder::~OpenedFolder() {
    if (fd_ >= 0) ::close(fd_);
}

IoResult<OpenedFolder> OpenedFolder::folder(const std::string& name) const {
    if (!single_name(name)) return not_a_name();
    const int fd = open_folder_at(fd_, name.c_str(), follows_ ? 0 : O_NOFOLLOW);
    if (fd < 0) return last_os_error();
    return OpenedFolder(fd, path_of(name), follows_);
}

fs::file_type OpenedFolder::type_of(const std::string& name) const {
    // A name that is not a single component cannot be an entry here, so it counts as absent.
    // Below, `unknown` means that the look itself failed, not that the name is free.
    if (!single_name(name)) return fs::file_type::not_found;
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT || errno == ENOTDIR ? fs::file_type::not_found : fs::file_type::unknown;
    return type_of_mode(st.st_mode);
}

IoResult<int> OpenedFolder::open_file(const std::string& name, int flags, mode_t mode) const {
    if (!single_name(name)) return not_a_name();
    // Links are refused here even when this folder follows links to subfolders. The caller owns
    // the returned descriptor and must close it.
    const int fd = open_at(fd_, name.c_str(), flags | O_NOFOLLOW, mode);
    if (fd < 0) return last_os_error();
    return fd;
}

IoResult<void> OpenedFolder::remove_file(const std::string& name) const {
    if (!single_name(name)) return not_a_name();
    // Without AT_REMOVEDIR the call fails on a folder, so only files and links go.
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return last_os_error();
    return {};
}

IoResult<void> OpenedFolder::rename(const std::string& from, const std::string& to) const {
    if (!single_name(from) || !single_name(to)) return not_a_name();
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) return last_os_error();
    return {};
}

IoResult<void> OpenedFolder::rename_no_replace(const std::string& from, const std::string& to) const {
    if (!single_name(from) || !single_name(to)) return not_a_name();
    // The kernel checks and renames in one step, so no file can appear at `to` in between.
    if (::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int err = errno;
    // Only these two codes can mean that the flag is not supported. Others, EEXIST among them, are
    // final answers.
    if (err != EINVAL && err != ENOSYS) return std::unexpected(IoError::from_errno(err));
    // A file system without the flag: a hard link cannot replace either, and then the old name goes.
    if (type_of(from) == fs::file_type::directory) return std::unexpected(IoError::from_errno(err));
    // Fails with EEXIST when `to` is taken, the same answer as the rename above. Until the old
    // name is removed, the file has both names.
    if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0) return last_os_error();
    if (::unlinkat(fd_, from.c_str(), 0) != 0) {
        // Saved before the new name is taken back, as that call may overwrite errno. The caller
        // then learns why the old name could not go, and `from` is still in place.
        const int unlink_err = errno;
        ::unlinkat(fd_, to.c_str(), 0);
        return std::unexpected(IoError::from_errno(unlink_err));
    }
    return {};
}

IoResult<void> OpenedFolder::sync() const {
    // Needs a descriptor opened for reading; on a folder opened with O_PATH alone, fsync fails
    // with EBADF.
    if (::fsync(fd_) != 0) return last_os_error();
    return {};
}

}  // namespace kzo::platform

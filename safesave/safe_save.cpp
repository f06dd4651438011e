#include "safesave/safe_save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/files/fs_helpers.hpp"
#include "safesave/temp_name.hpp"

namespace kzo::safesave {

namespace fs = std::filesystem;
using platform::IoErrorKind;

namespace {

// A step's refusal as its catalogue sentence (the path, the folder, the cause's words and the suffix as
// values), with the cause's kind and code. A cause that is the program's own plain sentence is worded with
// it.
IoError step_error(std::string_view source, const std::string& shown, const fs::path& folder,
                   const IoError& cause, std::string_view suffix) {
    std::vector<std::string> worded;
    const platform::IoReason* cause_reason = cause.current_reason();
    if (cause_reason && cause_reason->values.empty()) worded.emplace_back("error");
    if (!suffix.empty()) worded.emplace_back("suffix");
    IoError error = IoError::because(cause.kind, source,
                                     {{"path", shown},
                                      {"folder", folder.string()},
                                      {"error", cause.text},
                                      {"suffix", std::string(suffix)}},
                                     std::move(worded));
    error.os_code = cause.os_code;
    return error;
}

struct FolderAndName {
    fs::path folder;
    fs::path name;
};

// "a/b/" and "a/b/." name the file "b" in "a"; a root and a path ending in ".." name no file.
std::optional<FolderAndName> split_file_path(const fs::path& path) {
    fs::path p = path;
    while (p.has_relative_path() && (p.filename().empty() || p.filename() == ".")) p = p.parent_path();
    if (!p.has_relative_path() || p.filename() == "..") return std::nullopt;
    fs::path folder = p.parent_path();
    return FolderAndName{folder.empty() ? fs::path(".") : folder, p.filename()};
}

struct Snapshot {
    bool exists = false;
    bool regular = false;
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;
};

// What is at the name itself: a link there is looked at, never followed.
Snapshot take_snapshot(const fs::path& target) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) return {};
    return Snapshot{true, S_ISREG(st.st_mode), st.st_mode & 07777, st.st_uid, st.st_gid};
}

// The sentence of a create, write or flush step's failure.
std::string_view create_step_source(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::NotFound:
            return "cannot save {path}: the folder {folder} does not exist ({error}){suffix}";
        case IoErrorKind::PermissionDenied:
        case IoErrorKind::ReadOnlyFileSystem:
            return "cannot save {path}: the folder {folder} is not writable ({error}){suffix}";
        case IoErrorKind::AlreadyExists:
            return "cannot save {path}: the file already exists{suffix}";
        case IoErrorKind::StorageFull:
            return "cannot save {path}: the disk is full ({error}){suffix}";
        default:
            return "cannot save {path}: {error}{suffix}";
    }
}

// The sentence of the replace step's failure.
std::string_view replace_step_source(IoErrorKind kind) {
    switch (kind) {
        case IoErrorKind::CrossesDevices:
            return "cannot save {path}: the temporary file is on a different volume than the destination "
                   "({error}){suffix}";
        case IoErrorKind::PermissionDenied:
            return "cannot save {path}: the file is locked or read-only ({error}){suffix}";
        default:
            return "cannot save {path}: {error}{suffix}";
    }
}

IoError create_step_error(const std::string& shown, const fs::path& folder, const IoError& cause,
                          std::string_view suffix) {
    struct stat st {};
    // A folder that is there and still says "no such file" (as /proc does) refused the file itself.
    const bool folder_there = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    if (cause.kind == IoErrorKind::NotFound && folder_there)
        return step_error("cannot save {path}: {error}{suffix}", shown, folder, cause, suffix);
    return step_error(create_step_source(cause.kind), shown, folder, cause, suffix);
}

IoError replace_step_error(const std::string& shown, const fs::path& folder, const IoError& cause,
                           std::string_view suffix) {
    return step_error(replace_step_source(cause.kind), shown, folder, cause, suffix);
}

}  // namespace

IoResult<void> save_file(const fs::path& path, std::string_view bytes, const SaveOptions& options) {
    const std::string shown = path.string();
    auto parts = split_file_path(path);
    if (!parts)
        return std::unexpected(
            IoError::because(IoErrorKind::InvalidInput, "{path}: not a file path", {{"path", shown}}));
    const fs::path& folder = parts->folder;
    const fs::path target = folder / parts->name;

    const Snapshot old = take_snapshot(target);
    const std::string_view suffix = old.exists ? kUnchangedSuffix : std::string_view();

    fs::path temp;
    int fd = -1;
    for (int attempt = 0; attempt < kTempCreateAttempts && fd < 0; ++attempt) {
        if (options.staging_name.empty()) {
            temp = folder / temp_file_name(parts->name.native());
        } else {
            temp = folder / options.staging_name;
            // A leftover of an earlier attempt, or anything else put there: the name is made fresh again.
            if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
                return std::unexpected(create_step_error(shown, folder, IoError::from_errno(errno), suffix));
        }
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                    old.regular ? mode_t{0600} : options.new_file_mode);
        if (fd >= 0) break;
        IoError cause = IoError::from_errno(errno);
        if (cause.kind == IoErrorKind::AlreadyExists) continue;
        struct stat st {};
        // Something is there under the name (a file being removed, say): take the next name.
        if (cause.kind == IoErrorKind::PermissionDenied && ::lstat(temp.c_str(), &st) == 0) continue;
        return std::unexpected(create_step_error(shown, folder, cause, suffix));
    }
    if (fd < 0)
        return std::unexpected(IoError::because(IoErrorKind::AlreadyExists,
                                                "{folder}: could not create a temporary file",
                                                {{"folder", folder.string()}}));

    // From here on every failure removes the temporary file again.
    auto fail_before_rename = [&](const IoError& cause) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return std::unexpected(create_step_error(shown, folder, cause, suffix));
    };

    if (old.regular) {
        // Owner first: changing it clears set-user-ID bits that the mode then puts back. Failures leave the
        // stricter 0600, which is the safer way to be wrong.
        if (::geteuid() == 0) std::ignore = ::fchown(fd, old.uid, old.gid);
        std::ignore = ::fchmod(fd, old.mode);
    }
    if (auto written = platform::write_all(fd, bytes); !written) return fail_before_rename(written.error());
    if (::fsync(fd) != 0) return fail_before_rename(IoError::from_errno(errno));
    int closed = ::close(fd);
    fd = -1;
    // A delayed write error (NFS, a full disk) can first show at close; the content is not known to be whole.
    if (closed != 0) return fail_before_rename(IoError::from_errno(errno));

    if (auto renamed = rename_with_retry(temp, target, options.rename_steps); !renamed) {
        ::unlink(temp.c_str());
        return std::unexpected(replace_step_error(shown, folder, renamed.error(), suffix));
    }
    // The new content is in place; a folder that cannot be flushed does not undo that, so it is not an error.
    std::ignore = sync_directory(folder);
    return {};
}

IoResult<void> save_file_in(const platform::OpenedFolder& folder, const std::string& name,
                            std::string_view bytes, const SaveOptions& options) {
    std::string temp;
    IoResult<int> fd = std::unexpected(IoError::from_errno(EEXIST));
    for (int attempt = 0; attempt < kTempCreateAttempts && !fd; ++attempt) {
        temp = temp_file_name(name);
        fd = folder.open_file(temp, O_WRONLY | O_CREAT | O_EXCL, options.new_file_mode);
        if (!fd && fd.error().kind != IoErrorKind::AlreadyExists) return std::unexpected(fd.error());
    }
    if (!fd) return std::unexpected(fd.error());
    auto written = platform::write_all(*fd, bytes);
    if (written && ::fsync(*fd) != 0) written = platform::last_os_error();
    if (::close(*fd) != 0 && written) written = platform::last_os_error();
    if (written) written = folder.rename(temp, name);
    if (!written) {
        (void)folder.remove_file(temp);
        return std::unexpected(written.error());
    }
    (void)folder.sync();
    return {};
}

}  // namespace kzo::safesave

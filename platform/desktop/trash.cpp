/*
 * Puts a file into a trash folder with a rename, so its bytes are not copied and the trash must be
 * on the file's own device. move_to_trash looks at the file, picks the home trash or one on the
 * file's volume, and hands the absolute path and a Place to move_into. There the info file comes
 * first as the claim on a name, the rename follows, and a failed rename takes the info file away
 * again. trash_folders_ready must succeed before move_into runs, since move_into does not make
 * "files" or "info" itself.
 */
#include "platform/desktop/trash.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/files/io_error.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/text/percent.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

// For "a.txt" the names tried are "a.txt", "a.txt.2" and so on up to "a.txt.10000".
constexpr int kMaxNameTries = 10000;

TrashResult kept(std::string reason) {
    TrashResult result;
    result.outcome = TrashOutcome::Kept;
    result.reason = std::move(reason);
    return result;
}

std::string os_text(int code) {
    return IoError::from_errno(code).text;
}

// The device of the path, or of its nearest folder that exists.
std::optional<dev_t> device_of(fs::path path) {
    struct stat st {};
    while (true) {
        if (::lstat(path.c_str(), &st) == 0) return st.st_dev;
        // A trash not made yet is judged by where it would land: with nothing below /home/u, the
        // device of /home/u counts. The climb ends at the root, or at the empty path for a
        // relative one.
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

// The highest folder above the file that is on the file's device: the volume's top.
fs::path volume_top(const fs::path& file, dev_t device) {
    fs::path top = file.parent_path();
    // For /mnt/usb/a/b.txt with a volume mounted at /mnt/usb: the top starts as /mnt/usb/a, moves
    // up to /mnt/usb, and stops because /mnt is on another device.
    while (top.has_relative_path()) {
        struct stat st {};
        const fs::path up = top.parent_path();
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device) break;
        top = up;
    }
    return top;
}

// A folder of ours, made 0700 when missing; a link or another owner's folder is refused.
bool own_folder(const fs::path& folder) {
    // An existing entry is no failure yet: the lstat below decides whether it is a real folder of
    // this user.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

bool trash_folders_ready(const fs::path& trash) {
    // The order matters: mkdir makes one level, so the trash must exist before its two subfolders.
    return own_folder(trash) && own_folder(trash / "files") && own_folder(trash / "info");
}

struct Place {
    fs::path trash;
    std::string info_path;  // what "Path=" holds
};

std::optional<Place> volume_trash(const fs::path& file, dev_t device) {
    const fs::path top = volume_top(file, device);
    const std::string uid = std::to_string(::getuid());
    // Relative to the volume's top, as in "a/b.txt", so the entry still holds when the volume is
    // mounted elsewhere.
    const std::string relative = file.lexically_relative(top).string();
    struct stat st {};
    const fs::path shared = top / ".Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 &&
        trash_folders_ready(shared / uid)) {
        return Place{shared / uid, relative};
    }
    const fs::path own = top / (".Trash-" + uid);
    if (trash_folders_ready(own)) return Place{own, relative};
    return std::nullopt;
}

bool write_all(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // A write may take fewer bytes than asked; the rest goes out in the next round.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string candidate_name(const std::string& name, int attempt) {
    if (attempt == 1) return name;
    return name + "." + std::to_string(attempt);
}

// Claims a name with its info file, then moves the file in without replacing anything.
TrashResult move_into(const fs::path& file, const Place& place) {
    const std::string name = file.filename().string();
    const std::string info = trash_info_text(place.info_path, std::time(nullptr));
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        const std::string taken = candidate_name(name, attempt);
        const fs::path info_file = place.trash / "info" / (taken + ".trashinfo");
        const int fd = ::open(info_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // Another trashed file holds this name, so the next number is tried.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return kept("cannot write " + info_file.string() + ": " + os_text(errno));
        const bool written = write_all(fd, info);
        // Saved before close and unlink, which can change errno.
        const int write_error = errno;
        ::close(fd);
        if (!written) {
            ::unlink(info_file.c_str());
            return kept("cannot write " + info_file.string() + ": " + os_text(write_error));
        }
        const fs::path target = place.trash / "files" / taken;
        // The flag makes the rename fail with EEXIST when the target exists; a plain rename could
        // replace an earlier trashed file.
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            TrashResult result;
            result.outcome = TrashOutcome::Trashed;
            result.trashed_as = target;
            result.info_file = info_file;
            return result;
        }
        const int error = errno;
        ::unlink(info_file.c_str());
        if (error == EEXIST) continue;  // a leftover without its info file
        return kept("cannot move it into " + place.trash.string() + ": " + os_text(error));
    }
    return kept("no free name in " + place.trash.string());
}

}  // namespace

std::optional<fs::path> home_trash_folder() {
    if (auto hook = test_hook("KZO_TEST_TRASH_DIR"); hook && !hook->empty()) return fs::path(*hook);
    if (auto data = user_data_home()) return *data / "Trash";
    return std::nullopt;
}

std::string trash_info_text(std::string_view path, std::time_t when) {
    const std::string encoded = percent_encoded(path, "-._~/");
    std::tm local{};
    ::localtime_r(&when, &local);
    // The date takes 19 characters and a NUL, as in "2024-01-31T08:05:09".
    char date[32] = {};
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encoded + "\nDeletionDate=" + date + "\n";
}

std::optional<std::string> trash_info_path(std::string_view encoded) {
    return strictly_percent_decoded(encoded);
}

TrashResult move_to_trash(const fs::path& file, const TrashOptions& options) {
    std::error_code ec;
    const fs::path absolute = fs::absolute(file, ec).lexically_normal();
    struct stat st {};
    if (ec || !absolute.has_filename() || ::lstat(absolute.c_str(), &st) != 0) {
        // Only a path that is not there counts as Missing; a refused lookup such as EACCES is
        // reported as Kept with its reason.
        if (!ec && absolute.has_filename() && errno != ENOENT && errno != ENOTDIR) {
            return kept("cannot look at it: " + os_text(errno));
        }
        TrashResult missing;
        missing.outcome = TrashOutcome::Missing;
        return missing;
    }
    const std::optional<fs::path> home = options.home_trash ? options.home_trash : home_trash_folder();
    // When device_of finds nothing, the empty optional equals no device and the volume's own trash
    // is tried.
    if (home && device_of(*home) == st.st_dev) {
        // Makes the parents only, so that own_folder makes the trash itself with mode 0700. A
        // failure here shows up in the next check.
        fs::create_directories(home->parent_path(), ec);
        if (!trash_folders_ready(*home)) return kept("cannot use the trash " + home->string());
        return move_into(absolute, Place{*home, absolute.string()});
    }
    if (auto place = volume_trash(absolute, st.st_dev)) return move_into(absolute, *place);
    return kept("no trash on the volume of " + absolute.parent_path().string());
}

}  // namespace kzo::platform

/*
 * Turns an errno from work on a download's files into the failure shown for it, and checks a
 * destination folder before the start. The errno alone settles most cases; ENOENT and EIO are
 * ambiguous, so the state of the folder and its device is looked up as well. Those lookups run
 * after the failure and describe the disk as it is then.
 */
#include "engine/part/disk_error.hpp"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>

#include "engine/failure/records.hpp"
#include "engine/part/free_space.hpp"

namespace kzo::engine {

namespace {

bool folder_gone(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path folder = file.parent_path();
    // A bare name such as "a.bin" has an empty parent, which means the current directory.
    if (folder.empty()) folder = ".";
    // The error_code form does not throw, and a folder that cannot be examined counts as gone.
    return !std::filesystem::is_directory(folder, ec);
}

bool sysfs_flag(const std::string& file) {
    std::ifstream in(file);
    char c = 0;
    // A file that is missing or unreadable gives false, the same as a flag of 0.
    return in.get(c) && c == '1';
}

// A USB stick or a card: the block device (or the disk a partition belongs to) says it is removable.
bool on_removable_drive(const std::filesystem::path& file) {
    struct stat st {};
    std::filesystem::path folder = file.parent_path();
    if (folder.empty()) folder = ".";
    // The folder is asked instead of the file, which may not exist.
    if (::stat(folder.c_str(), &st) != 0) return false;
    const std::string device =
        "/sys/dev/block/" + std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    // The entry under /sys/dev/block is a link to the device's own directory. For a partition such
    // as 8:1, ".." from there leads to the whole disk, which holds the flag.
    return sysfs_flag(device + "/removable") || sysfs_flag(device + "/../removable");
}

std::uint64_t current_length(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

}  // namespace

DiskFailure disk_error(int errno_value, const std::filesystem::path& file, std::uint64_t wanted_size) {
    switch (errno_value) {
        case ENOSPC:
        case EDQUOT:
            return engine::fail::DiskFull{};
        case EFBIG: {
            auto space = check_free_space(file);
            // The name stays empty when the file system cannot be queried; the failure is still
            // TooBigForDrive.
            return engine::fail::TooBigForDrive{wanted_size, space ? space->file_system : std::string()};
        }
        case ENAMETOOLONG:
            return engine::fail::PathTooLong{file.string()};
        case ENODEV:
        case ESTALE:
        case ENXIO:
            return engine::fail::DriveGone{};
        case ENOENT:
            // With the folder still there, only the file is missing, and that falls through to Io.
            if (folder_gone(file)) return engine::fail::DriveGone{};
            break;
        case EIO:
            if (folder_gone(file) || on_removable_drive(file)) return engine::fail::DriveGone{};
            break;
        default:
            break;
    }
    return engine::fail::Io{
        std::make_shared<const platform::IoError>(platform::IoError::from_errno(errno_value)), file.string()};
}

DiskFailure disk_error(int errno_value, const std::filesystem::path& file) {
    // Only TooBigForDrive uses the size, so the extra stat is made for EFBIG alone.
    return disk_error(errno_value, file, errno_value == EFBIG ? current_length(file) : 0);
}

std::optional<DiskFailure> folder_error(const std::filesystem::path& folder,
                                        const std::filesystem::path& dest) {
    if (folder.empty()) return std::nullopt;
    std::error_code ec;
    // PATH_MAX includes the closing null, so a dest of exactly that many bytes is already too
    // long.
    if (std::filesystem::is_directory(folder, ec)) return std::nullopt;
    // A missing folder whose file would not fit PATH_MAX could never be made for it either.
    if (ec == std::errc::filename_too_long || dest.native().size() >= PATH_MAX)
        return engine::fail::PathTooLong{dest.string()};
    return engine::fail::DestinationUnavailable{folder.string()};
}

}  // namespace kzo::engine

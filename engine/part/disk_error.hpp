#pragma once
// How a system error on a download's files becomes the disk's failure (a part of the download's).

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/failure/download_failure.hpp"

namespace kzo::engine {

// ENOSPC and EDQUOT: DiskFull. EFBIG: TooBigForDrive with the file's length and its file system.
// ENAMETOOLONG: PathTooLong (the file). ENODEV, ESTALE and ENXIO, ENOENT once the file's folder is gone,
// and EIO when the folder is gone or sits on a removable drive: DriveGone. Anything else: Io, its text
// naming the file.
DiskFailure disk_error(int errno_value, const std::filesystem::path& file);

// The same, with the length the write or resize wanted (for TooBigForDrive).
DiskFailure disk_error(int errno_value, const std::filesystem::path& file, std::uint64_t wanted_size);

// Why a download cannot be saved into `folder` before it starts: none when the folder is there (or none is
// named); PathTooLong (the file `dest`) when the system refuses the folder's path for its length, since no
// drive coming back would help then; DestinationUnavailable (the folder) otherwise.
std::optional<DiskFailure> folder_error(const std::filesystem::path& folder,
                                        const std::filesystem::path& dest);

}  // namespace kzo::engine

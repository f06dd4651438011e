#pragma once
// How a system error on a download's files becomes the download's failure.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "engine/net/failure.hpp"

namespace kzo::engine {

// ENOSPC and EDQUOT: DiskFull. EFBIG: TooBigForDrive with the file's length and its file system.
// ENAMETOOLONG: PathTooLong (the file). ENODEV, ESTALE and ENXIO, ENOENT once the file's folder is gone,
// and EIO when the folder is gone or sits on a removable drive: DriveGone. Anything else: Io, its text
// naming the file.
net::DownloadError disk_error(int errno_value, const std::filesystem::path& file);

// The same, with the length the write or resize wanted (for TooBigForDrive).
net::DownloadError disk_error(int errno_value, const std::filesystem::path& file, std::uint64_t wanted_size);

}  // namespace kzo::engine

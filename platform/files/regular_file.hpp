#pragma once
// How every reader of fs_helpers opens a file: without waiting (the open of a pipe nobody writes to never
// ends) and only when it is a regular file (a link to one is followed). A folder, a pipe, a device or a
// socket is refused at once, so read_file and read_file_at_most never wait on one either.

#include <cstdint>
#include <filesystem>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

// The file opened for reading and checked, refused as read_regular_file refuses (a folder IsADirectory, a
// pipe, device or socket InvalidInput, more than `limit` bytes InvalidData); the descriptor, which the
// caller closes, and the file's length in `size`.
IoResult<int> open_regular_file(const std::filesystem::path& path, std::uint64_t limit, std::uint64_t& size);

}  // namespace kzo::platform

#pragma once
// How every reader of fs_helpers opens a file: without waiting (the open of a pipe nobody writes to never
// ends) and only when it is a regular file (a link to one is followed). A folder, a pipe, a device or a
// socket is refused at once, so read_file and read_file_at_most never wait on one either. The files the
// program appends to or holds open (a log, the list's journal, a lock) open through open_own_file, which
// follows no link either.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>

#include "platform/files/io_error.hpp"

namespace kzo::platform {

// The file opened for reading and checked, refused as read_regular_file refuses (a folder IsADirectory, a
// pipe, device or socket InvalidInput, more than `limit` bytes InvalidData); the descriptor, which the
// caller closes, and the file's length in `size`.
IoResult<int> open_regular_file(const std::filesystem::path& path, std::uint64_t limit, std::uint64_t& size);

// A file of the program's own folders opened with `flags` (O_CREAT makes it with `mode`): a symbolic link
// at the name is refused ("a symbolic link, not a file", InvalidInput) and never followed, a folder
// (IsADirectory), a pipe, a device or a socket (InvalidInput) is refused without being opened for writing
// or waited on. The descriptor, which the caller closes, blocks as usual.
IoResult<int> open_own_file(const std::filesystem::path& path, int flags, mode_t mode = 0600);

}  // namespace kzo::platform

#pragma once
// The sweep that removes temporary files an interrupted save left behind.

#include <chrono>
#include <cstddef>
#include <filesystem>

#include "platform/files/io_error.hpp"

namespace kzo::safesave {

// A leftover younger than this may belong to a save that is still running.
inline constexpr std::chrono::hours kLeftoverAge{1};

// Removes the folder's regular files whose names have the temporary-file form and that were last modified at
// least an hour before `now` (and not after it); links and folders are never touched. Returns how many were
// removed, or "cannot read {folder}: {error}" when the folder cannot be listed.
platform::IoResult<std::size_t> remove_leftover_temp_files(const std::filesystem::path& folder,
                                                           std::chrono::system_clock::time_point now);
// The same with the current time.
platform::IoResult<std::size_t> remove_leftover_temp_files(const std::filesystem::path& folder);

}  // namespace kzo::safesave

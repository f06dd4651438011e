#pragma once
// The replace step of a save on its own: a rename that waits out a briefly locked target, a rename that never
// overwrites, and the directory flush that makes a rename durable.

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::safesave {

using platform::IoError;
using platform::IoResult;

inline constexpr int kRenameAttempts = 8;
// The waits between the attempts: about 0.7 s in all.
inline constexpr std::array<std::chrono::milliseconds, kRenameAttempts - 1> kRenameWaits = {
    std::chrono::milliseconds(10), std::chrono::milliseconds(20),  std::chrono::milliseconds(40),
    std::chrono::milliseconds(80), std::chrono::milliseconds(160), std::chrono::milliseconds(200),
    std::chrono::milliseconds(200)};

// How the retry loop renames and waits. Empty members mean the real rename(2) and a real sleep; tests put in
// their own to make attempts fail and to see the waits without sleeping.
struct RenameSteps {
    std::function<IoResult<void>(const std::filesystem::path& from, const std::filesystem::path& to)> rename;
    std::function<void(std::chrono::milliseconds)> wait;
};

// True for errors that mean "locked for the moment": kind PermissionDenied (whatever its source), or the
// system codes EBUSY and ETXTBSY.
bool is_locked_error(const IoError& error);

// Renames `from` over `to`, replacing a file there. At most 8 attempts; after a locked error (and fewer than
// 8 attempts) waits 10, 20, 40, 80, 160, 200, 200 ms. Returns the last error unchanged.
IoResult<void> rename_with_retry(const std::filesystem::path& from, const std::filesystem::path& to,
                                 const RenameSteps& steps = {});

// Renames `from` to `to` only when nothing is at `to` (AlreadyExists otherwise), atomically.
IoResult<void> rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Moves `from` to the first of name_for(1), name_for(2), ... (up to `attempts`) that is free, never
// replacing an earlier file; gives the name used. A failure other than a taken name ends the search.
IoResult<std::filesystem::path> move_aside(const std::filesystem::path& from,
                                           const std::function<std::filesystem::path(int attempt)>& name_for,
                                           int attempts = 1000);

// Writes `bytes` as a new file under the first of name_for(1), name_for(2), ... that is free, flushed to
// the disk with its folder entry; never replaces a file. The original stays where it is.
IoResult<std::filesystem::path> copy_aside(std::string_view bytes,
                                           const std::function<std::filesystem::path(int attempt)>& name_for,
                                           int attempts = 1000);

// Flushes the folder's entries to the disk, so that a rename or a new file in it survives a power cut.
IoResult<void> sync_directory(const std::filesystem::path& folder);

}  // namespace kzo::safesave

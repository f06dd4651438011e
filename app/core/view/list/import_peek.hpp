#pragma once
// The slot a list import's reading thread writes its one result into, with the file it read, and the owning
// thread's look at it. The thread takes the lock once to store; a look holds it only to compare and copy, so
// a frame never waits on the read. A result stored for another file is not this entry's.

#include <filesystem>
#include <mutex>
#include <optional>

namespace kzo::app {

template <class Result>
struct ImportResultSlot {
    std::mutex mutex;
    std::optional<std::filesystem::path> path;  // under the mutex, with the result
    std::optional<Result> result;
};

// A copy of the result when the slot holds one for `path` (compared as paths), else nothing.
template <class Result>
std::optional<Result> peek_import_result(ImportResultSlot<Result>& slot, const std::filesystem::path& path) {
    std::lock_guard lock(slot.mutex);
    if (!slot.result || !slot.path || *slot.path != path) return std::nullopt;
    return slot.result;
}

}  // namespace kzo::app

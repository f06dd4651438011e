#pragma once
// The process-wide table of paths that downloads (and rewrite jobs) are writing, with a hold count each.

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>

namespace kzo::engine {

// One hold on a saving path; released by release_reserved_name or the destructor.
class SavingReservation {
public:
    SavingReservation(SavingReservation&& other) noexcept;
    SavingReservation& operator=(SavingReservation&& other) noexcept;
    SavingReservation(const SavingReservation&) = delete;
    SavingReservation& operator=(const SavingReservation&) = delete;
    ~SavingReservation();

    const std::filesystem::path& path() const { return path_; }
    bool held() const { return held_; }

private:
    friend SavingReservation reserve_saving_path(const std::filesystem::path& path);
    friend void release_reserved_name(SavingReservation& reservation);
    explicit SavingReservation(std::filesystem::path path) : path_(std::move(path)), held_(true) {}

    std::filesystem::path path_;
    bool held_ = false;
};

// Adds one hold on the path.
SavingReservation reserve_saving_path(const std::filesystem::path& path);
// Lowers the path's count, removes it at 0 and wakes the waiters. A released reservation does nothing.
void release_reserved_name(SavingReservation& reservation);

// The table under its lock, for shutdown: it sums the counts and waits on `changed`
// (`guard.changed.wait(guard.lock, ...)`). Paths are stored normalised (table_path).
struct SavingPathsGuard {
    std::unique_lock<std::mutex> lock;
    const std::map<std::filesystem::path, std::uint64_t>& paths;
    std::condition_variable& changed;
};
SavingPathsGuard saving_paths();

// Blocks the calling thread, with no time limit, until the path has no hold. Never call it on a runtime
// worker.
void wait_while_path_saving(const std::filesystem::path& path);

}  // namespace kzo::engine

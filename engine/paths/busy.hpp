#pragma once
// The process-wide set of paths that a delete or a move is working on.

#include <filesystem>
#include <utility>

namespace kzo::engine {

// One delete's or move's hold on a path; the destructor or release() gives it back and wakes the waiters.
class BusyPathHold {
public:
    BusyPathHold(BusyPathHold&& other) noexcept;
    BusyPathHold& operator=(BusyPathHold&& other) noexcept;
    BusyPathHold(const BusyPathHold&) = delete;
    BusyPathHold& operator=(const BusyPathHold&) = delete;
    ~BusyPathHold();

    const std::filesystem::path& path() const { return path_; }
    void release();

private:
    friend BusyPathHold hold_busy_path(const std::filesystem::path& path);
    explicit BusyPathHold(std::filesystem::path path) : path_(std::move(path)), held_(true) {}

    std::filesystem::path path_;
    bool held_ = false;
};

// Holds may overlap: a path stays busy until its last hold is released.
BusyPathHold hold_busy_path(const std::filesystem::path& path);
bool is_path_busy(const std::filesystem::path& path);
// Blocks the calling thread until no delete or move holds the path (compared after normalising). Never
// call it on a runtime worker.
void wait_while_path_busy(const std::filesystem::path& path);

}  // namespace kzo::engine

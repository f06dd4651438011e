#pragma once
// Rewrites of a download's resume side file handed off by the owning thread: each runs on the deleter's
// thread, between its deletions, and first waits until no run writes the save path the side file belongs
// to (a run that is ending still writes its own side file, which would undo the rewrite). The owning thread
// tells which save paths its runs write; closing lets every waiting rewrite go on.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "app/core/jobs/deleter.hpp"

namespace kzo::app {

class SideFileWrites {
  public:
    SideFileWrites() = default;
    SideFileWrites(const SideFileWrites&) = delete;
    SideFileWrites& operator=(const SideFileWrites&) = delete;
    ~SideFileWrites() { close(); }

    // The save paths the runs write now, in place of the ones told before.
    void set_written(const std::set<std::filesystem::path>& paths);
    // Runs `write` on the deleter's thread once no run writes `save_path`; when the deleter has no thread,
    // at once when nothing writes it, else it is dropped with a warning. This object outlives the deleter.
    void submit(Deleter& deleter, const std::filesystem::path& save_path, std::function<void()> write);
    // Every waiting rewrite goes on now (the runs have stopped).
    void close();

  private:
    bool written(const std::filesystem::path& save_path) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::filesystem::path> written_;
    bool closing_ = false;
};

}  // namespace kzo::app

#pragma once
// Rewrites of a download's resume side file handed off by the owning thread: each runs on a thread of its
// own, which first waits until no run writes the save path the side file belongs to (a run that is ending
// still writes its own side file, which would undo the rewrite). The owning thread tells which save paths
// its runs write; closing lets every waiting rewrite go on and joins the threads.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "app/core/view/jobs/owned_threads.hpp"

namespace kzo::app {

class SideFileWrites {
  public:
    SideFileWrites() = default;
    SideFileWrites(const SideFileWrites&) = delete;
    SideFileWrites& operator=(const SideFileWrites&) = delete;
    ~SideFileWrites() { close(); }

    // The save paths the runs write now, in place of the ones told before.
    void set_written(const std::set<std::filesystem::path>& paths);
    // Runs `write` on its own thread once no run writes `save_path`; with no thread to be had, at once when
    // nothing writes it, else it is dropped with a warning.
    void submit(const std::filesystem::path& save_path, std::function<void()> write);
    // Every waiting rewrite goes on now (the runs have stopped); waits for them all.
    void close();
    // Waits for the rewrites submitted so far (a test's look at their effect).
    void join() { threads_.join_all(); }

  private:
    bool written(const std::filesystem::path& save_path) const;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::filesystem::path> written_;
    bool closing_ = false;
    OwnedThreads threads_;
};

}  // namespace kzo::app

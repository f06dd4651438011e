#pragma once
// The changes to torrents' kept files (a new download's kept .torrent), made one after another on a thread
// of their own, "torrent files", apart from the window and the runtime's workers; the first change starts
// it. A count of pending changes per torrent lets a start wait for its torrent's before it reads them.
// Without a thread each change runs at once on its caller's thread, counted the same way.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "app/core/jobs/worker_start.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

inline constexpr std::string_view kKeptFilesThread = "torrent files";

class KeptFileWorker {
  public:
    // Without a starter the thread is one of its own. `clock` times the changes for the log.
    explicit KeptFileWorker(WorkerStart start = {}, const platform::Clock& clock = platform::default_clock());
    KeptFileWorker(const KeptFileWorker&) = delete;
    KeptFileWorker& operator=(const KeptFileWorker&) = delete;
    ~KeptFileWorker() { close(); }

    // The queued changes are made and the thread is joined; later changes are made at once.
    void close();

    // Hands the change of torrent `key` (its letters in any case) to the thread, or makes it here.
    void queue(std::string_view key, std::function<void()> work);
    // Returns once no change of `key` is pending. Blocks: never on the window thread.
    void wait(std::string_view key) const;

  private:
    struct Job {
        std::string key;
        std::function<void()> work;
    };
    // True when the thread runs (started by the first change, tried once).
    bool started();
    void work_loop();
    void run(Job& job);

    WorkerStart start_;
    const platform::Clock& clock_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::size_t> pending_;  // a torrent without pending changes has no entry
    std::deque<Job> queue_;
    bool tried_ = false;
    bool running_ = false;
    bool closing_ = false;
    OwnedThreads owned_;  // last: joined before the rest goes
};

}  // namespace kzo::app

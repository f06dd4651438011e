#pragma once
// The one long-lived thread that deletes downloads' files beside the owning thread, strictly in the order
// they were asked for, and runs the rewrites of downloads' resume side files between them, never at the
// same time as a deletion. Work reaches it over an unbounded channel; a count of unfinished messages lets
// the shutdown wait for it to drain. It never touches the list: a batch reports its own failures.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/jobs/worker_start.hpp"
#include "platform/runtime/channel.hpp"

namespace kzo::app {

inline constexpr std::string_view kDeleterName = "delete files";
// What a request whose work threw is told with (a catalogue text).
inline constexpr std::string_view kNoDiskAnswer = "the look at the disk ended without an answer";

// Messages sent (or carried out at once) and not finished yet; each one finished wakes every waiter.
class PendingDeletes {
  public:
    void add();
    void done();
    std::size_t count() const;
    // True once the count is zero; false when `limit` came first.
    bool wait_until_zero(std::chrono::steady_clock::time_point limit) const;

  private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::size_t count_ = 0;
};

struct DeleterMessage {
    // One batch of downloads' files, in the order asked; it reports its own failures.
    struct Delete {
        std::size_t downloads = 0;
        std::function<void()> batch;
    };
    // Rewrites one download's own resume side file.
    struct Rewrite {
        std::function<void()> job;
    };
    std::variant<Delete, Rewrite> what;
};

// The body of the thread "delete files": carries out each message in turn and counts it done; returns once
// every sender is gone and the queue is empty.
void deleter_thread(platform::Receiver<DeleterMessage> receiver, std::shared_ptr<PendingDeletes> pending);

class Deleter {
  public:
    // Starts the thread once; when none can be had, warns and carries every message out at once on the
    // thread that sends it. Without a starter the thread is a real one of its own.
    explicit Deleter(WorkerStart start = {});
    Deleter(const Deleter&) = delete;
    Deleter& operator=(const Deleter&) = delete;
    // Finishes what is queued, then joins the thread.
    ~Deleter();

    // Counts the batch and hands it over; never waits for it, unless there is no thread. An empty batch
    // (no downloads) is dropped.
    void delete_files(std::size_t downloads, std::function<void()> batch);
    // The same for a rewrite; with no thread, `at_once` runs in its place on the caller's thread (a rewrite
    // must not wait there for a run that the caller's own thread would end).
    void rewrite(std::function<void()> job, std::function<void()> at_once);

    const std::shared_ptr<PendingDeletes>& pending() const { return pending_; }
    bool has_thread() const { return sender_.has_value(); }
    // No more messages go to the thread (later ones run at once); waits at most `limit` for it to end and
    // gives the names of the threads still running.
    std::vector<std::string> close_within(std::chrono::steady_clock::duration limit);

  private:
    bool send(DeleterMessage message);

    std::shared_ptr<PendingDeletes> pending_ = std::make_shared<PendingDeletes>();
    std::optional<platform::Sender<DeleterMessage>> sender_;
    std::mutex send_mutex_;  // the sender is given up by the shutdown while a worker may still send
    OwnedThreads thread_;    // last: joined before the rest goes
};

}  // namespace kzo::app

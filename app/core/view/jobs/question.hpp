#pragma once
// Facts a window needs every frame but must never compute on the window thread (does this folder exist,
// did opening the file work): a Question holds the latest answer for one key. `ask` returns it when it
// belongs to the key asked for, and starts one thread "asked" on the caller's owner to compute it when there
// is no fresh answer
// and no job already running; the job stores the answer and asks for a redraw only when it changed.
// A thread that cannot go on without the answer waits for it (`wait_for_answer`): each stored answer wakes
// every waiter, and `stop_waiting` sends them all away empty, so none outlives the program's end.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "engine/paths/path_tables.hpp"
#include "platform/files/io_error.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/thread_start_failure.hpp"

namespace kzo::app {

using platform::OwnedThreads;

template <class K, class A>
struct Question {
    std::mutex mutex;
    std::optional<K> key;
    A answer{};
    std::chrono::steady_clock::time_point answered_at{};
    bool busy = false;
    std::optional<platform::ThreadStartFailure> unstarted;  // why the last start of its thread failed
    std::condition_variable answered;  // an answer was stored, or the waiters were stopped
    bool stopping = false;             // no waiter waits any longer
};

// Never: an answer, once there, stays fresh for its key.
inline constexpr std::chrono::steady_clock::duration kForever = std::chrono::steady_clock::duration::max();

template <class K, class A>
std::optional<A> ask(OwnedThreads& owner, const std::shared_ptr<Question<K, A>>& slot, const K& key,
                     std::chrono::steady_clock::duration max_age, std::function<A(const K&)> question,
                     std::function<void()> redraw = {}) {
    std::lock_guard lock(slot->mutex);
    const bool mine = slot->key && *slot->key == key;
    const bool fresh =
        mine && (max_age == kForever || std::chrono::steady_clock::now() - slot->answered_at < max_age);
    if (!fresh && !slot->busy) {
        slot->busy = true;
        auto started =
            owner.start("asked", [slot, key, question = std::move(question), redraw = std::move(redraw)] {
                A answer = question(key);
                bool changed = false;
                {
                    std::lock_guard job_lock(slot->mutex);
                    changed = !slot->key || !(*slot->key == key) || !(slot->answer == answer);
                    slot->key = key;
                    slot->answer = std::move(answer);
                    slot->answered_at = std::chrono::steady_clock::now();
                    slot->busy = false;
                    slot->answered.notify_all();
                }
                if (changed && redraw) redraw();
            });
        if (!started) {
            kzo::log::warn("kzo::asked", "asked: no thread to ask on: " +
                                             platform::thread_start_failure_text(started.error()));
            slot->busy = false;
            slot->unstarted = started.error();
        } else {
            slot->unstarted.reset();
        }
    }
    if (mine) return slot->answer;
    return std::nullopt;
}

// Waits until the slot holds an answer for `key` (one already there counts), until `stop_waiting`, or for
// `limit` at most (kForever: no limit); the answer, or none when stopped or out of time.
template <class K, class A>
std::optional<A> wait_for_answer(Question<K, A>& slot, const K& key,
                                 std::chrono::steady_clock::duration limit) {
    std::unique_lock lock(slot.mutex);
    const auto done = [&] { return slot.stopping || (slot.key && *slot.key == key); };
    if (limit == kForever)
        slot.answered.wait(lock, done);
    else if (!slot.answered.wait_for(lock, limit, done))
        return std::nullopt;
    if (slot.stopping) return std::nullopt;
    return slot.answer;
}

// Sends every waiter of the slot away without an answer, now and from then on.
template <class K, class A>
void stop_waiting(Question<K, A>& slot) {
    {
        std::lock_guard lock(slot.mutex);
        slot.stopping = true;
    }
    slot.answered.notify_all();
}

// The common questions. An empty path counts as an existing folder.
bool folder_exists_answer(const std::filesystem::path& folder);
// An existing file: not a folder, not a link; asked once no delete or move holds it or its folder.
bool file_exists_answer(const engine::PathTables& paths, const std::filesystem::path& file);
// A folder the system did not make, compared whole (a failure in other words is a new answer).
struct FolderNotMade {
    platform::IoError error;
    bool operator==(const FolderNotMade&) const = default;
};
// Makes the folder with its missing parents: none on success, else the system's failure.
std::optional<FolderNotMade> create_folder_answer(const std::filesystem::path& folder);

}  // namespace kzo::app

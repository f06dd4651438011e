/*
 * Settles a download's destination on a "video place" thread that works on copies of the item and
 * its folder neighbours, so the list itself is touched only by the caller. start() notes the
 * destination looked up for in looking_ and marks the id in the start state; the thread pushes its
 * answer into a list under a mutex and then wakes the loop. apply() takes the answers, and
 * apply_one() writes the new place into the item and starts the download if a pending start was
 * noted for it.
 */
#include "app/core/files/place_lookup.hpp"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "app/core/commands/command_context.hpp"
#include "app/core/commands/start_download.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::videoplace";

bool in_same_folder(const model::Item& a, const model::Item& b) {
    return a.dest.parent_path() == b.dest.parent_path();
}

}  // namespace

void PlaceLookups::start(const ListState& list, StartState& starting, std::uint64_t id,
                         std::shared_ptr<const engine::PathTables> paths) {
    const model::Item* item = list.find_item(id);
    if (!item) return;
    // Only a look-up for the same destination stops here. After a move from A to B a second one
    // starts, looking_ then says B, and the answer for A no longer matches in apply_one().
    if (auto it = looking_.find(id); it != looking_.end() && it->second == item->dest) return;
    std::vector<model::Item> others;
    for (const model::Item& other : list.items())
        if (other.id != id && in_same_folder(other, *item)) others.push_back(other);
    looking_[id] = item->dest;
    starting.looking.insert(id);
    auto started =
        threads_.start("video place", [chooser = chooser_, answers = answers_, wake = wake_, mine = *item,
                                       others = std::move(others), paths = std::move(paths)] {
            std::optional<fs::path> place;
            try {
                place = chooser(*paths, mine, others);
            } catch (const std::exception&) {
                // A failed look gives no new place: the download keeps its destination.
            }
            {
                std::lock_guard lock(answers->mutex);
                answers->list.push_back(Answer{mine.id, mine.dest, std::move(place)});
            }
            // Called after the lock is released, so the pass it asks for can take the mutex at
            // once.
            if (wake) wake();
        });
    if (!started) {
        log::warn(kLogTarget, "a video's place: no thread to look (" +
                                  platform::thread_start_failure_text(started.error()) + ")");
        // No answer will come, so both marks are taken back; left in place, they would make the
        // next start() for this destination return at the top.
        looking_.erase(id);
        starting.looking.erase(id);
    }
}

void PlaceLookups::apply(const Starter& starter) {
    std::vector<Answer> taken;
    {
        std::lock_guard lock(answers_->mutex);
        // The swap empties the shared list in one step, so the answers are applied without the
        // lock while other threads may still add theirs for the next pass.
        taken.swap(answers_->list);
    }
    for (const Answer& answer : taken) apply_one(starter, answer);
}

void PlaceLookups::apply_one(const Starter& starter, const Answer& answer) {
    // The answer of a look-up that a newer one for the download replaced is dropped.
    auto it = looking_.find(answer.id);
    if (it == looking_.end() || it->second != answer.looked_for) return;
    looking_.erase(it);
    StartState& st = starter.store.commands.starting;
    st.looking.erase(answer.id);
    // Empty when no start waits for this answer: the place is then still applied, but nothing is
    // started.
    std::optional<bool> show;
    if (auto pending = st.pending_starts.find(answer.id); pending != st.pending_starts.end()) {
        show = pending->second;
        st.pending_starts.erase(pending);
    }
    const model::Item* item = starter.store.list.find_item(answer.id);
    if (!item || starter.store.jobs.has_task(answer.id)) return;
    if (item->dest != answer.looked_for) {
        // Moved while the look-up ran: the new place is looked up before the start.
        if (show) st.pending_starts[answer.id] = *show;
        start(starter.store.list, st, answer.id, starter.store.jobs.paths);
        return;
    }
    starter.store.list.edit(item->id, [&](model::Item& placed) {
        if (answer.place) {
            placed.dest = *answer.place;
            placed.file_name = platform::lossy_utf8(answer.place->filename().native());
        }
        if (placed.video) placed.number_at_start = false;
    });
    if (!show) return;
    // The mark is there only while start_download runs, so it covers this one start and not a
    // later one.
    st.place_known.insert(answer.id);
    start_download(starter, answer.id, *show);
    st.place_known.erase(answer.id);
}

}  // namespace kzo::app

#pragma once
// The Scheduler window's working copy of the queues and the download limit, and the rules that edit it
// without drawing: the snapshot that Apply hands over, the requests the window leaves for the frame (Apply,
// Start, Stop), the merge that keeps a working queue's downloads in step with the live queue of its name,
// new queue names and deleting a queue from the copy. The window's owner keeps the state while the window is
// open; nothing here touches the application's queues (scheduler_apply.hpp carries the requests out).
// Window thread only; nothing fails: unreadable numbers fall back to the values at opening.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/core/view/list/list_state.hpp"
#include "app/core/view/scheduler/schedule_editor.hpp"
#include "model/queue.hpp"
#include "model/settings.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {

using ScheduleForm = ScheduleEditor;

struct SchedulerSnapshot {
    std::vector<model::Queue> queues;  // each with its form written in
    std::uint32_t limits_mb = 200;     // at least 1
    std::uint32_t limits_hours = 5;    // at least 1
    bool limits_on = false;
    bool limits_warn = true;
    bool operator==(const SchedulerSnapshot&) const = default;
};

struct SchedulerRequest {
    struct Apply {
        SchedulerSnapshot snapshot;
    };
    struct Start {
        std::string queue;
    };
    struct Stop {
        std::string queue;
    };
    std::variant<Apply, Start, Stop> what;
};

struct DeleteQueueQuestion {
    std::size_t queue = 0;
    std::string text;   // translated, the name isolated
    std::string title;  // English ("Delete queue")
};

struct SchedulerState {
    std::vector<model::Queue> queues;  // the working copy
    std::vector<ScheduleForm> forms;   // one per queue, same order
    std::string mb_text;
    std::string hours_text;
    SchedulerSnapshot applied;
    std::optional<std::string> pending_name;  // the queue-name window is open while set
    std::optional<DeleteQueueQuestion> pending_delete;
    // The ids each live queue held when last looked at, by queue name.
    std::map<std::string, std::vector<std::uint64_t>> seen_items;
    std::size_t shown_page = 0;  // queues, then "Download limits" at queues.size()
    std::uint32_t mb_at_opening = 200;
    std::uint32_t hours_at_opening = 5;
    bool limits_on = false;
    bool limits_warn = true;
    bool files_tab = false;
    // Files page: the selected downloads by id, the cursor row and the Shift anchor.
    std::vector<std::uint64_t> files_selection;
    std::optional<std::size_t> files_cursor;
    std::optional<std::size_t> files_anchor;
    // Bumped when the Files page's row must be cleared (another queue shown, a queue added or deleted).
    std::uint64_t files_reset = 0;
};

// The edited ids that are in `current` or were not in `remembered`, in edited order, then the ids of
// `current` in neither `remembered` nor the result, in current order.
std::vector<std::uint64_t> merge_queue_items(const std::vector<std::uint64_t>& remembered,
                                             const std::vector<std::uint64_t>& edited,
                                             const std::vector<std::uint64_t>& current);

// The state when the window opens: the list's queues and the four limit settings.
SchedulerState new_scheduler_state(const ListState& list, const model::Settings& settings,
                                   const platform::Clock& clock = platform::default_clock());

// Keeps each working queue's downloads in step with the live queue of the same name (and the applied
// copy with them, so the change is no unapplied edit).
void sync_scheduler_items(SchedulerState& state, const std::vector<model::Queue>& live);

SchedulerSnapshot take_scheduler_snapshot(const SchedulerState& state);
// Appends Apply when the snapshot differs from the one applied last, which it then becomes.
void apply_scheduler_edits(SchedulerState& state, std::vector<SchedulerRequest>& requests);
bool has_unapplied_edits(const SchedulerState& state);

// Trimmed and lower-cased, the text equals a queue's name or its translation, lower-cased.
bool queue_name_taken(const std::vector<model::Queue>& queues, std::string_view text);
// "Queue # {n}" with the first free n from the number of queues + 1; the Files page's row is cleared.
void propose_new_queue(SchedulerState& state);

// The queue-name window's OK: true when a queue of the trimmed name joined the working copy (shown on its
// Schedule tab, the window closed); an empty or taken name keeps the window open with the trimmed text.
bool add_named_queue(SchedulerState& state, std::string_view name,
                     const platform::Clock& clock = platform::default_clock());
// "&Delete": asks about the shown queue when it may go (the third queue or a later one).
bool may_delete_shown_queue(const SchedulerState& state);
void ask_delete_shown_queue(SchedulerState& state);
// The delete question's answer; Yes removes that queue from the working copy only.
void answer_delete_queue(SchedulerState& state, bool yes);
// Another tree row chosen: the Files page's row is cleared when it changed.
void show_scheduler_page(SchedulerState& state, std::size_t page);

// The names of the live queues that run.
std::vector<std::string> running_queue_names(const ListState& list);

}  // namespace kzo::app

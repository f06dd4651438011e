/*
 * Edits a detached copy of the queues and limits and turns it into Apply requests. Queues and
 * forms are parallel vectors: a snapshot writes each form into a copy of its queue, and comparing
 * that with the snapshot applied last decides whether there is anything to apply. Changes in the
 * live queues' downloads come in through a three-way merge against the ids last seen under that
 * name. Proposing a name or asking about a deletion fills a pending field, and a later call with
 * the answer changes the copy, keeping both vectors aligned.
 */
#include "app/core/view/scheduler/scheduler_state.hpp"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

// Read as a decimal number; the value at opening when it does not read, 0 taken as 1.
std::uint32_t limit_value(std::string_view text, std::uint32_t at_opening) {
    const std::uint32_t v = read_whole_number(text).value_or(at_opening);
    return std::max<std::uint32_t>(v, 1);
}

void clear_files_row(SchedulerState& state) {
    state.files_cursor.reset();
    ++state.files_reset;
}

}  // namespace

std::vector<std::uint64_t> merge_queue_items(const std::vector<std::uint64_t>& remembered,
                                             const std::vector<std::uint64_t>& edited,
                                             const std::vector<std::uint64_t>& current) {
    // With remembered {1,2,3}, edited {3,1,2} and current {1,3,5,4}, id 2 is dropped because it
    // was known and is gone, 3 and 1 keep their edited order, and 5 and 4 follow as arrivals:
    // {3,1,5,4}.
    const std::unordered_set<std::uint64_t> was(remembered.begin(), remembered.end());
    const std::unordered_set<std::uint64_t> now(current.begin(), current.end());
    std::vector<std::uint64_t> merged;
    std::unordered_set<std::uint64_t> taken;
    for (std::uint64_t id : edited)
        if ((now.contains(id) || !was.contains(id)) && taken.insert(id).second) merged.push_back(id);
    // An id that was remembered but is absent from the edited list was removed in the window, so
    // it must not come back here.
    for (std::uint64_t id : current)
        if (!was.contains(id) && taken.insert(id).second) merged.push_back(id);
    return merged;
}

SchedulerState new_scheduler_state(const ListState& list, const model::Settings& settings,
                                   const platform::Clock& clock) {
    SchedulerState s;
    s.queues = list.queues();
    for (const model::Queue& q : s.queues) {
        s.forms.push_back(schedule_editor_of(q, clock));
        s.seen_items[q.name] = q.items;
    }
    s.mb_text = std::to_string(settings.limits_mb);
    s.hours_text = std::to_string(settings.limits_hours);
    s.mb_at_opening = settings.limits_mb;
    s.hours_at_opening = settings.limits_hours;
    s.limits_on = settings.limits_on;
    s.limits_warn = settings.limits_warn;
    // Taken last, once forms and limit texts are filled, so that a state just opened equals its
    // own baseline.
    s.applied = take_scheduler_snapshot(s);
    return s;
}

void sync_scheduler_items(SchedulerState& state, const std::vector<model::Queue>& live) {
    for (std::size_t i = 0; i < state.queues.size(); ++i) {
        model::Queue& w = state.queues[i];
        const auto a = std::ranges::find(live, w.name, &model::Queue::name);
        if (a == live.end()) continue;
        // A live queue met for the first time is remembered as it stands; the comparison below
        // then finds no change and nothing is merged.
        auto [seen, inserted] = state.seen_items.try_emplace(w.name, a->items);
        if (seen->second == a->items) continue;
        w.items = merge_queue_items(seen->second, w.items, a->items);
        // Deleting a queue from the copy shifts its indices but not those of the applied snapshot,
        // so the name must match too.
        if (i < state.applied.queues.size() && state.applied.queues[i].name == w.name) {
            std::vector<std::uint64_t>& applied = state.applied.queues[i].items;
            applied = merge_queue_items(seen->second, applied, a->items);
        }
        // Replaced only after both merges, which need the old ids to tell arrivals from removals.
        seen->second = a->items;
    }
}

SchedulerSnapshot take_scheduler_snapshot(const SchedulerState& state) {
    SchedulerSnapshot snap;
    snap.queues = state.queues;
    for (std::size_t i = 0; i < snap.queues.size() && i < state.forms.size(); ++i)
        write_schedule_editor(state.forms[i], snap.queues[i]);
    snap.limits_mb = limit_value(state.mb_text, state.mb_at_opening);
    snap.limits_hours = limit_value(state.hours_text, state.hours_at_opening);
    snap.limits_on = state.limits_on;
    snap.limits_warn = state.limits_warn;
    return snap;
}

bool has_unapplied_edits(const SchedulerState& state) {
    return take_scheduler_snapshot(state) != state.applied;
}

void apply_scheduler_edits(SchedulerState& state, std::vector<SchedulerRequest>& requests) {
    SchedulerSnapshot snap = take_scheduler_snapshot(state);
    if (snap == state.applied) return;
    // Copied before the snapshot is moved into the request.
    state.applied = snap;
    requests.push_back({SchedulerRequest::Apply{std::move(snap)}});
}

bool queue_name_taken(const std::vector<model::Queue>& queues, std::string_view text) {
    const std::string wanted = i18n::lower_text(platform::trim_unicode_space(text));
    return std::ranges::any_of(queues, [&](const model::Queue& q) {
        // Built-in names are shown translated, so a new name may match neither the stored nor the
        // displayed form.
        return i18n::lower_text(q.name) == wanted || i18n::lower_text(i18n::translate(q.name)) == wanted;
    });
}

void propose_new_queue(SchedulerState& state) {
    const std::string_view pattern = i18n::translate("Queue # {n}");
    // With three queues the search starts at 4; it ends because only finitely many names are
    // taken.
    for (std::uint64_t n = state.queues.size() + 1;; ++n) {
        std::string name = i18n::format_named(pattern, {{"n", i18n::format_count(n)}});
        if (queue_name_taken(state.queues, name)) continue;
        state.pending_name = std::move(name);
        break;
    }
    clear_files_row(state);
}

bool add_named_queue(SchedulerState& state, std::string_view name, const platform::Clock& clock) {
    const std::string trimmed(platform::trim_unicode_space(name));
    // Blank text needs its own test, since it matches no queue name.
    if (trimmed.empty() || queue_name_taken(state.queues, trimmed)) {
        state.pending_name = trimmed;
        return false;
    }
    model::Queue q;
    q.name = trimmed;
    q.files_at_once = 4;
    state.forms.push_back(schedule_editor_of(q, clock));
    state.queues.push_back(std::move(q));
    state.pending_name.reset();
    // With three queues the limits page is 3, which is now the new queue's index: the page can
    // change its meaning while the number stays the same.
    show_scheduler_page(state, state.queues.size() - 1);
    state.files_tab = false;
    return true;
}

bool may_delete_shown_queue(const SchedulerState& state) {
    return state.shown_page >= 2 && state.shown_page < state.queues.size();
}

void ask_delete_shown_queue(SchedulerState& state) {
    if (!may_delete_shown_queue(state)) return;
    // U+2068 opens a first-strong isolate, so a name in another writing direction does not reorder
    // the sentence around it.
    const std::string name =
        i18n::isolate_text(U'\u2068', i18n::translate(state.queues[state.shown_page].name));
    state.pending_delete = DeleteQueueQuestion{
        state.shown_page,
        i18n::format_named(i18n::translate("Delete the queue \"{queue}\"? Its downloads stay in the list."),
                           {{"queue", name}}),
        "Delete queue"};
}

void answer_delete_queue(SchedulerState& state, bool yes) {
    // Either answer consumes the question, so a repeated call finds nothing to delete.
    const auto asked = std::exchange(state.pending_delete, std::nullopt);
    if (!asked || !yes || asked->queue >= state.queues.size()) return;
    const auto at = static_cast<std::ptrdiff_t>(asked->queue);
    state.queues.erase(state.queues.begin() + at);
    if (asked->queue < state.forms.size()) state.forms.erase(state.forms.begin() + at);
    // Cannot wrap below zero: a question is only asked for index 2 or higher.
    state.shown_page = asked->queue - 1;
    clear_files_row(state);
}

void show_scheduler_page(SchedulerState& state, std::size_t page) {
    if (page == state.shown_page) return;
    state.shown_page = page;
    clear_files_row(state);
}

std::vector<std::string> running_queue_names(const ListState& list) {
    std::vector<std::string> names;
    // Bounded by both lengths, as the running flags are kept apart from the queues.
    for (std::size_t q = 0; q < list.queues().size() && q < list.queue_running.size(); ++q)
        if (list.queue_running[q]) names.push_back(list.queues()[q].name);
    return names;
}

}  // namespace kzo::app

/*
 * Runs the queues' timetable: starts and stops queues at their times, fills their download slots,
 * and carries out what is to happen when a queue is done. queue_power_step is the entry for each
 * tick and runs the stages in a fixed order, from the turn-off countdown through schedule, running
 * queues and wake timer to the keep-awake hold. The stages share queue_running in the list, the
 * tick's memory and PowerState. Work that may block, such as hanging up or turning off, goes to
 * worker threads, and later ticks collect the turn-off's answer. Stages that need another look ask
 * for a frame themselves.
 */
#include "app/core/scheduler/power_step.hpp"

#include <algorithm>
#include <thread>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/tick/background_tick.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/desktop/power.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"

namespace kzo::app {

namespace {

using namespace std::chrono_literals;
constexpr std::string_view kTarget = "kzo_app::wake";

bool offscreen() {
    return platform::offscreen_test_mode_now();
}

std::string_view kind_word(model::TurnOff kind) {
    switch (kind) {
        case model::TurnOff::ShutDown:
            return "shut down";
        case model::TurnOff::Sleep:
            return "suspend";
        case model::TurnOff::Hibernate:
            return "hibernate";
    }
    return "shut down";
}

bool in_list(const std::vector<std::uint64_t>& ids, std::uint64_t id) {
    return std::ranges::find(ids, id) != ids.end();
}

// An item already known to any of these places must not be started a second time. Its status may
// not show the start yet, so state_of asks here before it reads the status.
bool about_to_run(const JobState& jobs, const CommandState& commands, std::uint64_t id) {
    return jobs.has_task(id) || commands.starting.pending_starts.contains(id) ||
           in_list(commands.adapter_waits, id) || in_list(commands.limit_restarts, id) ||
           in_list(commands.starting.limit_waiting, id);
}

// Turns the class into Held while the item's site has a next try that lies ahead. A URL without a
// usable host keeps its class, as there is nothing to look up.
ItemClass host_checked(const TickState& tick, const model::Item& item, ItemClass cls, PowerInstant now) {
    auto host = host_without_www(item.url);
    if (!host) return cls;
    auto wait = tick.site_waits.find(*host);
    return (wait != tick.site_waits.end() && wait->second.next_try > now) ? ItemClass::Held : cls;
}

ItemState state_of(const JobState& jobs, const CommandState& commands, const TickState& tick,
                   const model::Item& item, PowerInstant now) {
    using S = model::DownloadStatus;
    if (about_to_run(jobs, commands, item.id) || item.move_from) return {ItemClass::Active};
    switch (item.status) {
        case S::Queued:
            return {host_checked(tick, item, ItemClass::Startable, now)};
        case S::Downloading:
            return {ItemClass::Active};
        case S::Stopped:
            // A Held item is neither started by run_queue nor counted as finished by queue_done,
            // so the queue stays running while it is there.
            if (commands.starting.stopped_ids.contains(item.id)) return {ItemClass::Held};
            return {host_checked(tick, item, ItemClass::Startable, now)};
        case S::Complete:
            return {item.testing ? ItemClass::Active : ItemClass::Finished};
        case S::Error: {
            // Without a recorded failure the item counts as zero tries that failed exactly one
            // pause ago, so retry_due lets it start at once.
            ItemState s{ItemClass::Failed, 0, now - kRetryPause};
            if (auto f = tick.failure_counts.find(item.id); f != tick.failure_counts.end())
                s = ItemState{ItemClass::Failed, f->second.count, f->second.last};
            s.cls = host_checked(tick, item, s.cls, now);
            return s;
        }
    }
    return {ItemClass::Finished};
}

ItemState state_in(const std::unordered_map<std::uint64_t, ItemState>& states, std::uint64_t id) {
    auto found = states.find(id);
    return found == states.end() ? ItemState{} : found->second;
}

// No retry limit means retrying without end. With a limit of 3, an item with 2 tries may start
// again and one with 3 may not. A failure time ahead of now is not due.
bool retry_due(const ItemState& s, const model::Schedule& schedule, PowerInstant now) {
    if (schedule.retries && s.tries >= *schedule.retries) return false;
    return s.failed_at <= now && now - s.failed_at >= kRetryPause;
}

// A start or stop time is only seen by the first tick after it, and nothing else wakes an idle window: the
// tick at the next such time is asked for, at most a minute ahead, so that a changed clock or a resume from
// sleep (the steady clock stands still meanwhile) is noticed soon.
void ask_frame_at_next_schedule_time(const ListState& list, TickState& tick, std::uint32_t now_seconds) {
    constexpr std::uint32_t kDay = 24 * 60 * 60;
    std::optional<std::uint32_t> wait;
    for (const model::Queue& queue : list.queues()) {
        for (const auto& time : {queue.schedule.start_at, queue.schedule.stop_at}) {
            const auto t = model::effective_time(time);
            if (!t) continue;
            const std::uint32_t at = static_cast<std::uint32_t>(t->hour) * 3600 + t->minute * 60u + t->second;
            // A time equal to now counts as a full day away, as this tick has handled it. At 23:00
            // (82800) a start at 01:00 (3600) gives 3600 + 86400 - 82800 = 7200 seconds.
            const std::uint32_t left = at > now_seconds ? at - now_seconds : at + kDay - now_seconds;
            if (!wait || left < *wait) wait = left;
        }
    }
    if (!wait) return;
    using namespace std::chrono_literals;
    // The extra 50 ms put the tick just behind the time instead of just before it: 20 seconds left
    // asks for a frame after 20.05 seconds.
    ask_frame_after(tick,
                    std::min<std::chrono::steady_clock::duration>(std::chrono::seconds(*wait), 60s) + 50ms);
}

// Soon after the local clock's thread has answered; it answers at once unless the machine is very busy.
constexpr auto kAskAgain = 50ms;

// Both the schedule and the wake stage get their clock here, so they work from the same local
// time; a clock set in the state takes the place of the shared one.
platform::LocalClock& local_clock_of(const PowerState& power) {
    return power.local_clock ? *power.local_clock : platform::LocalClock::shared();
}

// Compares this tick's time of day with the last one's and acts on each start or stop time crossed
// between them. Only the running mark is set here; the downloads are started by running_stage
// later in the same tick.
void schedule_stage(const Store& store, TickState& tick, PowerState& power) {
    // Nothing is started or stopped on UTC taken for the local time.
    const auto known = local_clock_of(power).local_now_known();
    if (!known) {
        // Asked again soon only where a queue starts or stops at a time of day.
        const bool timed = std::ranges::any_of(store.list.queues(), [](const model::Queue& q) {
            return model::effective_time(q.schedule.start_at) || model::effective_time(q.schedule.stop_at);
        });
        if (timed) ask_frame_after(tick, kAskAgain);
        return;
    }
    auto now = local_date_time(*known);
    TickMemory& m = power.memory;
    if (!now) {
        // The next tick with a usable time then starts a fresh interval instead of reaching back
        // over the gap.
        m.ticked = false;
        return;
    }
    int day_change = 0;
    if (m.last_tick_date) {
        LocalDateTime last{*m.last_tick_date, 0, 0}, today{now->date, 0, 0};
        // Both times are set to zero, so only the dates count: 1 for a later day, -1 when the
        // clock went back to an earlier one, 0 for the same day.
        day_change = last < today ? 1 : (today < last ? -1 : 0);
    }
    m.last_tick_date = now->date;
    // The first tick uses its own second as the previous one, so the interval does not begin at
    // midnight and pick up times that passed before the program ran.
    std::uint32_t previous = m.ticked ? m.last_tick_seconds : now->seconds;
    m.ticked = true;
    m.last_tick_seconds = now->seconds;
    const int weekday = weekday_of(now->date);
    for (std::size_t q = 0; q < store.list.queues().size(); ++q) {
        const model::Schedule& s = store.list.queues()[q].schedule;
        auto start = model::effective_time(s.start_at);
        // A one-time date replaces the weekdays altogether. The day is checked for starts only: a
        // stop time applies on every day.
        bool today =
            s.once ? (model::effective_date(s.once) == now->date) : s.days[static_cast<std::size_t>(weekday)];
        if (start && today && time_crossed(*start, previous, now->seconds, day_change)) {
            // The marks can be fewer than the queues, so the list is lengthened before the write;
            // readers of the marks treat a missing one as not running.
            if (store.list.queue_running.size() < store.list.queues().size())
                store.list.queue_running.resize(store.list.queues().size(), false);
            store.list.queue_running[q] = true;
        }
        auto stop = model::effective_time(s.stop_at);
        // Comes after the start, so if one tick crosses both times of a queue, the stop is handled
        // last.
        if (stop && time_crossed(*stop, previous, now->seconds, day_change)) stop_queue_downloads(store, q);
    }
    ask_frame_at_next_schedule_time(store.list, tick, now->seconds);
}

// Done means that nothing is left to wait for: each item is finished, or has failed and used up
// its retries. With a limit of 3, a failed item with 3 tries counts as done; without a limit a
// failed item keeps the queue open. An empty queue is done at once.
bool queue_done(const model::Queue& queue, const std::unordered_map<std::uint64_t, ItemState>& states) {
    for (std::uint64_t id : queue.items) {
        ItemState s = state_in(states, id);
        if (s.cls == ItemClass::Finished) continue;
        if (s.cls == ItemClass::Failed && queue.schedule.retries && s.tries >= *queue.schedule.retries)
            continue;
        return false;
    }
    return true;
}

void finish_queue(const Store& store, const model::Settings& settings, DesktopPort& desktop, const Tell& tell,
                  TickState& tick, PowerState& power, std::size_t q) {
    // Cleared first, so the next tick does not finish the queue a second time. The caller has
    // checked that the mark for this index exists.
    store.list.queue_running[q] = false;
    const model::Queue& queue = store.list.queues()[q];
    // Also a queue that had nothing to do: its end is the moment its when-done actions wait for.
    log::info(kTarget, "scheduler: the queue " + queue.name + " is done");
    const auto& [on, file] = settings.sounds[model::kSoundQueueStopped];
    if (on && !file.empty()) desktop.play_sound(file);
    const model::Schedule& s = queue.schedule;
    if (s.open_when_done) desktop.open_file(*s.open_when_done, false);
    when_queue_done(store, tell, tick, power,
                    WhenDoneActions{s.hang_up, s.exit_when_done, s.force_close, s.turn_off});
}

// Fills the queue's free slots in list order, then checks whether the queue is done. Items already
// active use up slots, whoever started them.
void run_queue(const Starter& st, const Tell& tell, TickState& tick, PowerState& power, std::size_t q,
               PowerInstant now) {
    const Store& store = st.store;
    const model::Queue& queue = store.list.queues()[q];
    auto states = queue_item_states(store.list, store.jobs, store.commands, tick, now);
    std::uint32_t active = 0;
    for (std::uint64_t id : queue.items)
        if (state_in(states, id).cls == ItemClass::Active) ++active;
    // Zero files at once is taken as 1. With 4 allowed and 1 active, 3 slots are free; with more
    // active than allowed the result is 0, as an unsigned subtraction would wrap round to a huge
    // number.
    std::uint32_t slots = std::max<std::uint32_t>(1, queue.files_at_once);
    slots = slots > active ? slots - active : 0;
    std::vector<std::uint64_t> chosen;
    for (std::uint64_t id : queue.items) {
        if (chosen.size() >= slots) break;
        auto found = states.find(id);
        if (found == states.end()) continue;
        const ItemState& s = found->second;
        if (s.cls == ItemClass::Startable ||
            (s.cls == ItemClass::Failed && retry_due(s, queue.schedule, now)))
            chosen.push_back(id);
    }
    // The ids were gathered first, so the walk over the queue's items has ended before
    // start_download works on the store.
    for (std::uint64_t id : chosen) start_download(st, id, false);
    // The states are built anew because the starts have made the earlier ones stale, and the queue
    // is looked up again by its index.
    if (q < store.list.queues().size() &&
        queue_done(store.list.queues()[q],
                   queue_item_states(store.list, store.jobs, store.commands, tick, now)))
        finish_queue(store, st.settings.now(), *st.ports.desktop, tell, tick, power, q);
}

void running_stage(const Starter& st, const Tell& tell, TickState& tick, PowerState& power) {
    const Store& store = st.store;
    PowerInstant now = store.clock->steady_now();
    bool any = false;
    for (std::size_t q = 0; q < store.list.queues().size(); ++q) {
        if (q >= store.list.queue_running.size() || !store.list.queue_running[q]) continue;
        any = true;
        run_queue(st, tell, tick, power, q, now);
    }
    // A running queue retries after 30 s and notices its downloads' ends: the next pass must come.
    if (any) ask_frame_after(tick, 1s);
}

// The wake the next waking queue asks for; `pending` while the local time or its instant is not known yet.
struct WantedWake {
    bool pending = false;
    std::optional<WakeRequest> request;
};

// Finds the earliest wake among the queues that ask for one. An empty, settled answer makes
// update_wake clear a wake that is set, while a pending one leaves it as it is.
WantedWake wanted_wake(platform::LocalClock& clock, const ListState& list, const PowerState& power) {
    // Without a queue that wakes, nothing waits on the local time.
    if (std::ranges::none_of(list.queues(), [](const model::Queue& q) { return q.schedule.wake; })) return {};
    const auto known = clock.local_now_known();
    if (!known) return {true, std::nullopt};
    auto now = local_date_time(*known);
    if (!now) return {};
    std::optional<std::pair<LocalDateTime, std::size_t>> best;
    for (std::size_t q = 0; q < list.queues().size(); ++q) {
        const model::Schedule& s = list.queues()[q].schedule;
        if (!s.wake) continue;
        auto start = next_queue_start(s, *now);
        if (!start) continue;
        LocalDateTime at = wake_time_before(*start, *now);
        // The strict comparison keeps the first queue in the list when two would wake the computer
        // at the same time.
        if (!best || at < best->first) best = std::pair{at, q};
    }
    if (!best) return {};
    const std::string& name = list.queues()[best->second].name;
    const auto& stored = power.wake.wanted;
    // For the same queue and local time the stored request is reused, which spares the conversion
    // to UTC on each tick.
    if (stored && stored->queue == name && stored->local == best->first) return {false, stored};
    auto utc = utc_of_local(clock, best->first);
    // Two layers of optional: an empty outer one means that the conversion has no answer yet, an
    // empty inner one that it was answered without an instant, so no wake is wanted.
    if (!utc) return {true, std::nullopt};
    if (!*utc) return {};
    return {false, WakeRequest{name, **utc, best->first}};
}

void wake_stage(const platform::Clock& clock, TickState& tick, PowerState& power, const ListState& list) {
    const WantedWake wanted = wanted_wake(local_clock_of(power), list, power);
    power.wake.resolving = wanted.pending;
    if (wanted.pending) {
        ask_frame_after(tick, kAskAgain);
        // Leaving before update_wake matters: passing it the empty request would clear the wake
        // set earlier.
        return;
    }
    update_wake(clock, power, wanted.request);
}

// Accepts null, so the result of find_item can be passed straight in; an id no longer in the list
// is simply not busy.
bool busy(const model::Item* item) {
    return item && (item->status == model::DownloadStatus::Downloading || item->testing);
}

// A download that runs or is tested. Only a run or a helper wait gives the status Downloading and only an
// archive test (or the re-fetch of its damaged parts) marks one tested, so those are read, not the list;
// after a re-fetch the whole list is read, as the re-fetch's threads keep no ids.
bool busy_download(const ListState& list, const JobState& jobs, const StartState& starting) {
    if (jobs.refetches)
        return std::ranges::any_of(list.items(), [](const model::Item& item) { return busy(&item); });
    for (const auto& task : jobs.tasks)
        if (busy(list.find_item(task.first))) return true;
    for (const auto& wait : starting.helper_update_waits)
        if (busy(list.find_item(wait.first))) return true;
    if (const ArchiveTests* tests = jobs.archive_tests.get()) {
        if (const ArchiveTestJob* running = tests->running(); running && busy(list.find_item(running->id)))
            return true;
        for (const ArchiveTestJob& job : tests->waiting())
            if (busy(list.find_item(job.id))) return true;
    }
    return false;
}

// A running queue marked to wake the computer comes first and holds it awake even between
// downloads, for example during a retry pause. Any other queue counts only through a download that
// is busy. No reason at all lets the hold go.
std::optional<std::string> keep_awake_reason(const ListState& list, const JobState& jobs,
                                             const StartState& starting) {
    for (std::size_t q = 0; q < list.queues().size(); ++q) {
        if (q >= list.queue_running.size() || !list.queue_running[q]) continue;
        if (!list.queues()[q].schedule.wake) continue;
        return i18n::format_named(i18n::translate("Kivo Download Manager is running the queue \"{queue}\""),
                                  {{"queue", std::string(i18n::translate(list.queues()[q].name))}});
    }
    if (busy_download(list, jobs, starting))
        return std::string(i18n::translate("Kivo Download Manager is downloading"));
    return std::nullopt;
}

void turn_off_refused(TickState& tick, const std::string& error) {
    NoticeText text = notice_message("The computer could not be turned off: {error}", {{"error", error}});
    log::warn(kTarget, "power: " + text.logged());
    tick.pending_notice = Notice{"Turn off computer", std::move(text)};
}

// The turn-off's answer, once its thread has one; until then the step looks again.
void collect_turn_off(TickState& tick, PowerState& power) {
    if (!power.turning_off) return;
    std::optional<std::string> refusal;
    {
        // The same mutex guards the worker's writes in turn_off_now. The block ends before
        // turning_off is reset, as that may destroy the call, and a mutex must not be destroyed
        // while locked.
        std::lock_guard lock(power.turning_off->mutex);
        if (!power.turning_off->done) {
            ask_frame_after(tick, 250ms);
            return;
        }
        refusal = std::move(power.turning_off->refusal);
    }
    power.turning_off.reset();
    if (refusal) turn_off_refused(tick, *refusal);
}

void countdown_stage(OwnedThreads& workers, const platform::Clock& clock, TickState& tick,
                     PowerState& power) {
    // The answer to an earlier turn-off is taken first, so a deadline reached in this tick does
    // not find it still in the way.
    collect_turn_off(tick, power);
    if (!power.countdown.deadline) return;
    if (clock.steady_now() >= *power.countdown.deadline) {
        turn_off_now(workers, tick, power);
        return;
    }
    ask_frame_after(tick, 250ms);
}

}  // namespace

std::optional<std::string> PowerActions::turn_off(model::TurnOff kind, bool force_close) {
    if (force_close) log::info(kTarget, "power: programs are not forced to close on Linux");
    // The test mode never asks the system's logind; a logind of the tests' own bus it does ask.
    const std::optional<std::string> test_bus = platform::test_hook("KZO_TEST_LOGIND_BUS");
    // In the test mode without a bus of its own nothing is asked of the system, and the answer is
    // the same as for an accepted turn-off.
    if (offscreen() && (!test_bus || test_bus->empty())) {
        log::info(kTarget, "power: would " + std::string(kind_word(kind)));
        return std::nullopt;
    }
    log::info(kTarget, "power: turning the computer off (" + std::string(kind_word(kind)) + ")");
    using K = platform::PowerOffKind;
    K k = kind == model::TurnOff::ShutDown ? K::PowerOff
          : kind == model::TurnOff::Sleep  ? K::Suspend
                                           : K::Hibernate;
    auto done = platform::logind_turn_off(k, test_bus.value_or(""));
    if (!done) return done.error();
    return std::nullopt;
}

void PowerActions::hang_up() {
    if (offscreen()) {
        log::info(kTarget, "power: would hang up");
        return;
    }
    auto count = platform::hang_up_modem_connections();
    // Three outcomes: an error, no connection found, which is not a failure, and the number of
    // connections closed.
    if (!count)
        log::warn(kTarget, "power: could not hang up: " + count.error());
    else if (*count == 0)
        log::info(kTarget, "power: no dial-up or modem connection to hang up");
    else
        log::info(kTarget, "power: hung up " + std::to_string(*count) + " connection(s)");
}

std::optional<platform::WakeRefusal> PowerActions::set_wake(std::int64_t at_unix,
                                                            const std::optional<std::string>& queue) {
    return platform::wake_timer_command(at_unix, queue);
}

std::optional<std::string> host_without_www(std::string_view url) {
    auto parsed = net::Url::parse(url);
    if (!parsed || parsed->host().empty()) return std::nullopt;
    std::string host = parsed->host();
    if (host.starts_with("www.")) host.erase(0, 4);
    return host;
}

std::unordered_map<std::uint64_t, ItemState> queue_item_states(const ListState& list, const JobState& jobs,
                                                               const CommandState& commands,
                                                               const TickState& tick, PowerInstant now) {
    // Covers the whole list rather than one queue, and is a snapshot: it has to be built again
    // after anything is started.
    std::unordered_map<std::uint64_t, ItemState> states;
    states.reserve(list.items().size());
    for (const model::Item& item : list.items())
        states.emplace(item.id, state_of(jobs, commands, tick, item, now));
    return states;
}

void queue_power_step(const Starter& st, const Tell& tell, TickState& tick, PowerState& power) {
    const Store& store = st.store;
    countdown_stage(store.jobs.workers, *store.clock, tick, power);
    // The schedule goes before the running stage so that a queue whose time has come starts its
    // downloads in this tick. The keep-awake reason is worked out last, when those starts and
    // finished queues are already in the state.
    schedule_stage(store, tick, power);
    running_stage(st, tell, tick, power);
    wake_stage(*store.clock, tick, power, store.list);
    update_keep_awake(*store.clock, power,
                      keep_awake_reason(store.list, store.jobs, store.commands.starting));
}

void when_queue_done(const Store& store, const Tell& tell, TickState& tick, PowerState& power,
                     const WhenDoneActions& a) {
    if (a.hang_up) {
        // Runs on a worker with its own copy of the actions pointer, so the tick does not wait for
        // the connections to close.
        auto started = store.jobs.workers.start("hang-up", [actions = power.actions] { actions->hang_up(); });
        if (!started)
            log::warn(kTarget, "hang-up: no thread to run it on: " +
                                   platform::thread_start_failure_text(started.error()));
    }
    // A turn-off takes precedence over an exit: the return below skips the exit when both are
    // chosen. A new countdown replaces one that is already running.
    if (a.turn_off) {
        power.countdown =
            TurnOffCountdown{store.clock->steady_now() + kTurnOffDelay, a.force_close, *a.turn_off};
        ask_frame_after(tick, 250ms);
        return;
    }
    if (a.exit) {
        log::info(kTarget, "when done: exit");
        log::info(kTarget, "quitting");
        store.commands.exit_requested = true;
        if (tell.face) tell.face->request_window(WindowRequest{WindowKind::Exit});
    }
}

void turn_off_now(OwnedThreads& workers, TickState& tick, PowerState& power) {
    // Copied so that the worker gets the kind and the force-close choice as they stood at the
    // deadline. Clearing the deadline then keeps the next tick from firing again.
    TurnOffCountdown countdown = power.countdown;
    power.countdown.deadline.reset();
    // Our own hold would keep logind from suspending: it goes first.
    power.keep.reason.reset();
    power.keep.logged_keeping = false;
    // Waits up to a second for the thread to confirm the release, unlike the plain release in
    // update_keep_awake, because the turn-off follows directly.
    release_keep_awake(power, 1000ms);
    if (power.turning_off) return;  // one asked already and not answered
    auto call = std::make_shared<TurnOffCall>();
    // The worker and PowerState share the call object, so whichever lets go last frees it. The
    // refusal is stored before done is set, both under the mutex, so collect_turn_off does not
    // read a half-written answer.
    auto started = workers.start("turn-off", [call, actions = power.actions, countdown] {
        std::optional<std::string> refusal = actions->turn_off(countdown.kind, countdown.force_close);
        std::lock_guard lock(call->mutex);
        call->refusal = std::move(refusal);
        call->done = true;
    });
    if (!started) {
        turn_off_refused(tick, platform::thread_start_failure_text(started.error()));
        return;
    }
    power.turning_off = std::move(call);
    ask_frame_after(tick, 250ms);
}

// Works only until the deadline is handled: a turn-off already handed to the worker goes on.
// Without a countdown it does nothing.
void cancel_turn_off(PowerState& power) {
    if (power.countdown.deadline) log::info(kTarget, "power: the turn-off was cancelled");
    power.countdown.deadline.reset();
}

std::uint64_t countdown_seconds_left(const TurnOffCountdown& countdown, PowerInstant now) {
    if (!countdown.deadline || now >= *countdown.deadline) return 0;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*countdown.deadline - now).count();
    // Rounds up to whole seconds: 2000 ms left gives 2, 2001 ms gives 3, and 1 ms still gives 1.
    return static_cast<std::uint64_t>((left + 999) / 1000);
}

}  // namespace kzo::app

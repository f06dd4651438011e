/*
 * Decides on each scheduler step whether to ask for, renew or drop the sleep inhibitor and the
 * wake timer. It sends hold requests to the keep-awake thread and picks up the numbered answers on
 * later steps, so a normal step does not wait for them. KeepAwakeState carries what was asked,
 * what is in flight and when to try again. The wake timer is set directly through the power
 * actions, and repeated if unchanged only after a minute.
 */
#include "app/core/scheduler/power_step.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kTarget = "kzo_app::wake";

// Counts from 1 when no retry is pending. A send and its refusal both count: the first refused
// request leaves attempts at 2, the sixth in a row at 12, where should_send changes from a pause
// of 5 seconds to one of 60.
void count_attempt(KeepAwakeState& k, PowerInstant now) {
    k.attempts = k.retry_from ? k.attempts + 1 : 1;
    k.retry_from = now;
}

void collect_answer(KeepAwakeState& k, KeepAwakeController& thread, PowerInstant now) {
    while (k.awaiting) {
        auto answer = thread.answers().try_recv();
        if (!answer) return;
        // Releases sent without waiting leave their answers in the channel; these are dropped
        // until the number of the last request turns up.
        if (answer->number != k.last_sent_seq) continue;
        k.awaiting = false;
        k.held = answer->ok;
        thread.held = answer->ok;
        if (answer->ok) {
            log::info(kTarget, "wake: keeping the computer awake: " + k.reason.value_or(""));
            k.logged_keeping = true;
            k.retry_from.reset();
        } else {
            k.logged_keeping = false;
            count_attempt(k, now);
        }
    }
}

bool should_send(KeepAwakeState& k, const std::string& reason, PowerInstant now) {
    if (!k.reason || *k.reason != reason) {
        // A changed reason waits for the answer in flight, so at most one request for a hold is
        // open.
        if (k.awaiting) return false;
        k.retry_from.reset();
        return true;
    }
    if (k.logged_keeping || k.awaiting) return false;
    if (k.retry_from) {
        auto pause = k.attempts < 12 ? std::chrono::seconds(5) : std::chrono::seconds(60);
        if (now - *k.retry_from < pause) return false;
    }
    return true;
}

}  // namespace

void release_keep_awake(PowerState& power, std::chrono::milliseconds wait) {
    KeepAwakeState& k = power.keep;
    KeepAwakeController* thread = power.keep_thread;
    // An unanswered request counts as a hold too, since the thread may still take it.
    bool was = k.held || k.awaiting;
    k.awaiting = false;
    k.held = false;
    if (!thread || !was) return;
    auto [sent, number] = start_keep_awake(*thread);
    if (!sent || wait.count() == 0) return;
    // One deadline covers the whole wait, so stale answers read on the way do not lengthen it.
    auto until = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < until) {
        auto [status, answer] = thread->answers().recv_for(until - std::chrono::steady_clock::now());
        if (status != platform::RecvStatus::Value) return;
        if (answer && answer->number == number) return;
    }
}

void update_keep_awake(const platform::Clock& clock, PowerState& power,
                       const std::optional<std::string>& reason) {
    KeepAwakeState& k = power.keep;
    PowerInstant now = clock.steady_now();
    if (!reason) {
        k.retry_from.reset();
        k.reason.reset();
        if (k.logged_keeping) {
            k.logged_keeping = false;
            log::info(kTarget, "wake: no longer keeping the computer awake");
        }
        release_keep_awake(power, std::chrono::milliseconds(0));
        return;
    }
    if (power.keep_thread) collect_answer(k, *power.keep_thread, now);
    if (!should_send(k, *reason, now)) return;
    k.reason = *reason;
    if (!power.keep_thread) {
        k.awaiting = false;
    } else {
        auto [sent, number] = power.keep_thread->request(*reason);
        power.keep_thread->requested = true;
        k.awaiting = sent;
        k.last_sent_seq = number;
    }
    count_attempt(k, now);
}

void update_wake(const platform::Clock& clock, PowerState& power, const std::optional<WakeRequest>& wanted) {
    WakeState& w = power.wake;
    PowerInstant now = clock.steady_now();
    bool recent = w.last_sent && now - *w.last_sent <= std::chrono::seconds(60);
    // A wake time already past is not sent again; a changed request still goes out, as both
    // conditions must hold to skip.
    if (wanted && wanted->utc <= clock.system_now()) recent = true;
    bool unchanged = w.wanted == wanted;
    if (recent && unchanged) return;
    // Noted before the outcome is known, so a failed attempt also waits out the minute.
    w.last_sent = now;
    w.wanted = wanted;
    std::optional<platform::WakeRefusal> failure;
    if (wanted && wake_impossible(power.actions->support())) {
        if (w.wake_set) {
            w.wake_set = false;
            (void)power.actions->set_wake(0, std::nullopt);
        }
        w.last_error.reset();
        return;
    }
    if (wanted) {
        auto at = std::chrono::duration_cast<std::chrono::seconds>(wanted->utc.time_since_epoch()).count();
        failure = power.actions->set_wake(at, wanted->queue);
    } else if (w.wake_set) {
        failure = power.actions->set_wake(0, std::nullopt);
    } else {
        w.last_error.reset();
        return;
    }
    if (!failure) {
        // The repeat of an unchanged wake is not logged, or the log would gain a line about every
        // minute.
        if (!unchanged)
            log::info(kTarget, wanted ? "wake: the computer wakes at " + format_wake_time(wanted->utc) +
                                            " UTC for the queue " + wanted->queue
                                      : std::string("wake: no wake set"));
        w.wake_set = wanted.has_value();
        w.last_error.reset();
        return;
    }
    // The same refusal is logged once, however often the attempt is repeated.
    if (w.last_error != failure)
        log::warn(kTarget, "wake: could not set the wake: " + platform::wake_refusal_text(*failure));
    w.last_error = failure;
    w.wake_set = false;
}

}  // namespace kzo::app

/*
 * Decides frame by frame whether a popup may show. The update runs first and refreshes the busy
 * state, then each popup asks with its key, and pruning comes last. A key is either admitted, and
 * keeps showing, or held in a queue that is let out in order of arrival once the busy state has
 * been over for a while.
 */
#include "app/window/frames/popup_hold.hpp"

#include <algorithm>

#include "app/window/base/window_namespace.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::hold";

// Keys {3, 10} and {3, 11} are the same popup, {9, 10} and {9, 11} are not. Lookups therefore scan
// with this test instead of using the set's own find.
bool same_popup(PopupKey a, PopupKey b) {
    if (a.first != b.first) return false;
    return (a.first >= 2 && a.first <= 8) || a.second == b.second;
}

bool whole_second(PopupHold::Time since, PopupHold::Time now) {
    return now - since >= std::chrono::seconds(1);
}

}  // namespace

std::string_view hold_reason_text(HoldReason reason) {
    switch (reason) {
        case HoldReason::FullScreenApp:
            return "a full-screen app";
        case HoldReason::FullScreenGame:
            return "a full-screen game";
        case HoldReason::Presentation:
            return "presentation mode";
        case HoldReason::LockedScreen:
            return "the locked screen";
    }
    return {};
}

void update_popup_hold(PopupHold& hold, bool enabled, PopupHold::Time now,
                       const std::function<std::optional<HoldReason>()>& poll) {
    hold.enabled = enabled;
    hold.asked.clear();
    if (!enabled) {
        hold.reason.reset();
        hold.clear_since.reset();
        return;
    }
    // Clearing last_poll from outside forces a poll at the next update.
    if (hold.last_poll && !whole_second(*hold.last_poll, now)) return;
    hold.last_poll = now;
    const std::optional<HoldReason> r = poll();
    // The clear time is set only when the busy state ends or was never timed. Restarting it at
    // each clear poll would keep a held popup's one-second wait from ever running out.
    if (r)
        hold.clear_since.reset();
    else if (hold.reason || !hold.clear_since)
        hold.clear_since = now;
    hold.reason = r;
}

bool may_show_popup(PopupHold& hold, PopupKey key, PopupHold::Time now) {
    hold.asked.insert(key);
    auto drop_held = [&] { std::erase_if(hold.held, [&](PopupKey k) { return same_popup(k, key); }); };
    const bool admitted = std::ranges::any_of(hold.admitted, [&](PopupKey k) { return same_popup(k, key); });
    // A popup already showing stays up when the user becomes busy, and turning the setting off
    // lets the held ones through at once.
    if (!hold.enabled || admitted) {
        drop_held();
        hold.admitted.insert(key);
        return true;
    }
    auto at = std::ranges::find_if(hold.held, [&](PopupKey k) { return same_popup(k, key); });
    if (at == hold.held.end()) {
        // A newcomer in a free moment shows immediately, even while older ones are still queued.
        if (!hold.reason) {
            hold.admitted.insert(key);
            return true;
        }
        hold.held.push_back(key);
        if (hold.logged_reason != hold.reason) {
            hold.logged_reason = hold.reason;
            log::info(kTarget, "pop-ups wait: " + std::string(hold_reason_text(*hold.reason)) + " is on");
        }
        return false;
    }
    const bool first = at == hold.held.begin();
    // If the poll at 10.0 s finds the user free, the first popup comes out from 11.0 s and the
    // second no sooner than 250 ms after it.
    const bool may_release = !hold.reason && hold.clear_since && whole_second(*hold.clear_since, now);
    const bool spaced = !hold.last_release || now - *hold.last_release >= std::chrono::milliseconds(250);
    if (!first || !may_release || !spaced) return false;
    // Counted before the erase, so the log includes the popup being released.
    const std::size_t waited = hold.held.size();
    hold.held.erase(at);
    hold.last_release = now;
    hold.admitted.insert(key);
    if (hold.logged_reason) {
        // One line for the busy time: the pop-ups after this one come out without another.
        log::info(kTarget, "pop-ups shown: " + std::string(hold_reason_text(*hold.logged_reason)) +
                               " is over, " + std::to_string(waited) + " waited");
        hold.logged_reason.reset();
    }
    return true;
}

// Must run after every popup has asked. A held popup that stopped asking would otherwise stay at
// the front and block those behind it; an admitted one would skip the hold when it returns.
void prune_popup_hold(PopupHold& hold) {
    auto not_asked = [&](PopupKey k) {
        return std::ranges::none_of(hold.asked, [&](PopupKey a) { return same_popup(a, k); });
    };
    std::erase_if(hold.admitted, not_asked);
    std::erase_if(hold.held, not_asked);
}

}  // namespace kzo::window

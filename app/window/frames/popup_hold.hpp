#pragma once
// The popup hold: while the setting hold_popups is on and the user is busy (a full-screen program in front,
// the locked screen), popups that were not showing yet wait, and open one at a time once the user is back.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

enum class HoldReason : std::uint8_t { FullScreenApp, FullScreenGame, Presentation, LockedScreen };
std::string_view hold_reason_text(HoldReason reason);

// (kind, id); for kinds 2 to 8 only the kind counts. Kind 9 is the duplicate question, by the download it
// duplicates.
using PopupKey = std::pair<std::uint64_t, std::uint64_t>;

struct PopupHold {
    using Time = std::chrono::steady_clock::time_point;
    std::vector<PopupKey> held;
    std::optional<Time> last_poll, clear_since, last_release;
    std::set<PopupKey> admitted, asked;
    bool enabled = false;
    std::optional<HoldReason> reason, logged_reason;
};

// The frame head: the setting, and at most once a second the busy state (`poll`, asked only while the
// setting is on).
void update_popup_hold(PopupHold& hold, bool enabled, PopupHold::Time now,
                       const std::function<std::optional<HoldReason>()>& poll);
// Whether the popup may show in this frame.
bool may_show_popup(PopupHold& hold, PopupKey key, PopupHold::Time now);
// The frame end: a popup that did not ask in this frame is forgotten.
void prune_popup_hold(PopupHold& hold);

}  // namespace kzo::window

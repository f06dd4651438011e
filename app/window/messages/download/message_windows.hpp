#pragma once
// The two message windows whose text their caller supplies: `yes_no_dialog` asks a question with "Yes" and
// "No" (No is the default, so Enter and Escape answer No), `ok_dialog` shows a message with "OK" (Enter,
// Escape and the close box dismiss it). Both let their window grow when the text wraps to more lines than
// planned: the body records how much taller it needs to be and the opener adds that to the window's height
// from the next pass on. The bodies keep no state of their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/dialog_growth.hpp"  // grown_height, grow_window

namespace kzo::window {

inline constexpr float kMessageLine = 13;  // pt, one line of a message at text size 13

// The extra height of `lines` lines where the window was planned for `base_lines`: max(lines - base, 0) x 13
// pt; recorded only when it differs from what is recorded (nothing recorded counts as 0).
void grow_by_lines(Context& ctx, std::string_view window_id, int lines, int base_lines);

struct YesNoView {
    std::string_view message;
    std::string_view window_id;
    float grown = 0;  // the opener's grown_height of window_id
};
// Zero is what a pass that did not run the window (another window's own pass) gives: nothing answered.
enum class YesNoAnswer : std::uint8_t { StillOpen = 0, No = 1, Yes = 2 };
// Laid out for a content 540 pt wide; `content` is where the host put it.
YesNoAnswer yes_no_dialog(Ui& ui, const YesNoView& view, Rect content);

struct OkView {
    std::string_view message;
    float width = 0;  // pt, the window's inner width
    std::string_view window_id;
    float grown = 0;
};
enum class OkAnswer : std::uint8_t { StillOpen = 0, Dismissed = 2 };
OkAnswer ok_dialog(Ui& ui, const OkView& view, Rect content);

}  // namespace kzo::window

#pragma once
// A scrolled region of a window: its body is drawn shifted by the offset and clipped to the view. The offset
// lives in per-id memory, can be forced by the caller for a pass, follows the wheel and the bar, and moves
// to keep in view what a widget inside asks for (a text edit's caret).

#include <functional>
#include <optional>

#include "ui/core/colour.hpp"
#include "ui/core/geometry.hpp"
#include "ui/core/id.hpp"
#include "ui/core/ui.hpp"

namespace kzo::ui {

struct ScrollOptions {
    bool vertical = true;
    bool horizontal = false;
    std::optional<Vec2> forced_offset;  // used instead of the stored offset this pass
    std::optional<Vec2> content_size;   // pt; none: what the body reached (scroll_content_reach)
    bool show_bar = true;
    float line_step = 16;  // pt per wheel line
    float bar_width = 12;  // pt, taken from the view's right side while a bar shows
    Rgba8 track_colour{240, 240, 240, 255};
    Rgba8 thumb_colour{192, 192, 192, 255};
};

struct ScrollOutput {
    Vec2 offset;  // after this pass's wheel, bar and keep-in-view requests
    Vec2 content_size;
    Vec2 max_offset;
    Rect view;           // where the body was shown (the bar left out)
    bool moved = false;  // the offset differs from the one the body was drawn with (a repaint is asked for)
};

ScrollOutput scroll_area(Ui& ui, Rect view, Id id, const ScrollOptions& options,
                         const std::function<void(Ui&)>& body);

// Inside a scroll area's body (same window): the content reaches at least `r` (pt, window coordinates as
// the body sees them). Outside any scroll area these do nothing.
void scroll_content_reach(const Ui& ui, Rect r);
// Inside a body: ask that `r` be shown; the offset moves at the end of the area's pass.
void scroll_keep_in_view(const Ui& ui, Rect r);

}  // namespace kzo::ui

#pragma once
// The list view's state that lives only while the program runs: gestures, offsets, the open filter popup,
// type-to-find and the keyboard ownership. The saved half (order, widths, sort, visibility) is app::ListView.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/list/find_search.hpp"
#include "ui/core/geometry.hpp"
#include "ui/core/input.hpp"

namespace kzo::window {

// The open filter popup of one column; the anchor is in unmirrored points.
struct FilterPopup {
    std::size_t column = 0;
    float x = 0, y = 0;
    bool take_keyboard = true;  // a text popup's box asks for the keyboard once
    bool operator==(const FilterPopup&) const = default;
};

// A press on a row that may become a drag-out.
struct DragCandidate {
    std::size_t row = 0;
    float x = 0, y = 0;
};

// The gesture in progress on the header.
struct HeaderDrag {
    enum class Kind : std::uint8_t { None, Resizing, Pressed, Moving };
    Kind kind = Kind::None;
    std::size_t column = 0;
    float start_width = 0;  // Resizing
    float press_x = 0;      // Resizing, Pressed
    float grab = 0;         // Moving: press x less the column's left x
};

// A rubber band; the anchor in content coordinates (x plus the horizontal offset, y from the rows' top
// plus the vertical offset).
struct Marquee {
    float x = 0, y = 0;
    bool keep = false;
};

// A primary press in the rows area that has not become a click or a drag yet.
struct RowPress {
    Vec2 pos;
    double time = 0;
    bool ctrl = false;
    bool dragging = false;
    Modifiers mods;
};

struct ListGestures {
    std::optional<std::size_t> pending_focus;  // scrolled into view by the next rows pass
    std::optional<FilterPopup> filter_popup;
    std::optional<DragCandidate> drag_candidate;
    HeaderDrag header_drag;
    std::string type_ahead;  // lower case
    double last_typed = 0;   // input time of the last typed character
    std::optional<Marquee> marquee;
    double marquee_time = 0;  // input time of the band's last frame, for its auto-scroll
    float scroll_y = 0;
    float scroll_x = 0;
    float scroll_x_at_popup = 0;
    bool active = true;             // the list owns the keyboard
    bool keyboard_blocked = false;  // set by the caller before every call
    std::optional<RowPress> row_press;
    std::optional<float> header_press_x;  // the band was pressed; a release within 5 points is a click

    // Find file: the last search run (Find next repeats it).
    std::optional<FindSearch> last_search;
};

}  // namespace kzo::window

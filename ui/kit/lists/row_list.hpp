#pragma once
// The framed list of fixed-height rows that list windows share (torrent files, the grabber, queues, feeds,
// Options tables, the category windows): the rows that fit, a 17-point scroll bar when more are there, the
// wheel by whole rows, the navigation keys, clicks and double clicks, the focus ring and the rows' nodes
// for screen readers. `typed_row_list` adds type-to-find: typed text kept for 1 second after the last key
// selects the next row whose name starts with it. The caller keeps the view state (`RowListState`) and the
// rows (`RowModel`), which may hold several selected rows (Shift ranges, Ctrl toggles, Ctrl+A); the list
// paints no cell, the caller's painter does. Window thread only; nothing fails.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/core/context.hpp"

namespace kzo::ui {

inline constexpr std::size_t kRowAccessWindow = 300;  // rows around the view given nodes
inline constexpr double kTypeToFindPause = 1.0;       // s of silence that starts the typed text afresh

// The view of one list, kept by its owner between frames.
struct RowListState {
    std::optional<std::size_t> selected;  // the cursor row
    std::string label;                    // the list's accessible name
    std::size_t first = 0;                // first visible row
    float wheel_rest = 0;                 // unspent fraction of a wheel step, in rows
    bool reveal = false;                  // bring the selected row into view in the next frame
    std::optional<std::size_t> anchor;    // where a Shift range starts (lists with several selected rows)
    bool operator==(const RowListState&) const = default;
};

// The caller's rows. A single-select list needs `count` and `name` only; one with several selected rows
// answers the rest (the list's own cursor is then where keys and clicks act).
class RowModel {
  public:
    virtual ~RowModel() = default;
    virtual std::size_t count() const = 0;
    // The row's text for type-to-find and screen readers.
    virtual std::string name(std::size_t row) const = 0;
    virtual bool multi_select() const { return false; }
    virtual bool is_selected(std::size_t /*row*/) const { return false; }
    // The selection becomes exactly rows `from` to `to` (both included, either order).
    virtual void select_range(std::size_t /*from*/, std::size_t /*to*/) {}
    virtual void toggle(std::size_t /*row*/) {}
};

// How a row is to be drawn this frame.
struct RowLook {
    bool selected = false;
    bool focused = false;  // selected in a list that has the keyboard focus
    bool hovered = false;
    bool pressed = false;
};
using RowPainter = std::function<void(Ui& ui, std::size_t row, Rect rect, const RowLook& look)>;

// What happened in the list this frame.
struct RowListOutcome {
    std::optional<std::size_t> double_clicked;
    std::optional<std::size_t> clicked;
    bool secondary_clicked = false;
    bool space = false;    // Space taken while a row was selected
    bool deleted = false;  // Delete taken while a row was selected
    bool changed = false;  // the cursor moved by a key, a click or typed text
};

// --- The cores, also for lists that draw themselves ---

// Rows that fit in a box `height` high: floor((height - 2) / row height), at least 1.
std::size_t rows_that_fit(float height, float row_height);
// The cursor row a navigation key moves to (Up, Down, Home, End, Page Up, Page Down), from `selected`, over
// `count` rows of which `visible` show from `first`; none for another key or no rows.
std::optional<std::size_t> row_key_target(Key key, std::optional<std::size_t> selected, std::size_t count,
                                          std::size_t first, std::size_t visible);
// The first visible row moved just enough to show `row`.
std::size_t first_row_showing(std::size_t first, std::size_t row, std::size_t visible);

// The typed text of one list: lower case, with the time of the last key.
struct TypedFind {
    std::string text;
    double last = -1e9;
};
// Adds `typed` (control characters dropped) at time `now` (s), starting afresh after more than 1 s of
// silence, and gives the row to select: the first, from the selected row (from the one after it when the
// text is one character, typed once or repeated, searching with that character) and wrapping round, whose
// lower-cased name starts with the text. None when nothing was typed or no row matches.
std::optional<std::size_t> type_to_find(TypedFind& find, std::string_view typed, double now,
                                        std::optional<std::size_t> selected, const RowModel& rows);

// --- The widgets ---

// `key` names the list (ids "row-list" with it; "bar" for its scroll bar). The box is framed; rows start 1
// point inside it.
RowListOutcome row_list(Ui& ui, std::string_view key, Rect box, float row_height, RowListState& state,
                        RowModel& rows, const RowPainter& paint);
// The same with type-to-find (memory "row-list-typed" with the key).
RowListOutcome typed_row_list(Ui& ui, std::string_view key, Rect box, float row_height, RowListState& state,
                              RowModel& rows, const RowPainter& paint);

// The keys a click counts with: those held when the primary button went down (remembered per window under
// "list-click-press-modifiers" until the next press), so a key let go before the button still counts;
// without a press or release in this frame, the held keys. Call it every frame the list is drawn.
Modifiers click_modifiers(Ui& ui);

// --- Small pieces the list windows share ---

// A turning busy arc centred at `centre`; `seconds` is the toolkit's time, which sets the angle. Asks for
// the next frame.
void paint_busy_spinner(Ui& ui, Vec2 centre, float radius, double seconds);

// Texts laid out left to right from `left` with `gap` between them, each as wide as its translated
// caption needs but at least its minimum and at most `cap`; the slots in the order given.
struct RowText {
    std::string_view caption;  // English, translated when measured
    float min_width = 0;
};
struct RowTextSlot {
    float x = 0;
    float width = 0;
    friend bool operator==(RowTextSlot, RowTextSlot) = default;
};
std::vector<RowTextSlot> measure_row_texts(Context& ctx, std::span<const RowText> texts, float left,
                                           float gap, float cap);

}  // namespace kzo::ui

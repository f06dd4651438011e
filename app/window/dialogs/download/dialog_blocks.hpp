#pragma once
// Small drawing and input pieces the download dialogs share with other windows: a group frame broken for its
// caption, copyable text laid over a painted label, a row of buttons fitted to its translated captions from
// its right end, an icon at a point, a key-press test, and the folder files picked from a remote ZIP go to.
// All run on the window thread inside a frame; positions are points, and every x is mirrored about the
// current axis in right-to-left layouts.

#include <array>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/kit/dialog_growth.hpp"

namespace kzo::window {

// What the three buttons that end an add answered: Download Now's response (for a hover), Later, Cancel.
struct AddButtons {
    Response now;
    bool later = false;
    bool cancel = false;
};
// Download Now (the default while `ready`, focused at first with `focus_now`), Later (while `ready`) and
// Cancel, in the rectangles given in that order.
AddButtons add_buttons(Ui& ui, const std::array<Rect, 3>& at, bool ready, bool focus_now);
// "Helpers..." from `left` on the line at `top`, no wider than the room before `before`; true when clicked.
// The caller asks for the helper programs window by its name, whose request waits until that window exists.
bool helpers_button(Ui& ui, float left, float before, float top);

// The span of a group's top line left open for its caption, in design coordinates (either order).
struct CaptionGap {
    float x1 = 0;
    float x2 = 0;
};

// The four one-point lines along the inside of `r`, the top one split around the gap (from the smaller x to
// one point past the larger); mirrored when the layout is right to left.
std::vector<Rect> framed_area_edges(Rect r, std::optional<CaptionGap> gap);
// Paints them in the theme's group line colour.
void paint_framed_area(Painter& p, Rect r, std::optional<CaptionGap> gap);

// An area over a label already painted in `r` whose text can be selected and copied (Ctrl+C, the right-click
// "Copy" menu); with `with_hover` (the label was cut) the full text shows on hover. Its id comes from the
// key, so it keeps it while the text changes.
Response copyable_text_row(Ui& ui, Rect r, std::string_view key, std::string_view text, bool with_hover);
// The same with the id made from the text itself.
Response copyable_text_by_content(Ui& ui, Rect r, std::string_view text, bool with_hover);

// The slots re-laid for their translated captions keeping the row's right end where the last button was
// designed: spaces kept but at most `gap`, no button left of `margin`, each as wide as its caption needs, at
// least its designed width and at most max(widest, designed width); narrowed a point at a time when the row
// does not fit, none below max(needed, min(designed, 73)).
std::vector<ButtonSlot> fit_right_aligned_buttons(Ui& ui, std::span<const CaptionSlot> buttons, float gap,
                                                  float margin, float widest);

// What a status or file icon shows: a file's type by its name (16 points, or 32 for the large kind), or one
// of the menu icons (a built-in picture, or a theme icon with a built-in stand-by).
struct StatusIcon {
    struct FileName {
        std::string name;
        bool large = false;
    };
    std::variant<FileName, IconSpec::Silk, IconSpec::Themed> what;
};
// Square side of the icon.
float status_icon_side(const StatusIcon& icon);
// The icon in the square whose corner is (x, y), mirrored under right-to-left layout.
void paint_status_icon(Ui& ui, Painter& p, StatusIcon icon, float x, float y);

// Whether this frame's input holds a press of `key` (repeats count, releases do not).
bool key_pressed(Context& ctx, Key key);

// Where files picked from a ZIP download at `destination` go: a folder named after the archive's base name
// (made safe for a file name, "zip" when nothing is left) beside the ZIP file.
std::filesystem::path zip_pick_folder(std::string_view destination);

}  // namespace kzo::window

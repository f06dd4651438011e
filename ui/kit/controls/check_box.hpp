#pragma once
// The check box (a 13 x 13 box with its caption to the right, toggling a caller-owned value) and the box
// painters it shares with the radio button, in the theme's seven check styles.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/core/context.hpp"
#include "ui/kit/controls/button_face.hpp"

namespace kzo::ui {

// The indices of the theme's "check" control texts.
enum class CheckStyle : std::uint8_t { Fluent, Square, Adwaita, Breeze, Luna, Aero, Aqua };

struct CheckColours {
    bool has_fill = false;
    Rgba8 fill, border;
};

CheckStyle current_check_style();
CheckColours check_colours(WidgetState state);
Rgba8 check_on_colour(WidgetState state);
CheckColours breeze_check_colours(WidgetState state, bool checked);

// The caption shortened to end 6 points before the clip's far edge, or 5 before the right limit when that
// is nearer; whether it was shortened.
std::pair<std::string, bool> fit_caption(Context& ctx, const Painter& p, float text_left,
                                         std::string_view text, std::optional<float> right_limit);
// A one-line caption with its baseline reference at y, right-aligned at the mirror of x under mirroring.
void caption_at(Context& ctx, Painter& p, float x, float y, std::string_view text, Rgba8 colour);

// A 13 × 13 pt mark with its caption after it, as check boxes and radio buttons lay it out: the translated
// caption fitted to the room, the mark's and the whole hit rectangle mirrored, and the interaction with Enter
// left to the dialog and the focus rules of a widget applied.
struct MarkWidget {
    Id id;
    Response response;
    Rect hit;
    Rect box;
    std::string_view translated;
    std::string shown;
    bool shortened = false;
};
MarkWidget mark_widget(Ui& ui, float x, float y, std::string_view kind, std::string_view caption,
                       bool enabled, std::optional<float> right_limit);
// The caption after the mark, and its whole text as the hover text when it was shortened.
// Remembered as the window's last caption (whole when shortened), so a text box after it takes it as its
// name.
void paint_mark_caption(Ui& ui, float x, float y, const MarkWidget& mark, bool enabled);

void paint_check_box(Painter& p, Rect box, bool checked, WidgetState state);
// "luna", "aero" and "aqua"; false (nothing painted) for the flat styles. `round` for radio buttons.
bool paint_styled_check(Painter& p, Rect box, bool checked, WidgetState state, bool round);
void paint_check_mark(Painter& p, Rect box, bool round, Rgba8 colour, float width);

// The state a box is painted in: disabled, else pressed, hot or normal as for the push button.
WidgetState box_state(bool enabled, const Response& r);

Response check_box(Ui& ui, float x, float y, bool& checked, std::string_view caption, bool enabled = true,
                   std::optional<float> right_limit = {});

// The distance between the two lines of a wrapped caption: 13 points at the classic text size, growing
// with the text so a second line never runs into the first or into the row below.
float caption_line();
// A check box whose caption, when it does not fit, goes on over a second line (a longer one is shortened
// there, whole on hover): the box beside the first line, the whole caption the click target. The lines
// taken, so the rows below can make room.
struct WrappedCheck {
    Response response;
    int lines = 1;
};
// The lines wrapping_check_box at x gives the caption (1 or 2), for a layout that places rows first.
int check_caption_lines(Ui& ui, float x, std::string_view caption, std::optional<float> right_limit = {});
WrappedCheck wrapping_check_box(Ui& ui, float x, float y, bool& checked, std::string_view caption,
                                bool enabled = true, std::optional<float> right_limit = {});

}  // namespace kzo::ui

/*
 * Paints the round status mark of a download row. A theme's own icon is used if there is one;
 * otherwise a circle and the mark's strokes are made into an SVG texture in the colour for the
 * row's state. The texture for the opposite selection state is prepared in the same call.
 */
#include "app/window/main/list/status_marks.hpp"

#include <array>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

struct Mark {
    std::string_view key;
    TR colour;
    std::string_view paths;
};

// Indexed by the value of StatusIconKind, so the order has to match that enum.
constexpr std::array<Mark, 7> kMarks{{
    {"st-complete", TR::Success, "<path d=\"m16 9-5.5 5.5L8 12\"/>"},
    {"st-downloading", TR::Accent, "<path d=\"M12 8v8\"/><path d=\"m8 12 4 4 4-4\"/>"},
    {"st-paused", TR::TextMuted, "<path d=\"M10 15V9\"/><path d=\"M14 15V9\"/>"},
    {"st-queued", TR::TextMuted, "<path d=\"M12 6v6l4 2\"/>"},
    {"st-error", TR::Error, "<path d=\"m15 9-6 6\"/><path d=\"m9 9 6 6\"/>"},
    {"st-seeding", TR::Success, "<path d=\"m16 12-4-4-4 4\"/><path d=\"M12 16V8\"/>"},
    {"st-checking", TR::Accent, "<path d=\"M17 12h.01\"/><path d=\"M12 12h.01\"/><path d=\"M7 12h.01\"/>"},
}};

}  // namespace

void paint_download_mark(Ui& ui, Painter& p, StatusIconKind kind, float x, float y, bool selected) {
    // The remainder keeps the index inside the table: a kind of 7 would show the first mark.
    const Mark& mark = kMarks[static_cast<std::size_t>(kind) % kMarks.size()];
    const Rect square = mirror(Rect{{x, y}, {x + 16, y + 16}});
    const Rgba8 tint = theme::theme_colour(selected ? TR::SelectionText : TR::Text);
    // A theme icon is tinted with the text colour, not with the mark's own.
    if (paint_theme_icon(ui, p, mark.key, square, tint)) return;
    const Rgba8 ink = theme::theme_colour(selected ? TR::SelectionText : mark.colour);
    const std::string body = "<circle cx=\"12\" cy=\"12\" r=\"10\"/>" + std::string(mark.paths);
    paint_image_source(ui, p, svg_icon_texture(mark.key, ink, body), square);
    // The row's other look is made ready too: selecting the row then draws at once, with no pass of its own.
    const Rgba8 other = theme::theme_colour(selected ? mark.colour : TR::SelectionText);
    prepare_image_source(ui, svg_icon_texture(mark.key, other, body), square);
}

}  // namespace kzo::window

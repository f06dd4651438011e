/*
 * Draws the body of the search dialog and turns its buttons and keys into one answer per frame.
 * The caller owns the search and the focus flag: the widgets write straight into the search, so
 * edits carry over between frames and are already there when the answer is Find. The two open
 * functions prepare that state and clear the focus flag whenever they put a new search in place.
 */
#include "app/window/frames/find_window.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Find is as wide as its caption asks within 73 ... 179 and stays clear of Cancel at 198.
Rect find_button_rect(Context& ctx, float x, float y) {
    const float n = std::clamp(caption_button_width(ctx, "Find", 73), 73.0f, 179.0f);
    // The button grows evenly about its 73-wide place until its right edge would pass 190. Width
    // 100 gives left 59 and right 159; width 170 would start at 24 and end at 194, so 190 - 170 =
    // 20 wins.
    const float left = std::max(11.0f, std::min(73 + std::floor((73 - n) / 2), 190 - n));
    return {{x + left, y + 207}, {x + left + n, y + 228}};
}

}  // namespace

bool find_enabled(const app::FindSearch& search) {
    // Empty text and text of blanks alone both fail here.
    const bool has_text = std::ranges::any_of(search.text, [](char c) { return !blank(c); });
    return has_text && (search.in_file_name || search.in_description || search.in_addresses);
}

FindAnswer find_dialog(Ui& ui, float width, app::FindSearch& search, bool& focused, float x, float y) {
    Context& ctx = ui.ctx();
    MirrorScope span(x, x + width);
    // Read before the widgets: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    caption_at(ui, x + 11, y + 21, i18n::translate("Find:"), text);
    const Rect box{{x + 11, y + 31}, {x + 335, y + 54}};
    framed_text_box(ui, box, search.text, true, false);
    // Asked once per opening, as the caller keeps the flag; asking in each frame would pull the
    // keyboard back from whatever the user moved to.
    if (!focused) {
        ctx.request_focus(text_box_id(ui, box));
        focused = true;
    }
    check_box(ui, x + 11, y + 60, search.in_file_name, "File name or part of the name");
    check_box(ui, x + 11, y + 82, search.in_description, "Description or part of the description");
    check_box(ui, x + 11, y + 104, search.in_addresses, "Site name/Download link/Parent web page/Referer");
    Painter painter = ui.painter();
    etched_separator(painter, x + 11, y + 143, 324);
    check_box(ui, x + 23, y + 159, search.match_case, "Match case");
    check_box(ui, x + 23, y + 180, search.whole_text, "Match whole string only");
    // Taken after the text box and check boxes have run, so an edit made in this frame already
    // counts.
    const bool enabled = find_enabled(search);
    const Rect find_rect = find_button_rect(ctx, x, y);
    const Response find = push_button(ui, find_rect, i18n::translate("Find"),
                                      enabled ? ButtonKind::Default : ButtonKind::Disabled, enabled);
    constexpr std::string_view kWhy = "Type what to find, and tick at least one place to look";
    hover_text_if(ctx, find, !enabled, kWhy);
    // A disabled button senses no pointer: the reason shows from an area of its own.
    if (!enabled) full_text_hover(ui, mirror(find_rect), "find-why", i18n::translate(kWhy));
    const Response cancel = push_button(ui, {{x + 198, y + 207}, {x + 271, y + 228}},
                                        i18n::translate("Cancel"), ButtonKind::Normal, false);
    // Cancel is tested first, so it wins when both keys arrive in one frame. Enter does not pass
    // through the button, hence the separate test of enabled below.
    if (cancel.clicked() || escape) return FindAnswer::Cancel;
    if (enabled && (find.clicked() || enter)) return FindAnswer::Find;
    return FindAnswer::KeepOpen;
}

void open_find_window(FindWindow& find, const std::optional<app::FindSearch>& last) {
    // What the user has typed in an open window stays; the last search is not loaded over it.
    if (find.open) {
        find.to_front = true;
        return;
    }
    find.open = last.value_or(app::FindSearch{});
    find.focused = false;
}

void open_empty_find_window(FindWindow& find) {
    // Read before the assignment below, which makes the search present in either case. Only a
    // window that was already open needs raising.
    const bool was_open = find.open.has_value();
    find.open = app::FindSearch{};
    find.focused = false;
    find.to_front = was_open;
}

}  // namespace kzo::window

/*
 * Draws the small pieces that dialogs are put together from and reports what the user did with
 * them, keeping nothing between frames. Geometry is worked out apart from painting: the frame's
 * edges, the icon's side and the fitted button slots can be had without drawing. Rectangles
 * painted or sensed directly are mirrored here first, while button rectangles go to push_button as
 * designed. Both kinds of copyable text end in one helper and differ only in what their id is made
 * from.
 */
#include "app/window/dialogs/download/dialog_blocks.hpp"

#include <algorithm>

#include "app/core/view/categories.hpp"
#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

Response copyable_area(Ui& ui, Rect r, Id id, std::string_view text, bool with_hover) {
    // The label was painted in the mirrored place, so the area that senses the pointer has to be
    // mirrored too.
    const Response resp = ui.interact(mirror(r), id, {true, true, false, true});
    copyable_text(ui.ctx(), resp, text);
    if (with_hover) resp.hover_text(text);
    menu::copy_menu(ui, resp.id, text);
    return resp;
}

}  // namespace

std::vector<Rect> framed_area_edges(Rect r, std::optional<CaptionGap> gap) {
    std::vector<Rect> edges;
    const float top = r.min.y, bottom = r.max.y, left = r.min.x, right = r.max.x;
    if (gap) {
        // The gap may come in either order and may reach past the frame, so its ends are sorted
        // and clamped to the sides. With r from 0 to 100 and a gap of 60 to 20, the line is left
        // out from 20 to 61.
        const float from = std::clamp(std::min(gap->x1, gap->x2), left, right);
        const float to = std::clamp(std::max(gap->x1, gap->x2) + 1, left, right);
        // A gap touching a corner leaves nothing to draw on that side, and no empty rectangle is
        // returned for it.
        if (from > left) edges.push_back({{left, top}, {from, top + 1}});
        if (to < right) edges.push_back({{to, top}, {right, top + 1}});
    } else {
        edges.push_back({{left, top}, {right, top + 1}});
    }
    edges.push_back({{left, bottom - 1}, {right, bottom}});
    edges.push_back({{left, top}, {left + 1, bottom}});
    edges.push_back({{right - 1, top}, {right, bottom}});
    // Mirroring comes last: the gap and r are both in design coordinates, so they must be combined
    // before either is turned round.
    for (Rect& e : edges) e = mirror(e);
    return edges;
}

void paint_framed_area(Painter& p, Rect r, std::optional<CaptionGap> gap) {
    const Rgba8 line = theme::theme_colour(theme::Role::GroupLine);
    for (const Rect& e : framed_area_edges(r, gap)) p.rect_crisp(e, line);
}

Response copyable_text_row(Ui& ui, Rect r, std::string_view key, std::string_view text, bool with_hover) {
    return copyable_area(ui, r, Id::of(ui.viewport(), ui.area_id(), "copyable", key), text, with_hover);
}

Response copyable_text_by_content(Ui& ui, Rect r, std::string_view text, bool with_hover) {
    return copyable_area(ui, r, Id::of(ui.viewport(), ui.area_id(), "copyable-text", text), text, with_hover);
}

std::vector<ButtonSlot> fit_right_aligned_buttons(Ui& ui, std::span<const CaptionSlot> buttons, float gap,
                                                  float margin, float widest) {
    // Each item holds the designed left, the designed width and the width the caption needs, in
    // that order.
    std::vector<RowItem> items;
    items.reserve(buttons.size());
    for (const CaptionSlot& b : buttons)
        items.push_back({b.left, b.width, caption_button_width(ui.ctx(), b.caption, b.width)});
    std::vector<ButtonSlot> out;
    out.reserve(buttons.size());
    for (const auto& [start, width] : solve_row(items, gap, margin, widest)) out.push_back({start, width});
    return out;
}

float status_icon_side(const StatusIcon& icon) {
    const auto* file = std::get_if<StatusIcon::FileName>(&icon.what);
    return file != nullptr && file->large ? 32.0f : 16.0f;
}

void paint_status_icon(Ui& ui, Painter& p, StatusIcon icon, float x, float y) {
    // Measured first, because the branches below move the content out of the icon.
    const float side = status_icon_side(icon);
    const Rect square = mirror(Rect{{x, y}, {x + side, y + side}});
    if (auto* file = std::get_if<StatusIcon::FileName>(&icon.what)) {
        file_icon(ui, p, FileIconRequest{std::move(file->name)}, square);
    } else if (auto* silk = std::get_if<IconSpec::Silk>(&icon.what)) {
        paint_icon(ui, p, IconSpec{std::move(*silk)}, square);
    } else {
        // The other two alternatives are ruled out by now, so this get cannot throw.
        paint_icon(ui, p, IconSpec{std::get<IconSpec::Themed>(std::move(icon.what))}, square);
    }
}

bool key_pressed(Context& ctx, Key key) {
    // Looks through the frame's events, not at which keys are held, so a press released within the
    // same frame still counts.
    return std::ranges::any_of(ctx.input().events(), [key](const Event& ev) {
        const auto* k = std::get_if<Event::KeyE>(&ev.what);
        return k != nullptr && k->pressed && k->key == key;
    });
}

std::filesystem::path zip_pick_folder(std::string_view destination) {
    return app::zip_pick_folder_of(app::expand_user_folder(destination));
}

AddButtons add_buttons(Ui& ui, const std::array<Rect, 3>& at, bool ready, bool focus_now) {
    AddButtons out;
    out.now = push_button(ui, at[0], i18n::translate("Download Now"),
                          ready ? ButtonKind::Default : ButtonKind::Disabled, focus_now);
    out.later = push_button(ui, at[1], i18n::translate("Later"),
                            ready ? ButtonKind::Normal : ButtonKind::Disabled, false)
                    .clicked();
    // Cancel stays usable when the other two are disabled.
    out.cancel = push_button(ui, at[2], i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    return out;
}

bool helpers_button(Ui& ui, float left, float before, float top) {
    const std::array<RowText, 1> helpers{{{"Helpers...", 90}}};
    // Keeps 19 points free before the next button but never allows less than 90. With left at 11,
    // a next button at 225 gives 195, and one at 100 would give 70 and so gets 90.
    const float room = std::max(90.0f, before - 19 - left);
    const RowTextSlot h = measure_row_texts(ui.ctx(), helpers, left, 0, room).front();
    return push_button(ui, {{h.x, top}, {h.x + h.width, top + 21}}, i18n::translate("Helpers..."),
                       ButtonKind::Normal, false)
        .clicked();
}

}  // namespace kzo::window

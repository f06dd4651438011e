/*
 * Draws the list of per-site rules with its five buttons, and the editor for one rule. In a frame
 * of the list window the rows are drawn first, then rule_buttons merges the button clicks with the
 * list's own keys into an Asked, and act applies that to the rows, the selection or the editor.
 * Changes to the rows therefore show from the next frame. An open editor, held in SiteRulesWindow,
 * blocks all of this and the window's answer too. The editor window works only on the site and the
 * form it is given.
 */
#include "app/window/dialogs/options/subwindows/site_rules_dialog.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/subwindows/connection_panel.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/text_row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Both arrays and the enabled and pressed arrays in rule_buttons share one index, so a new button
// needs its place in each. Buttons are 21 high: 8 points apart within a group, 17 between Delete
// and Move up.
constexpr std::array<std::string_view, 5> kButtons{"New", "Edit", "Delete", "Move up", "Move down"};
constexpr std::array<float, 5> kButtonTops{62, 91, 120, 158, 187};

// The button column's width: the widest caption plus 24, from 92 to 160 points.
float button_column(Ui& ui) {
    const float widest = std::ceil(widest_text_width(kButtons, ui)) + 24;
    return std::min(std::max(widest, 92.0f), 160.0f);
}

// Makes one row of cells for each rule in the same order, so a row index of the list is an index
// into s.rows.
TextRows cell_rows(const std::vector<app::SiteRuleRow>& rows) {
    TextRows cells;
    cells.reserve(rows.size());
    for (const app::SiteRuleRow& row : rows) cells.push_back(app::site_rule_cells(row));
    return cells;
}

// What the buttons and the list's keys asked for this frame.
struct Asked {
    bool add = false, edit = false, remove = false, up = false, down = false;
};

Asked rule_buttons(Ui& ui, const SiteRulesWindow& s, Vec2 o, float width, const TextRowListOutcome& out) {
    const bool open = s.editor.has_value();
    const std::size_t n = s.rows.size();
    // The selection may be empty or point past the end of the rows; both count as no choice, and
    // the 0 used for `at` is then kept from use by `chosen`.
    const bool chosen = s.list.selected && *s.list.selected < n;
    const std::size_t at = chosen ? *s.list.selected : 0;
    // With three rows and the last one selected, Move up is on (2 > 0) and Move down is off (2 + 1
    // < 3 fails). Adding to `at` instead of taking 1 from n keeps an empty list from wrapping
    // round.
    const std::array<bool, 5> enabled{!open, chosen && !open, chosen && !open, chosen && at > 0 && !open,
                                      chosen && at + 1 < n && !open};
    std::array<bool, 5> pressed{};
    for (std::size_t i = 0; i < kButtons.size(); ++i) {
        const Rect r{{o.x + 626 - width, o.y + kButtonTops[i]}, {o.x + 626, o.y + kButtonTops[i] + 21}};
        pressed[i] = push_button(ui, r, i18n::translate(kButtons[i]),
                                 enabled[i] ? ButtonKind::Normal : ButtonKind::Disabled, false)
                         .clicked() &&
                     enabled[i];
    }
    // Activating a row or deleting by key counts as Edit or Delete, under the same conditions as
    // the buttons.
    return {pressed[0], pressed[1] || (out.activated && enabled[1]),
            pressed[2] || (out.deleted && enabled[2]), pressed[3], pressed[4]};
}

// Tests the editor and the selection again before it touches a row, so it does not rely on the
// buttons' enabled state.
void act(SiteRulesWindow& s, const Asked& asked) {
    if (s.editor) return;
    if (asked.add) s.editor = app::new_site_rule_editor(s.default_connections, s.cap);
    if (!s.list.selected || *s.list.selected >= s.rows.size()) return;
    const std::size_t at = *s.list.selected;
    // New may have opened the editor just above; an Edit in the same frame must not replace it.
    if (asked.edit && !s.editor) {
        s.editor = app::edit_site_rule_editor(s.rows, at, s.default_connections, s.cap);
    } else if (asked.remove) {
        s.rows.erase(s.rows.begin() + static_cast<std::ptrdiff_t>(at));
        // Without this the row that slides into the gap would be selected, and a second Delete
        // would take it as well.
        s.list.selected.reset();
    } else if (asked.up && at > 0) {
        // The selection follows the moved row, so repeated presses carry the same rule on: A, B, C
        // with C selected becomes A, C, B with index 1.
        std::swap(s.rows[at], s.rows[at - 1]);
        s.list.selected = at - 1;
    } else if (asked.down && at + 1 < s.rows.size()) {
        std::swap(s.rows[at], s.rows[at + 1]);
        s.list.selected = at + 1;
    }
}

}  // namespace

DialogAnswer site_rules_dialog(Ui& ui, SiteRulesWindow& s, Vec2 o) {
    MirrorScope span(o.x, o.x + kSiteRulesDialogSize.x);
    (void)wrapped_text(
        ui, o.x + 14, o.y + 20,
        i18n::translate("Downloads from these sites get these settings. Each one comes from the "
                        "first rule in the list that names the site and sets it; * stands for "
                        "any text: *.example.com"),
        theme::theme_colour(TR::Text), o.x + 626, 14);
    const float width = button_column(ui);
    // The column edges are laid out for a list 512 points wide and scaled to what the buttons
    // leave. At width 92 the unit is 1 and Proxy ends at 526; at 160 it is about 0.87 and Proxy
    // ends at 458. Both equal 618 - width, the right edge of the box.
    const float unit = (604 - width) / 512;
    const std::array<RowListColumn, 6> columns{{{"Site", 14 + 156 * unit},
                                                {"Connections", 14 + 232 * unit},
                                                {"User-Agent", 14 + 332 * unit},
                                                {"Headers", 14 + 378 * unit},
                                                {"Browser", 14 + 426 * unit},
                                                {"Proxy", 14 + 512 * unit}}};
    const Rect box{{o.x + 14, o.y + 62}, {o.x + 618 - width, o.y + 258}};
    s.list.label = i18n::translate("Site rules");
    const TextRowListOutcome out =
        text_row_list(ui, o.x, box, columns, cell_rows(s.rows), s.list, false, "opt-site-rules");
    // Painted after the list, into the area its rows would take.
    if (s.rows.empty()) {
        Painter p = ui.painter();
        (void)icon_label(
            ui, p, list_rows_rect(mirror(box)), EmptyStateIcon::Sites, i18n::translate("No site rules yet"),
            i18n::translate("A rule sets the connections, User-Agent, headers or proxy for one site."),
            std::nullopt, "site-rules-empty");
    }
    // Noted before act, which may open the editor in this very frame; OK and Cancel are drawn by
    // the state the frame began with.
    const bool was_open = s.editor.has_value();
    act(s, rule_buttons(ui, s, o, width, out));
    const DialogAnswer answer = ok_cancel_buttons(ui, o.x, o.y, 472, 274, !was_open);
    // Enter on a row edits it; it is no OK as well.
    if (was_open || s.editor || out.activated) return DialogAnswer::None;
    return answer;
}

// Edits `site` and `form` in place and checks neither; the answer only says which button was
// pressed.
DialogAnswer site_rule_editor(Ui& ui, std::string& site, app::ConnectionForm& form, std::uint32_t cap,
                              Vec2 o) {
    MirrorScope span(o.x, o.x + kSiteRuleEditorSize.x);
    const std::string caption(i18n::translate("Site:"));
    // The caption ends 9 points before the box. One 90 points wide gives v = 112 and runs from 13
    // to 103, inside the limit at 4; a short one leaves v at 100.
    const float v = std::max(std::ceil(text_width(ui.ctx(), ui_font(), caption)) + 22, 100.0f);
    (void)paint_fitted_text(ui, o.x + v - 9, o.y + 29, caption, theme::theme_colour(TR::Text), o.x + 4);
    // Site names read from left to right even when the window itself is mirrored.
    const Response box = framed_text_box(ui, mirror(Rect{{o.x + v, o.y + 14}, {o.x + 446, o.y + 37}}), site,
                                         true, false, BoxReading::LeftToRight);
    a11y_text(ui.ctx(), box.id, caption);
    // The error was about the old text, so typing a new site takes it away.
    if (box.changed) form.error.reset();
    (void)label_with_hover(ui, o.x + v, o.y + 51,
                           i18n::translate("example.com, or *.example.com for its subdomains"),
                           theme::theme_colour(TR::TextMuted), o.x + 446, "site-rule-hint");
    // Set in each frame before the panel is drawn, so the form never keeps an older cap.
    form.max_connections = cap;
    // The panel reports where it ended, and the buttons go 6 points under that, whatever its
    // height.
    const float bottom = connection_settings_panel(ui, form, o.x, o.y, 66, true);
    return ok_cancel_buttons(ui, o.x, o.y, 292, bottom + 6, true);
}

}  // namespace kzo::window

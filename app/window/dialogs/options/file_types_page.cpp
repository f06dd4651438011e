/*
 * Draws one options page and applies its input in the same pass, with no state of its own.
 * Positions are offsets from the origin `o`, and edits go into the `OptionsState` passed in. The
 * two text areas and their default buttons change `s.open.edited` directly, while the minimum size
 * is edited as text in `s.open.texts`. The address list is not edited here: its button only fills
 * `s.request`.
 */
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/translate.hpp"
#include "model/builtin_lists.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// A "Default" button from `left` (or ending at `right` when no left is given), at most 200 wide.
Rect default_button(Ui& ui, float top, std::optional<float> left, float right) {
    const float w = button_width(ui.ctx(), i18n::translate("Default"), 73, 200);
    // A given `left` wins and `right` is then ignored. Without one the right edge stays put and a
    // wider caption grows leftwards: `right` 389 and width 73 give x = 316.
    const float x = left ? *left : right - w;
    return Rect{{x, top}, {x + w, top + 21}};
}

// The addresses sub-window edits one address a line.
void ask_addresses(OptionsState& s) {
    OptionsSubwindow r;
    r.kind = OptionsSubwindow::Kind::Addresses;
    // The newline goes in only once there is text before it, so "a" and "b" become "a\nb" with no
    // trailing line, and an empty list gives empty text.
    for (const std::string& a : s.open.edited.excluded_addresses) r.text += (r.text.empty() ? "" : "\n") + a;
    s.request = r;
}

}  // namespace

void file_types_page(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    // A reference, not a copy: the widgets below write straight into the edited settings.
    model::Settings& e = s.open.edited;
    const Rgba8 text = theme::theme_colour(TR::Text);
    page_header(ui, o, OutlineIcon::PageFileTypes, "Downloaded file types",
                398 - text_width(ctx, ui_font_bold(), "Downloaded file types"), 58, 398);
    (void)window_label(ui, o.x + 21, o.y + 103,
                       i18n::translate("Automatically start downloading the following file types:"), text);
    text_area(ui, Rect{{o.x + 22, o.y + 110}, {o.x + 402, o.y + 169}}, e.auto_types, "auto-types", true);
    const std::string def(i18n::translate("Default"));
    if (push_button(ui, default_button(ui, o.y + 175, std::nullopt, o.x + 389), def, ButtonKind::Normal,
                    false)
            .clicked())
        e.auto_types = std::string(model::kBuiltinAutoTypes);
    (void)window_label(ui, o.x + 21, o.y + 222,
                       i18n::translate("Don't start downloading automatically from the following sites:"),
                       text);
    text_area(ui, Rect{{o.x + 22, o.y + 229}, {o.x + 402, o.y + 278}}, e.excluded_sites, "excluded-sites",
              true);
    const Rect hint =
        caption_at(ui, o.x + 21, o.y + 293, i18n::translate("(separate names by spaces)"), text);
    // The button is placed in unmirrored coordinates. In a mirrored layout the hint ends at its
    // left edge on screen, so that edge is mirrored back.
    const float hint_end = mirror_axis() ? mirror_x(hint.min.x) : hint.max.x;
    // Starts 8 after the hint, however long its translation is; the 0 for `right` is unused
    // because `left` is given.
    if (push_button(ui, default_button(ui, o.y + 284, hint_end + 8, 0), def, ButtonKind::Normal, false)
            .clicked())
        e.excluded_sites = std::string(model::kBuiltinExcludedSites);
    (void)window_label(ui, o.x + 21, o.y + 327,
                       i18n::translate("Don't start downloading automatically from the following addresses:"),
                       text);
    const std::string edit(i18n::translate("Edit list ..."));
    const float w = button_width(ctx, edit, 73, 200);
    // Ends at 389 like the number box below; at width 73 both start at 316.
    if (push_button(ui, Rect{{o.x + 389 - w, o.y + 334}, {o.x + 389, o.y + 355}}, edit, ButtonKind::Normal,
                    false)
            .clicked())
        ask_addresses(s);
    (void)caption_before(ui, o.x + 21, o.y + 383,
                         i18n::translate("Don't take files smaller than (KB, 0 = any size):"), text,
                         o.x + 316, o.x + 21, "types-min");
    (void)number_box(ui, mirror(Rect{{o.x + 316, o.y + 370}, {o.x + 389, o.y + 391}}),
                     s.open.texts.capture_min_kb, 0, 10000000, true);
}

}  // namespace kzo::window

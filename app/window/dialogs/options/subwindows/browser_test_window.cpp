/*
 * Lays out the checks from top to bottom with one running baseline that each line moves on, and
 * adds up the height of the wrapped hints to ask the window for that much growth. The buttons hang
 * from the bottom edge given by the caller instead of following the last line. Only the first
 * failed check gets help buttons. A press on the set-up button is reported through a flag that is
 * set but not cleared here, so the caller has to reset it.
 */
#include "app/window/dialogs/options/subwindows/browser_test_window.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/options_fields.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "app/window/frames/help_pages.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr std::string_view kGrowKey = "opt-test-how";

// One check's line at `y`; returns the height its hint added.
float check_line(Ui& ui, Painter& p, const app::IntegrationLine& line, std::size_t i, Vec2 o, float& y) {
    // `y` is the title's baseline and is left at the next line's. A bare title moves it by 22, a
    // detail adds 18, and a hint adds its own height; only the hint's part is returned.
    const Rgba8 text = theme::theme_colour(TR::Text);
    paint_status_mark(ui, p, o.x + 14, o.y + y - 12, line.ok ? StatusMark::Ok : StatusMark::Fail);
    float title_x = 34;
    if (line.browser) {
        browser_label(ui, p, *line.browser, std::nullopt,
                      Rect{{o.x + 34, o.y + y - 12}, {o.x + 50, o.y + y + 4}}, text);
        // The logo fills x 34 to 50, so the title moves on to 54.
        title_x = 54;
    }
    // Worded as it is drawn, so a set-up's failure follows a change of language.
    const std::string sentence = app::integration_line_text(line);
    const Rect title = window_label(ui, o.x + title_x, o.y + y, sentence, text);
    accessible_text_line(ui, title, "test-line-" + std::to_string(i), sentence);
    if (line.detail) {
        y += 18;
        // Paths keep their order in right-to-left interfaces.
        const std::string full = i18n::isolate_text(i18n::kLri, *line.detail);
        // 392 is the room from x 34 to 426. The cut falls in the middle, so both the start and the
        // end of a long path stay readable, and the hover text below gives the whole of it.
        const std::string shown = elide_middle(ui.ctx(), ui_font(), full, 392);
        const Rect at = caption_at(ui, o.x + 34, o.y + y, shown, text);
        if (shown != full) text_hover(ui, at, "test-detail", "", i, full);
    }
    float grown = 0;
    if (line.note) {
        const std::size_t n = wrapped_text(ui, o.x + 34, o.y + y + 18, *line.note, text, o.x + 426, 14);
        // The first hint line takes 18 and each further one 14: three lines give 18 + 28 = 46. A
        // count of 0 is treated as one line, which also keeps the unsigned subtraction from
        // wrapping.
        grown = 18 + 14 * static_cast<float>(n > 0 ? n - 1 : 0);
        y += grown;
    }
    y += 22;
    return grown;
}

// "How to fix it" and "Set it up" for the first failed check.
void fix_buttons(Ui& ui, const app::IntegrationLine& failed, bool setup_offered, bool& set_up_pressed, Vec2 o,
                 float top, WindowModel& door) {
    // A failure without a help topic gets neither button, and the topic is dereferenced freely
    // after this point.
    if (!failed.help_topic) return;
    const std::array<CaptionSlot, 2> slots{CaptionSlot{"How to fix it", o.x + 14, 110},
                                           CaptionSlot{"Set it up", o.x + 132, 110}};
    // The row may reach x 345, which leaves 8 before Close at 353 when translated captions need
    // wider buttons.
    const std::vector<ButtonSlot> placed = fit_button_row(ui, slots, 8, o.x + 345, 200);
    const auto button = [&](std::size_t i) {
        // Falls back to the wished-for place if the fitted row came back with fewer slots.
        const ButtonSlot b = i < placed.size() ? placed[i] : ButtonSlot{slots[i].left, slots[i].width};
        return push_button(ui, Rect{{b.left, top}, {b.left + b.width, top + 25}},
                           i18n::translate(slots[i].caption), ButtonKind::Normal, false)
            .clicked();
    };
    if (button(0)) open_help_page(door, "browser-help.md#" + *failed.help_topic);
    // `button` draws as well as answers, so it has to stay last in this condition: the second
    // button appears only when the tests before it hold.
    if (*failed.help_topic == "not-installed" && setup_offered && button(1)) set_up_pressed = true;
}

}  // namespace

SubwindowAnswer browser_test_dialog(Ui& ui, const app::BrowserTestView& view, float height,
                                    bool setup_offered, bool& set_up_pressed, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    const bool escape = escape_pressed(ctx), enter = enter_pressed(ctx);
    // Set up before anything is drawn, as the rows below are mirrored within this span.
    MirrorScope span(o.x, o.x + kBrowserTestWidth);
    Painter p = ui.painter();
    float y = 22, grown = 0;
    if (view.checking) {
        paint_status_mark(ui, p, o.x + 14, o.y + y - 12, StatusMark::Busy);
        (void)window_label(ui, o.x + 34, o.y + y, i18n::translate("Checking..."),
                           theme::theme_colour(TR::Text));
    }
    for (std::size_t i = 0; i < view.lines.size(); ++i) grown += check_line(ui, p, view.lines[i], i, o, y);
    // Passed even when it is 0, so lines with shorter hints replace an earlier, larger request.
    grow_window(ctx, kGrowKey, grown);
    // Measured from the height the caller gives: at 300 the buttons run from 254 to 279, whatever
    // the lines took.
    const float top = o.y + height - 46;
    // The order of `view.lines` decides which failure gets the buttons; later ones show only their
    // own hint.
    const auto failed = std::ranges::find_if(view.lines, [](const app::IntegrationLine& l) { return !l.ok; });
    if (failed != view.lines.end()) fix_buttons(ui, *failed, setup_offered, set_up_pressed, o, top, door);
    const bool close = push_button(ui, Rect{{o.x + 353, top}, {o.x + 426, top + 25}},
                                   i18n::translate("Close"), ButtonKind::Default, false)
                           .clicked();
    return close || enter || escape ? SubwindowAnswer::Cancel : SubwindowAnswer::None;
}

}  // namespace kzo::window

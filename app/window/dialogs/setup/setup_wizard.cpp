/*
 * Draws one frame of the wizard and turns that frame's input into an outcome. The layout runs
 * downwards: banner, strip, page, separator and buttons are each placed from the heights of what
 * stands above them. What lasts between frames is kept in `SetupState`; the page and button
 * helpers hand back small answers, and the step moves only after everything is painted. A chosen
 * language is only noted in the state, for the opener to apply.
 */
#include "app/window/dialogs/setup/setup_wizard.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <utility>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/helpers_page.hpp"
#include "app/window/dialogs/setup/setup_strip.hpp"
#include "app/window/frames/banner_head.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"

namespace kzo::window {

namespace {

struct Heads {
    std::string_view headline, subline;
};

// Returns the English texts, which `setup_wizard` translates before it paints them. The extension
// step leaves the switch with a break, so its texts after the switch also serve as the function's
// final return.
Heads heads_of(const SetupState& state, SetupStep step) {
    switch (step) {
        case SetupStep::LanguageStep:
            return {"Choose a language",
                    "Kivo Download Manager shows every window in it. View → Language changes it later."};
        case SetupStep::VideoHelpersStep:
            // The helper count in the text follows `needs_runtime`: three when a runtime is needed
            // as well, otherwise two.
            if (state.helpers_step && state.helpers_step->needs_runtime)
                return {"Download videos from YouTube and 1,000+ sites",
                        "Three free helpers make it work. Get them now, and saving a video is one click away "
                        "when "
                        "you find one."};
            return {
                "Download videos from YouTube and 1,000+ sites",
                "Two free helpers make it work. Get them now, and saving a video is one click away when you "
                "find one."};
        case SetupStep::BrowserExtensionStep:
            break;
    }
    return {"Catch downloads from your browser",
            "Add the free extension: files you download in your browser come here, and videos get a Download "
            "button."};
}

// The picked language reported once when it is another than the one reported last.
void report_language(SetupState& state) {
    if (!state.picker) return;
    // This check makes repeated calls harmless: the picker's change and leaving the step may both
    // report the same choice, and the second call finds it in `last_reported_language` and stops.
    if (!app::language_changed(state.picker->selected, state.last_reported_language)) return;
    state.last_reported_language = state.picker->selected;
    state.language_to_apply = state.picker->selected;
}

// A default answer asks for the plain page height, so a page whose state is absent causes no
// growth and no step change. `activated` moves the wizard on just as Next does.
struct PageAnswer {
    float need = kSetupPageHeight;
    bool activated = false;
};

PageAnswer run_page(SetupState& state, Ui& ui, WindowModel& door, float x, float body, float page_height) {
    switch (state.step_kinds[state.current_step]) {
        case SetupStep::LanguageStep: {
            if (!state.picker) return {};
            // The picker takes its height from the granted page height, 350 - 18 = 332 with no
            // growth, while the step reports a constant need and so never asks for growth itself.
            const LanguagePickResult r =
                language_picker(ui, *state.picker, {x, body}, PickerLayout{18, 6, 484, page_height - 18});
            if (r.changed) report_language(state);
            return {kSetupPageHeight, r.activated};
        }
        case SetupStep::VideoHelpersStep:
            if (!state.helpers_step) return {};
            return {helpers_page(*state.helpers_step, ui, door, x, body), false};
        case SetupStep::BrowserExtensionStep:
            break;
    }
    if (!state.extension_page) return {};
    // Asks for another frame within a second, so the page is drawn again and can show a new status
    // even when the user does nothing.
    ui.ctx().request_repaint_after(std::chrono::seconds(1));
    const ExtensionStepPage page = state.extension_page(ui, x, body);
    const auto lines = static_cast<float>(std::max<std::size_t>(page.status_lines, 1));
    // Three browsers and one status line need 3 * 34 + 32 + 14 + 24 = 172, which fits into 350.
    // Eight browsers and two lines need 272 + 32 + 28 + 24 = 356, so the window grows by 6. Zero
    // status lines count as one.
    return {static_cast<float>(page.browsers) * 34 + 32 + lines * 14 + 24, false};
}

struct Pressed {
    bool back = false, close = false, next = false;
};

Pressed buttons(SetupState& state, Ui& ui, float x, float top) {
    // With a single step both flags are true: Back is disabled, the second button reads Finish and
    // there is no Close.
    const bool first = state.current_step == 0;
    const bool last = state.current_step + 1 == state.step_kinds.size();
    const std::string_view next = last ? "Finish" : "Next";
    std::vector<std::pair<std::string_view, float>> row{{"Back", 80}, {next, 80}};
    if (!last) row.emplace_back("Close", 80);
    // The slots are used by their place in `row`: 0 is Back, 1 is Next or Finish, 2 is Close. Slot
    // 2 exists only when this is not the last step, so each use of it must stay behind `!last`.
    std::vector<ButtonSlot> slots = right_aligned_button_row(ui, row, x + 502, 8, 160);
    // Moves Back and Next together, which sets Close apart from them by 10 pt more.
    if (!last) {
        slots[0].left -= 10;
        slots[1].left -= 10;
    }
    const auto at = [&](std::size_t i) {
        return Rect::from_size({slots[i].left, top}, {slots[i].width, 25});
    };
    Pressed out;
    const Response back = access_key_button(
        ui, at(0), "Back", first ? ButtonKind::Disabled : ButtonKind::Normal, false, false, 0);
    const bool on_language = state.step_kinds[state.current_step] == SetupStep::LanguageStep;
    // The id is worked out from the same rectangle the button gets below, so the focus can be
    // requested before the button is drawn. The two must stay in step.
    const Id next_id = widget_id(ui, "button", at(1));
    // Next takes the focus only when nothing else holds it, and never on the language step, where
    // the picker is the page's main control.
    if (!on_language && !ui.ctx().focused()) ui.ctx().request_focus(next_id);
    const Response go = access_key_button(ui, at(1), next, ButtonKind::Default, !on_language, false, 0);
    out.back = back.clicked() && !first;
    // The click changes the step. Giving up the focus lets the check above hand it to Next on the
    // new step's first frame instead of leaving it on Back.
    if (out.back && back.has_focus) ui.ctx().surrender_focus(back.id);
    out.next = go.clicked();
    if (out.next && go.has_focus) ui.ctx().surrender_focus(go.id);
    if (!last)
        out.close = access_key_button(ui, at(2), "Close", ButtonKind::Normal, false, false, 0).clicked();
    return out;
}

}  // namespace

std::string_view setup_step_name(SetupStep step) {
    switch (step) {
        case SetupStep::LanguageStep:
            return "Language";
        case SetupStep::VideoHelpersStep:
            return "Video helpers";
        case SetupStep::BrowserExtensionStep:
            break;
    }
    return "Browser extension";
}

// The returned outcome is all the caller learns about closing: nothing here shuts the window.
// `page_height` carries the growth granted so far, while this frame's need is passed on through
// `grow_window`.
SetupOutcome setup_wizard(SetupState& state, Ui& ui, WindowModel& door, float x, float y, float page_height) {
    Context& ctx = ui.ctx();
    // Must come before the clamp below, where `size() - 1` would wrap around for an empty list.
    if (state.step_kinds.empty()) return SetupOutcome::Closed;
    state.current_step = std::min(state.current_step, state.step_kinds.size() - 1);
    // Both keys are read before the page and the buttons run, so nothing those do in this frame
    // can alter the two answers.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    MirrorScope span(x, x + kSetupWidth);
    Painter p = ui.painter();
    // Kept for the whole frame: the language report below concerns the step that was painted, not
    // the one moved to.
    const SetupStep step = state.step_kinds[state.current_step];
    const Heads heads = heads_of(state, step);
    const float extra = banner_head(ui, p, x, y, kSetupBannerKey, i18n::translate(heads.headline),
                                    i18n::translate(heads.subline));
    const float strip_top = y + kBannerHeight + extra;
    std::vector<std::string> names;
    for (SetupStep s : state.step_kinds) names.emplace_back(i18n::translate(setup_step_name(s)));
    paint_setup_strip(ui, p, x, strip_top, names, state.current_step);
    const float body = strip_top + 36;
    const PageAnswer page = run_page(state, ui, door, x, body, page_height);
    // Only the part above 350 is asked for, and a smaller page gives 0, never a negative growth.
    grow_window(ctx, kSetupPageKey, std::max(0.0f, page.need - kSetupPageHeight));
    etched_separator(p, x + 16, body + page_height + 4, 488);
    const Pressed pressed = buttons(state, ui, x, body + page_height + 15);
    // Back is weighed first and returns, so a frame that has both a Back click and Enter goes back
    // and does not step forward again.
    if (pressed.back && state.current_step > 0) {
        --state.current_step;
        return SetupOutcome::Open;
    }
    // Closing wins over moving on when Escape and Enter fall into one frame.
    if (pressed.close || escape) return SetupOutcome::Closed;
    if (pressed.next || enter || page.activated) {
        // Leaving the step reports the selection once more, which covers one the picker never
        // flagged as changed, such as a preselected language accepted with Next.
        if (step == SetupStep::LanguageStep) report_language(state);
        // On the last of three steps 2 + 1 == 3 finishes, and `current_step` stays a valid index.
        if (state.current_step + 1 == state.step_kinds.size()) return SetupOutcome::Finished;
        ++state.current_step;
        // This frame painted the step just left, so another one is needed to show the new step
        // without waiting for input.
        ctx.request_repaint();
    }
    return SetupOutcome::Open;
}

}  // namespace kzo::window

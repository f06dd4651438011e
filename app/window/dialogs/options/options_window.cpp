#include "app/window/dialogs/options/options_window.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "app/core/view/desktop.hpp"
#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/confirm/confirm_window.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_samples.hpp"
#include "app/window/dialogs/options/options_subwindows.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"

namespace kzo::window {

namespace {

using Kind = OptionsSubwindow::Kind;

constexpr std::string_view kSubwindowIds[] = {
    "opt-login",
    "opt-exception",
    "opt-panels",
    "opt-keys",
    "opt-progress",
    "opt-test",
    "opt-addresses",
    "opt-dns",
    "opt-account",
    "opt-pair",
    "opt-archive-passwords",
    "opt-site-rules",
    "opt-allowed-certs",
};

Id state_key() {
    return Id::of(kOptionsId).with("state");
}

void draw_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    switch (s.page) {
        case 0:
            general_page(ui, s, o);
            break;
        case 1:
            file_types_page(ui, s, o);
            break;
        case 2:
            save_to_page(ui, s, o);
            break;
        case 3:
            downloads_page(ui, s, o, door);
            break;
        case 4:
            connection_page(ui, s, o);
            break;
        case 5:
            proxy_page(ui, s, o, door);
            break;
        case 6:
            sites_logins_page(ui, s, o);
            break;
        case 7:
            accounts_page(ui, s, o, door);
            break;
        case 8:
            sounds_page(ui, s, o, door);
            break;
        case 10:
            archives_page(ui, s, o, door);
            break;
        case 11:
            remote_page(ui, s, o, door);
            break;
        default:  // 9, and a number past the last page
            regional_page(ui, s, o);
            break;
    }
}

// The Options command's requests: the state made when the window is closed (one survey per opening), the
// page when a request names one.
void take_requests(WindowModel& door, WindowsState& windows, Context& ctx) {
    bool asked = false;
    std::optional<std::size_t> page;
    std::erase_if(windows.waiting, [&](const app::WindowRequest& r) {
        if (r.kind != app::WindowKind::Options) return false;
        asked = true;
        if (r.item) page = static_cast<std::size_t>(*r.item);
        return true;
    });
    if (!asked) return;
    auto& open = ctx.memory().get_or<std::optional<OptionsState>>(state_key());
    if (!open) {
        open.emplace();
        open->open = door.options().options_opening();
        open->survey = door.options().start_tool_survey();
    }
    if (page) open->page = *page;
    ctx.request_repaint();
}

// What the survey found, taken once; a choice the user made by hand stays.
void poll_survey(Context& ctx, OptionsState& s) {
    if (!s.survey) return;
    auto [status, value] = s.survey->recv_for(std::chrono::milliseconds(0));
    if (status == platform::RecvStatus::Timeout) {
        ctx.request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    s.survey.reset();
    if (!value) return;
    app::ToolSurvey kept = s.found.value_or(app::ToolSurvey{});
    kept.hatchzip = value->hatchzip;
    if (!s.seven_zip_by_hand) kept.seven_zip = value->seven_zip;
    if (!s.cookie_browser_by_hand) {
        kept.cookie_browser = value->cookie_browser;
        s.open.cookie_browser = value->cookie_browser;
    }
    s.found = std::move(kept);
}

// "Find 7-Zip automatically"'s answer, taken once; it outranks the survey as a choice made on the page.
void poll_7zip_lookup(Context& ctx, OptionsState& s) {
    if (!s.seven_zip_lookup) return;
    auto [status, value] = s.seven_zip_lookup->recv_for(std::chrono::milliseconds(0));
    if (status == platform::RecvStatus::Timeout) {
        ctx.request_repaint_after(std::chrono::milliseconds(50));
        return;
    }
    s.seven_zip_lookup.reset();
    if (!value) return;
    app::ToolSurvey kept = s.found.value_or(app::ToolSurvey{});
    kept.seven_zip = *value;
    s.found = std::move(kept);
    s.seven_zip_by_hand = true;
}

// Yes brings the five built-in categories back into the working copy; No only closes the question.
void ask_restore(Ui& root, WindowsState& windows, OptionsState& s) {
    const std::string question = app::restore_categories_question();
    const ConfirmAnswer answer = confirm_window(root, windows, question, "Restore the built-in categories");
    if (answer == ConfirmAnswer::Keep) return;
    s.restore_prompt = false;
    if (answer == ConfirmAnswer::Yes) {
        app::restore_builtin_categories(s.open.edited);
        s.category = app::clamp_category_choice(s.open.edited, s.category);
        s.open.folder_text = app::category_folder_text(s.open.edited, s.category, s.open.default_folder);
    }
    root.ctx().request_repaint();
}

}  // namespace

std::string_view options_subwindow_id(OptionsSubwindow::Kind kind) {
    return kSubwindowIds[static_cast<std::size_t>(kind)];
}

OptionsOutcome options_window(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    // A sub-window's request or the category editor open: OK, Enter and Escape wait.
    // The shortcut recorder listening has the keyboard: its Escape and Enter are not the window's.
    const bool child_open = s.request.has_value() || s.editor_asked || s.restore_prompt || s.hotkey_recording;
    MirrorScope span(o.x, o.x + kOptionsWidth);
    if (const auto chosen = options_tabs(ui, o, s.page)) {
        s.page = *chosen;
        ctx.request_repaint();
    }
    category_editor_requests(ui, s, door);
    s.enter_taken = false;
    draw_page(ui, s, o, door);
    const float bottom = o.y + 477 + grown_height(ctx, kGeneralGrowKey).value_or(0);
    const auto button = [&](float x) { return Rect::from_size({o.x + x, bottom}, {73, 21}); };
    if (s.page == 2 &&
        push_button(ui, Rect{{o.x + 21, bottom}, {o.x + 253, bottom + 21}},
                    i18n::translate("Restore the built-in categories"), ButtonKind::Normal, false)
            .clicked()) {
        app::commit_category_folder(s.open, s.category, s.open.default_folder);
        s.restore_prompt = true;
    }
    const bool ok = push_button(ui, button(269), i18n::translate("OK"), ButtonKind::Default, false).clicked();
    if (push_button(ui, button(350), i18n::translate("Help"), ButtonKind::Normal, false).clicked())
        door.run(app::Command::help_page("options.md"));
    if (child_open) return OptionsOutcome::None;
    if (escape) return OptionsOutcome::Cancel;
    if (ok || (enter && !s.enter_taken)) return OptionsOutcome::Ok;
    return OptionsOutcome::None;
}

OptionsState* open_options_state(Context& ctx) {
    auto* open = ctx.memory().get_mut<std::optional<OptionsState>>(state_key());
    return open != nullptr && *open ? &**open : nullptr;
}

std::string live_show_hide_hotkey(Context& ctx, const model::Settings& stored) {
    const OptionsState* open = open_options_state(ctx);
    return open != nullptr ? open->open.edited.show_hide_hotkey : stored.show_hide_hotkey;
}

void options_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    take_requests(door, windows, ctx);
    auto* open = ctx.memory().get_mut<std::optional<OptionsState>>(state_key());
    if (open == nullptr || !*open) return;
    OptionsState& s = **open;
    apply_options_samples(door, ctx, s);
    poll_survey(ctx, s);
    poll_7zip_lookup(ctx, s);
    s.snooze = door.options().completion_snooze();
    const SecondaryWindow w{kOptionsId,
                            native_bidi_text(i18n::translate("Kivo Download Manager Configuration")),
                            {kOptionsWidth, kOptionsHeight + grown_height(ctx, kGeneralGrowKey).value_or(0)}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) {
            return options_window(ui, s, {x, y}, door);
        },
        [](OptionsOutcome outcome) { return outcome != OptionsOutcome::None; });
    if (s.restore_prompt) ask_restore(root, windows, s);
    // Acts at once, before and whatever the window's answer.
    if (std::exchange(s.resume_snooze, false)) door.options().end_completion_snooze();
    const OptionsOutcome outcome = frame.kept     ? OptionsOutcome::None
                                   : frame.closed ? OptionsOutcome::Cancel
                                                  : frame.result;
    if (outcome == OptionsOutcome::None) {
        // In the same frame, so a window asked for by a click opens at once.
        if (s.request) options_subwindows(door, windows, root, s);
        return;
    }
    if (outcome == OptionsOutcome::Ok)
        door.options().confirm_options(s.open.at_open, s.open.edited, s.open.texts);
    // Cancel leaves the remote control as "Pair a device..." put it: a phone may be pairing over it.
    // The close box can end Options over its pairing window, whose code goes with it.
    if (s.request && s.request->kind == OptionsSubwindow::Kind::Pair)
        door.options().withdraw_pairing_code(s.request->pairing);
    open->reset();
    ctx.request_repaint();
}

}  // namespace kzo::window

#include "app/window/dialogs/setup/setup_window.hpp"

#include <algorithm>
#include <memory>
#include <utility>

#include "app/core/view/setup.hpp"
#include "app/core/view/video.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/extension_page.hpp"
#include "app/window/dialogs/setup/helpers_page.hpp"
#include "app/window/dialogs/tools/language_window.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/frames/help_pages.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"

namespace kzo::window {

namespace {

// What the window keeps for the run; shared, as the wizard's state cannot be copied.
struct SetupMemory {
    bool first_start_checked = false;
    bool extension_offered = false;
    std::optional<SetupState> state;
};

SetupMemory& memory(Context& ctx) {
    auto& kept = ctx.memory().get_or<std::shared_ptr<SetupMemory>>(Id::of(kSetupId).with("state"));
    if (!kept) kept = std::make_shared<SetupMemory>();
    return *kept;
}

// The browser extension's page inside the wizard: its state made once with the step and refreshed every
// frame, as the extension window does with its own.
ExtensionStepBody extension_step_body(WindowModel& door) {
    auto page = std::make_shared<app::ExtensionPageState>(door.setup().extension_page_state());
    return [page, &door](Ui& ui, float x, float top) {
        refresh_extension_page(*page, door, ui.ctx());
        bool safari_requested = false;
        const ExtensionPageShown shown = extension_page(*page, ui, x, top, 12, safari_requested);
        const std::size_t browsers = std::max<std::size_t>(page->browsers.size(), 1);
        const float link_y = top + 14 + kExtensionRowHeight * static_cast<float>(browsers) + 32 +
                             kExtensionStatusLine * static_cast<float>(shown.status_lines);
        Painter p = ui.painter();
        if (install_by_hand_link(ui, p, x + 18, link_y) && page->actions.open_address)
            page->actions.open_address(help_page_url(kExtensionGuidePage, i18n::active_language_code()));
        return ExtensionStepPage{browsers, std::max<std::size_t>(shown.status_lines, 1)};
    };
}

void mark_asked(WindowModel& door) {
    door.change_settings([](model::Settings& s) {
        s.language_asked = true;
        s.helpers_asked = true;
    });
}

// The language chosen in the wizard, applied at once: the one in effect anyway keeps following the system.
void apply_language(WindowModel& door, std::optional<std::string> code) {
    code = app::language_to_send(std::move(code), current_language_code());
    door.change_settings([&](model::Settings& s) {
        s.language = code;
        s.language_asked = true;
    });
    i18n::apply_language_choice(code ? std::optional<std::string_view>(*code) : std::nullopt);
    door.repaint()();
}

void first_start(WindowModel& door, SetupMemory& kept) {
    if (kept.first_start_checked) return;
    kept.first_start_checked = true;
    const app::FirstStart decided = door.setup().first_start(kept.extension_offered);
    if (!decided.need) return;
    kept.state = new_setup_state(door, *decided.need, decided.tools);
    kept.extension_offered = true;
    if (!kept.state) mark_asked(door);
}

float window_height(Context& ctx, float& page_height) {
    const std::optional<float> banner = grown_height(ctx, kSetupBannerKey);
    const float b = banner ? *banner + kBannerHeight + 36 : 120;
    page_height = kSetupPageHeight + grown_height(ctx, kSetupPageKey).value_or(0);
    return b + page_height + 50;
}

}  // namespace

std::optional<SetupState> new_setup_state(WindowModel& door, const app::Need& need,
                                          const std::optional<std::filesystem::path>& tools) {
    SetupState state;
    if (need.language) {
        state.step_kinds.push_back(SetupStep::LanguageStep);
        state.picker.emplace();
        state.picker->hide_system_row = true;
        state.picker->selected = current_language_code();
    }
    if (need.helpers) {
        state.step_kinds.push_back(SetupStep::VideoHelpersStep);
        state.helpers_step = new_helpers_step(door, tools);
    }
    if (need.extension) {
        state.step_kinds.push_back(SetupStep::BrowserExtensionStep);
        state.extension_page = extension_step_body(door);
    }
    if (state.step_kinds.empty()) return std::nullopt;
    state.last_reported_language = current_language_code();
    return state;
}

bool first_start_weighed_extension(Context& ctx) {
    return memory(ctx).extension_offered;
}

void setup_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    SetupMemory& kept = memory(ctx);
    first_start(door, kept);
    if (!kept.state) return;
    SetupState& state = *kept.state;
    const SetupStep before = state.step_kinds[state.current_step];
    float page_height = kSetupPageHeight;
    const float height = window_height(ctx, page_height);
    const SecondaryWindow w{kSetupId,
                            native_bidi_text(i18n::translate("Welcome to Kivo Download Manager")),
                            {kSetupWidth, height}};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float, float x, float y) { return setup_wizard(state, ui, door, x, y, page_height); },
        [](SetupOutcome o) { return o != SetupOutcome::Open; });
    if (frame.kept) return;
    const bool ended = frame.closed || frame.result != SetupOutcome::Open;
    const SetupStep now = state.step_kinds[state.current_step];
    const bool language_showing = now == SetupStep::LanguageStep && !ended;
    if (!language_showing && state.language_fonts) fonts::load_fonts(ctx, false);
    state.language_fonts = language_showing;
    if (now != before) ctx.request_repaint();
    if (auto code = std::exchange(state.language_to_apply, std::nullopt))
        apply_language(door, std::move(*code));
    if (!ended) return;
    kept.state.reset();
    mark_asked(door);
    // The next pass no longer shows the window, which closes it.
    ctx.request_repaint();
}

SetupState* open_setup_state(Context& ctx) {
    SetupMemory& kept = memory(ctx);
    return kept.state ? &*kept.state : nullptr;
}

void open_setup_sample(Context& ctx, WindowModel& door, std::string_view argument) {
    SetupMemory& kept = memory(ctx);
    kept.first_start_checked = true;
    kept.state =
        new_setup_state(door, app::Need{true, true, false}, door.videos().probe_video_helpers().tools);
    if (kept.state && argument == "helpers") kept.state->current_step = 1;
    ctx.request_repaint();
}

}  // namespace kzo::window

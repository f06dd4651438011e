/*
 * Paints one row per installed browser and the status area below them, anew each frame from the
 * page state. Each row works out its store address, button caption and connected mark, then hands
 * a click to the callbacks in state.actions. Vertical positions follow from the row count, and the
 * number of wrapped status lines goes back to the caller, which can make room for them. The
 * painting code never updates the status, so refresh_extension_page has to run first.
 */
#include "app/window/dialogs/setup/extension_page.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_fields.hpp"
#include "app/window/frames/banner_head.hpp"
#include "app/window/frames/help_pages.hpp"
#include "app/window/frames/setup_services.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr float kRight = 502;  // pt from x: the rows' and the status line's right edge

// The name in the bold interface font with its baseline at (left, baseline); its readable label.
void paint_row_name(Ui& ui, Painter& p, float left, float baseline, std::string_view name, std::size_t i) {
    Context& ctx = ui.ctx();
    const Rgba8 colour = theme::theme_colour(TR::Text);
    const auto block = layout_text(ctx, ui_font_bold(), name, colour);
    const float width = block->rect.width();
    // In a mirrored layout the name ends at the mirrored point, so its width comes off: a mirrored
    // left of 457 and a width of 80 paint from 377. The readable label below still gets the
    // unmirrored coordinates.
    const float painted_left = mirror_axis() ? mirror_x(left) - width : left;
    (void)paint_text_block(ctx, p, painted_left, baseline, block, colour);
    readable_label_indexed(ui, {{left, baseline - 12}, {left + width, baseline + 4}},
                           {"extension", "name", i}, name);
}

// A row without a store address leads to the guide in the active language. When the browser's
// program is known, the address is opened with that program, otherwise through open_address. An
// unset callback makes the click do nothing.
void open_row(app::ExtensionPageState& state, const platform::InstalledBrowser& browser,
              const std::optional<std::string>& store) {
    const std::string address =
        store ? *store : help_page_url(kExtensionGuidePage, i18n::active_language_code());
    if (browser.exe) {
        if (state.actions.open_in_program) state.actions.open_in_program(*browser.exe, address);
    } else if (state.actions.open_address) {
        state.actions.open_address(address);
    }
}

// One row can have several connection names, and a match of any of them is enough. Until a status
// is in, no row counts as connected.
bool connected(const app::ExtensionPageState& state, std::string_view row_name) {
    if (!state.status) return false;
    const auto& names = state.status->connected_browsers;
    return std::ranges::any_of(app::connection_names(row_name), [&](std::string_view name) {
        return std::ranges::find(names, name) != names.end();
    });
}

// Linux has no Safari: no row asks for its steps.
void browser_row(app::ExtensionPageState& state, Ui& ui, Painter& p, float x, float r, std::size_t i) {
    // A copy, so the name and path stay valid through the button's callback even if state.browsers
    // changes meanwhile.
    const platform::InstalledBrowser browser = state.browsers[i];
    const auto store = app::row_store_address(browser.name, app::store_settings());
    const std::optional<std::string> path =
        browser.exe ? std::optional<std::string>(browser.exe->string()) : std::nullopt;
    browser_label(ui, p, browser.name, path, Rect::from_size({x + 22, r + 4}, {16, 16}),
                  theme::theme_colour(TR::TextMuted));
    // The fallback is for display only; the store lookup and the connection check use browser.name
    // even when it is empty.
    const std::string shown =
        browser.name.empty() ? std::string(i18n::translate("Your browser")) : browser.name;
    paint_row_name(ui, p, x + 45, r + 16, shown, i);
    const std::string_view caption = app::row_button_caption(store.has_value());
    const std::array<std::pair<std::string_view, float>, 1> buttons{std::pair{caption, 150.0f}};
    const ButtonSlot slot = right_aligned_button_row(ui, buttons, x + kRight, 8, 220).front();
    if (connected(state, browser.name)) {
        // Placed from the slot's own left edge, so the mark follows the button if the row gives it
        // another width or position.
        const Rect mark = paint_ok_line(ui, p, slot.left - 10, r + 16, i18n::translate("Connected"),
                                        theme::theme_colour(TR::Success));
        readable_label_indexed(ui, mark, {"extension", "connected", i}, i18n::translate("Connected"));
    }
    const Response pressed =
        access_key_button(ui, Rect::from_size({slot.left, r}, {slot.width, 25}), caption,
                          i == 0 ? ButtonKind::Accent : ButtonKind::Normal, false, false, 0);
    // Rows can share a visible caption, so the spoken text adds the browser's name to tell their
    // buttons apart. A nameless row gets no such text.
    if (!browser.name.empty()) {
        const std::string_view spoken = app::row_button_spoken(store.has_value());
        a11y_text(ui.ctx(), pressed.id,
                  i18n::format_named(i18n::translate(spoken), {{"name", browser.name}}));
    }
    if (pressed.clicked()) open_row(state, browser, store);
}

std::size_t status_line(app::ExtensionPageState& state, Ui& ui, Painter& p, float x, float s) {
    const auto& status = state.status;
    // A missing status lands here too, so the setup error shows only once a status has reported
    // that the host is not ready.
    if (!status || status->host_ready) {
        std::string_view text = "Checking...";
        TR colour = TR::TextMuted;
        if (status && status->extension_seen) {
            text = "Connected: downloads from your browser now come here.";
            colour = TR::Success;
        } else if (status) {
            text = "Once it is added, this window says so. Chrome may also ask by itself at its next start.";
        }
        return readable_wrapped_text(ui, p, x + 18, s, i18n::translate(text), theme::theme_colour(colour),
                                     x + kRight, kExtensionStatusLine, {"extension", "status"}, false);
    }
    const std::array<std::pair<std::string_view, float>, 1> buttons{
        std::pair{std::string_view("Set it up"), 110.0f}};
    // Laid out before the explanation, which wraps 10 pt short of this button's left edge.
    const ButtonSlot slot = right_aligned_button_row(ui, buttons, x + kRight, 8, 180).front();
    // The button call stands first in the condition so that the button is still drawn when
    // start_setup is unset.
    if (access_key_button(ui, Rect::from_size({slot.left, s - 4}, {slot.width, 25}), "Set it up",
                          ButtonKind::Accent, false, false, 0)
            .clicked() &&
        state.actions.start_setup)
        state.actions.start_setup();
    const std::string_view why =
        "Browser integration isn't set up on this computer, so no browser can reach Kivo Download Manager "
        "yet.";
    return readable_wrapped_text(ui, p, x + 18, s, i18n::translate(why), theme::theme_colour(TR::Error),
                                 slot.left - 10, kExtensionStatusLine, {"extension", "why"}, false);
}

}  // namespace

ExtensionPageShown extension_page(app::ExtensionPageState& state, Ui& ui, float x, float y, float top,
                                  bool& /*safari_requested*/) {
    Painter p = ui.painter();
    for (std::size_t i = 0; i < state.browsers.size(); ++i)
        browser_row(state, ui, p, x, y + top + kExtensionRowHeight * static_cast<float>(i), i);
    // With top 100 and three browsers the status starts 100 + 3 * 34 + 20 = 222 pt below y; with
    // no browsers, 120 pt below.
    const float s = y + top + kExtensionRowHeight * static_cast<float>(state.browsers.size()) + 20;
    const std::size_t lines = status_line(state, ui, p, x, s);
    return {state.status && state.status->extension_seen, lines};
}

bool install_by_hand_link(Ui& ui, Painter& painter, float x, float y) {
    if (!app::extension_store_address(app::store_settings())) return false;
    return link_label(ui, painter, x, y, "Install it by hand", "by-hand");
}

void refresh_extension_page(app::ExtensionPageState& state, WindowModel& door, Context& ctx) {
    app::PageWake wake;
    wake.now = door.repaint();
    // Holds the context by reference, so the context must outlive any copy of this callback.
    wake.after = [&ctx](std::chrono::milliseconds delay) { ctx.request_repaint_after(delay); };
    app::refresh_extension_page(state, wake);
}

}  // namespace kzo::window

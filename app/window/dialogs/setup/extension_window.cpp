/*
 * Runs the extension window: decides when it opens, paints the banner, page and buttons, and acts
 * on the user's choice. An engaged page in the state kept in the context's memory means the window
 * is wanted. extension_window_step fills it from a named request or the once-per-run offer,
 * refreshes it, then paints through extension_banner, whose BannerChoice either keeps the page or
 * lets finish drop it. Text that needs more room records its growth under a key, and the step adds
 * that growth to the window's height.
 */
#include "app/window/dialogs/setup/extension_window.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/setup/extension_page.hpp"
#include "app/window/dialogs/setup/setup_window.hpp"
#include "app/window/frames/banner_head.hpp"
#include "app/window/frames/help_pages.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kBannerKey = "extension-banner";
constexpr std::string_view kStatusKey = "extension-status";
// Any value but 0 (close) and 1 (never ask), the two that banner_buttons writes.
constexpr std::uint8_t kNoClick = 2;

// Close is the last caption in both layouts, so its index depends on whether the extension was
// seen: 1 beside "Don't ask again", 0 when it stands alone.
void banner_buttons(Ui& ui, float x, float top, bool seen, std::uint8_t& click) {
    std::vector<std::pair<std::string_view, float>> captions;
    if (!seen) captions.emplace_back("Don't ask again", 130.0f);
    captions.emplace_back("Close", 90.0f);
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, x + 502, 8, 200);
    const auto at = [&](std::size_t i) {
        return Rect::from_size({slots[i].left, top}, {slots[i].width, 25});
    };
    const std::size_t close_at = captions.size() - 1;
    // Without the check of seen, index 0 would be the Close button, handled here as a refusal.
    const bool never =
        !seen &&
        access_key_button(ui, at(0), captions[0].first, ButtonKind::Normal, false, false, 0).clicked();
    const bool close =
        access_key_button(ui, at(close_at), captions[close_at].first, ButtonKind::Default, false, false, 0)
            .clicked();
    // Enter counts as Close. The refusal is written last, so it wins if both arrive in one frame.
    if (close || enter_pressed(ui.ctx())) click = 0;
    if (never) click = 1;
}

}  // namespace

float extension_content_height(std::size_t browsers) {
    // 100 pt lie above the first row and 104 below the last: two browsers give 68 + 204 = 272 pt.
    // Growth is not included.
    return kExtensionRowHeight * static_cast<float>(browsers) + 100 + 104;
}

BannerChoice extension_banner(float width, app::ExtensionPageState& page, Ui& ui, float x, float y,
                              float height, std::uint8_t& click, bool& safari_requested) {
    Context& ctx = ui.ctx();
    const bool escape = escape_pressed(ctx);
    MirrorScope span(x, x + width);
    Painter p = ui.painter();
    const float grown = banner_head(
        ui, p, x, y, kBannerKey, i18n::translate("Catch downloads from your browser"),
        i18n::translate("Add the free extension: files you download in your browser come here, and "
                        "videos get a Download button."));
    const ExtensionPageShown shown = extension_page(page, ui, x, y + grown, 100, safari_requested);
    // Three status lines fit the base height, so five lines ask for 2 * 14 = 28 pt more. Taking
    // the maximum first keeps the unsigned subtraction from wrapping.
    grow_window(ctx, kStatusKey,
                static_cast<float>(std::max<std::size_t>(shown.status_lines, 3) - 3) * kExtensionStatusLine);
    etched_separator(p, x + 16, y + grown + height - 46, 488);
    if (install_by_hand_link(ui, p, x + 18, y + grown + height - 19) && page.actions.open_address)
        page.actions.open_address(help_page_url(kExtensionGuidePage, i18n::active_language_code()));
    banner_buttons(ui, x, y + grown + height - 36, shown.extension_seen, click);
    // Taking the click also clears it, so one press cannot decide a later frame too. A button or
    // Enter ranks above Escape.
    const std::uint8_t clicked = std::exchange(click, kNoClick);
    if (clicked == 0) return BannerChoice::Close;
    if (clicked == 1) return BannerChoice::NeverAsk;
    return escape ? BannerChoice::Close : BannerChoice::Stay;
}

namespace {

struct ExtensionWindow {
    std::optional<app::ExtensionPageState> page;
    bool offered = false;  // considered once per run
    std::uint8_t click = kNoClick;
    bool safari_requested = false;
};

std::shared_ptr<ExtensionWindow>& window_state(Context& ctx) {
    return ctx.memory().get_or<std::shared_ptr<ExtensionWindow>>(Id::of(kExtensionWindowId).with("state"));
}

// Accepts the bare id or the id followed by a colon and more text, and removes the matching
// requests from the queue as it looks.
bool asked_by_name(WindowsState& windows) {
    return std::erase_if(windows.waiting, [](const app::WindowRequest& r) {
               return r.kind == app::WindowKind::Named &&
                      (r.name == kExtensionWindowId ||
                       r.name.starts_with(std::string(kExtensionWindowId) + ":"));
           }) > 0;
}

// After the first-start questions, once per run, while the extension was never seen; not in a run whose
// first start already weighed it.
void offer(WindowModel& door, ExtensionWindow& w, Context& ctx) {
    if (w.offered) return;
    const auto settings = door.settings();
    if (!settings->language_asked || !settings->helpers_asked) return;
    // Set only once both questions are answered, so earlier frames keep trying. From here the
    // offer is spent, even if the checks below decline it.
    w.offered = true;
    if (first_start_weighed_extension(ctx)) return;
    if (door.setup().extension_step_needed()) w.page = door.setup().extension_page_state();
}

void finish(WindowModel& door, ExtensionWindow& w, BannerChoice choice) {
    w.page.reset();
    if (choice == BannerChoice::NeverAsk)
        door.change_settings([](model::Settings& s) { s.extension_never_ask = true; });
}

}  // namespace

void extension_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& held = window_state(ctx);
    if (!held) held = std::make_shared<ExtensionWindow>();
    ExtensionWindow& w = *held;
    // The request check stands first so that requests are consumed while the window is already
    // open; left waiting, they would reopen it after it closes.
    if (asked_by_name(windows) && !w.page) {
        w.offered = true;
        w.page = door.setup().extension_page_state();
    }
    // Cannot replace an open page: whatever fills the page also sets offered.
    offer(door, w, ctx);
    // While the popup may not show, the page is kept and the next step tries again.
    if (!w.page || !may_show_popup(windows.hold, {kExtensionHoldKind, 0}, frame_time(windows))) return;
    refresh_extension_page(*w.page, door, ctx);
    ctx.request_repaint_after(std::chrono::seconds(1));
    const float content = extension_content_height(w.page->browsers.size());
    // Both growths are read before the contents are painted, so growth recorded during this frame
    // can change the window's size only in a later one.
    const float status_grown = grown_height(ctx, kStatusKey).value_or(0);
    const float banner_grown = grown_height(ctx, kBannerKey).value_or(0);
    const SecondaryWindow sw{kExtensionWindowId,
                             native_bidi_text(i18n::translate("Add Kivo Download Manager to your browser")),
                             {kExtensionWindowWidth, content + status_grown + banner_grown}};
    const auto frame = run_secondary_window(
        root, windows, sw,
        [&](Ui& ui, float, float x, float y) {
            // The height passed leaves out banner_grown, because extension_banner adds the
            // banner's growth to its positions itself.
            const BannerChoice choice = extension_banner(kExtensionWindowWidth, *w.page, ui, x, y,
                                                         content + status_grown, w.click, w.safari_requested);
            return choice;
        },
        [](BannerChoice c) { return c != BannerChoice::Stay; });
    if (frame.kept) return;
    if (!frame.closed && frame.result == BannerChoice::Stay) return;
    // Closing the window itself counts as Close, so extension_never_ask stays as it was. The page
    // is dropped only here, after the painting callback has finished using it.
    finish(door, w, frame.closed ? BannerChoice::Close : frame.result);
    ctx.request_repaint();
}

}  // namespace kzo::window

#include "app/window/main/drops/clipboard_offers.hpp"

#include <chrono>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "ui/core/own_clipboard.hpp"
#include "ui/platform/x11_clipboard_watch.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::intake";

// Only a window on an X display has a clipboard to watch (the harness has none).
void start_watcher(ClipboardOffers& offers, Context& ctx) {
    const ViewportInfo* info = ctx.info(Context::root());
    const std::optional<std::string> display = platform::env_var("DISPLAY");
    if (info == nullptr || info->native.window == 0 || !display || display->empty()) return;
    offers.watcher =
        std::make_shared<x11::ClipboardWatcher>(x11::ClipboardWatchOptions{.display = *display},
                                                [handle = ctx.handle()] { handle.request_repaint(); });
}

}  // namespace

void follow_clipboard(WindowModel& door, ClipboardOffers& offers, const PopupHold& hold, Context& ctx) {
    const std::shared_ptr<const model::Settings> settings = door.settings();
    const bool on = settings->clipboard_autostart;
    if (on && !offers.watcher) start_watcher(offers, ctx);
    if (!offers.watcher) return;
    offers.watcher->set_enabled(on);
    // Off, the watcher drops what was copied: turning it on later offers no old copy.
    // The program's own copy coming back is no link the user found elsewhere.
    std::optional<std::string> text = offers.watcher->take_offer();
    if (text && take_own_clipboard_text(*text)) text.reset();
    if (text) {
        if (std::optional<std::string> link = app::clipboard_link(*text, *settings)) {
            log::info(kTarget, "clipboard: a newly copied link, offered for download");
            if (hold.reason || !offers.waiting.empty()) {
                log::info(kTarget, "clipboard: the link waits until the user is back");
                offers.waiting.push_back(std::move(*link));
            } else {
                door.main_window().offer_copied_link(std::move(*link));
            }
        }
    }
    if (offers.waiting.empty()) return;
    if (hold.reason) {
        ctx.request_repaint_after(std::chrono::seconds(1));  // the hold is looked at again
        return;
    }
    for (std::string& link : std::exchange(offers.waiting, {}))
        door.main_window().offer_copied_link(std::move(link));
}

}  // namespace kzo::window

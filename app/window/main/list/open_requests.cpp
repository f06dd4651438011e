/*
 * Opens a download's file, progress window or properties, and keeps trying to bring a window to
 * the front. focus_window sends one focus command to a window already open and then puts it on a
 * list kept in the context's memory; serve_focus_requests walks that list until the window has the
 * focus or its deadline passes. Waiting entries depend on the repaint requests made here, since
 * they are looked at again only when another pass runs.
 */
#include "app/window/main/list/open_requests.hpp"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/item.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/platform/x11_dialog_ops.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::windows";

bool offscreen() {
    return platform::offscreen_test_mode();
}

}  // namespace

ViewportId progress_window_id(std::uint64_t id) {
    return dialog_window_id("progress-" + std::to_string(id));
}

ViewportId properties_window_id(std::uint64_t id) {
    return Id::from("properties-" + std::to_string(id)).non_zero();
}

FocusRequests& focus_requests(Context& ctx) {
    return ctx.memory().get_or<FocusRequests>(Id::from("dialogs-focus-asked"));
}

// A window already listed keeps its first deadline: asking again after 2 seconds leaves 1 second,
// not 3.
void ask_foreground(Context& ctx, ViewportId window) {
    if (offscreen()) return;
    FocusRequests& list = focus_requests(ctx);
    const bool asked =
        std::any_of(list.begin(), list.end(), [&](const auto& p) { return p.first == window; });
    if (!asked) list.emplace_back(window, std::chrono::steady_clock::now() + std::chrono::seconds(3));
    ctx.request_repaint();
}

void serve_focus_requests(Context& ctx, std::chrono::steady_clock::time_point now) {
    FocusRequests& list = focus_requests(ctx);
    if (list.empty()) return;
    const auto open = ctx.open_windows();
    // Returning true drops the entry. The order matters: success is tested before the deadline, so
    // a window that gets the focus late still leaves the list quietly.
    std::erase_if(list, [&](const FocusRequests::value_type& entry) {
        const bool is_open = std::find(open.begin(), open.end(), entry.first) != open.end();
        // A null info, as for a window not open yet, leaves the entry waiting until its deadline.
        const ViewportInfo* info = is_open ? ctx.info(entry.first) : nullptr;
        if (info != nullptr && info->visible && !info->minimized && info->focused) return true;
        // The focus command is repeated on each pass inside the deadline, but only for a visible
        // window.
        if (now < entry.second) {
            if (info != nullptr && info->visible) {
                WindowCommand focus;
                focus.kind = WindowCommand::Focus;
                ctx.command(entry.first, focus);
            }
            return false;
        }
        if (info != nullptr && info->visible && !info->minimized) {
            // Shown, and the window manager kept it behind all along: its taskbar entry asks instead.
            if (info->native.display != nullptr && info->native.window != 0)
                (void)x11::set_attention(info->native.display, info->native.window, true);
            log::info(kTarget,
                      "a window asked to the front stays behind (the window manager refused it): "
                      "its button flashes");
            return true;
        }
        log::info(kTarget, "a window asked to the front didn't show in time");
        return true;
    });
    if (!list.empty()) ctx.request_repaint();
}

void focus_window(Context& ctx, ViewportId window) {
    // A command for a window not open yet would make the context keep an empty record of it; the request
    // list below serves it once it opens.
    const auto open = ctx.open_windows();
    if (std::find(open.begin(), open.end(), window) != open.end()) {
        WindowCommand focus;
        focus.kind = WindowCommand::Focus;
        ctx.command(window, focus);
    }
    ask_foreground(ctx, window);
}

void open_download(WindowModel& door, Context& ctx, std::uint64_t id) {
    const model::Item* item = door.find_item(id);
    if (item == nullptr) return;
    if (item->status == model::DownloadStatus::Complete) {
        door.request_window({app::WindowKind::OpenFile, id});
        return;
    }
    // Focus is asked for only when show_progress_window returns true. The window needn't be open
    // yet, as focus_window leaves a request for it in the list.
    if (door.main_window().show_progress_window(id)) focus_window(ctx, progress_window_id(id));
}

void open_properties(WindowModel& door, Context& ctx, std::uint64_t id) {
    if (door.find_item(id) == nullptr) return;
    const ViewportId window = properties_window_id(id);
    const auto shown = ctx.open_windows();
    // The same id must be used here and where the window is opened, or an open window would be
    // requested again instead of brought forward.
    if (std::find(shown.begin(), shown.end(), window) != shown.end()) {
        focus_window(ctx, window);
        return;
    }
    door.request_window({app::WindowKind::Properties, id});
}

}  // namespace kzo::window

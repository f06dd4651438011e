/*
 * Turns a press on a list row into a file drag through X11. The ids are gathered first, from the
 * selection or the pressed row, then narrowed to files that can be dragged, and only then is a
 * request built and handed over. The request carries the distinct paths for the drop target and,
 * separately, every download behind them.
 */
#include "app/window/main/list/list_drag_out.hpp"

#include <algorithm>
#include <filesystem>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "model/item.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "ui/platform/x11_drag_out.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::dragout";

// The error code overload makes a path that cannot be examined count as absent instead of
// throwing.
bool draggable(const model::Item& item) {
    std::error_code ec;
    return item.status == model::DownloadStatus::Complete && !item.moved_away && !item.dest.empty() &&
           std::filesystem::exists(item.dest, ec);
}

}  // namespace

std::vector<platform::DraggedDownload> drag_out_downloads(const WindowModel& door,
                                                          std::span<const std::uint64_t> shown,
                                                          std::uint64_t pressed) {
    std::vector<std::uint64_t> ids;
    const app::Selection& selection = door.list().selection;
    if (selection.is_selected(pressed)) {
        // Going through `shown` rather than the selection gives the files display order and leaves
        // out selected downloads that a filter hides.
        for (std::uint64_t id : shown)
            if (selection.is_selected(id)) ids.push_back(id);
    } else {
        ids.push_back(pressed);
    }
    std::vector<platform::DraggedDownload> out;
    for (std::uint64_t id : ids) {
        const model::Item* item = door.find_item(id);
        // The list may have lost a download since `shown` was made, so a missing item is skipped
        // like one that cannot be dragged.
        if (item == nullptr || !draggable(*item)) continue;
        // Two downloads of one file drag it once; both follow it.
        out.push_back({id, item->dest});
    }
    return out;
}

bool start_list_drag_out(const WindowModel& door, Context& ctx, std::span<const std::uint64_t> shown,
                         std::uint64_t pressed) {
    const std::vector<platform::DraggedDownload> downloads = drag_out_downloads(door, shown, pressed);
    if (downloads.empty()) return false;
    const ViewportInfo* info = ctx.info(Context::root());
    const auto display = platform::env_var("DISPLAY");
    // The drag needs both the window's native display and the display's name from the environment;
    // without either it is not tried.
    if (info == nullptr || info->native.display == nullptr || !display) {
        log::info(kTarget, "drag out: window not found");
        return false;
    }
    x11::DragOutRequest request;
    request.display = *display;
    request.window_display = info->native.display;
    for (const auto& d : downloads)
        if (std::ranges::find(request.paths, d.path) == request.paths.end()) request.paths.push_back(d.path);
    // Copied, not moved, because the log line at the end still counts `downloads`.
    request.target.downloads = downloads;
    request.target.from_complete_window = false;
    // Both callbacks hold their own handle instead of a reference to `ctx`, since they can run
    // after this function has returned.
    request.target.wake = [handle = ctx.handle()] { handle.request_repaint(); };
    request.on_drag_end = [handle = ctx.handle()] { handle.request_repaint(); };
    if (!x11::start_drag_out(std::move(request))) {
        log::info(kTarget, "drag out: another drag is running");
        return false;
    }
    log::info(kTarget, "drag out: " + std::to_string(downloads.size()) + " download(s) from the list");
    return true;
}

}  // namespace kzo::window

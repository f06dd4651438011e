// The names of the off-screen test mode: states of the window that are hard to reach by hand.

#include <array>
#include <charconv>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/layout_frame.hpp"
#include "app/window/main/names/window_name_entries.hpp"
#include "app/window/main/samples/window_samples.hpp"
#include "ui/menu/combo_box.hpp"

namespace kzo::window {

namespace {

// The main window's outer corner in screen points; 0, 0 while unknown.
Vec2 main_origin(Ui& root) {
    const ViewportInfo* info = root.ctx().info(Context::root());
    // Either the viewport info or its outer rectangle can be absent, and both cases give the zero
    // corner.
    return info != nullptr && info->outer ? info->outer->min : Vec2{};
}

void zoom(NameCall& c) {
    float z = 0;
    const char* begin = c.argument.data();
    const char* end = begin + c.argument.size();
    const auto [stop, ec] = std::from_chars(begin, end, z, std::chars_format::fixed);
    // The whole argument must be one plain number from 0.5 to 4: "1.5" passes, while "1.5x" and
    // "1e1" leave characters unread and are refused. The range test is written as a negation so
    // that "nan", which does parse, fails it too.
    if (c.argument.empty() || ec != std::errc{} || stop != end || !(z >= 0.5f && z <= 4.0f)) return;
    c.root.ctx().set_zoom(z);
    c.root.ctx().request_repaint();
}

void combo_open(NameCall& c) {
    menu::ask_combo_open(c.argument);
    c.root.ctx().request_repaint();
}

void drop_target_menu(NameCall& c) {
    LayoutState& s = c.window.layout;
    if (!s.drop_window) return;
    // The drop window's position is in screen points and the menu's in those of the main window,
    // hence the subtraction. With the drop window at 500, 300 and the main window at 100, 50, the
    // menu opens at 428, 278.
    const Vec2 at = s.drop_window->position + Vec2{28, 28} - main_origin(c.root);
    s.open_menu.reset();
    ++s.context_menu_epoch;
    s.context_menu =
        ContextMenuState{ContextTarget{ContextTarget::Kind::DropTarget, std::nullopt, true, std::nullopt}, at,
                         s.context_menu_epoch};
    c.root.ctx().request_repaint();
}

// With downloads 4, 7 and 9 running, "paused" cancels 4 and lists it as kept, "idle" cancels all
// three and keeps none, and any other argument cancels nothing. The ids are copied out before the
// first cancel, so the loop and the kept id do not depend on the list as it changes.
void tray_panel(NameCall& c) {
    TrayPanelState panel;
    const std::vector<std::uint64_t> running = running_download_ids(c.door);
    const bool idle = c.argument == "idle", paused = c.argument == "paused";
    for (std::size_t i = 0; i < running.size() && (idle || (paused && i == 0)); ++i)
        c.door.cancel(running[i]);
    if (paused && !running.empty()) panel.kept.push_back(running.front());
    panel.click = main_origin(c.root) + Vec2{600, 400};
    c.window.frame.tray.panel = std::move(panel);
    c.root.ctx().request_repaint();
}

void queue_pick(NameCall& c) {
    if (c.first == nullptr) return;
    c.door.main_window().sample_queue_pick({c.first->id});
    c.root.ctx().request_repaint();
}

void group_done(NameCall& c) {
    const std::vector<model::Item>& items = c.door.list().items();
    const std::vector<std::uint64_t> complete = download_ids_in(items, model::DownloadStatus::Complete);
    const std::vector<std::uint64_t> failed = download_ids_in(items, model::DownloadStatus::Error);
    // The report needs at least one finished or failed download. It is handed over before the
    // window is requested, so the window finds its content ready.
    if (complete.empty() && failed.empty()) return;
    c.door.main_window().sample_group_report(complete, failed);
    keep_window_request(c.window.frame.windows, app::WindowRequest{app::WindowKind::GroupDone});
}

void renderer_lost(NameCall& c) {
    ask_context_loss_for_tests();
    c.root.ctx().request_repaint();
}

// Searched last, and only in the off-screen test mode; elsewhere these names count as unknown.
constexpr std::array kTestModeEntries{
    NameEntry{"zoom", zoom},
    NameEntry{"combo-open", combo_open},
    NameEntry{"drop-target-menu", drop_target_menu},
    NameEntry{"tray-panel", tray_panel},
    NameEntry{"queue-pick", queue_pick},
    NameEntry{"group-done", group_done},
    NameEntry{"renderer-lost", renderer_lost},
};

}  // namespace

std::span<const NameEntry> test_mode_name_entries() {
    return kTestModeEntries;
}

}  // namespace kzo::window

#include "app/window/main/main_frame.hpp"

#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "app/core/view/list.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/frames/answer_check.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/frames/window_fitting.hpp"
#include "app/window/main/desktop_commands.hpp"
#include "app/window/main/drops/clipboard_offers.hpp"
#include "app/window/main/drops/drop_target_window.hpp"
#include "app/window/main/drops/file_results.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/group_in_list.hpp"
#include "app/window/main/input_idle_reader.hpp"
#include "app/window/main/list/find_file.hpp"
#include "app/window/main/looks/font_follow.hpp"
#include "app/window/main/looks/theme_catalogue.hpp"
#include "app/window/main/main_window_layout.hpp"
#include "app/window/main/names/window_names.hpp"
#include "app/window/main/tray/main_tray.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/main/window_showing.hpp"
#include "app/window/main/window_update.hpp"
#include "crash/crash_test.hpp"
#include "i18n/active_language.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "ui/core/context.hpp"
#include "ui/menu/caption.hpp"
#include "ui/platform/x11_dialog_ops.hpp"
#include "ui/platform/x11_front.hpp"
#include "ui/theme/look_overrides.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

constexpr std::string_view kTarget = "kzo_app::window";
using Step = platform::FrameStep;

bool offscreen() {
    return platform::offscreen_test_mode();
}

std::int32_t saturated(float v) {
    if (std::isnan(v)) return 0;
    const double r = std::round(static_cast<double>(v));
    if (r >= std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (r <= std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

// The X window manager is asked from a thread of its own, which the frame keeps: it may take a while to
// answer.
void bring_forward(platform::OwnedThreads& raises, const ViewportInfo& info) {
    const std::optional<std::string> display = platform::env_var("DISPLAY");
    if (!display || info.native.window == 0) return;
    platform::spawn_named(raises, "bring forward", [d = *display, w = info.native.window] {
        (void)x11::bring_to_front_or_flash(d, w);
    });
}

void take_face_requests(WindowModel& door, MainWindow& window, Ui& root) {
    if (auto notice = door.take_notice()) {
        window.frame.windows.pending_notice = std::move(*notice);
        window.frame.windows.notice_is_test_result = false;
    }
    for (const app::WindowRequest& request : door.take_window_requests()) {
        switch (request.kind) {
            case app::WindowKind::Main:
                show_main_window(door, window, root);
                break;
            case app::WindowKind::Exit:
                quit_program(door, window);
                break;
            case app::WindowKind::Find:  // Find next before any search
                open_empty_find_window(window.frame.windows.find);
                break;
            case app::WindowKind::OpenFile:
            case app::WindowKind::RevealRow:
                if (!request.item)
                    keep_window_request(window.frame.windows, request);
                else if (request.kind == app::WindowKind::OpenFile)
                    open_asked_download(door, root.ctx(), *request.item);
                else
                    reveal_download_row(door, window.list, *request.item);
                break;
            case app::WindowKind::Named:
                open_window_by_name(door, window, request.name, root);
                break;
            case app::WindowKind::MoveRename:
            case app::WindowKind::MoveMany:
                start_move_dialog(door, root, request);
                break;
            default:
                keep_window_request(window.frame.windows, request);
        }
    }
}

// The Find window's Find button: the search runs over the list and becomes the one Find next repeats; the
// list scrolls to the hit in the next pass.
void run_asked_search(WindowModel& door, MainWindow& window, Context& ctx) {
    std::optional<app::FindSearch> asked = std::exchange(window.frame.windows.find.asked, std::nullopt);
    if (!asked) return;
    window.list.last_search = *asked;
    find_next(door, window.list, *asked);
    ctx.request_repaint();
}

// The drop target keeps its place on the screen and takes its 56-point size at the new zoom: its window
// was made at the old one, and an unchanged size in points is never sent again.
void rescale_drop_target(WindowModel& door, MainWindow& window, Context& ctx, float ratio) {
    if (const std::optional<model::ScreenPoint> at = door.settings()->drop_target_pos) {
        const model::ScreenPoint scaled{saturated(static_cast<float>(at->first) * ratio),
                                        saturated(static_cast<float>(at->second) * ratio)};
        if (scaled != *at) door.change_settings([&](model::Settings& s) { s.drop_target_pos = scaled; });
    }
    if (!window.layout.drop_window) return;
    Vec2& position = window.layout.drop_window->position;
    position = Vec2{std::round(position.x * ratio), std::round(position.y * ratio)};
    WindowCommand size;
    size.kind = WindowCommand::InnerSize;
    size.value = Vec2{56, 56};
    ctx.command(drop_target_window_id(), size);
}

void follow_zoom(WindowModel& door, MainWindow& window, Context& ctx) {
    FrameState& frame = window.frame;
    const float z = ctx.zoom();
    if (frame.last_zoom && *frame.last_zoom != z) {
        log::info(kTarget, "interface size " + std::to_string(interface_percent(z)) + "%");
        frame.window_fitted = false;
        WindowCommand least;
        least.kind = WindowCommand::MinInnerSize;
        least.value = Vec2{600, 300};
        ctx.command(Context::root(), least);
        // The open windows keep their size in points, so they grow or shrink: each is centred over the main
        // window again.
        frame.windows.placed.clear();
        rescale_drop_target(door, window, ctx, *frame.last_zoom / z);
    }
    frame.last_zoom = z;
    if (theme::zoom_override()) return;
    const std::uint16_t percent = interface_percent(z);
    if (door.settings()->interface_size == percent) return;
    door.change_settings([&](model::Settings& s) { s.interface_size = percent; });
}

// The placement the next start restores: the inner corner and size, at the zoom they were taken. The inner
// corner, because a position given to the window system places the inner area (static gravity): the outer
// one came back a title bar higher at every start.
void keep_placement(WindowModel& door, FrameState& frame, Context& ctx) {
    if (offscreen() || theme::zoom_override()) return;
    const ViewportInfo* info = ctx.info(Context::root());
    if (info == nullptr || info->minimized || !info->visible) return;
    frame.maximized = info->maximized;
    if (door.settings()->window_maximized != info->maximized)
        door.change_settings([&](model::Settings& s) { s.window_maximized = info->maximized; });
    if (info->maximized || !info->outer || !info->inner) return;
    const float z = ctx.zoom();
    const model::WindowRect rect{saturated(info->inner->min.x * z), saturated(info->inner->min.y * z),
                                 saturated(info->inner->width() * z), saturated(info->inner->height() * z)};
    if (door.settings()->window == rect) return;
    door.change_settings([&](model::Settings& s) { s.window = rect; });
}

void follow_language(FrameState& frame, Context& ctx) {
    const std::string_view code = i18n::active_language_code();
    if (code == frame.told_language) return;
    frame.told_language = std::string(code);
    ctx.set_language(frame.told_language);
}

void show_launcher_progress(const WindowModel& door, FrameState& frame) {
    if (!frame.launcher_entry) frame.launcher_entry = LauncherEntry::open();
    set_launcher_progress(frame.launcher, overall_progress(door), [&](bool show, std::uint32_t value) {
        return frame.launcher_entry->send(show, value);
    });
}

// A window that asked for attention (kept back from the front, or a dialog of it closed) stops asking once
// the user comes to it.
void attention_seen(FrameState& frame, Context& ctx) {
    const ViewportInfo* info = ctx.info(Context::root());
    const bool focused = info != nullptr && info->focused;
    if (focused && !frame.was_focused && info->native.display != nullptr && info->native.window != 0)
        (void)x11::set_attention(info->native.display, info->native.window, false);
    frame.was_focused = focused;
}

// Ctrl+Q quits from every window of the program, as from the main window, whose own keys take it there.
void quit_key_in_other_windows(WindowModel& door, MainWindow& window, Context& ctx) {
    int taken = 0;
    for (const ViewportId id : ctx.open_windows()) {
        if (id == Context::root()) continue;
        if (FrameInput* in = ctx.input_of(id)) taken += in->consume_key({.ctrl = true}, Key::Q);
    }
    if (taken == 0) return;
    run_window_command(door, window, app::Command::plain(app::CommandKind::Exit), std::nullopt);
    ctx.request_repaint();
}

void raise_when_shown(MainWindow& window, Context& ctx) {
    if (!window.frame.raise_wanted) return;
    const ViewportInfo* info = ctx.info(Context::root());
    if (info == nullptr || info->native.window == 0) return;
    window.frame.raise_wanted = false;
    if (!offscreen() || platform::test_hook("KZO_TEST_RAISE") == "1")
        bring_forward(*window.frame.raises, *info);
}

}  // namespace

std::uint16_t interface_percent(float zoom) {
    // The factor's decimal form is what counts: 1.175 is 117.5 %, though its float lies just below.
    const double decimal = std::round(static_cast<double>(zoom) * 10000.0) / 100.0;
    const double percent = std::clamp(std::round(decimal), 0.0, 1000.0);
    static constexpr std::uint16_t kSteps[] = {100, 110, 115, 120, 125, 150, 175, 200};
    std::uint16_t best = kSteps[0];
    for (std::uint16_t step : kSteps)
        if (std::abs(percent - step) < std::abs(percent - best)) best = step;
    return best;
}

void publish_out_of_sight(const MainWindow& window, const Context& ctx) {
    const ViewportInfo* info = ctx.info(Context::root());
    const bool away = window.frame.hidden || (info != nullptr && info->minimized);
    platform::window_heartbeat().all_hidden.store(away && ctx.open_windows().size() <= 1);
}

void main_frame(WindowModel& door, MainWindow& window, Ui& root) {
    Context& ctx = root.ctx();
    begin_window_phase(true);
    note_open_window("main");
    // A crash test's stall that has come due runs on this thread, as a hung window would.
    (void)crash::run_due_stall(platform::uptime_ms());
    stall_for_gl_test(window.frame);
    platform::enter_frame_step(Step::Commands);
    take_face_requests(door, window, root);
    if (std::exchange(window.frame.show_wanted, false)) show_main_window(door, window, root);
    follow_zoom(door, window, ctx);
    quit_key_in_other_windows(door, window, ctx);
    // Once per zoom change the window is held within its monitor.
    if (!window.frame.window_fitted && !window.frame.hidden)
        window.frame.window_fitted = fit_window_to_monitor(ctx, {600, 300}, std::nullopt);
    // The tray icon, its clicks and menu, the close box and the minimize button, the show/hide shortcut.
    platform::enter_frame_step(Step::TrayIcon);
    main_tray_frame(door, window, root);
    show_tray_panel(door, window, root);
    // File dialogs' results, finished imports, the drop-target window and drops on the main window.
    platform::enter_frame_step(Step::Commands);
    main_window_frame_steps(door, window, root);
    // Click'n'Load posts: a page's links bring the window forward (asked for as the Main window).
    door.scheduler().take_cnl_posts();
    follow_language(window.frame, ctx);
    keep_placement(door, window.frame, ctx);
    raise_when_shown(window, ctx);
    attention_seen(window.frame, ctx);
    // Links copied anywhere on the desktop, and the held ones shown once the user is back.
    platform::enter_frame_step(Step::Clipboard);
    follow_clipboard(door, window.frame.clipboard, window.frame.windows.hold, ctx);
    follow_input_idle(door, ctx);
    platform::enter_frame_step(Step::LauncherProgress);
    show_launcher_progress(door, window.frame);
    platform::enter_frame_step(Step::Theme);
    follow_look(window.frame.look, *door.settings(), ctx);
    if (auto unread = std::exchange(window.frame.look.unread_theme, std::nullopt))
        door.notify(app::Notice{"Theme", app::notice_message("This file can't be used as a theme: {error}",
                                                             {{"error", std::move(*unread)}})});
    follow_theme_files(ctx);
    follow_interface_font(door, ctx);
    platform::enter_frame_step(Step::MainWindow);
    // A pass only another window asked for (a progress bar's glide) leaves the main window's last frame.
    if (ctx.window_drawn(Context::root())) {
        const Rect panel = root.max_rect();
        root.painter().rect(panel, Radii{}, theme::theme_colour(theme::Role::Window));
        // A caption of our own goes on an undecorated window, which then needs resize borders of its own.
        const bool own_frame = menu::own_caption();
        ctx.set_root_decorated(!own_frame);
        main_window_layout(door, window, root, panel);
        if (own_frame) window_resize_borders(root, panel);
    }
    platform::enter_frame_step(Step::Dialogs);
    // The progress windows hide only to an icon a notification area shows (the test mode without a tray
    // counts as one): to none, a minimized one would leave the screen and the taskbar both.
    const bool tray_there =
        window.frame.tray.host ? tray_icon_there(window) : window.frame.tray_icon_shown || offscreen();
    const WindowUpdateAnswers answers = main_window_update(
        door, window.frame.windows, root, {tray_there, !window.frame.hidden}, &window.frame.existing_files);
    if (answers.deleted.category)
        window.layout.view = app::tree_after_category_deleted(window.layout.view, *answers.deleted.category);
    if (answers.deleted.queue)
        window.layout.view = app::tree_after_queue_deleted(window.layout.view, *answers.deleted.queue);
    if (answers.queues_before)
        window.layout.view =
            app::tree_after_queues_replaced(window.layout.view, *answers.queues_before, door.list().queues());
    if (answers.group_shown) show_group_in_list(door, window, root, *answers.group_shown);
    run_asked_search(door, window, ctx);
    window_answer_check();
    finish_open_windows_frame();
    report_first_frame(window.frame, ctx);
}

}  // namespace kzo::window

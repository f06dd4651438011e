#include "app/window/main/start/run_window.hpp"

#include <algorithm>
#include <asio/signal_set.hpp>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <future>
#include <iostream>

#include "app/core/ports/io_error_notice.hpp"
#include "app/core/ports/log_not_kept.hpp"
#include "app/core/ports/notice_text.hpp"
#include "app/core/view/desktop.hpp"
#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/frames/answer_check.hpp"
#include "app/window/frames/open_windows.hpp"
#include "app/window/main/frame_hooks.hpp"
#include "app/window/main/list/open_requests.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/renderer_choice.hpp"
#include "app/window/main/start/app_creator.hpp"
#include "app/window/main/start/busy_watch.hpp"
#include "app/window/main/start/launch_switches.hpp"
#include "app/window/main/start/loop_core.hpp"
#include "app/window/main/start/session_watch.hpp"
#include "app/window/main/start/window_watch.hpp"
#include "app/window/main/window_showing.hpp"
#include "crash/client.hpp"
#include "crash/logging.hpp"
#include "ipc/data_folder.hpp"
#include "ipc/server.hpp"
#include "model/load_at_start.hpp"
#include "platform/diagnostics/freeze_watch.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/channel.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/version.hpp"
#include "platform/text/text.hpp"
#include "safesave/leftovers.hpp"
#include "safesave/safe_save.hpp"
#include "ui/core/context.hpp"
#include "ui/host/viewport_builder.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/platform/x11_clipboard_owner.hpp"
#include "ui/platform/x11_drag_out.hpp"
#include "ui/theme/fonts/font_choice.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/look_overrides.hpp"
#include "ui/theme/theme_load_thread.hpp"

namespace kzo::window {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_app::start";

std::int64_t unix_now() {
    return platform::utc_now_secs();
}

bool offscreen_mode() {
    return platform::offscreen_test_mode_now();
}

std::optional<Vec2> read_position(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::size_t comma = text->find(',');
    if (comma == std::string::npos) return std::nullopt;
    try {
        std::size_t used = 0;
        // White space round either half is no part of its number.
        const std::string_view whole(*text);
        const std::string xs(platform::trim_unicode_space(whole.substr(0, comma)));
        const std::string ys(platform::trim_unicode_space(whole.substr(comma + 1)));
        const float x = std::stof(xs, &used);
        if (used != xs.size()) return std::nullopt;
        const float y = std::stof(ys, &used);
        if (used != ys.size()) return std::nullopt;
        return Vec2{x, y};
    } catch (...) {
        return std::nullopt;
    }
}

// What the window start takes over from the start-up: made before the window, used once.
struct WindowStart {
    std::optional<ipc::InstanceLock> lock;
    std::optional<fs::path> folder;
    std::shared_ptr<platform::Runtime> runtime;
    std::shared_ptr<WindowFace> face;
    platform::Receiver<ipc::IpcItem> requests;
    platform::Sender<ipc::IpcItem> request_tx;
    std::unique_ptr<ipc::IpcListener> listener;
    model::LoadedList store;
    app::StartMode mode = app::StartMode::Shown;
    std::shared_ptr<crash::CrashClient> crash_client;
    std::vector<std::string> arguments;
    // Set when the window's OpenGL context was lost: the program starts again once the list is saved.
    std::optional<std::string> restart;
    // The run's record for the crash monitor, its renderer filled once a renderer draws.
    crash::Session crash_session;
};

// SIGTERM, SIGHUP (the session's end) and SIGINT end the loop like Exit: downloads stopped, list saved.
struct StopSignals {
    explicit StopSignals(platform::Runtime& runtime) : set(runtime.context()) {}
    asio::signal_set set;
};

std::unique_ptr<StopSignals> watch_stop_signals(platform::Runtime& runtime,
                                                std::shared_ptr<std::atomic<bool>> stop,
                                                std::shared_ptr<WindowFace> face,
                                                std::shared_ptr<SessionEnd> end) {
    auto signals = std::make_unique<StopSignals>(runtime);
    std::error_code ec;
    for (int s : {SIGTERM, SIGHUP, SIGINT}) signals->set.add(s, ec);
    signals->set.async_wait([stop, face, end](const std::error_code& failed, int signal) {
        if (failed) return;
        log::info("kzo_app::session", "signal " + std::to_string(signal) + ": stopping");
        // Another program (an installer, a service manager) ends ours, unless the user signs out.
        if (signal == SIGTERM) (void)end->begin(end->reason_of_termination());
        stop->store(true);
        face->request_repaint();
    });
    return signals;
}

void stop_signals_watch(std::unique_ptr<StopSignals> signals) {
    std::promise<void> gone;
    auto done = gone.get_future();
    auto executor = signals->set.get_executor();
    asio::post(executor, [s = std::move(signals), &gone]() mutable {
        s.reset();
        gone.set_value();
    });
    done.wait();
}

// What an interrupted save or an earlier update left in the data folder.
void sweep_data_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder / "updates", ec);
    auto removed = safesave::remove_leftover_temp_files(folder);
    if (!removed)
        log::warn(kTarget, "staging files not swept: " + removed.error().text);
    else if (*removed != 0)
        log::info(kTarget,
                  "removed " + std::to_string(*removed) + " staging file(s) an interrupted save left");
}

void start_logging_and_reports(WindowStart& start) {
    if (!start.folder) return;
    if (auto logging = crash::start_logging(*start.folder, "kzo"); !logging)
        app::tell_log_not_kept(kTarget, *start.folder, logging.error());
    log::info(kTarget, std::string(kProductName) + " " + kVersion + " (" +
                           std::string(crash::build_commit()) + ") starting");
    sweep_data_folder(*start.folder);
    const model::Settings& s = start.store.settings;
    start.crash_session = crash::session_for_window(s.language.value_or(""), s.dark_mode_support);
    start.crash_client = crash::start_crash_reports(*start.folder, start.crash_session);
}

// Everything before the first window: the channel and its listener, the runtime, the list and the logs.
WindowStart prepare_start(std::optional<ipc::InstanceLock> lock, const std::optional<ipc::IpcRequest>& launch,
                          std::vector<std::string> arguments) {
    auto [tx, rx] = platform::make_channel<ipc::IpcItem>();
    WindowStart start{.lock = std::move(lock),
                      .folder = ipc::data_folder(),
                      .runtime = nullptr,
                      .face = std::make_shared<WindowFace>(),
                      .requests = std::move(rx),
                      .request_tx = tx,
                      .listener = nullptr,
                      .store = {},
                      .mode = start_mode_of(launch),
                      .crash_client = nullptr,
                      .arguments = std::move(arguments),
                      .restart = std::nullopt,
                      .crash_session = {}};
    // The launch request is the first the window takes.
    if (launch) (void)tx.send(ipc::IpcItem{*launch, std::nullopt, {}});
    // Its requests are answered between frames: a burst of console adds does not wait for a frame each.
    auto listener = ipc::IpcListener::start(tx, [face = start.face] { face->request_answers(); });
    if (listener) start.listener = std::move(*listener);
    start.runtime = std::make_shared<platform::Runtime>();
    start.store = model::load_list_at_start(std::nullopt);
    start_logging_and_reports(start);
    // The window runs on without it; the console then finds no running copy, and the log says why.
    if (!listener)
        log::error(kTarget, app::notice_message("The command channel could not open: {error}",
                                                {{"error", app::io_error_notice(listener.error())}})
                                .logged());
    if (!start.store.notice.empty()) log::warn(kTarget, start.store.notice);
    app::set_started_with_session(start.mode == app::StartMode::WithSession);
    if (start.mode == app::StartMode::WithSession) log::info(kTarget, "started with the session: hidden");
    if (start.mode == app::StartMode::FromHost) log::info(kTarget, "started from host: hidden");
    return start;
}

float start_zoom(const model::Settings& settings) {
    return app::snap_zoom(settings.interface_size, theme::zoom_override());
}

}  // namespace

MainWindowPlan main_window_plan(const model::Settings& settings, float zoom, bool hidden,
                                const std::vector<Monitor>& monitors, bool zoom_overridden, bool offscreen,
                                const std::optional<std::string>& offscreen_at) {
    MainWindowPlan plan;
    WindowBuilder& b = plan.builder;
    b = viewport_builder();
    b.title = std::string(kMainTitle);
    b.inner_size = Vec2{930 * zoom, 470 * zoom};
    b.min_inner_size = Vec2{600 * zoom, 300 * zoom};
    b.file_drop = true;
    if (const auto& w = settings.window;
        w && !zoom_overridden && !offscreen && (*w)[2] >= 600 && (*w)[3] >= 300) {
        const Vec2 corner{static_cast<float>((*w)[0] + 40), static_cast<float>((*w)[1] + 10)};
        for (const Monitor& m : monitors) {
            if (!m.area.contains(corner)) continue;
            // Kept in points times the zoom: back to points.
            b.position = Vec2{static_cast<float>((*w)[0]) / zoom, static_cast<float>((*w)[1]) / zoom};
            b.inner_size = Vec2{static_cast<float>((*w)[2]) / zoom, static_cast<float>((*w)[3]) / zoom};
            break;
        }
    }
    if (offscreen) {
        b.position = read_position(offscreen_at).value_or(Vec2{-20000, -20000});
        b.activate = false;
        b.taskbar = false;
    }
    plan.maximize = settings.window_maximized && !offscreen;
    if (hidden) b.visible = false;
    return plan;
}

namespace {

// The window's own workers end with its loop, before the state they report to goes: a drag under way (and
// the follow of its drop), the font and theme file reads, the fonts worker. The choosers still open close
// as the context goes.
void end_window_workers() {
    x11::end_drag_out();
    fonts::join_font_checks();
    theme::join_theme_loads();
    fonts::stop_fonts_worker();
}

// A file copied for pasting goes onto the X display's clipboard, served by the window program's `offers`,
// which outlive the writer: the program's end takes the writer back before they stop.
void hand_file_clipboard(LoopCore& core, x11::ClipboardOffers& offers) {
    const std::optional<std::string> display = platform::env_var("DISPLAY");
    if (!display || display->empty()) return;
    core.set_file_clipboard(
        [display = *display, &offers](const fs::path& file) -> std::expected<void, std::string> {
            auto done = offers.offer_files(display, {file});
            if (!done) return std::unexpected(done.error());
            return {};
        });
}

struct LoopState {
    LoopCore* core = nullptr;
    MainWindow window;
    std::shared_ptr<std::atomic<bool>> stop;
    GlfwPlatform* glfw = nullptr;
    std::optional<fs::path> folder;
    bool loss_handled = false;
    std::optional<std::string> restart;
    // The painter's windows failed to paint for long enough: the reason to start again with.
    std::optional<std::string> paint_lost;
    std::shared_ptr<crash::CrashClient> crash_client;
    std::optional<std::chrono::steady_clock::time_point> crash_state_built;
    std::chrono::steady_clock::time_point last_frame;
    bool answered_since_frame = false;
};

// While outside requests come in a burst, the frames that show what they changed come at most this often:
// each answer would otherwise wait for a whole frame.
constexpr std::chrono::milliseconds kBurstFrameGap{50};

// What the crash monitor keeps of the run, built at most every 2 s (the first time at once) and sent only
// when it changed: the core's counts, the windows the last frame drew, the main window's pixels per point.
void refresh_crash_state(const Context& ctx, LoopState& s) {
    if (!s.crash_client) return;
    const auto now = std::chrono::steady_clock::now();
    if (s.crash_state_built && now - *s.crash_state_built <= std::chrono::seconds(2)) return;
    s.crash_state_built = now;
    const CoreCounts counts = s.core->counts();
    crash::AppState state;
    state.downloads = counts.downloads;
    state.running = counts.running;
    state.queues = counts.queues;
    const std::set<std::string> open = previous_window_names();
    state.windows.assign(open.begin(), open.end());
    state.scale = ctx.ppp(Context::root());
    crash::store_app_state(*s.crash_client, state);
}

// The reset check after a frame: a lost context ends the loop for a fresh start, unless a fresh start
// would draw with the same failing OpenGL.
bool context_lost(LoopState& s) {
    if (s.loss_handled) return false;
    if (s.paint_lost) {
        s.loss_handled = true;
        s.restart = std::move(s.paint_lost);
        return true;
    }
    std::optional<std::string> reason = s.glfw->context_reset();
    if (!reason && context_lost_for_tests(drawing_kind(), s.window.frame))
        reason = "the OpenGL context was lost (test)";
    if (!reason) return false;
    s.loss_handled = true;
    if (on_context_lost(s.folder, drawing_kind(), unix_now(), *reason) == LostVerdict::KeepRunning)
        return false;
    s.restart = std::move(reason);
    return true;
}

// One frame: the request intake, then the main window's frame.
// The program's own work on a frame: the first-frame watch does not count it against the renderer.
struct FirstFrameClockPaused {
    FirstFrameClockPaused() { pause_first_frame_clock(); }
    ~FirstFrameClockPaused() { resume_first_frame_clock(); }
    FirstFrameClockPaused(const FirstFrameClockPaused&) = delete;
    FirstFrameClockPaused& operator=(const FirstFrameClockPaused&) = delete;
};

void run_frame(Context& ctx, LoopState& s) {
    s.last_frame = std::chrono::steady_clock::now();
    s.answered_since_frame = false;
    s.core->with_door(s.window.face, [&](WindowModel& door) {
        ctx.run_pass(
            [&](Ui& root) {
                const FirstFrameClockPaused own_work;
                main_frame(door, s.window, root);
            },
            [&](Context& pass) {
                const FirstFrameClockPaused own_work;
                begin_window_phase(false);
                publish_out_of_sight(s.window, pass);
                s.core->run_loop_pass();
                serve_focus_requests(pass, std::chrono::steady_clock::now());
                platform::enter_frame_step(platform::FrameStep::CrashRecord);
                refresh_crash_state(pass, s);
                window_answer_check();
            });
        dump_windows_for_tests(ctx);
        dump_grabber_for_tests(door);
        request_tick_frame(ctx, door);
    });
}

// The outside requests waiting answered outside a frame; the frame that shows their changes follows.
void answer_requests(LoopState& s) {
    const FirstFrameClockPaused own_work;
    begin_window_phase(false);
    s.core->run_loop_pass();
    window_answer_check();
    s.answered_since_frame = true;
}

// Until when the next frame waits: a burst's frames are kBurstFrameGap apart, unless input waits.
std::optional<std::chrono::steady_clock::time_point> frame_held_until(Context& ctx, const LoopState& s) {
    if (!s.answered_since_frame || ctx.platform().has_events()) return std::nullopt;
    const auto until = s.last_frame + kBurstFrameGap;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    return until;
}

int window_loop(Context& ctx, LoopState& s, SessionWatch* session) {
    WindowFace& face = *s.window.face;
    while (!s.stop->load() && !s.core->exit_requested()) {
        const auto held = frame_held_until(ctx, s);
        if (!face.answers_waiting() && (held || !ctx.pass_wanted()))
            ctx.platform().wait_events(held ? held : ctx.next_deadline());
        if (session) session->apply(s.window.frame.windows);
        if (face.take_answers()) {
            answer_requests(s);
            continue;
        }
        if (frame_held_until(ctx, s) && !s.stop->load()) continue;
        if (!ctx.pass_wanted() && !s.stop->load()) continue;
        run_frame(ctx, s);
        if (context_lost(s)) break;
    }
    return 0;
}

// The attempt with a window: the program's core built once it exists, then the loop.
int run_with_window(WindowStart& start, LoopCore& core, std::unique_ptr<GlfwPlatform> platform,
                    const MainWindowPlan& plan, bool watched) {
    GlfwPlatform* glfw = platform.get();
    // The files copied for pasting, served until the program ends.
    x11::ClipboardOffers clipboard;
    const float zoom = start_zoom(start.store.settings);
    ContextOptions options;
    options.root_title = std::string(kMainTitle);
    options.zoom = zoom;
    options.root_builder = plan.builder;
    menu::install_edit_menu();
    Context ctx(std::move(platform), std::move(options));
    glfw->attach(ctx);
    ctx.plugin<SettlingPass>();
    if (plan.maximize) ctx.command(Context::root(), window_command(WindowCommand::Maximize));
    start.face->attach(ctx.handle());
    fonts::start_interface_fonts(ctx);
    LoopState s;
    s.stop = std::make_shared<std::atomic<bool>>(false);
    s.glfw = glfw;
    s.folder = start.folder;
    s.window.frame.hidden = start.mode != app::StartMode::Shown;
    s.window.frame.tray.on_desktop = true;
    s.window.face = start.face.get();
    s.crash_client = start.crash_client;
    auto ending = std::make_shared<SessionEnd>();
    auto signals = watch_stop_signals(*start.runtime, s.stop, start.face, ending);
    hand_file_clipboard(core, clipboard);
    slow_start_for_tests();
    StartCell made({.face = start.face,
                    .runtime = start.runtime,
                    .requests = std::move(start.requests),
                    .request_tx = start.request_tx,
                    .store = std::move(start.store),
                    .mode = start.mode});
    if (auto built = make_app(made, core); !built) {
        log::error(kTarget, built.error());
        stop_signals_watch(std::move(signals));
        return 1;
    }
    s.core = &core;
    if (watched) arm_first_frame_watch(start.folder, drawing_kind());
    const auto watchdog = start_window_watches(start.mode == app::StartMode::WithSession);
    std::unique_ptr<SessionWatch> session = SessionWatch::start(start.face, s.stop, ending);
    // The hold asks at most once a second, and only with hold_popups on; the desktop is read on a change.
    s.window.frame.windows.busy = [watch = std::make_shared<BusyWatch>(BusyWatch::open())](bool locked) {
        return hold_reason_of(watch->state(locked));
    };
    glfw->on_paint_failure(
        [&s](bool main_window, const std::string& error, std::uint32_t failures, std::uint64_t seconds) {
            // Process-wide: paints that keep failing start the program again at most once a run.
            static std::atomic<bool> reported{false};
            if (auto reason = on_opengl_paint_failure(s.folder, drawing_kind(), unix_now(),
                                                      {main_window, error, failures, seconds}, reported))
                s.paint_lost = std::move(reason);
        });
    const int status = window_loop(ctx, s, session.get());
    glfw->on_paint_failure({});
    end_window_workers();
    log::info(kTarget, "stopping: the list is saved");
    end_first_frame_watch();
    // The session's end leaves little time: the waits are kept within it.
    std::optional<LoopCore::Deadline> deadline;
    if (s.stop->load()) deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    core.stop(deadline);
    // Only now may a shutdown go on: the list is saved.
    if (const std::optional<EndReason> reason = ending->reason())
        log::info("kzo_app::session",
                  "ending with the session (" + std::string(end_reason_text(*reason)) + ")");
    session.reset();
    stop_signals_watch(std::move(signals));
    // The core is at rest: nothing copies a file any more, and the offer still served ends.
    core.set_file_clipboard({});
    clipboard.stop();
    start.face->detach();
    start.restart = std::move(s.restart);
    return status;
}

// The start marker of a guarded attempt, and what the marker says about the renderer on trial.
void write_start_marker(const WindowStart& start, RendererKind kind, const std::string& text) {
    if (start.folder)
        (void)safesave::save_file(app::renderer_marker_files_in(*start.folder, kind).first, text);
}

void remove_start_marker(const WindowStart& start, RendererKind kind) {
    std::error_code ec;
    if (start.folder) fs::remove(app::renderer_marker_files_in(*start.folder, kind).first, ec);
}

RendererPlan plan_for(const WindowStart& start) {
    const std::int64_t now = unix_now();
    const bool gl_out = start.folder && renderer_passed_over(*start.folder, RendererKind::OpenGl, now);
    const bool mesa_out = start.folder && renderer_passed_over(*start.folder, RendererKind::Llvmpipe, now);
    std::string gl_failure;
    if (start.folder)
        if (auto record = app::read_failure_file(
                RendererKind::OpenGl,
                app::renderer_marker_files_in(*start.folder, RendererKind::OpenGl).second))
            gl_failure = describe_failure(*record, now);
    // A copy started again for another renderer draws with it, whatever the records say now: the failure
    // that made it start may be one the records excuse (just after a lost card).
    if (std::optional<RendererKind> kind = app::restarted_for()) {
        RendererPlan plan;
        plan.order = {*kind};
        if (*kind == RendererKind::OpenGl) plan.guarded = {*kind};
        plan.automatic = true;
        plan.reason = "started again to draw with it";
        return plan;
    }
    return plan_renderers(renderer_override(start.arguments), start.store.settings.software_renderer_asked,
                          gl_out, mesa_out, gl_failure);
}

// What the start prints when no renderer drew: each failure of this start, and in a copy started again for
// another renderer the failure that made it start.
std::string no_renderer_text(const WindowStart& start, const std::vector<std::string>& failures,
                             const std::string& last_error) {
    if (failures.empty()) return last_error;
    std::string text = "KZO can't draw its window here: ";
    if (std::optional<RendererKind> kind = app::restarted_for(); kind && start.folder) {
        const RendererKind before =
            *kind == RendererKind::Llvmpipe ? RendererKind::OpenGl : RendererKind::Llvmpipe;
        if (auto record =
                app::read_failure_file(before, app::renderer_marker_files_in(*start.folder, before).second))
            text += std::string(app::renderer_name(before)) + ": " + record->reason + "; ";
    }
    for (std::size_t i = 0; i < failures.size(); ++i) text += (i ? "; " : "") + failures[i];
    return text;
}

// A renderer that didn't start is remembered, unless a graphics card was lost moments ago (its driver may
// still be resetting). The software renderer's failure is kept too: where both fail, the next start knows.
void keep_failure(const WindowStart& start, RendererKind kind, bool watched, const std::string& error) {
    if (!start.folder || (!watched && kind != RendererKind::Llvmpipe)) return;
    if (just_after_a_lost_card(*start.folder,
                               static_cast<std::uint64_t>(std::max<std::int64_t>(unix_now(), 0)))) {
        if (watched)
            log::warn("kzo_app::renderer",
                      std::string(app::renderer_name(kind)) +
                          " didn't start just after the graphics card was lost (its driver may still be "
                          "resetting): not remembered, tried again at the next start");
    } else {
        app::update_renderer_markers_in(start.folder, kind,
                                        app::record_renderer_failure(app::FailureKind::Other, error));
    }
    remove_start_marker(start, kind);
}

// An OpenGL older than 3.0 draws KZO wrong: where llvmpipe may still be tried, the failure is kept and the
// program starts again with it; else the window goes on with what it has. KZO_TEST_GL_VERSION, in the
// off-screen mode, stands in for the context's version.
void check_gl_version(const WindowStart& start, const RendererPlan& plan, RendererKind kind,
                      const GlfwPlatform& gl) {
    std::optional<GlVersion> version = gl_version_of(gl.version_text());
    if (!version) return;
    if (auto hook =
            platform::offscreen_test_mode() ? platform::test_hook("KZO_TEST_GL_VERSION") : std::nullopt)
        if (std::optional<GlVersion> stand_in = gl_version_override(*hook)) {
            log::info("kzo_app::renderer", "testing: OpenGL " + std::to_string(version->major) + "." +
                                               std::to_string(version->minor) + " says it is " +
                                               std::to_string(stand_in->major) + "." +
                                               std::to_string(stand_in->minor));
            version = stand_in;
        }
    const std::optional<std::string> old = gl_too_old(*version);
    if (!old) return;
    const std::string gl_text = gl.renderer_name() + " (" + gl.version_text() + ")";
    if (plan.automatic && kind == RendererKind::OpenGl &&
        app::failure_cell(RendererKind::OpenGl) == app::kNoFailure) {
        if (start.folder)
            app::update_renderer_markers_in(
                start.folder, kind,
                app::record_renderer_failure(app::FailureKind::TooOld, *old + " (" + gl_text + ")"));
        remove_start_marker(start, kind);
        app::switch_renderer("OpenGL can't draw KZO here: " + *old + " (" + gl_text + ")",
                             RendererKind::Llvmpipe);
    }
    log::warn("kzo_app::renderer", *old + ": it may draw KZO wrong, but nothing else could start");
}

// The renderer attempts in the plan's order; the status of the run.
int run_attempts(WindowStart& start, LoopCore& core) {
    const RendererPlan plan = plan_for(start);
    std::string last_error = "no renderer to try";
    std::vector<std::string> failures;
    bool context_tried = false;
    for (RendererKind kind : plan.order) {
        const std::string label(app::renderer_name(kind));
        const bool watched = std::ranges::find(plan.guarded, kind) != plan.guarded.end();
        // Once one OpenGL was loaded this process cannot change it: the next start draws with the other,
        // the failure being remembered.
        if (context_tried) app::switch_renderer(label + " needs a fresh start: " + last_error, kind);
        if (kind == RendererKind::Llvmpipe) ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        if (watched) write_start_marker(start, kind, "");
        set_drawing_kind(kind);
        log::info("kzo_app::renderer", "drawing with " + label);
        context_tried = true;
        auto made = start_fails_for_tests(kind) ? std::expected<std::unique_ptr<GlfwPlatform>, std::string>(
                                                      std::unexpected("the renderer refused to start (test)"))
                                                : GlfwPlatform::create(GlfwOptions::from_environment());
        if (made) {
            // What really draws goes to the log and into the start marker, for a failure record to name.
            const std::string& adapter = (*made)->renderer_name();
            app::set_adapter_facts(adapter, (*made)->version_text());
            const std::string description = label + " on " + adapter + " (" + (*made)->version_text() + ")";
            log::info("kzo_app::renderer", "drawing with " + description + ", " +
                                               std::to_string(platform::uptime_ms()) + " ms after start (" +
                                               plan.reason + ")");
            check_gl_version(start, plan, kind, **made);
            // The crash monitor weighs a freeze against the renderer that draws.
            if (start.crash_client) {
                start.crash_session.renderer = description + " \u2014 " + plan.reason;
                crash::store_session(*start.crash_client, start.crash_session);
            }
            if (watched) write_start_marker(start, kind, "adapter=" + adapter + "\n");
            const MainWindowPlan window = main_window_plan(
                start.store.settings, start_zoom(start.store.settings), start.mode != app::StartMode::Shown,
                (*made)->monitors(), theme::zoom_override().has_value(), offscreen_mode(),
                platform::env_var("KZO_OFFSCREEN_AT"));
            return run_with_window(start, core, std::move(*made), window, watched);
        }
        last_error = made.error();
        log::warn("kzo_app::renderer", label + " didn't start: " + last_error);
        // Without a display no renderer can help, and none is to blame.
        if (last_error.starts_with("GLFW cannot start")) {
            if (watched) remove_start_marker(start, kind);
            break;
        }
        keep_failure(start, kind, watched, last_error);
        failures.push_back(label + ": " + last_error);
    }
    if (start.mode == app::StartMode::FromHost) {
        log::warn(kTarget, "no window for the browser's start: it goes on without one");
        return kNoWindowForHost;
    }
    std::cerr << "Error: " << no_renderer_text(start, failures, last_error) << '\n';
    return 1;
}

}  // namespace

int run_window(const std::vector<std::string>& arguments, LoopCore& core) {
    platform::uptime_ms();
    const std::optional<ipc::IpcRequest> launch = parse_launch_switches(arguments);
    std::optional<ipc::InstanceLock> lock =
        hand_over_or_lock(launch, updated_flag(arguments), real_hand_over_ports());
    if (!lock) return 0;
    WindowStart start = prepare_start(std::move(lock), launch, arguments);
    // A fresh start from another thread (the first-frame watch) still tells the crash monitor and flushes.
    app::set_exit_hooks(
        [client = start.crash_client] {
            if (client) crash::announce_closing(*client);
        },
        [] { crash::flush_logs(1); });
    const int status = run_attempts(start, core);
    if (start.restart) {
        // The list is saved and the lock goes with this process: the new copy waits for it ("/updated").
        if (start.listener) start.listener->stop();
        start.listener.reset();
        start.runtime.reset();
        app::relaunch_with_renderer(*start.restart);
    }
    if (start.crash_client) crash::announce_closing(*start.crash_client);
    if (start.listener) start.listener->stop();
    start.listener.reset();
    start.runtime.reset();
    crash::flush_logs(2);
    start.lock.reset();
    return status;
}

}  // namespace kzo::window

#include "app/window/crash/crash_window.hpp"

#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <expected>
#include <mutex>
#include <thread>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "crash/monitor/monitor.hpp"
#include "i18n/active_language.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "model/interface_zoom.hpp"
#include "model/load_at_start.hpp"
#include "platform/desktop/desktop_open.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/host/viewport_builder.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/platform/x11_clipboard_owner.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/fonts/fonts_thread.hpp"
#include "ui/theme/look_overrides.hpp"
#include "ui/theme/native_theme.hpp"
#include "ui/theme/system_look.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTarget = "kzo_app::crashui";

bool process_running(std::uint32_t pid) {
    if (pid == 0) return false;
    std::error_code ec;
    // A zombie still answers kill(): only a process that is not yet reaped and not dead counts.
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    if (!fs::exists(stat, ec)) return false;
    auto watch = platform::watch_process_exit(static_cast<int>(pid));
    return watch && !watch->wait_for(std::chrono::milliseconds(0));
}

// SIGKILL through the pidfd, waiting up to 500 ms for the end; then this executable, started on its own.
void restart_program(std::uint32_t pid, bool end) {
    if (end) {
        const int fd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
        if (fd >= 0) {
            (void)::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0);
            ::close(fd);
        }
        if (auto watch = platform::watch_process_exit(static_cast<int>(pid)))
            (void)watch->wait_for(std::chrono::milliseconds(500));
    }
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        log::warn(kTarget, "crash window: no executable to start again");
        return;
    }
    platform::ProcessSpec spec;
    spec.program = self.string();
    if (auto started = platform::start_detached(spec); !started)
        log::warn(kTarget, "crash window: the program did not start again: " + started.error().text);
}

}  // namespace

// The window's helper threads (the report worker, the file manager's opens, the browser's), owned by
// run_crash_window and joined as it returns: a search or a fetch under way ends on its own time limits, and
// the window does not wait for it to close.
class CrashHelpers {
  public:
    CrashHelpers() = default;
    CrashHelpers(const CrashHelpers&) = delete;
    CrashHelpers& operator=(const CrashHelpers&) = delete;
    ~CrashHelpers() {
        for (std::thread& t : threads_)
            if (t.joinable()) t.join();
    }
    void keep(std::thread thread) {
        std::lock_guard lock(mutex_);
        threads_.push_back(std::move(thread));
    }
    platform::Launches& launches() { return launches_; }

  private:
    platform::Launches launches_;
    std::mutex mutex_;
    std::vector<std::thread> threads_;
};

CrashScreenActions desktop_crash_actions(std::shared_ptr<CrashHelpers> helpers) {
    CrashScreenActions a;
    a.running = process_running;
    a.copy = [](Context& ctx, std::string text) { menu::copy_to_clipboard(ctx, std::move(text)); };
    a.open_address = [helpers](const std::string& address) {
        (void)platform::open_address(address, helpers->launches());
    };
    a.show_in_folder = [helpers](const fs::path& file) {
        helpers->keep(std::thread([file] { (void)platform::show_in_file_manager(file); }));
    };
    a.restart = restart_program;
    return a;
}

void apply_report_look(std::string_view theme, bool always_dark, bool dark_mode_support, bool desktop_dark) {
    if (theme == "native") {
        theme::install_native_theme();
    } else {
        const theme::ThemePtr builtin = theme::find_builtin_theme(theme);
        theme::set_current_theme(builtin ? builtin : theme::find_builtin_theme("classic"));
    }
    theme::set_dark_mode_active(always_dark || (dark_mode_support && desktop_dark));
}

std::string repository_page(const crash::ProjectPlace& place) {
    std::string web = place.web;
    while (web.ends_with("/")) web.pop_back();
    return web + "/" + place.repository;
}

namespace {

// The platform of the first attempt that starts, in the plan's order; llvmpipe is asked for before its
// context is made.
std::expected<std::unique_ptr<GlfwPlatform>, std::string> open_platform(
    const std::vector<CrashDrawing>& plan) {
    GlfwOptions glfw_options = GlfwOptions::from_environment();
    glfw_options.app_id = std::string(kCrashAppId);
    std::expected<std::unique_ptr<GlfwPlatform>, std::string> made = std::unexpected("no renderer to try");
    for (CrashDrawing drawing : plan) {
        const std::string label = drawing == CrashDrawing::Llvmpipe ? "OpenGL (Mesa's llvmpipe)" : "OpenGL";
        if (drawing == CrashDrawing::Llvmpipe) ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        made = GlfwPlatform::create(glfw_options);
        if (made) {
            log::info(kTarget, "crash window: drawing with " + label);
            break;
        }
        log::warn(kTarget, "crash window: " + label + " didn't start: " + made.error());
    }
    return made;
}

// The window itself; what the user copied last, or none.
std::optional<std::optional<std::string>> show_crash_window(CrashWindowInput& in,
                                                            const std::shared_ptr<CrashHelpers>& helpers) {
    auto made = open_platform(in.drawing);
    if (!made) {
        log::warn(kTarget, "crash window: no window: " + made.error());
        return std::nullopt;
    }
    GlfwPlatform* glfw = made->get();
    const std::string title = native_bidi_text(i18n::translate("Kivo Download Manager crash report"));
    ContextOptions options;
    options.root_title = title;
    options.zoom = in.zoom;
    WindowBuilder b = viewport_builder();
    b.title = title;
    b.app_id = std::string(kCrashAppId);
    b.inner_size = Vec2{kCrashWidth, kCrashHeight};
    b.min_inner_size = Vec2{120, 120};
    options.root_builder = b;
    menu::install_edit_menu();
    Context ctx(std::move(*made), std::move(options));
    glfw->attach(ctx);
    fonts::start_interface_fonts(ctx);
    apply_report_look(in.theme, in.always_dark, in.dark_mode_support, false);
    // The dark variant follows the desktop's preference as it comes in.
    // Held while the window shows: its thread is joined as the window goes.
    const std::shared_ptr<theme::SystemLookWatcher> look = theme::hold_system_look();
    theme::set_system_look_repaint([handle = ctx.handle()] { handle.request_repaint(); });
    std::uint64_t look_seen = 0;
    auto work = std::make_shared<crash::ReportWork>();
    CrashScreenState state;
    state.pid = in.pid;
    state.event = crash::screen_event(in.report.kind);
    state.recovered = in.report.snapshot.answered_again || (in.answered_again && in.answered_again->load());
    state.work = work;
    state.repository = repository_page(in.place);
    state.actions = desktop_crash_actions(helpers);
    // What the user copied last, kept on the clipboard after the window goes.
    auto copied = std::make_shared<std::optional<std::string>>();
    state.actions.copy = [copied, copy = state.actions.copy](Context& c, std::string text) {
        *copied = text;
        copy(c, std::move(text));
    };
    crash::ReportWorkerInput worker{in.report, in.data_folder, in.place, in.record_failure};
    std::thread thread(crash::crash_report_worker, std::move(worker), work,
                       [handle = ctx.handle()] { handle.request_repaint(); });
    log::info(kTarget, "window opened: crash-report");
    bool closed = false;
    while (!closed) {
        if (!ctx.pass_wanted()) ctx.platform().wait_events(ctx.next_deadline());
        ctx.run_pass([&](Ui& root) {
            if (const std::optional<theme::SystemLook> now =
                    theme::follow_system_look(*look->slot(), look_seen))
                apply_report_look(in.theme, in.always_dark, in.dark_mode_support, now->apps_dark);
            if (in.answered_again && in.answered_again->load()) state.recovered = true;
            closed = crash_report_frame(state, root);
            // The worker's progress shows without input.
            root.ctx().request_repaint_after(std::chrono::seconds(1));
        });
    }
    crash::stop_report_work(*work);
    helpers->keep(std::move(thread));
    log::info(kTarget, "window closed: crash-report");
    return *copied;
}

}  // namespace

bool run_crash_window(CrashWindowInput in) {
    // Its threads are joined as this returns, after the window and the clipboard's hold.
    const auto helpers = std::make_shared<CrashHelpers>();
    const std::optional<std::optional<std::string>> copied = show_crash_window(in, helpers);
    if (!copied) return false;
    const std::optional<std::string> display = platform::env_var("DISPLAY");
    // The window owned the clipboard; with no manager to take it over the copy went with it. A copy another
    // program made since stays.
    if (!*copied || !display || x11::selection_has_owner(*display, "CLIPBOARD_MANAGER")) return true;
    if (x11::selection_has_owner(*display, "CLIPBOARD")) return true;
    log::info(kTarget,
              "crash window: the copied report stays on the clipboard until another program takes it "
              "(10 minutes at most)");
    (void)x11::hold_text_on_clipboard(*display, **copied, std::chrono::minutes(10));
    return true;
}

namespace {

BusyProbe& busy_probe() {
    // Process-wide: one crash window per process, one busy probe for it.
    static BusyProbe probe;
    return probe;
}

// Checked once a second while the user is busy; the line is written once.
void wait_while_busy() {
    const BusyProbe probe = busy_probe();
    if (!probe) return;
    bool told = false;
    for (std::optional<std::string> busy = probe(); busy; busy = probe()) {
        if (!told) log::info("kzo_crash::monitor", "crash monitor: the report waits: " + *busy + " is on");
        told = true;
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace

void set_crash_busy_probe(BusyProbe probe) {
    busy_probe() = std::move(probe);
}

float report_window_zoom(std::uint16_t interface_size, std::optional<float> override_factor) {
    return override_factor ? *override_factor : model::interface_zoom_step(interface_size);
}

void install_crash_window(crash::ProjectPlace place, crash::RendererFailureRecorder record,
                          CrashDrawingPlan plan) {
    crash::set_report_window_opener([place = std::move(place), record = std::move(record),
                                     plan = std::move(plan)](const crash::ReportWindowAsk& ask) {
        // The renderer records the report keeps go to the program's data folder.
        ipc::set_data_folder_override(ask.data_folder);
        const std::optional<model::Settings> settings =
            model::load_settings_at_start(ask.data_folder / "downloads.json");
        const model::Settings s = settings.value_or(model::default_settings());
        if (s.hold_popups) wait_while_busy();
        i18n::apply_language_choice(s.language ? std::optional<std::string_view>(*s.language) : std::nullopt);
        CrashWindowInput in;
        in.report = ask.report;
        in.data_folder = ask.data_folder;
        in.pid = static_cast<std::uint32_t>(ask.program);
        in.place = place;
        // KZO_ZOOM and KZO_THEME stand over the settings, as in the program's own windows.
        in.zoom = report_window_zoom(s.interface_size, theme::zoom_override());
        in.record_failure = record;
        in.answered_again = ask.answered_again;
        const std::optional<std::string> theme_override = platform::env_var("KZO_THEME");
        in.theme = theme_override && !theme_override->empty() ? *theme_override : s.theme;
        in.always_dark = s.always_dark;
        in.dark_mode_support = s.dark_mode_support;
        if (plan) in.drawing = plan(ask.data_folder);
        (void)run_crash_window(std::move(in));
    });
}

int crash_monitor_with_window(const crash::MonitorCommand& command, crash::RendererFailureRecorder record,
                              CrashDrawingPlan plan) {
    install_crash_window(crash::ProjectPlace{}, std::move(record), std::move(plan));
    return crash::run_crash_monitor(command.socket_path, command.data_folder,
                                    static_cast<pid_t>(command.parent));
}

}  // namespace kzo::window

// The window program beside a notification area, as a user meets it under a private X display: its tray
// icon on a private session bus with a real StatusNotifierWatcher (ayatana-indicator-application's; gdbus
// stands in for the panel that shows it), the close box hiding the window there, a click on the icon
// opening the tray panel (or, without it, bringing the window back) and the menu's Exit saving the list; the
// show/hide shortcut showing a hidden window (grabbed on the X server, or bound through the desktop's
// portal); and a download's file dragged out of the list onto another program's window.

#include <sys/wait.h>

#include <cstdio>

#include <thread>

#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "model/list_file.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/session_bus.hpp"
#include "testing/shortcuts_portal.hpp"
#include "ui/platform/xdnd_target.hpp"

// Last: Xlib's macros (Bool, Status) would rename what the headers above declare.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kWatcher =
    "/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service";

class WindowTray : public WindowProgram {
  protected:
    void SetUp() override {
        WindowProgram::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        KZO_SKIP_IF_MISSING(kWatcher, "ayatana-indicator-application");
        if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
        auto bus = kzo::testing::SessionBus::start();
        ASSERT_TRUE(bus.has_value()) << bus.error();
        bus_ = std::move(*bus);
        if (watcher_from_start()) {
            ASSERT_NO_FATAL_FAILURE(start_watcher());
        }
    }
    virtual bool watcher_from_start() const { return true; }
    void start_watcher() {
        ASSERT_TRUE(
            watcher_.start({kWatcher}, bus_env(), bus_->folder() / "watcher.log", std::nullopt, false));
    }
    // The close box (the window manager's Alt+F4) pressed until the program logs `line`: a key typed through
    // XTEST can be lost while the window manager is busy, and a close that reached it once changes the
    // window, so it is shown and raised again before each press.
    bool close_until_logged(const std::string& line) {
        const std::string id = windows_titled(kTitle).front();
        for (int attempt = 0; attempt < 4; ++attempt) {
            (void)display->run("xdotool", {"windowmap", id});
            (void)display->run("xdotool", {"windowactivate", "--sync", id});
            (void)display->run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
            if (wait_for_log(line, 10s)) return true;
        }
        return false;
    }
    // Each line of the log that holds `text`.
    std::size_t log_count(const std::string& text) const {
        const std::string log = log_text();
        std::size_t n = 0;
        for (auto at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    // What X says of the main window: "Normal", "Iconic" (minimized) or "Withdrawn" (hidden).
    std::string window_state() const {
        const auto ids = windows_titled(kTitle);
        if (ids.empty()) return "gone";
        const auto out = display->run("xprop", {"-id", ids.front(), "WM_STATE"});
        if (!out) return "unknown";
        const auto at = out->find("window state: ");
        if (at == std::string::npos) return "Withdrawn";
        const auto end = out->find('\n', at);
        return out->substr(at + 14, end == std::string::npos ? std::string::npos : end - at - 14);
    }
    std::vector<std::string> bus_env() const {
        return kzo::testing::desktop_free_environment(
            {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "HOME=" + bus_->folder().string()});
    }
    std::vector<std::string> program_env() const {
        return {"DBUS_SESSION_BUS_ADDRESS=" + bus_->address(), "KZO_TEST_TRAY=1"};
    }
    // The panel's call on the program's item: gdbus's one-line answer, or "error: " and its complaint.
    std::string call(pid_t pid, const std::string& path, const std::string& method,
                     std::vector<std::string> args) {
        const std::string item = "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-1";
        std::vector<std::string> argv = {"gdbus", "call",          "--address", bus_->address(), "--dest",
                                         item,    "--object-path", path,        "--method",      method,
                                         "--"};
        argv.insert(argv.end(), args.begin(), args.end());
        kzo::testing::ChildProcess gdbus;
        const auto log = bus_->folder() / ("gdbus-" + std::to_string(++calls_) + ".log");
        if (!gdbus.start(argv, bus_env(), log, std::nullopt, true)) return "not started";
        const auto line = gdbus.read_line(10000);
        return line ? *line : "error: " + kzo::testing::read_text_file(log);
    }
    // The id of the menu entry labelled `label`, as the item's layout gives it.
    std::optional<std::string> entry_id(pid_t pid, const std::string& label) {
        const std::string layout =
            call(pid, "/MenuBar", "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
        const auto at = layout.find("'label': <'" + label + "'>");
        if (at == std::string::npos) return std::nullopt;
        const auto open = layout.rfind('(', at);
        const auto comma = layout.find(',', open);
        return layout.substr(open + 1, comma - open - 1);
    }
    bool shown() const { return !windows_titled(kTitle, true).empty(); }

    std::unique_ptr<kzo::testing::SessionBus> bus_;
    kzo::testing::ChildProcess watcher_;
    int calls_ = 0;
};

TEST_F(WindowTray, TheCloseBoxHidesToTheTrayAClickShowsAndExitSavesTheList) {
    // Without the tray panel a click on the icon shows and hides the window itself.
    model::Settings settings = model::default_settings();
    settings.tray_panel = false;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start({}, program_env());
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    add_later("http://127.0.0.1:9/tray-keeps-me.bin");

    // The close box (the window manager's Alt+F4) hides the window; the program goes on.
    // A key typed through XTEST can be lost while the window manager is busy: it is typed again until the
    // program says what it did (a close that reached it once hides the window, so later keys go elsewhere).
    const std::string id = windows_titled(kTitle).front();
    const std::string hidden = "close: hidden to the notification area (tray icon: There)";
    bool closed = false;
    for (int attempt = 0; attempt < 4 && !closed; ++attempt) {
        ASSERT_TRUE(display->run("xdotool", {"windowactivate", "--sync", id}));
        ASSERT_TRUE(display->run("xdotool", {"key", "--clearmodifiers", "alt+F4"}));
        closed = wait_for_log(hidden, 15s);
    }
    ASSERT_TRUE(closed) << log_text();
    EXPECT_TRUE(eventually([&] { return !shown(); }, 10s));
    std::this_thread::sleep_for(500ms);
    EXPECT_TRUE(program->running()) << "closing with a tray icon ends nothing";
    EXPECT_FALSE(shown());

    // A click on the icon brings it back.
    EXPECT_EQ(
        call(program->pid(), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"10", "10"}),
        "()");
    EXPECT_TRUE(eventually([&] { return shown(); }, 10s)) << log_text();

    // Exit from the icon's menu ends the program with the list saved.
    std::optional<std::string> exit;
    ASSERT_TRUE(eventually([&] { return (exit = entry_id(program->pid(), "Exit")).has_value(); }, 10s));
    EXPECT_EQ(
        call(program->pid(), "/MenuBar", "com.canonical.dbusmenu.Event", {*exit, "clicked", "<0>", "0"}),
        "()");
    ASSERT_TRUE(eventually([&] { return !program->running(); }, 30s)) << log_text();
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
    const auto list = platform::read_file(data / "downloads.json");
    ASSERT_TRUE(list);
    EXPECT_NE(list->find("tray-keeps-me.bin"), std::string::npos);
    EXPECT_NE(log_text().find("tray: Exit"), std::string::npos);
}

// The program's resident pages of files (its code and read-only data, its libraries'), in KiB.
long resident_file_kib(pid_t pid) {
    const std::string status = kzo::testing::read_text_file("/proc/" + std::to_string(pid) + "/status");
    const auto at = status.find("RssFile:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 8);
}

TEST_F(WindowTray, HiddenToTheTrayTheProgramGivesItsCodeBackAndComesBackWhole) {
    model::Settings settings = model::default_settings();
    settings.tray_panel = false;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start({}, program_env());
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    ASSERT_TRUE(wait_for_log("settled: the working set given back")) << log_text();
    // The shown window's Downloads menu runs code the window at rest had given back.
    const std::string id = windows_titled(kTitle).front();
    (void)display->run("xdotool", {"windowactivate", "--sync", id});
    (void)display->run("xdotool", {"key", "--clearmodifiers", "alt+d"});
    (void)display->run("xdotool", {"key", "--clearmodifiers", "Escape"});
    const long before = resident_file_kib(program->pid());
    ASSERT_GT(before, 0);
    ASSERT_TRUE(close_until_logged("close: hidden to the notification area (tray icon: There)"))
        << log_text();
    ASSERT_TRUE(wait_for_log("hidden to the tray: the working set given back", 15s)) << log_text();
    const long after = resident_file_kib(program->pid());
    EXPECT_LT(after, before * 3 / 4) << "resident file pages: " << before << " KiB shown, " << after
                                     << " KiB hidden to the tray";
    // What it gave back comes back when it runs again: the window shows, and the list is still there.
    EXPECT_EQ(
        call(program->pid(), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"10", "10"}),
        "()");
    EXPECT_TRUE(eventually([&] { return shown(); }, 10s)) << log_text();
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

TEST_F(WindowTray, AClickOnTheIconOpensTheTrayPanelAndASecondClosesIt) {
    auto program = start({}, program_env());
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    const std::string panel = "Downloads in progress";
    EXPECT_TRUE(windows_titled(panel, true).empty());
    EXPECT_EQ(
        call(program->pid(), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"600", "700"}),
        "()");
    EXPECT_TRUE(wait_for_window(panel, true, 10s)) << log_text();
    EXPECT_EQ(
        call(program->pid(), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"600", "700"}),
        "()");
    EXPECT_TRUE(eventually([&] { return windows_titled(panel, true).empty(); }, 10s)) << log_text();
    EXPECT_FALSE(windows_titled(kTitle, true).empty()) << "the main window stays as it was";
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

// A choice in the icon's menu shows in the menu and the tooltip by itself: the window, idle and untouched,
// draws no frame unless asked, and the panel asks the item again whenever it opens the menu.
TEST_F(WindowTray, TheMenusLimiterChoiceShowsInTheMenuAndTooltipWithoutFurtherInput) {
    // As a user runs it: the off-screen test mode keeps frames coming, which hides a frame never asked for.
    auto program = start({}, program_env(), false);
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    const auto checked = [&](const std::string& label) {
        const std::string layout =
            call(program->pid(), "/MenuBar", "com.canonical.dbusmenu.GetLayout", {"0", "-1", "[]"});
        const auto at = layout.find("'label': <'" + label + "'>");
        if (at == std::string::npos) return std::string("no entry");
        const auto state = layout.find("'toggle-state': <", at);
        return state == std::string::npos ? std::string("no state") : layout.substr(state + 17, 1);
    };
    const auto tooltip = [&] {
        return call(program->pid(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties.Get",
                    {"org.kde.StatusNotifierItem", "ToolTip"});
    };
    ASSERT_TRUE(eventually([&] { return checked("Turn off") == "1"; }, 10s));
    ASSERT_EQ(tooltip().find("Speed Limiter"), std::string::npos) << tooltip();
    // The start's own frames (fonts, icons, the first windows) are over well before this.
    std::this_thread::sleep_for(6s);
    const auto on = entry_id(program->pid(), "Turn on");
    ASSERT_TRUE(on);
    EXPECT_EQ(call(program->pid(), "/MenuBar", "com.canonical.dbusmenu.Event", {*on, "clicked", "<0>", "0"}),
              "()");
    ASSERT_TRUE(wait_for_log("tray: LimiterOn")) << log_text();
    EXPECT_TRUE(eventually([&] { return checked("Turn on") == "1" && checked("Turn off") == "0"; }, 8s))
        << "Turn on " << checked("Turn on") << ", Turn off " << checked("Turn off");
    EXPECT_TRUE(eventually([&] { return tooltip().find("Speed Limiter") != std::string::npos; }, 8s))
        << tooltip();
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

// Minimizing with "minimize to tray" on hides the window to the icon: it leaves the window manager's list
// (a taskbar drops its button) rather than staying there iconified, and a click on the icon brings it back.
TEST_F(WindowTray, MinimizingHidesTheWindowOutOfTheTaskbarAndTheIconBringsItBack) {
    model::Settings settings = model::default_settings();
    settings.tray_panel = false;
    settings.minimize_to_tray = true;
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start({}, program_env());
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    const std::string id = windows_titled(kTitle).front();
    const auto listed = [&] {
        const auto out = display->run("xprop", {"-root", "_NET_CLIENT_LIST"});
        if (!out) return true;
        char hex[32];
        std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(id));
        return out->find(hex) != std::string::npos;
    };
    ASSERT_TRUE(eventually(listed, 10s)) << "the window manager lists the shown window";
    ASSERT_TRUE(eventually(
        [&] {
            (void)display->run("xdotool", {"windowminimize", id});
            return wait_for_log("minimized to the notification area", 3s);
        },
        20s))
        << log_text();
    EXPECT_TRUE(eventually([&] { return !listed(); }, 10s)) << window_state();
    EXPECT_EQ(window_state(), "Withdrawn");
    EXPECT_EQ(
        call(program->pid(), "/StatusNotifierItem", "org.kde.StatusNotifierItem.Activate", {"10", "10"}),
        "()");
    EXPECT_TRUE(eventually([&] { return shown() && listed(); }, 10s)) << log_text();
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

TEST_F(WindowTray, WithTheWatcherGoneTheCloseBoxMinimizesInstead) {
    auto program = start({}, program_env());
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    watcher_.stop();
    const std::string id = windows_titled(kTitle).front();
    ASSERT_TRUE(eventually(
        [&] {
            // Until the item learns the watcher left, a close may still hide: show it again then.
            (void)display->run("xdotool", {"windowmap", id});
            (void)display->run("xdotool", {"windowactivate", "--sync", id});
            (void)display->run("xdotool", {"key", "--clearmodifiers", "alt+F4"});
            return log_text().find("close: no visible tray icon; minimizing to the taskbar") !=
                   std::string::npos;
        },
        30s, 1s))
        << log_text();
    EXPECT_TRUE(program->running());
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

// A download's progress window hides only to an icon that a notification area shows: minimized with the
// watcher there it leaves the screen, it comes back by itself once the watcher goes, and minimized then it is
// only minimized, the window manager's as before, never gone from the screen and the taskbar both.
TEST_F(WindowTray, AProgressWindowHidesOnlyToAShownIconAndComesBackWhenTheIconGoes) {
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::NginxOptions options;
    options.rate_limit = 16 * 1024;
    auto nginx = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_TRUE(
        platform::write_text_file(nginx->root() / "slow.bin", kzo::testing::random_bytes(4 << 20, 31)));
    model::Settings settings = model::default_settings();
    settings.tray_panel = false;
    settings.minimize_to_tray = true;
    settings.show_start_dialog = false;
    settings.show_complete = false;
    settings.max_connections = 1;  // the rate limit holds for each connection
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start({}, program_env());
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    const auto added =
        run(kzo::testing::kProgram + "-cli", {"add", nginx->url("/slow.bin"), "-o", downloads.string()});
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    const std::string progress = "[0-9]+% slow\\.bin";
    ASSERT_TRUE(wait_for_window(progress, true, 30s)) << log_text();
    const auto name_of = [&](const std::string& id) {
        const auto out = display->run("xdotool", {"getwindowname", id});
        return out ? *out : std::string();
    };
    const auto state_of = [&](const std::string& id) {
        const auto out = display->run("xprop", {"-id", id, "WM_STATE"});
        return out ? *out : std::string();
    };

    // The icon shows: a minimize (made again until the window manager's reached the window) hides it.
    ASSERT_TRUE(eventually(
        [&] {
            if (const auto shown = windows_titled(progress, true); !shown.empty())
                (void)display->run("xdotool", {"windowminimize", shown.front()});
            return windows_titled(progress).empty();
        },
        30s, 1s))
        << log_text();

    watcher_.stop();
    ASSERT_TRUE(wait_for_log("tray icon: no notification area took it")) << log_text();
    ASSERT_TRUE(wait_for_window(progress, true, 30s)) << "back by itself once the icon went\n" << log_text();

    const std::string id = windows_titled(progress, true).front();
    ASSERT_TRUE(display->run("xdotool", {"windowminimize", "--sync", id}));
    const std::string before = name_of(id);
    // The transfer goes on, so the minimized window's title moves on: it is still there, minimized.
    EXPECT_TRUE(eventually(
        [&] {
            const std::string now = name_of(id);
            return !now.empty() && now != before;
        },
        60s))
        << "gone after a minimize without an icon\n"
        << log_text();
    EXPECT_NE(state_of(id).find("Iconic"), std::string::npos) << state_of(id);
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

// A desktop without a StatusNotifierWatcher (openbox alone, many light desktops): no icon is shown, so the
// close box minimizes as it does without a tray; a watcher that comes later takes the icon, and from then on
// the close box hides to it.
class WindowTrayLate : public WindowTray {
  protected:
    bool watcher_from_start() const override { return false; }
};

TEST_F(WindowTrayLate, WithoutAWatcherTheCloseBoxMinimizesUntilOneTakesTheIcon) {
    auto program = start({}, program_env());
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("tray icon: no notification area took it")) << log_text();
    EXPECT_EQ(log_count("tray icon shown"), 0u) << log_text();
    ASSERT_TRUE(close_until_logged("close: no visible tray icon; minimizing to the taskbar")) << log_text();
    EXPECT_TRUE(eventually([&] { return window_state() == "Iconic"; }, 10s)) << window_state();
    EXPECT_EQ(log_text().find("close: hidden"), std::string::npos) << log_text();
    EXPECT_TRUE(program->running());

    // The notification area arrives: the item registers with it, and a close hides the window there.
    ASSERT_NO_FATAL_FAILURE(start_watcher());
    ASSERT_TRUE(wait_for_log("tray icon shown")) << log_text();
    ASSERT_TRUE(close_until_logged("close: hidden to the notification area (tray icon: There)"))
        << log_text();
    EXPECT_TRUE(eventually([&] { return !shown(); }, 10s));
    EXPECT_TRUE(program->running());
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

TEST_F(WindowProgram, TheShowHideShortcutShowsAHiddenWindow) {
    model::Settings settings = model::default_settings();
    settings.show_hide_hotkey = "Ctrl+Alt+K";
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program = start({"/startup"}, {"KZO_TEST_HOTKEY=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("started with the session: hidden")) << log_text();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    EXPECT_TRUE(windows_titled(kTitle, true).empty()) << "a start with the session is hidden";
    // The shortcut's grab is made by its own thread: pressed until it is in place.
    EXPECT_TRUE(eventually(
        [&] {
            (void)display->run("xdotool", {"key", "ctrl+alt+k"});
            return !windows_titled(kTitle, true).empty();
        },
        20s, 500ms))
        << log_text();
    EXPECT_NE(log_text().find("show/hide shortcut: show"), std::string::npos) << log_text();
    exit_program(*program);
}

TEST_F(WindowProgram, TheDesktopsBoundShortcutShowsAHiddenWindow) {
    if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    kzo::testing::ShortcutsPortal portal((*bus)->address(), kzo::testing::ShortcutsPortal::Mode::Grants);
    model::Settings settings = model::default_settings();
    settings.show_hide_hotkey = "Ctrl+Alt+K";
    ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
    auto program =
        start({"/startup"}, {"KZO_TEST_HOTKEY=1", "DBUS_SESSION_BUS_ADDRESS=" + (*bus)->address()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_TRUE(eventually([&] { return !portal.asked().empty(); }, 20s, 100ms)) << log_text();
    EXPECT_EQ(std::get<0>(portal.asked().at(0)), "show-hide");
    // The desktop holds the keys: typed on the X server they reach no grab of ours.
    ASSERT_TRUE(display->run("xdotool", {"key", "ctrl+alt+k"}));
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(windows_titled(kTitle, true).empty()) << "still hidden";
    portal.activate("show-hide");
    EXPECT_TRUE(eventually([&] { return !windows_titled(kTitle, true).empty(); }, 20s, 200ms)) << log_text();
    EXPECT_NE(log_text().find("show/hide shortcut: show"), std::string::npos) << log_text();
    exit_program(*program);
}

// Another program's window that takes drops: an XDND 5 target of the test's own X connection.
class DropWindow {
  public:
    DropWindow(const std::string& display, int x, int y) : d_(XOpenDisplay(display.c_str())) {
        if (d_ == nullptr) return;
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        w_ = XCreateWindow(d_, DefaultRootWindow(d_), x, y, 250, 250, 0, CopyFromParent, InputOutput,
                           CopyFromParent, CWOverrideRedirect, &attrs);
        const long version = 5;
        XChangeProperty(d_, w_, XInternAtom(d_, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&version), 1);
        XMapRaised(d_, w_);
        XSync(d_, False);
        target_ = XdndDropTarget::start(w_, {}, display.c_str());
    }
    ~DropWindow() {
        target_.reset();
        if (d_ != nullptr) XCloseDisplay(d_);
    }
    XdndDropTarget* target() const { return target_.get(); }

  private:
    Display* d_;
    ::Window w_ = 0;
    std::unique_ptr<XdndDropTarget> target_;
};

TEST_F(WindowProgram, AFileDraggedOutOfTheListReachesAnotherProgram) {
    const std::filesystem::path file = downloads / "drag me.bin";
    ASSERT_TRUE(platform::write_text_file(file, "dragged bytes"));
    ASSERT_NO_FATAL_FAILURE(write_list(data, model::default_settings(), {finished_download(1, file)}));
    auto program = start();
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_TRUE(eventually([&] { return access().find("drag me.bin") != std::string::npos; }, 30s));
    const DropWindow other(display->name(), 1000, 150);
    ASSERT_NE(other.target(), nullptr);
    // The first row: found by clicking down the File Name column until the row shows selected.
    const auto row =
        click_down_the_list([&] { return access().find("pos=1/1 selected") != std::string::npos; });
    ASSERT_TRUE(row) << access();
    const int x0 = row->first, y0 = row->second + 2;
    std::this_thread::sleep_for(600ms);  // no double click
    ASSERT_TRUE(display->run("xdotool", {"mousemove", std::to_string(x0), std::to_string(y0)}));
    ASSERT_TRUE(display->run("xdotool", {"mousedown", "1"}));
    for (int i = 1; i <= 12; ++i) {
        const int x = x0 + (1100 - x0) * i / 12, y = y0 + (250 - y0) * i / 12;
        ASSERT_TRUE(display->run("xdotool", {"mousemove", std::to_string(x), std::to_string(y)}));
        std::this_thread::sleep_for(80ms);
    }
    ASSERT_TRUE(display->run("xdotool", {"mouseup", "1"}));
    std::vector<std::string> dropped;
    EXPECT_TRUE(eventually(
        [&] {
            for (auto& d : other.target()->take_dropped()) dropped.push_back(std::move(d));
            return !dropped.empty();
        },
        10s))
        << log_text();
    EXPECT_EQ(dropped, std::vector<std::string>{file.string()});
    EXPECT_NE(log_text().find("drag out: 1 download(s) from the list"), std::string::npos) << log_text();
    // A copy leaves the download where it was.
    EXPECT_TRUE(std::filesystem::exists(file));
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing

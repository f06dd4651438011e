// kivodownloadmanager: the mode choice. The command-line mode and the headless server run here; every other
// start is the window program (an argument it does not know included), after the version and help answers.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/console/command_line_mode.hpp"
#include "app/core/view/desktop/renderer_failures.hpp"
#include "app/headless/headless_server.hpp"
#include "app/window/crash/crash_window.hpp"
#include "app/window/main/renderer_choice.hpp"
#include "app/window/main/start/busy_watch.hpp"
#include "app/window/main/start/launch_switches.hpp"
#include "app/window/main/start/run_window.hpp"
#include "app/windowed/windowed_program.hpp"
#include "cli/default_browser.hpp"
#include "cli/startup.hpp"
#include "crash/monitor/monitor.hpp"
#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "model/secrets.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "platform/runtime/program_stub.hpp"
#include "platform/secrets/keychain.hpp"
#include "platform/text/text.hpp"

namespace {

// The crash monitor child is a mode of the window program: its switches count only where the command line
// asks for no other mode. An incomplete monitor command line starts the window program.
std::optional<kzo::crash::MonitorCommand> monitor_asked(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!arguments.empty() &&
        (kzo::cli::parse_cli_switch(arguments[0]) || arguments[0] == "--forget-sign-ins"))
        return std::nullopt;
    if (std::find(arguments.begin(), arguments.end(), "--headless") != arguments.end()) return std::nullopt;
    return kzo::crash::read_monitor_command(arguments);
}

// What --help prints after the usage line: the manual page is made from it.
constexpr const char* kHelp = R"(  or:  kivodownloadmanager [SWITCH]... [URL | MAGNET-LINK | FILE.torrent]
  or:  kivodownloadmanager --headless [--data DIR] [--downloads DIR] [--port N] [--listen ADDRESS] [--hosts NAMES]
  or:  kivodownloadmanager --forget-sign-ins

Kivo Download Manager downloads files over HTTP, HTTPS and FTP on many connections, with resume, queues,
schedules and speed limits, and videos and torrents. Without a switch it opens its main window; a second
start hands its command line to the running window and brings that window forward. A bare magnet link or
a path ending in .torrent is taken as the address to download.

Window switches (each may be written with / or -, in any letter case):
  /d URL         add the download of URL
  /p FOLDER      save it into FOLDER
  /f NAME        save it under the file name NAME
  /a             put it into the queue for later instead of starting it
  /n             add it without asking
  /s             start the main queue
  /show NAME     open a window of the running program by its name (options, grabber, tray, ...)
  /startup       start hidden, as at the start of the desktop session
  /exit          end the running program, its downloads stopped and its list saved
  /renderer NAME  draw the window with NAME, opengl or llvmpipe, for one run
  --forget-sign-ins  delete the sign-ins kept in the desktop's keyring (the list keeps its references)
  --version      print the version
  --help         print this help

Server mode:
  --headless     run as a server without a window: it takes downloads from the command line, the browser
                 extension, a paired phone and assistants, and stops with SIGINT or SIGTERM after saving its
                 list
  --data DIR     the data folder: the list, the settings and the logs (variable KZO_DATA_DIR)
  --downloads DIR  the download folder (variable KZO_DOWNLOADS)
  --port N       the remote control's HTTPS port, 8463 unless given (variable KZO_REMOTE_PORT)
  --listen ADDRESS  the one address or network adapter the remote control listens on, else every
                    private address (variable KZO_REMOTE_LISTEN)
  --hosts NAMES  more host names, separated by commas, the remote control answers to (variable
                 KZO_REMOTE_HOSTS)

Environment:
  KZO_DATA_DIR   the data folder, else $XDG_DATA_HOME/kivodownloadmanager (~/.local/share/...); set to
                 nothing, the folder the program starts in
  KZO_DOWNLOADS  the server's download folder when --downloads is not given
  KZO_REMOTE_PORT  the server's --port when it is not given
  KZO_REMOTE_LISTEN  the server's --listen when it is not given
  KZO_REMOTE_HOSTS  the server's --hosts when they are not given
  KZO_REMOTE     off turns the server's remote control off
  KZO_LOG        what the log holds: debug, or a part and its level (kzo_engine=trace); the log is
                 DATA/logs/kzo.log
  KZO_RENDERER   opengl or llvmpipe: the window's renderer for one run

The commands of the command line (get, add, status, ...) are run by kivodownloadmanager-cli; its --help
lists them.
)";

}  // namespace

int main(int argc, char** argv) {
    // The crash monitor child started beside the program: nothing else of the program runs in it.
    if (auto monitor = monitor_asked(argc, argv)) {
        // The report waits while the user is busy; a freeze inside the driver passes the renderer over.
        kzo::window::set_crash_busy_probe(kzo::window::crash_busy_probe());
        return kzo::window::crash_monitor_with_window(
            *monitor,
            [](std::string_view renderer, const std::string& reason) {
                kzo::app::record_driver_stall(renderer, reason);
            },
            [](const std::filesystem::path& data) {
                std::vector<kzo::window::CrashDrawing> plan;
                for (kzo::app::RendererKind kind : kzo::window::crash_window_renderers(data))
                    plan.push_back(kind == kzo::app::RendererKind::Llvmpipe
                                       ? kzo::window::CrashDrawing::Llvmpipe
                                       : kzo::window::CrashDrawing::OpenGl);
                return plan;
            });
    }
    kzo::console::start_process();
    // Joined as main returns (its queries have time limits), before the statics it writes go.
    kzo::platform::OwnedThreads browser_lookup;
    // The command line looks the default browser up only for a command that downloads itself.
    if (argc > 1) {
        if (auto sw = kzo::cli::parse_cli_switch(argv[1]))
            return kzo::console::run_command_line_mode(std::vector<std::string>(argv + 2, argv + argc),
                                                       sw->launcher_pid);
    }
    // Every other mode looks it up too, and never waits for it.
    (void)kzo::cli::start_default_browser_thread(browser_lookup, kzo::cli::system_handler_query(),
                                                 kzo::cli::default_browser_file());
    // Only as the first argument: the sign-ins kept in the desktop's credential store go, the list file
    // stays as it is.
    if (argc > 1 && std::string_view(argv[1]) == "--forget-sign-ins") {
        std::optional<kzo::model::Settings> settings = kzo::console::load_settings();
        kzo::i18n::apply_language_choice(settings && settings->language
                                             ? std::optional<std::string_view>(*settings->language)
                                             : std::nullopt);
        return kzo::model::forget_sign_ins(*kzo::platform::default_keychain(), kzo::model::kKeychainService,
                                           std::cout, std::cerr);
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // The server and the window say the translation table's notes on their error output, which is for what
    // went wrong; a command's and a version answer's stay their user's.
    const auto notes_on_error_output = [] { kzo::i18n::say_table_notes_on_error_output(); };
    for (const std::string& a : arguments)
        if (a == "--headless") {
            notes_on_error_output();
            return kzo::headless::run_headless(arguments);
        }
    // Started by the browser's host where no display can show a window: the download runs without one, on
    // the same data folder.
    const bool no_display = !kzo::platform::env_var("DISPLAY") && !kzo::platform::env_var("WAYLAND_DISPLAY");
    for (const std::string& a : arguments)
        if (a == "/fromhost" && no_display) {
            notes_on_error_output();
            return kzo::headless::run_headless_for_host(arguments);
        }
    const bool asks_version_or_usage =
        arguments.size() == 1 &&
        (arguments[0] == "--version" || arguments[0] == "-V" || arguments[0] == "--help");
    if (asks_version_or_usage) {
        kzo::i18n::apply_language_choice(std::nullopt);
        std::string usage = kzo::i18n::format_named(kzo::i18n::translate("Usage: {program} [--version]"),
                                                    {{"program", "kivodownloadmanager"}});
        return kzo::platform::answer_version_or_usage("kivodownloadmanager", usage.c_str(), argc, argv,
                                                      kHelp);
    }
    notes_on_error_output();
    const int status = kzo::window::run_windowed_program(arguments);
    if (status == kzo::window::kNoWindowForHost) return kzo::headless::run_headless_for_host(arguments);
    return status;
}

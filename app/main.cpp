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
        return kzo::platform::answer_version_or_usage("kivodownloadmanager", usage.c_str(), argc, argv);
    }
    notes_on_error_output();
    const int status = kzo::window::run_windowed_program(arguments);
    if (status == kzo::window::kNoWindowForHost) return kzo::headless::run_headless_for_host(arguments);
    return status;
}

// kivodownloadmanager-console: the command-line mode without the window. The console launcher starts it
// beside itself (else the main program, which has the same mode): a command does not pay for the window's
// libraries at start.
#include <string>
#include <vector>

#include "app/console/command_line_mode.hpp"
#include "cli/startup.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/program_stub.hpp"

int main(int argc, char** argv) {
    kzo::console::start_process();
    if (argc > 1) {
        if (auto sw = kzo::cli::parse_cli_switch(argv[1]))
            return kzo::console::run_command_line_mode(std::vector<std::string>(argv + 2, argv + argc),
                                                       sw->launcher_pid);
    }
    // Started by hand: the version and usage answers of every program.
    kzo::i18n::apply_language_choice(std::nullopt);
    const std::string usage = kzo::i18n::format_named(kzo::i18n::translate("Usage: {program} [--version]"),
                                                      {{"program", "kivodownloadmanager-console"}});
    return kzo::platform::answer_version_or_usage("kivodownloadmanager-console", usage.c_str(), argc, argv);
}

// kivodownloadmanager-get: the console's `get` and `resume` alone, through the console's own start. The
// launcher starts it for those two commands (else the console program): it links only what a download
// reaches, so a download's memory holds neither the other commands' code nor their libraries.
#include <string>
#include <vector>

#include "app/console/command_start.hpp"
#include "cli/download_commands.hpp"
#include "cli/startup.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/program_stub.hpp"

// What --help prints after the usage line: the manual page is made from it.
constexpr const char* kHelp = R"(
The download program of Kivo Download Manager's command line: kivodownloadmanager-cli starts it for its get
and resume commands, which it runs with only what a download needs, so a download from the command line
takes little memory. Run kivodownloadmanager-cli get URL (or resume) rather than this program; the
options are in kivodownloadmanager-cli get --help.

Options:
  --version      print the version
  --help         print this help
)";

int main(int argc, char** argv) {
    kzo::console::start_process();
    if (argc > 1) {
        if (auto sw = kzo::cli::parse_cli_switch(argv[1]))
            return kzo::console::run_command_start(
                {kzo::cli::run_download_command, kzo::console::download_context, nullptr},
                std::vector<std::string>(argv + 2, argv + argc), sw->launcher_pid);
    }
    // Started by hand: the version and usage answers of every program.
    kzo::i18n::apply_language_choice(std::nullopt);
    const std::string usage = kzo::i18n::format_named(kzo::i18n::translate("Usage: {program} [--version]"),
                                                      {{"program", "kivodownloadmanager-get"}});
    return kzo::platform::answer_version_or_usage("kivodownloadmanager-get", usage.c_str(), argc, argv,
                                                  kHelp);
}

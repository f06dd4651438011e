#pragma once
// The start every console command goes through, whichever program runs it: the settings, the language, the
// parse, the desktop's proxy, the default browser and the proxy script, then the command. A program hands
// it the commands it links (the console program all of them, the download program `get` and `resume`).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/default_browser.hpp"
#include "cli/runner.hpp"
#include "model/settings.hpp"

namespace kzo::console {

// What every start of a program does first: the launcher's switches taken back out of the environment, the
// allocator's arenas, and the log kept off the console.
void start_process();

// The "settings" member of the list file, read on its own: from the list file, else its backups.
std::optional<model::Settings> load_settings();

// What a download takes from the settings besides their connection choices: the adapter and the accounts'
// look-up.
cli::CliContext download_context(const model::Settings& settings);

// The commands a program runs and the context they take from the settings; `end` (if any) runs once the
// command has joined its runs.
struct CommandKit {
    cli::CommandRunner run;
    cli::CliContext (*context)(const model::Settings& settings);
    void (*end)(cli::CliContext& context);
};

// Runs one console command through `kit` with the settings' connection choices; the command's exit status.
// A caller that looked the default browser up already hands its signal; else the command that needs it
// starts the look-up.
int run_command_start(const CommandKit& kit, std::vector<std::string> arguments,
                      std::optional<std::uint32_t> launcher_pid,
                      const cli::BrowserLookupSignal* browser_lookup = nullptr);

}  // namespace kzo::console

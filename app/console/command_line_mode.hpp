#pragma once
// The command-line mode: a console command run beside the launcher that started it. The main program and
// the console program share it; the console program carries nothing of the window.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/console/command_start.hpp"
#include "cli/default_browser.hpp"
#include "cli/runner.hpp"
#include "model/settings.hpp"

namespace kzo::console {

// What a console command takes from the settings besides their connection choices (the record the start
// derives and hands on in `network`): the adapter, the accounts' look-up, the torrent session's settings
// and the helper runs' video settings.
cli::CliContext context_from_settings(const model::Settings& settings);

// Runs one console command with the settings' connection choices; the command's exit status. A caller that
// looked the default browser up already hands its signal; else the command that needs it starts the look-up.
int run_command_line_mode(std::vector<std::string> arguments, std::optional<std::uint32_t> launcher_pid,
                          const cli::BrowserLookupSignal* browser_lookup = nullptr);

}  // namespace kzo::console

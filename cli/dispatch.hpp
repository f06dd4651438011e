#pragma once
// Runs the one subcommand of a command-line process and gives its outcome; printing the failure and the
// exit status are the runner's.

#include <expected>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/account_lookup.hpp"
#include "cli/command.hpp"
#include "cli/command_io.hpp"
#include "ipc/client.hpp"
#include "json/value.hpp"

namespace kzo::cli {

struct CommandSettings;

// Runs the command with what its run goes by (cli/command_settings.hpp).
CommandOutcome run_cli_command(const Cli& cli, const CommandSettings& settings, CommandIo& io);

// The failure of a subcommand this build (or program) has no handler for (beside the runner, which every
// program links).
CommandOutcome not_in_this_build(std::size_t index);

}  // namespace kzo::cli

#pragma once
// The command-line mode proper: parse, choose this run's settings, run the subcommand with them, report.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_settings.hpp"
#include "cli/definition.hpp"
#include "cli/dispatch.hpp"
#include "cli/torrent_settings.hpp"
#include "cli/value_parsers.hpp"
#include "engine/task/network_options.hpp"
#include "tools/relay/helper_relay.hpp"

namespace kzo::cli {

// What start-up makes from the settings.
struct CliContext {
    std::string adapter;  // a name or an address; empty for none
    // Which debrid account takes a download's link; empty: none is ever asked.
    AccountLookup account_lookup;
    // The torrent commands' session settings.
    CliTorrentSettings torrent;
    // The helper runs' video settings.
    tools::VideoSettings video;
    // The settings' connection choices as start-up derived them (proxy, DNS, site rules, exceptions...);
    // none: the defaults.
    std::shared_ptr<const engine::NetworkOptions> network = nullptr;
    // The helper runs' relay for a bound adapter, owned by the console's start, which stops it as the
    // command ends; none: such a run fails to start.
    std::shared_ptr<tools::HelperRelay> relay = nullptr;
};

// The settings a command's options choose over the context's (steps 4 to 7 of a run).
CliNetwork choose_network(const Cli& cli, const CliContext& context);
// What the command of `cli` runs with: its network as choose_network gives it and the rest of the context.
CommandSettings command_settings(const Cli& cli, const CliContext& context);

// Prints a failure as the user sees it: "Error: ..." with its causes on `err`, or one JSON object on `out`.
void report_failure(const CommandFailure& failure, bool json, std::ostream& out, std::ostream& err);

// Runs a parsed command: every subcommand's (run_cli_command), or a program's that carries fewer.
using CommandRunner = CommandOutcome (*)(const Cli& cli, const CommandSettings& settings, CommandIo& io);

// The arguments after the mode switch. Returns the exit status: 0 success (also help and version),
// 1 the command failed, 2 usage error.
int run_cli(const std::vector<std::string>& arguments, const CliContext& context, CommandIo& io);
// The same over arguments parsed already (the start reads the parse too).
int run_cli(const ParsedCommandLine& cli, const CliContext& context, CommandIo& io);
// The same through `run`; the two above pass run_cli_command, in the object that links every command.
int run_cli(const ParsedCommandLine& cli, const CliContext& context, CommandIo& io, CommandRunner run);

}  // namespace kzo::cli

#pragma once
// The command-line mode proper: parse, set this run's network settings, run the subcommand, report.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/definition.hpp"
#include "cli/dispatch.hpp"
#include "cli/torrent_settings.hpp"
#include "cli/value_parsers.hpp"
#include "engine/task/network_options.hpp"
#include "tools/relay/helper_relay.hpp"

namespace kzo::cli {

// A per-site rule as far as the command line touches it: its own proxy and login.
struct SiteRuleProxy {
    std::string site;
    std::optional<std::string> proxy;  // none: the rule says nothing about a proxy
    std::string proxy_user;
    std::string proxy_pass;
    bool operator==(const SiteRuleProxy&) const = default;
};

// What start-up makes from the settings.
struct CliContext {
    std::string adapter;  // a name or an address; empty for none
    // None: the settings' own proxy form (an automatic configuration script, say), which the connection
    // layer reads from the settings itself.
    std::optional<ProxyChoice> proxy;
    DnsChoice dns;
    std::vector<SiteRuleProxy> site_rules;
    std::vector<std::pair<std::string, std::uint32_t>> connection_exceptions;
    // Which debrid account takes a download's link; empty: none is ever asked.
    AccountLookup account_lookup;
    // The torrent commands' session settings.
    CliTorrentSettings torrent;
    // The settings' connection choices as start-up derived them; none: the defaults.
    std::shared_ptr<const engine::NetworkOptions> network = nullptr;
    // The helper runs' relay for a bound adapter, owned by the console's start, which stops it as the
    // command ends; none: such a run fails to start.
    std::shared_ptr<tools::HelperRelay> relay = nullptr;
};

// This run's network settings, kept process-wide for the commands.
struct CliNetwork {
    std::optional<std::string> adapter;  // none: no binding
    std::optional<ProxyChoice> proxy;
    DnsChoice dns;
    std::vector<SiteRuleProxy> site_rules;
    std::vector<std::pair<std::string, std::uint32_t>> connection_exceptions;
    std::shared_ptr<const engine::NetworkOptions>
        settings;                               // the context's `network`, which downloads start from
    std::shared_ptr<tools::HelperRelay> relay;  // the context's, for the helper runs
    bool operator==(const CliNetwork&) const = default;
};

// The settings a command's options choose over the context's (steps 4 to 7 of a run).
CliNetwork choose_network(const Cli& cli, const CliContext& context);
void set_cli_network(CliNetwork network);
// The stored settings, or the defaults when none were stored.
CliNetwork current_cli_network();

// Prints a failure as the user sees it: "Error: ..." with its causes on `err`, or one JSON object on `out`.
void report_failure(const CommandFailure& failure, bool json, std::ostream& out, std::ostream& err);

// The arguments after the mode switch. Returns the exit status: 0 success (also help and version),
// 1 the command failed, 2 usage error.
int run_cli(const std::vector<std::string>& arguments, const CliContext& context, CommandIo& io);
// The same over arguments parsed already (the start reads the parse too).
int run_cli(const ParsedCommandLine& cli, const CliContext& context, CommandIo& io);

}  // namespace kzo::cli

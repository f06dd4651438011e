#pragma once
// What one run of a console command goes by besides its own options: the network chosen from the settings
// and the command's options, the torrent session's settings, the helper runs' video settings and the debrid
// look-up. The runner makes it before the command runs and hands it down with the command; nothing of it is
// kept process-wide, so two runs in one process each go by their own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/account_lookup.hpp"
#include "cli/torrent_settings.hpp"
#include "cli/value_parsers.hpp"
#include "engine/task/network_options.hpp"
#include "tools/relay/helper_relay.hpp"
#include "tools/runs/video/video_settings.hpp"

namespace kzo::cli {

// A per-site rule as far as the command line touches it: its own proxy and login.
struct SiteRuleProxy {
    std::string site;
    std::optional<std::string> proxy;  // none: the rule says nothing about a proxy
    std::string proxy_user;
    std::string proxy_pass;
    bool operator==(const SiteRuleProxy&) const = default;
};

// This run's network settings: the command's own choices over the settings'.
struct CliNetwork {
    std::optional<std::string> adapter;  // none: no binding
    std::optional<ProxyChoice> proxy;
    DnsChoice dns;
    std::vector<SiteRuleProxy> site_rules;
    std::vector<std::pair<std::string, std::uint32_t>> connection_exceptions;
    // The settings' connection choices as start-up derived them, which downloads start from; none: the
    // defaults.
    std::shared_ptr<const engine::NetworkOptions> settings;
    std::shared_ptr<tools::HelperRelay> relay;  // the context's, for the helper runs
    bool operator==(const CliNetwork&) const = default;
};

struct CommandSettings {
    CliNetwork network;
    CliTorrentSettings torrent;
    // The helper runs' video settings (cookies, chapters, cover, sound language...).
    tools::VideoSettings video;
    // For `get` and `resume`; empty: none is ever asked.
    AccountLookup account_lookup;
};

}  // namespace kzo::cli

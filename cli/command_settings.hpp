#pragma once
// What one run of a console command goes by besides its own options: the network chosen from the settings
// and the command's options, the torrent session's settings, the helper runs' video settings and the debrid
// look-up. The runner makes it before the command runs and hands it down with the command; nothing of it is
// kept process-wide, so two runs in one process each go by their own.

#include <memory>
#include <optional>
#include <string>

#include "cli/account_lookup.hpp"
#include "cli/torrent_settings.hpp"
#include "engine/task/network_options.hpp"
#include "tools/relay/helper_relay.hpp"
#include "tools/runs/video_settings.hpp"

namespace kzo::cli {

// This run's network settings: the settings' connection choices with the command's own adapter.
struct CliNetwork {
    std::optional<std::string> adapter;  // none: no binding
    // The settings' connection choices as start-up derived them (proxy, DNS, site rules, exceptions...):
    // the command's downloads start from them, with its own --proxy and --dns over them; none: the defaults.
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

#pragma once
// The torrent commands' session settings: made at start-up from the settings file and handed to the commands
// with their run (in the console program through the table of the module that holds them).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "torrent/session.hpp"

namespace kzo::cli {

struct CliTorrentSettings {
    bool incoming = true;
    bool upnp = true;
    bool utp = true;
    bool dht = true;
    bool lsd = true;
    bool use_proxy = false;             // the settings' "use the proxy for torrents"
    std::optional<std::string> socks5;  // the configured SOCKS5 proxy as a session address
    std::vector<std::string> dht_bootstrap_nodes;
    // The public tracker list's address and the cache folder that keeps it; none: no public trackers.
    std::optional<std::string> public_list;
    std::optional<std::filesystem::path> public_cache;
    std::chrono::milliseconds listing_limit = torrent::kListingLimit;
    bool operator==(const CliTorrentSettings&) const = default;
};

}  // namespace kzo::cli

#pragma once
// Torrent peers in the lab's namespaces: opentracker (HTTP and UDP) and BitTorrent peers from the engine's
// Python binding, each a server process the test stops.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/netns.hpp"
#include "testing/server_process.hpp"

namespace kzo::testing {

// Waits until the server's output holds `text`; false after `limit` or when the server ended.
bool wait_for_output(ServerProcess& server, const std::string& text,
                     std::chrono::milliseconds limit = std::chrono::seconds(30));

// opentracker on ip:6969 (HTTP and UDP) in a namespace of its own at `address` ("192.0.2.5/24"), serving
// only the torrents of `info_hashes` (its build keeps a list of allowed torrents), chrooted into `folder`.
std::expected<ServerProcess, std::string> start_tracker(NetLab& lab, const std::string& address,
                                                        const std::filesystem::path& folder,
                                                        const std::vector<std::string>& info_hashes);

struct PeerSpec {
    std::string address;  // "198.51.100.10/24"
    std::uint16_t port = 6881;
    std::filesystem::path torrent;  // seeds or fetches it into `save`
    std::string magnet;
    std::filesystem::path save;
    std::optional<std::string> dht;  // bootstrap nodes; "" for a first node
    std::vector<std::string> connect;
    std::string hosts;
    // Longer than any test runs: a seed that ends on its own before a slow test is done starves it. The
    // lab stops its peers sooner; this only bounds one that a killed test left behind.
    std::chrono::seconds run_for{600};
    std::uint64_t upload_limit = 0;  // bytes per second, 0 unlimited
    // Bytes sent after which it drops its connections once, and it never calls a peer itself; 0 never.
    std::uint64_t drop_after = 0;
    // Bytes sent after which it keeps its connections open but sends nothing until they are closed; 0 never.
    std::uint64_t silent_after = 0;
};
// Started and listening ("ready"); a seed is checked and complete when `wait_complete`.
std::expected<ServerProcess, std::string> start_peer(NetLab& lab, const PeerSpec& spec, bool wait_complete);

// A .torrent of `source` made by the engine's Python binding, with 16 KiB pieces and `trackers` as tiers.
enum class TorrentVersion { V1, V2, Hybrid };
std::expected<void, std::string> make_engine_torrent(const std::filesystem::path& source,
                                                     const std::filesystem::path& torrent,
                                                     TorrentVersion version,
                                                     const std::vector<std::string>& trackers = {});

// testing/http_log_server.py on host:port, in the namespace `ns` (empty: the test's own); ready when it runs.
std::expected<ServerProcess, std::string> start_logging_tracker(const std::string& ns,
                                                                const std::string& host, std::uint16_t port);

// The address without its prefix length.
std::string host_of(const std::string& address);

}  // namespace kzo::testing

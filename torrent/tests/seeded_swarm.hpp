#pragma once
// A swarm in the torrent lab for the tests that download from one: opentracker and a seed of a folder, each
// in a network namespace of its own, and the folder's .torrent naming the lab's tracker.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace kzo::torrent::testing {

inline constexpr const char* kLabTracker = "192.0.2.5/24";
inline constexpr const char* kLabAnnounce = "http://192.0.2.5:6969/announce";

struct SeededSwarm {
    std::unique_ptr<kzo::testing::NetLab> lab;
    std::optional<kzo::testing::ServerProcess> tracker;
    std::optional<kzo::testing::ServerProcess> seed;
    std::string hash;           // the info hash in hex
    std::string torrent_bytes;  // with the lab's tracker
    std::filesystem::path torrent_file;
};

// Opens the lab and its tracker (its state in `tracker_folder`), and starts a seed at 198.51.100.10 of
// `share`, complete, whose .torrent is written to `torrent_file`; `upload_limit` in bytes a second, 0 none;
// `drop_after` bytes sent, the seed drops its connections once; `silent_after` bytes sent, it keeps them open
// but sends nothing until they are closed (0 never).
inline std::expected<void, std::string> open_swarm(SeededSwarm& swarm, const std::filesystem::path& share,
                                                   const std::filesystem::path& torrent_file,
                                                   const std::filesystem::path& tracker_folder,
                                                   std::uint64_t upload_limit = 0,
                                                   std::uint64_t drop_after = 0,
                                                   std::uint64_t silent_after = 0) {
    auto made = kzo::testing::NetLab::create();
    if (!made) return std::unexpected("no lab: " + made.error());
    swarm.lab = std::move(*made);
    auto torrent = make_torrent_of(share);
    if (!torrent)
        return std::unexpected("no torrent of " + share.string() + ": " +
                               make_failure_log_text(torrent.error()));
    auto with = add_trackers_to_torrent(torrent->bytes, {kLabAnnounce});
    if (!with) return std::unexpected("the tracker was not added to the torrent");
    swarm.hash = torrent->info_hash;
    swarm.torrent_bytes = *with;
    swarm.torrent_file = torrent_file;
    if (auto written = platform::write_text_file(torrent_file, swarm.torrent_bytes); !written)
        return std::unexpected("cannot write " + torrent_file.string() + ": " + written.error().text);
    auto started = kzo::testing::start_tracker(*swarm.lab, kLabTracker, tracker_folder, {swarm.hash});
    if (!started) return std::unexpected("no tracker: " + started.error());
    swarm.tracker.emplace(std::move(*started));
    kzo::testing::PeerSpec spec;
    spec.address = "198.51.100.10/24";
    spec.torrent = torrent_file;
    spec.save = share.parent_path();
    spec.upload_limit = upload_limit;
    spec.drop_after = drop_after;
    spec.silent_after = silent_after;
    auto seeded = kzo::testing::start_peer(*swarm.lab, spec, true);
    if (!seeded) return std::unexpected("no seed: " + seeded.error());
    swarm.seed.emplace(std::move(*seeded));
    return {};
}

}  // namespace kzo::torrent::testing

// Skips the running test (or fails it where every server is required) unless opentracker, the Python peers
// and network namespaces are there.
#define KZO_SKIP_WITHOUT_SWARM()                                       \
    do {                                                               \
        KZO_SKIP_IF_MISSING("/usr/bin/opentracker", "opentracker");    \
        KZO_SKIP_IF_MISSING("/usr/bin/python3", "python3-libtorrent"); \
        KZO_SKIP_WITHOUT_NETNS();                                      \
    } while (false)

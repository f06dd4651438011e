#pragma once
// Finished torrents follow the sharing setting: with sharing on each one is back in the session (resumed
// when the session still has it, else started again through the ownership checks from its kept .torrent),
// with sharing off each one leaves it. Run once a run of the program and whenever the setting or a sharing
// limit changes; the downloads that reached a limit are not in the list.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/torrents/torrent_run.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct FinishedTorrent {
    model::TorrentSpec spec;
    std::filesystem::path destination;
    std::uint64_t id = 0;
    // An assistant's: the folders its files must lie in; outside them it is not shared.
    std::optional<std::vector<std::filesystem::path>> write_roots;
};

// The list's complete torrent downloads that have not reached a sharing limit.
std::vector<FinishedTorrent> finished_torrents_to_share(const std::vector<model::Item>& items,
                                                        const model::Settings& settings);

// What the settings' sharing part was when the finished torrents last followed it.
struct SharingChoice {
    bool keep_sharing = false;
    bool ratio_on = false;
    std::uint32_t ratio = 0;
    bool minutes_on = false;
    std::uint32_t minutes = 0;
    bool operator==(const SharingChoice&) const = default;
};
SharingChoice sharing_choice(const model::Settings& settings);
// Whether the finished torrents must follow `now`: the first time with sharing on, a change of the setting,
// or a changed limit while sharing stays on.
bool sharing_needs_run(const std::optional<SharingChoice>& before, const SharingChoice& now);

// Each download's id and the paths it takes, one snapshot for a whole run.
using ListClaims = std::vector<std::pair<std::uint64_t, std::vector<std::filesystem::path>>>;
ListClaims list_claims_of(const std::vector<model::Item>& items);

struct ShareRun {
    std::set<std::string> known;
    ListClaims list_claims;
    net::AdapterBinding binding;
    std::vector<std::string> peers;
    std::vector<FinishedTorrent> torrents;
    bool share = false;
};

// Keys whose start by a run is under way: two runs never start one torrent twice.
struct StartingTorrents {
    std::mutex mutex;
    std::set<std::string> keys;
};

// Blocking, one torrent after the other. A start that fails is logged and the next one goes on.
void share_finished_torrents(const TorrentContext& context, const KeptWrites& writes,
                             StartingTorrents& starting, ShareRun run);

}  // namespace kzo::app

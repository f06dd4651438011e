#pragma once
// The paths a torrent's files take. A start checks them against every other download's and every other
// torrent's in the session and reserves them at once, so two starts never take one path; while the torrent
// is in the session its paths stay held in the core's name claims too, so no other download or move
// writes there. Paths are compared lower-cased: case-distinct names count as one, which only refuses more.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/paths/claims.hpp"
#include "engine/paths/path_tables.hpp"
#include "model/item.hpp"

namespace kzo::app {

inline constexpr std::string_view kDestinationClaimed =
    "Another download already claims this torrent's destination";

// The nearest existing ancestor resolved, the missing names put back, lower-cased.
std::string canonical_path_key(const std::filesystem::path& path);

// Where the torrent's claimed files live: the destination itself for a single file, else below `folder`.
std::vector<std::filesystem::path> torrent_destination_paths(const model::Ownership& ownership,
                                                             const std::filesystem::path& folder,
                                                             const std::filesystem::path& destination);

struct SessionClaim {
    std::vector<std::filesystem::path> paths;
    std::vector<std::string> keys;                       // canonical_path_key of each path
    std::vector<std::optional<engine::NameClaim>> held;  // none where another holder has the name now
    bool starting = true;                                // its start is not through yet
};

// By torrent key: the paths of the torrents in the session and of the starts under way.
struct SessionClaims {
    explicit SessionClaims(engine::SharedPathTables tables) : paths(std::move(tables)) {}
    std::mutex mutex;
    std::map<std::string, SessionClaim> table;
    // Where the names are claimed: the core's tables once the torrent services are bound to it (set under
    // the mutex).
    engine::SharedPathTables paths;
};

// The paths the starts of one sharing run took, so two of its torrents never share a path.
struct BatchClaims {
    std::mutex mutex;
    std::set<std::string> keys;
};

// Every path of every entry.
std::vector<std::filesystem::path> collect_session_claims(SessionClaims& claims);

// The torrent's paths that collide with `others`, with another torrent's entry or with the batch; when none
// does, they are reserved under `key` (replacing its earlier entry) and added to the batch.
std::vector<std::filesystem::path> claim_torrent_destination(SessionClaims& claims, const std::string& key,
                                                             std::span<const std::filesystem::path> paths,
                                                             std::span<const std::filesystem::path> others,
                                                             BatchClaims* batch);
// The start went through: the entry now lasts while the session holds the torrent.
void confirm_session_claim(SessionClaims& claims, const std::string& key);
void drop_session_claim(SessionClaims& claims, const std::string& key);
// Entries of torrents the session no longer holds go (`live`: the session's keys, sorted; none without a
// session); names another holder had are claimed again when free.
void follow_session_claims(SessionClaims& claims, const std::vector<std::string>* live);

}  // namespace kzo::app

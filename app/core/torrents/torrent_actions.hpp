#pragma once
// A torrent download's actions on the session, beside the loop: check every piece again, ask the trackers
// again, add trackers or the public tracker list to its kept .torrent (and to the engine when it holds the
// torrent), fetch another choice of its files. Each ends with one result the next pass writes into the
// download's log.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "app/core/ports/torrent_port.hpp"
#include "app/core/torrents/torrent_run.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

struct RecheckStarted {};
struct Reannounced {};
struct TrackersAdded {
    std::size_t count = 0;
};
struct PublicListApplied {
    bool applied = false;  // false: a private torrent took nothing
    std::size_t count = 0;
};
struct FilesChosen {
    std::vector<std::uint64_t> files;  // the download's choice from now on
};
struct ActionFailed {
    engine::RunError error;  // made a text in the download's log line
    TorrentAction::Kind action = TorrentAction::Kind::Recheck;
};
using ActionOutcome =
    std::variant<RecheckStarted, Reannounced, TrackersAdded, PublicListApplied, FilesChosen, ActionFailed>;

struct TorrentActionDone {
    std::string key;
    ActionOutcome outcome;
};

// The line the download's log gets; none for an outcome that says nothing.
std::optional<std::string> action_log_text(const ActionOutcome& outcome);

struct TorrentActionInput {
    std::string key;
    model::TorrentSpec spec;
    std::filesystem::path dest;
    std::set<std::string> known;
    net::AdapterBinding binding;
    TorrentAction action;
    // An assistant's: the folders its files must lie in, checked again before the files are touched.
    std::optional<std::vector<std::filesystem::path>> write_roots;
};

// Writes the kept .torrent whole (readers see the old or the new file), its folder made first; why it was
// not.
std::optional<platform::IoError> keep_torrent_file(const std::filesystem::path& torrents_folder,
                                                   std::string_view key, std::string_view bytes);

// Blocking: the action on the session and the kept .torrent.
ActionOutcome run_torrent_action(const TorrentContext& context, const KeptWrites& writes,
                                 TorrentActionInput input);

}  // namespace kzo::app

#pragma once
// The session's saved torrent list, "session.json" in the session folder, with each torrent's
// "<hash>.torrent" copy and "<hash>.bitv" piece map beside it. The program writes it (through the safe save)
// and reads it back at the next start; a damaged list is set aside, never deleted.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::torrent {

struct SavedTorrent {
    std::string info_hash;  // lower case; names the side files
    std::vector<std::string> trackers;
    std::string output_folder;
    std::optional<std::vector<std::uint64_t>> only_files;  // none: all files
    bool is_paused = false;
    bool operator==(const SavedTorrent&) const = default;
};

// Keyed by the lower-cased info hash.
using SavedList = std::map<std::string, SavedTorrent>;

// {"torrents":{"<hash>":{"info_hash":..,"is_paused":..,"only_files":[..],"output_folder":..,"trackers":[..]}}}
// compact, members in byte order.
std::string saved_list_json(const SavedList& list);

// The outcome of reading "session.json"'s text: the entries that read, how many did not, or why the whole
// text is no list (the JSON reader's text, or "no list of torrents in it").
struct SavedListText {
    SavedList list;
    std::size_t dropped = 0;
    std::optional<std::string> damage;
};
SavedListText parse_saved_list(std::string_view text);

// Before the engine starts: a damaged list is moved to "session.json.broken-<seconds>[-n]" with a warning;
// entries whose "<hash>.torrent" copy is missing or fails the checks are dropped with their side files;
// refused trackers leave the entries and the copies (`udp_trackers_refused` with a proxy). The list is
// written back only when something changed. Never fails.
SavedList check_saved_torrent_list(const std::filesystem::path& session_folder, bool udp_trackers_refused);

// Through the safe save; a failure is logged.
void write_saved_list(const std::filesystem::path& session_folder, const SavedList& list);

}  // namespace kzo::torrent

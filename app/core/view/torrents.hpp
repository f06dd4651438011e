#pragma once
// The torrent windows' rules that do not draw (with the list's known torrents and the Add torrent window's
// record, tree and rename), and the RSS feeds window's.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/rss/rss_edits.hpp"
#include "app/core/view/rss/rss_rules.hpp"
#include "app/core/view/rss/rss_store_edit.hpp"
#include "app/core/view/torrents/add_torrent_rename.hpp"
#include "app/core/view/torrents/add_torrent_state.hpp"
#include "app/core/view/torrents/add_torrent_tree.hpp"
#include "app/core/view/torrents/known_torrents.hpp"
#include "app/core/view/torrents/rss_match.hpp"
#include "app/core/view/torrents/torrent_records.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The Torrent settings window's working copy of every torrent key of the settings, the rules that read its
// typed numbers on OK (a share ratio typed with a comma, a port beyond 65535, an empty limit), and the
// write of the accepted values into the settings. The window's OK hands them to the settings merge, which
// saves them and lets the sharing run follow a changed sharing choice; nothing restarts a running session.

// The public tracker list the field shows when the setting names none; stored empty when left so.
inline constexpr std::string_view kBuiltInPublicListAddress =
    "https://raw.githubusercontent.com/ngosang/trackerslist/master/trackers_best.txt";

struct TorrentNetOptions {
    std::string blocklist;
    std::string public_trackers_url;
    std::uint16_t port = 0;
    bool incoming = true;
    bool upnp = true;
    bool utp = true;
    bool dht = true;
    bool lsd = false;
    bool proxy = false;
    bool stop_idle = true;
    bool public_trackers = false;
    bool operator==(const TorrentNetOptions&) const = default;
};

struct TorrentSettingsState {
    TorrentNetOptions net;
    std::string port_text;    // empty for port 0
    std::string upload_text;  // KBytes/sec
    std::string ratio_text;   // "2.00"
    std::string minutes_text;
    bool keep_sharing = false;
    bool handler = false;
    bool socks5_set = false;  // the Options name a SOCKS5 proxy the engine can use
    bool upload_on = false;
    bool ratio_on = false;
    bool minutes_on = false;
};

struct TorrentSettingsEdit {
    TorrentNetOptions net;
    bool upload_on = false;
    std::uint64_t upload_kb = 100;
    std::uint32_t stop_ratio = 200;  // hundredths
    std::uint32_t stop_minutes = 1440;
    bool stop_ratio_on = false;
    bool stop_minutes_on = false;
    bool keep_sharing = false;
    bool handler = false;
    bool operator==(const TorrentSettingsEdit&) const = default;
};

TorrentSettingsState torrent_settings_state(const model::Settings& settings, bool socks5_set);

// The typed numbers: the port (0 when empty or above 65535), the upload limit (at least 1), the share ratio
// in hundredths ("," read as "."; unreadable or 0 gives 200; 1 to 1000000) and the minutes (at least 1).
std::uint16_t read_port_text(std::string_view text);
std::uint64_t read_upload_text(std::string_view text);
std::uint32_t read_ratio_text(std::string_view text);
std::uint32_t read_minutes_text(std::string_view text);

// OK's values: the numbers read, every box as it stands (a disabled one keeps its value), the texts as typed.
TorrentSettingsEdit torrent_settings_edit(const TorrentSettingsState& state);

// Every torrent key takes its value: the two addresses trimmed, the built-in list address stored empty, the
// handler on or off.
void write_torrent_settings(model::Settings& settings, const TorrentSettingsEdit& edit);

// The fields' filters: only `keep` characters, then cut to `longest`.
void filter_field(std::string& text, std::string_view keep, std::size_t longest);

// The Add trackers window's check of what the user pasted, one address a line, before anything reaches the
// torrent: only udp, http and https addresses with a host, none on this computer or the local network (the
// session never contacts such trackers). The first refused line names itself; repeats are taken once.

inline constexpr std::string_view kNoTrackerTyped = "Enter a tracker's address, one a line";
inline constexpr std::string_view kNotATracker = "Not a tracker address: {line}";
inline constexpr std::string_view kLocalTracker =
    "A tracker on this computer or the local network is never contacted: {line}";

// Why the text was refused: no address in it, or its first line that is no tracker's address or one the
// session never contacts. Kept by the window and worded as it draws, so a change of language follows.
struct TrackerRefusal {
    enum class Kind { NoneTyped, NotATracker, Local };
    Kind kind = Kind::NoneTyped;
    std::string line;  // the refused line, trimmed
    bool operator==(const TrackerRefusal&) const = default;
};

// The addresses in the order typed, each trimmed; else why not. `is_public` judges a line that reads as a
// tracker address (its literal host; no name is resolved).
std::expected<std::vector<std::string>, TrackerRefusal> check_tracker_lines(
    std::string_view text, const std::function<bool(std::string_view)>& is_public);

// The refusal in the interface language, the line isolated left to right.
std::string tracker_refusal_text(const TrackerRefusal& refusal);

}  // namespace kzo::app

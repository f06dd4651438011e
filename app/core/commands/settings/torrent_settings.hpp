#pragma once
// The Torrent settings window's working copy of every torrent key of the settings, the rules that read its
// typed numbers on OK (a share ratio typed with a comma, a port beyond 65535, an empty limit), and the
// write of the accepted values into the settings. The window's OK hands them to the settings merge, which
// saves them and lets the sharing run follow a changed sharing choice; nothing restarts a running session.

#include <cstdint>
#include <string>
#include <string_view>

#include "model/settings.hpp"

namespace kzo::app {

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
    bool lsd = true;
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

}  // namespace kzo::app

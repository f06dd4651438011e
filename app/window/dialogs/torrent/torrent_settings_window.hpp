#pragma once
// The Torrent settings window (id "torrent-settings"): every torrent key of the settings in one fixed
// layout: sharing after completion and its two stop rules, the link handler, the listening side, peer
// discovery, the SOCKS5 proxy, the idle engine, the upload limit, the blocklist and the public tracker list.
// The TorrentSettings command's request opens it from the settings; OK or Enter (also in a field) hands the
// values to the door, which writes them through the settings merge; Cancel, Escape and the close box change
// nothing. Disabled rows keep their values. Its working copy lives in the context's memory while it is open.

#include <cstdint>
#include <string_view>

#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/torrent_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kTorrentSettingsId = "torrent-settings";
inline constexpr float kTorrentSettingsWidth = 470;   // pt
inline constexpr float kTorrentSettingsHeight = 610;  // pt

struct TorrentSettingsAnswer {
    enum class Kind : std::uint8_t { StillOpen, Ok, Cancelled };
    Kind kind = Kind::StillOpen;
    app::TorrentSettingsEdit edit;  // Ok
};

// One frame of the body at the content rectangle `content`.
TorrentSettingsAnswer show_torrent_settings(Ui& ui, app::TorrentSettingsState& state, Rect content);

// The window's step of the main window's frame; on the run's first frame it also has the door settle
// whether this program opens magnet links and .torrent files.
void torrent_settings_step(TorrentDoor& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window

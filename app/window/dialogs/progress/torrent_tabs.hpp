#pragma once
// The torrent tabs of a download's progress window: in place of the connections, for a download that is a
// torrent and while its details are shown, a strip of five tabs (Files, Peers, Trackers, Pieces, General)
// over a pieces bar and the chosen tab's table. Drawn every frame from the torrent's live figures, which
// the door copies from the session (asking it to keep peers, trackers and pieces fresh meanwhile). Without a
// run and without a session that knows the torrent, an empty table says the tabs fill while it downloads.
// Unticking a file hands the new choice to the door at once, unless it was the last wanted file. The chosen
// tab is the caller's: the progress window keeps it in its own record, so a window opened again starts on
// Files.

#include <cstdint>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "model/item.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

// The tabs draw from 260 to 440 points below the content origin, under the window's button row.
inline constexpr float kTorrentTabsBottom = 440;

// One frame of the tabs for the torrent download `item` (it has a torrent part), `origin` the progress
// window's content origin (its left and top edge); `chosen` the open tab (0 Files), changed by a pick.
void progress_torrent_tabs(Ui& ui, WindowModel& door, const model::Item& item, Vec2 origin,
                           std::uint8_t& chosen);

}  // namespace kzo::window

#pragma once
// The Add torrent window's file box (578 x 262 pt): the header, then the tree of the listing's files with
// their arrows, three-state ticks, icons, names and sizes, taking clicks, double clicks and the keys; or,
// while a look-up runs, its spinner and the peer search; or the empty state before anything was looked up.

#include <chrono>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

void show_torrent_tree(Ui& ui, AddTorrentWindow& window, Rect box, std::chrono::steady_clock::time_point now);

}  // namespace kzo::window

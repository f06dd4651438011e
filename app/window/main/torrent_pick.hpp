#pragma once
// Open torrent file: the open dialog offers only .torrent files, and the chosen file opens the Add torrent
// window, which reads it and lets the user choose its files, folder and name (or waits in its queue while
// the window is open).

#include <filesystem>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "ui/core/ui.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::window {

inline constexpr std::string_view kTorrentFileKey = "app-torrent-file";

void start_torrent_file_pick(Ui& ui, host::ChooserRunner runner = host::desktop_chooser());
// A chosen file opens Add torrent on its path.
void add_picked_torrent(WindowModel& door, Ui& ui, const std::filesystem::path& picked);
void take_torrent_file_pick(WindowModel& door, Ui& ui);

}  // namespace kzo::window

#pragma once
// Open torrent file: the open dialog offers only .torrent files, and the chosen file is added the way a
// torrent handed in is added: a debrid account that takes torrents first when the settings say so, else the
// torrent session, which reads it beside the window and puts its row in the list on a later pass.

#include <filesystem>
#include <string_view>

#include "app/window/door/window_model.hpp"
#include "ui/core/ui.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::ui {

inline constexpr std::string_view kTorrentFileKey = "app-torrent-file";

void start_torrent_file_pick(Ui& ui, host::ChooserRunner runner = host::desktop_chooser());
// A chosen file's add; a program without torrents says so in a notice.
void add_picked_torrent(WindowModel& door, const std::filesystem::path& picked);
void take_torrent_file_pick(WindowModel& door, Ui& ui);

}  // namespace kzo::ui

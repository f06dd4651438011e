#pragma once
// The torrent files window (id "torrent-files-<download>"): one torrent download's files with their sizes
// and progress, ticked when downloaded. Each change of a tick goes to the torrent at once while the window
// stays open; at least one file stays wanted. A finished file opens on a double click (or "Open" for a
// torrent of one file) only when its path stays inside the download's folder; "Open folder" shows the
// folder. The TorrentFiles command's request opens it on its download; its state lives in the context's
// memory while it is open.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kTorrentFilesId = "torrent-files-";
inline constexpr float kTorrentFilesWidth = 548;   // pt
inline constexpr float kTorrentFilesHeight = 430;  // pt

struct TorrentFilesRow {
    std::string path;  // inside the folder
    std::uint64_t size = 0;
    std::uint64_t index = 0;  // in the torrent
    bool wanted = true;
    std::uint64_t done = 0;
};

struct TorrentFilesState {
    std::uint64_t id = 0;
    std::vector<TorrentFilesRow> files;
    std::filesystem::path folder;
    bool finished = false;
    std::string heading;
    std::optional<app::TorrentFileChoice> choice;  // the newest change not taken yet
};

// The window's state for a torrent download from its file list: "<name>  (<n> files, <size>)".
TorrentFilesState torrent_files_state(const model::Item& item, const app::TorrentTabData& data);

// "Select all" changed: all wanted, or none but the last.
void select_all_files(std::vector<TorrentFilesRow>& files, bool all);
// A row's tick flipped; the only wanted file stays wanted.
void toggle_file(std::vector<TorrentFilesRow>& files, std::size_t row);
app::TorrentFileChoice file_choice_of(const std::vector<TorrentFilesRow>& files);
// `folder` joined with `path`, none when that leaves the folder (an absolute path, "..").
std::optional<std::filesystem::path> path_inside(const std::filesystem::path& folder, std::string_view path);

enum class FilesAnswer : std::uint8_t { StillOpen = 0, Close = 2 };
// What a frame asks the desktop to open.
struct FilesOpen {
    std::optional<std::string> file;  // a row's path inside the folder
    bool folder = false;
};

// One frame of the body at `content`.
FilesAnswer show_torrent_files(TorrentFilesState& state, Ui& ui, Rect content, FilesOpen& open);

// The window's step of the main window's frame.
void torrent_files_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window

#pragma once
// The Add torrent window ("add-torrent", 600 x 512 pt): a magnet link, a .torrent file's path or its web
// address looked up beside the window (a spinner, the seconds and the peer search while it runs), its
// files shown as a tree to tick, the save folder, the torrent's own folder, a rename of the folder or the
// one file, "Download in order", and "Download Now" or "Later". Accepting confirms the folder (a missing
// one offered to be made), asks about files already there ("Files already there") and hands the choices
// to the door, which adds the download; a destination another download claims keeps the window open with
// the reason. One window at a time: sources that come meanwhile wait in a queue and open it in turn, one
// frame after it closed. The window's record lives in the root's memory while it is open; the look-up
// shares only its slot and counters with it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

inline constexpr std::string_view kAddTorrentId = "add-torrent";
inline constexpr float kAddTorrentWidth = 600;   // pt
inline constexpr float kAddTorrentHeight = 512;  // pt

enum class AddTorrentAnswer : std::uint8_t { Keep = 0, Accept = 1, Cancel = 2 };

// The open window's record: the rules' state and the tree's view.
// The tree's visible rows as last walked, with what they were walked from: a walk over 100,000 open rows
// every frame cost as much as the rest of the frame.
struct ShownTreeRows {
    std::uint64_t tree_revision = 0;
    const void* tree = nullptr;
    std::size_t nodes = 0;
    std::vector<bool> expanded;
    bool create_folder = false;
    bool folder_rename = false;
    bool walked = false;
    std::vector<std::size_t> rows;
};

struct AddTorrentWindow {
    app::AddTorrentState state;
    RowListState tree_rows;
    ShownTreeRows shown;
    bool look_up_now = false;      // opened on a source: its look-up starts in the window's first frame
    bool clipboard_asked = false;  // opened empty: the clipboard's text is on its way
};

// Looks the window's source up through the door from `now` on; what was shown of an earlier one goes.
void start_torrent_lookup(WindowModel& door, AddTorrentWindow& window,
                          std::chrono::steady_clock::time_point now);

// One frame of the body at the content's top left corner; the look-up starts through the door, on the
// frame's steady time `now`.
AddTorrentAnswer show_open_torrent_dialog(Ui& ui, WindowModel& door, AddTorrentWindow& window, Vec2 origin,
                                          bool direct_torrents, std::chrono::steady_clock::time_point now);

// Opens the window on a source (a non-empty one is looked up at once) and the request that came with it;
// while it is open the source waits in the queue instead, unless it is the window's or one already queued.
void open_add_torrent(WindowModel& door, Ui& root, std::optional<std::string> source,
                      std::optional<ipc::IpcRequest> request = std::nullopt);

// The open window's record, none while it is closed; and how many sources wait for it.
const AddTorrentWindow* open_add_torrent_window(Ui& root);
std::size_t add_torrent_waiting(Ui& root);

// The window's step of the main window's frame: the requests "add-torrent" (their name the source) taken
// into the queue, the queue opened one frame after a close, the look-up's answer taken, the window shown
// and its accept carried out through the door.
void add_torrent_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window

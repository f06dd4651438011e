#pragma once
// The Add trackers window (id "add-trackers"): tracker addresses pasted for one torrent download, one a
// line. OK checks every line first (udp, http and https addresses with a host, none on this computer or the
// local network, repeats taken once) and names the first refused line, which stays shown until the text is
// edited; Enter only makes a new line. A checked list closes the window and goes to the torrent through the
// door, after the trackers it has. The TorrentAddTrackers command's request opens it on its download; its
// state lives in the context's memory while it is open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/torrents.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kAddTrackersId = "add-trackers";
inline constexpr float kAddTrackersWidth = 460;   // pt
inline constexpr float kAddTrackersHeight = 250;  // pt

struct AddTrackersState {
    std::uint64_t id = 0;  // the torrent download
    std::string name;
    std::string text;
    std::optional<app::TrackerRefusal> refusal;  // the last, worded as it is drawn
    bool focused = false;
};

struct AddTrackersAnswer {
    enum class Kind : std::uint8_t { StillOpen, Ok, Cancelled };
    Kind kind = Kind::StillOpen;
    std::vector<std::string> trackers;  // Ok
};

// One frame of the body at the content rectangle `content`; `is_public` judges an address's host.
AddTrackersAnswer show_add_trackers(Ui& ui, AddTrackersState& state, Rect content,
                                    const std::function<bool(std::string_view)>& is_public);

// The window's step of the main window's frame.
void add_trackers_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window

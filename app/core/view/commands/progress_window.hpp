#pragma once
// An open progress window as the core keeps it: what its pages edit, the requests it leaves for the core and
// the one action a frame takes of them. Carrying the actions out is the core's
// (app/core/commands/progress_actions.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ports/torrent_tabs.hpp"
#include "app/core/view/commands/window_records.hpp"
#include "model/queue.hpp"

namespace kzo::app {

// A download limit the progress window asks for: on with a rate, or off; `remember` keeps it with the
// download for its later runs.
struct LimitRequest {
    bool on = false;
    std::uint64_t bytes_per_sec = 0;
    bool remember = false;
    bool operator==(const LimitRequest&) const = default;
};

// An upload limit the progress window asks for a torrent.
struct UploadRequest {
    bool on = false;
    std::uint64_t bytes_per_sec = 0;
    bool operator==(const UploadRequest&) const = default;
};

// A torrent's file choice the progress window asks for: the wanted file indices in row order, their size
// and whether none is left out (the one choice record of torrents).
using PendingFileChoice = TorrentFileChoice;

// An open progress window: what its pages edit, the requests it leaves for the core, and the choices the
// completion of its download reads. Drawing-only values (the bar's glide) stay with the window.
struct ProgressWindowState {
    std::uint64_t id = 0;
    bool hidden = false;        // hidden to the notification area
    bool show_complete = true;  // "Show download complete dialog"
    bool hang_up = false;
    bool exit_when_done = false;
    bool turn_off = false;
    model::TurnOff turn_off_mode = model::TurnOff::ShutDown;
    bool force_close = false;
    // Opened by the program for an add from outside, not by the user's act here: shown without the focus.
    bool unasked = false;

    // Pages: the open one (0 status, 1 Speed Limiter, 2 Options on completion), those hidden in hiding
    // order, the details under the buttons, the torrent tab shown there.
    std::uint8_t tab = 0;
    std::vector<std::uint8_t> hidden_tabs;
    bool details_shown = true;
    std::uint8_t torrent_tab = 0;
    // The run button's wider captions once offered; never cleared.
    bool has_stop_and_save = false;
    bool has_stop_and_keep = false;

    // Speed Limiter page: the limits in force it was last loaded from (the run's, the remembered one); when
    // they change (a Pause and Resume drops a limit not remembered) the page shows them anew.
    struct LimitsInForce {
        std::optional<std::uint64_t> run;
        std::optional<std::uint64_t> remembered;
        bool operator==(const LimitsInForce&) const = default;
    };
    std::optional<LimitsInForce> limiter_loaded_from;
    bool use_limiter = false;
    bool remember_limit = false;
    bool limit_upload = false;
    std::string limit_text = "10";   // KB/s typed
    std::string upload_text = "50";  // KB/s typed

    // Rename on completion: the box, the name last stored, the pending edit (input seconds), the check's
    // reason why the file keeps its name.
    std::string rename_text;
    std::optional<std::string> saved_name;
    std::optional<double> edited_at;
    bool rename_loaded = false;
    bool rename_saved = false;
    std::optional<std::string> rename_blocker;

    // Copies refreshed before each frame's drawing.
    std::optional<ShownLimit> shown_limit;
    bool keep_sharing = false;
    bool tray_available = false;
    bool minimize_to_tray = false;
    bool main_shown = true;
    bool minimize_sent = false;

    // Requests for the core, each taken as one action.
    std::optional<LimitRequest> limit_request;
    std::optional<UploadRequest> upload_request;
    std::optional<PendingFileChoice> file_choice;
    std::optional<std::optional<std::string>> rename_request;  // a name, or none to clear it
};

// What a progress window asks for in one frame.
enum class ProgressActionKind : std::uint8_t {
    None = 0,
    Pause = 1,
    StopAndKeep = 2,
    Resume = 3,
    Cancel = 4,
    SetLimit = 5,
    SetUploadLimit = 6,
    FileChoice = 7,
    SetRenameOnComplete = 8,
    Closed = 9,
    Hidden = 10,
};

// One window's action with the request it carries.
struct ProgressAction {
    ProgressActionKind kind = ProgressActionKind::None;
    LimitRequest limit;
    UploadRequest upload;
    PendingFileChoice files;
    std::optional<std::string> rename;
    bool operator==(const ProgressAction&) const = default;
};

// The first request a window left (own limit, upload limit, file choice, name), taken out of it; None when
// it left none.
ProgressAction take_progress_request(ProgressWindowState& window);

}  // namespace kzo::app

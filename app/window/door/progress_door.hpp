#pragma once
// The door of the progress, properties and "Download complete" windows: what they read of the core and ask of
// it, on the window thread. WindowModel hands it out (window_model.hpp); app/windowed/core_progress_door.hpp
// implements it over the core.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"

namespace kzo::window {

struct ProgressDoor {
    virtual ~ProgressDoor() = default;

    // -- cats: categories and status texts --
    // What a download's running work (or its archive test) shows now, for its status texts.
    virtual app::RunFacts run_facts(std::uint64_t id) const = 0;

    // -- props: properties --
    // A properties window's OK: the change applied to its download (a gone one is left alone).
    virtual void apply_properties(app::PropertiesChange change) = 0;
    // The login the running program holds for a download (never stored in the list); none without one.
    virtual std::optional<app::Login> download_login(std::uint64_t id) const = 0;

    // -- progt: progress torrent tabs --
    // A torrent download's live figures for its progress window's tabs, the session asked meanwhile to keep
    // its peers, trackers and pieces fresh; empty figures while its run holds no session, none when it has
    // no run and no session knows it.
    virtual std::optional<app::TorrentTabData> torrent_tab_data(std::uint64_t id) = 0;
    // A new choice of a torrent download's files, kept on the download and handed to the session.
    virtual void choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) = 0;

    // -- prog: progress window --
    // The open progress windows' records in the order they were asked for; their bodies edit them.
    virtual std::vector<app::ProgressWindowState>& progress_windows() = 0;
    // What a download's progress window shows of its run now.
    virtual app::ProgressFacts progress_facts(std::uint64_t id) const = 0;
    // The frame's progress window actions carried out in window order (a closed window's record goes).
    virtual void apply_progress_actions(
        std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) = 0;
    // Why the download's file must keep its name (none: it may be renamed), asked on an "asked" thread once
    // per change of the list or the settings; none while the answer for this state is not in.
    virtual std::optional<std::optional<std::string>> rename_blocker(std::uint64_t id,
                                                                     std::function<void()> redraw) = 0;
    // A window started minimized was restored by the user: it is no longer kept minimized.
    virtual void progress_window_restored(std::uint64_t id) = 0;

    // -- groups: the finished groups' windows --
    // The finished groups' "Downloads complete" windows open now, in the order they were made; a window's
    // tick, snooze choice and focus are kept in its record.
    virtual std::vector<app::CompleteSummaryState>& finished_groups() = 0;
    // A group's window closed: its "Don't show this dialog again" and snooze choice carried out (saved with
    // the list), the record dropped.
    virtual void close_finished_group(std::uint64_t group) = 0;

    // -- complete: the "Download complete" windows and opening their files --
    // The open "Download complete" windows' records, in the order they were made; a window's tick, snooze
    // choice and focus are kept in its record.
    virtual std::vector<app::CompleteWindowState>& complete_windows() = 0;
    // A Download complete window closed: its "Don't show this dialog again" and snooze choice carried out
    // (saved with the list), its record dropped.
    virtual void close_complete_window(std::uint64_t id) = 0;
    // A file opened by the desktop on an "asked" thread; its answer (true: the desktop took it, else a notice
    // says why) arrives in the slot, and `redraw` asks for a pass when it changed.
    using OpenSlot = app::Question<std::filesystem::path, bool>;
    virtual void open_file_asked(const std::shared_ptr<OpenSlot>& slot, const std::filesystem::path& file,
                                 bool moved_away, std::function<void()> redraw) = 0;
    // The desktop's "open with" chooser for a file, on a thread of its own.
    virtual void open_file_with(const std::filesystem::path& file, bool moved_away) = 0;
};

}  // namespace kzo::window

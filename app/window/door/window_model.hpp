#pragma once
// The window's door into the core: what a window reads of the running program and what it may ask of it.
// Window code takes a WindowModel&, never the application object: the program wires one over its core
// (core_window_model.hpp), a test gives a fake (app/window/tests/fake_window_model.hpp). Everything here runs
// on the window thread; what is read holds until the window's next ask.

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/door_names.hpp"
#include "app/window/door/file_info_door.hpp"
#include "app/window/door/main_door.hpp"
#include "app/window/door/options_door.hpp"
#include "app/window/door/progress_door.hpp"
#include "app/window/door/question_door.hpp"
#include "app/window/door/rss_door.hpp"
#include "app/window/door/scheduler_door.hpp"
#include "app/window/door/setup_door.hpp"
#include "app/window/door/tool_door.hpp"
#include "app/window/door/torrent_door.hpp"
#include "app/window/door/tray_door.hpp"
#include "app/window/door/video_door.hpp"

namespace kzo::window {

struct RunningFigures;  // app/window/door/running_figures.hpp

class WindowModel {
  public:
    WindowModel() = default;
    // The family doors point into the implementation, which sets them as it is made: a copy would point
    // into the original, an assigned one keeps its own.
    WindowModel(const WindowModel&) = delete;
    virtual ~WindowModel() = default;

    // The list: its items, queues, selection and revision.
    virtual const app::ListState& list() const = 0;
    // A download of the list by id, none when there is none.
    const model::Item* find_item(std::uint64_t id) const;
    // The window's own view of the list kept beside it: the selection, and the columns, sort and filters
    // (saved as the layout by store_layout).
    virtual app::Selection& selection() = 0;
    virtual const app::ListView& list_view() const = 0;
    virtual app::ListView& list_view() = 0;
    virtual void store_layout() = 0;
    // The settings snapshot; a changed record is a new snapshot.
    virtual std::shared_ptr<const model::Settings> settings() const = 0;
    // The paths the core's downloads, deletes and moves hold, for the questions the dialogs ask on their
    // own threads.
    virtual std::shared_ptr<const engine::PathTables> path_tables() const = 0;
    // The country table's loader the server panels read (loaded once for every window).
    virtual geo::GeoLoader& geo_loader() = 0;
    // Whether a download runs, and what it shows while it does (none when it does not).
    virtual bool is_running(std::uint64_t id) const = 0;
    virtual std::optional<RunningFigures> running(std::uint64_t id) const = 0;
    // Whether anything runs or waits to start (a download, a queue, a start held by the limits).
    virtual bool anything_running() const = 0;

    // A command the core carries out (start, stop, remove, move, limits ...) on `target` or the selection.
    virtual void run(const app::Command& command, std::optional<std::uint64_t> target = std::nullopt) = 0;
    // Stops a running download without marking it stopped by the user (the tray panel's Cancel).
    virtual void cancel(std::uint64_t id) = 0;
    // A settings change: merged over the live record as the Options window's OK merges, swapped in (what the
    // record's copies need follows) and saved with the list.
    virtual void change_settings(const std::function<void(model::Settings&)>& edit) = 0;
    // The renderer the next start draws with (llvmpipe when `software`), tried afresh.
    virtual void draw_next_start_with(model::RendererKind kind, bool software) = 0;
    // A notice the window shows once the frame ends (one at a time, in turn).
    virtual void notify(app::Notice notice) = 0;
    // The windows the core asked for since the last call, in order, and the newest notice it posted.
    virtual std::vector<app::WindowRequest> take_window_requests() = 0;
    virtual std::optional<app::Notice> take_notice() = 0;
    // A window asked for by the window itself, served in the next frame as the core's own requests are.
    virtual void request_window(const app::WindowRequest& request) = 0;
    // The main window is shown again: it no longer counts as hidden.
    virtual void window_shown() = 0;
    // The program is to quit once the frame ends.
    virtual void quit() = 0;
    // A repaint that any thread may call.
    virtual app::Repaint repaint() const = 0;

    // The doors of the families of windows, one per family; a window takes its family's door where it
    // needs nothing else.
    FileInfoDoor& file_info() { return *doors_.file_info; }
    const FileInfoDoor& file_info() const { return *doors_.file_info; }
    ProgressDoor& progress() { return *doors_.progress; }
    const ProgressDoor& progress() const { return *doors_.progress; }
    OptionsDoor& options() { return *doors_.options; }
    const OptionsDoor& options() const { return *doors_.options; }
    TorrentDoor& torrents() { return *doors_.torrents; }
    const TorrentDoor& torrents() const { return *doors_.torrents; }
    VideoDoor& videos() { return *doors_.videos; }
    const VideoDoor& videos() const { return *doors_.videos; }
    SchedulerDoor& scheduler() { return *doors_.scheduler; }
    const SchedulerDoor& scheduler() const { return *doors_.scheduler; }
    RssDoor& feeds() { return *doors_.feeds; }
    const RssDoor& feeds() const { return *doors_.feeds; }
    SetupDoor& setup() { return *doors_.setup; }
    const SetupDoor& setup() const { return *doors_.setup; }
    QuestionDoor& questions() { return *doors_.questions; }
    const QuestionDoor& questions() const { return *doors_.questions; }
    ToolDoor& tool_windows() { return *doors_.tool_windows; }
    const ToolDoor& tool_windows() const { return *doors_.tool_windows; }
    TrayDoor& tray() { return *doors_.tray; }
    const TrayDoor& tray() const { return *doors_.tray; }
    MainDoor& main_window() { return *doors_.main_window; }
    const MainDoor& main_window() const { return *doors_.main_window; }

  protected:
    WindowModel& operator=(const WindowModel&) { return *this; }
    // Set once by the implementation's constructor, each pointing at a part of itself.
    struct Doors {
        FileInfoDoor* file_info = nullptr;
        ProgressDoor* progress = nullptr;
        OptionsDoor* options = nullptr;
        TorrentDoor* torrents = nullptr;
        VideoDoor* videos = nullptr;
        SchedulerDoor* scheduler = nullptr;
        RssDoor* feeds = nullptr;
        SetupDoor* setup = nullptr;
        QuestionDoor* questions = nullptr;
        ToolDoor* tool_windows = nullptr;
        TrayDoor* tray = nullptr;
        MainDoor* main_window = nullptr;
    };
    void set_doors(const Doors& doors) { doors_ = doors; }

  private:
    Doors doors_;
};

}  // namespace kzo::window

#pragma once
// The real core under the window's tests: `CoreUnderWindow` owns an application object built in a temporary
// folder (or a bare one, for the tests that only lay out a list) and offers the few things those tests set up
// and read back: the list and its view, the settings, the runs, what the intake and the commands hold.
// `WindowCore<Door>` adds the door over it, made as the program makes it, so a window test reaches the core
// only through the door and these read-outs. The object is brought to rest (its runs stopped, its threads
// joined) when the holder goes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/commands/start_state.hpp"
#include "app/core/intake/upkeep/speed_share.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/intake/video/video_requests.hpp"
#include "app/core/jobs/job_state.hpp"
#include "app/core/ports/app_face.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/view/commands/command_state.hpp"
#include "app/core/view/jobs/archive_records.hpp"
#include "app/core/view/links/packages.hpp"
#include "app/core/view/list/list_state.hpp"
#include "app/core/view/list/list_view.hpp"
#include "engine/request/running.hpp"
#include "ipc/request.hpp"
#include "model/load_at_start.hpp"
#include "model/settings.hpp"

namespace kzo::platform {
class Clock;
}

namespace kzo::window {
class WindowFace;
}  // namespace kzo::window

namespace kzo::app {
struct AppCore;
}

namespace kzo::app::testing {

class FakeDebridPort;
class FakeDesktopPort;
class FakeHelperRunPort;
class FakeTorrentPort;

// The built core's face: the recording one, or none until the test attaches its own.
enum class CoreFace { Recording, Attached };

class CoreUnderWindow {
  public:
    struct Bare {};
    // Built from `list` as a start builds it; `clock`: the timers' clock (none: the system's).
    explicit CoreUnderWindow(model::LoadedList list, CoreFace face = CoreFace::Recording,
                             const platform::Clock* clock = nullptr);
    // A core built from nothing but a list, with no threads, for the tests that lay out the list.
    explicit CoreUnderWindow(Bare);
    ~CoreUnderWindow();
    CoreUnderWindow(const CoreUnderWindow&) = delete;
    CoreUnderWindow& operator=(const CoreUnderWindow&) = delete;

    // The core stopped and built again from `list` in the same folder, as the program started again.
    void restart(model::LoadedList list);
    // The core stopped as the program exits (its waiting links kept as queued downloads) and the list file
    // it wrote; it is built again from an empty list.
    std::string written_at_exit();

    // The temporary folder the core's files live in.
    const std::filesystem::path& folder() const;
    void attach_face(std::shared_ptr<AppFace> face);
    // The fakes of the built core's ports, whose calls a test sets; each in place from its first use.
    FakeDebridPort& fake_debrid();
    FakeDesktopPort& fake_desktop();
    FakeHelperRunPort& fake_helpers();
    FakeTorrentPort& fake_torrents();

    // The list: items, their order, the selection.
    const std::vector<model::Item>& items() const;
    const model::Item* find(std::uint64_t id) const;
    // Adds `item` under a new id, which it answers; `append` keeps the item's own.
    std::uint64_t add(model::Item item);
    void append(model::Item item);
    void remove(std::uint64_t id);
    void set_status(std::uint64_t id, model::DownloadStatus status);
    // Replaces the list wholesale, the next id after it.
    void replace_items(std::vector<model::Item> items, std::uint64_t next_id);
    // The item under `id` changed by `change`, the list marked changed as a command marks it.
    void change_item(std::uint64_t id, const std::function<void(model::Item&)>& change);
    // A queue added after the others, not running.
    void add_queue(model::Queue queue);
    const Selection& selection() const;
    void select(std::vector<std::uint64_t> ids, std::optional<std::uint64_t> focus);
    // The revision every change of the list bumps.
    std::uint64_t list_revision() const;
    // The list file the core saves to, and the list handed to its saver now (false: it was not).
    std::filesystem::path list_file() const;
    bool save_list();
    // The columns, sort and filters the window shows, changed in place as the window changes them (nothing
    // else told); and the layout kept with the list.
    const ListView& list_view() const;
    void change_list_view(const std::function<void(ListView&)>& change);
    const model::Layout& kept_layout() const;

    std::shared_ptr<const model::Settings> settings() const;
    // The snapshot changed by `change` and swapped in, as a start-up step would.
    void change_settings(const std::function<void(model::Settings&)>& change);
    void set_download_folder(const std::filesystem::path& folder);

    // Runs: a stand-in run under `id`, whether `id` has a task, and every run ended.
    void hold_run(std::uint64_t id, std::shared_ptr<OtherRun> run);
    bool has_task(std::uint64_t id) const;
    // What the engine's run of download `id` shows now; none without a download run.
    std::optional<engine::Snapshot> download_snapshot(std::uint64_t id) const;
    void end_all_runs();
    // The program-wide limiter's rate in bytes per second; none while it lets everything through.
    std::optional<std::uint64_t> shared_limiter_rate() const;
    // The deleter's answers taken, then whether it has nothing left to do.
    bool deletions_done();
    // One step of the background tick, as the window loop runs it between passes.
    void run_tick();
    // The tick's steps for downloads that just finished: their groups, their windows, the finished groups.
    void tick_finished(const std::vector<std::uint64_t>& ids);
    // The tick's snooze step: an ended snooze lets the windows come again.
    void tick_snooze();
    // Whether links handed in are added by the intake itself (no window) or asked about in windows.
    void set_headless(bool headless);
    // The reader of the user's idle time the speed share asks (the window hands its own), and the pass that
    // puts the download limits in force from it.
    InputIdle input_idle() const;
    void set_input_idle(InputIdle reader);
    void apply_download_limits();
    // The queues' count and which of them run.
    std::size_t queue_count() const;
    void set_queues(std::vector<bool> running);

    // Notices: the tick's, the intake's, the private-window one asked for; shown through the intake.
    void post_tick_notice(Notice notice);
    bool tick_notice_waiting() const;
    const std::optional<Notice>& tick_notice() const;
    void drop_tick_notice();
    void post_intake_notice(WorkerNotice notice);
    // As a Click'n'Load receiver that could not start leaves it.
    void post_cnl_notice(Notice notice);
    void ask_private_notice();
    // The archive questions as the jobs leave them: a damaged archive's (redownload or not) and the notice
    // that 7-Zip is needed for `name`.
    void ask_damaged_archive(DamagedRequest request);
    void ask_for_seven_zip(std::string name);
    void show_intake_notices();

    // The intake: links and videos handed in, the looks at finished files and the duplicate questions.
    void take_links(ipc::IpcRequest request);
    // A request sent down the core's channel as the browser's host sends it, and the intake's pass that
    // takes what waits there (true: the list or the settings changed).
    void send_request(ipc::IpcRequest request);
    bool take_requests();
    VideoTake take_video(VideoDownloadRequest request);
    void take_file_look_answers();
    void run_loop_pass();
    void keep_update_check_off();
    std::size_t duplicate_prompts() const;
    // The file names the waiting duplicate questions are about, oldest first.
    std::vector<std::string> duplicate_prompt_names() const;
    // Whether the next duplicate check is to be skipped (set around a link the user chose to add anyway).
    bool skips_next_duplicate_check() const;
    std::size_t file_looks() const;
    // Whether the last answered look found the file gone; none before an answer.
    std::optional<bool> last_look_found_gone() const;

    // What the commands leave: the exit, the delete question, the queue choice, the progress windows.
    bool exit_requested() const;
    const std::optional<DeleteConfirmation>& delete_confirmation() const;
    const std::optional<PendingQueuePick>& queue_pick() const;
    const std::vector<ProgressWindowState>& progress_windows() const;
    std::size_t completion_reports() const;
    std::size_t completion_windows() const;
    // The Download File Info windows the intake keeps open.
    std::size_t file_info_windows() const;
    // The login the running program holds for the download; none without one.
    std::optional<Login> login_of(std::uint64_t id) const;
    // The link grabber's links while it is open; none when it is closed.
    const std::vector<GrabberLink>* grabber_links() const;
    // A Click'n'Load post as the receiver hands it in, and the posts the core still holds for an answer.
    bool post_cnl_package(CnlPackage package);
    std::size_t pending_cnl_posts() const;

  private:
    struct Parts;
    std::unique_ptr<Parts> parts_;

  protected:
    // The object the door goes over; it goes before its folder and runtime do.
    std::unique_ptr<AppCore> core_;
};

// The core with the door `Door` over it, as the program wires one for each frame.
template <class Door>
class WindowCore : public CoreUnderWindow {
  public:
    using CoreUnderWindow::CoreUnderWindow;
    // The door over the core, handing the window face's requests on (none: nothing).
    Door door(window::WindowFace* face = nullptr) { return Door(*core_, face); }
};

}  // namespace kzo::app::testing

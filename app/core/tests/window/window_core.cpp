/*
 * Holds one application core for the window's tests and turns each call into a direct read or
 * write of that core's state. The setters place items, notices, questions and runs straight into
 * the list, the tick, the intake, the commands or the jobs. The run, take and show calls then let
 * the core's own steps act on what was placed, and the read-outs show the result. The core can be
 * dropped and built again during a test, while the fixture with its temporary folder stays, so
 * what the old core wrote is there for the next one.
 */
#include "app/core/tests/window/window_core.hpp"

#include <mutex>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/deletion.hpp"
#include "app/core/intake/handoffs/duplicate_answers.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/loop_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "engine/part/limiter.hpp"

namespace kzo::app::testing {

// What outlives a single core: the fixture and the clock, used again for each rebuild. `built`
// tells a core made by the fixture from a bare one, which the destructor treats differently.
struct CoreUnderWindow::Parts {
    CoreFixture fixture;
    const platform::Clock* clock = nullptr;
    bool built = false;

    std::unique_ptr<AppCore> build(model::LoadedList list) {
        BuildOptions options = fixture.options();
        // Without a clock from the test, the one in the fixture's options stays.
        if (clock) options.clock = clock;
        built = true;
        return fixture.build(std::move(list), std::move(options));
    }
};

CoreUnderWindow::CoreUnderWindow(model::LoadedList list, CoreFace face, const platform::Clock* clock)
    : parts_(std::make_unique<Parts>()) {
    // The recording face has to go before `build`, so that the core starts without one and the
    // test can attach its own later.
    if (face == CoreFace::Attached) parts_->fixture.face.reset();
    parts_->clock = clock;
    core_ = parts_->build(std::move(list));
}

void CoreUnderWindow::restart(model::LoadedList list) {
    // The old core is dropped before the new one is built, since both use the same folder.
    // References read earlier, such as `items()` or `tick_notice()`, belonged to the old core and
    // must be fetched again; `folder()` belongs to the fixture and stays good.
    drop_app_core(std::move(core_));
    core_ = parts_->build(std::move(list));
}

std::string CoreUnderWindow::written_at_exit() {
    drop_app_core(std::move(core_));
    // Read between the drop, which writes the list, and the rebuild, whose core has the same list
    // path. A file that cannot be read gives an empty text.
    std::string text = platform::read_file(parts_->fixture.list_path()).value_or("");
    core_ = parts_->build(empty_store());
    return text;
}

CoreUnderWindow::CoreUnderWindow(Bare) : parts_(std::make_unique<Parts>()) {
    // Made without the fixture's `build`, so `built` stays false.
    core_ = std::make_unique<AppCore>();
}

CoreUnderWindow::~CoreUnderWindow() {
    // Only a core from the fixture goes through `drop_app_core`; a bare one is simply destroyed
    // with its pointer.
    if (parts_->built) drop_app_core(std::move(core_));
}

const std::filesystem::path& CoreUnderWindow::folder() const {
    return parts_->fixture.dir.path();
}

void CoreUnderWindow::attach_face(std::shared_ptr<AppFace> face) {
    core_->face = std::move(face);
}

FakeDebridPort& CoreUnderWindow::fake_debrid() {
    return testing::fake_debrid(core_->ports);
}

FakeDesktopPort& CoreUnderWindow::fake_desktop() {
    return testing::fake_desktop(core_->ports);
}

FakeHelperRunPort& CoreUnderWindow::fake_helpers() {
    return testing::fake_helpers(core_->ports);
}

FakeTorrentPort& CoreUnderWindow::fake_torrents() {
    return testing::fake_torrents(core_->ports);
}

const std::vector<model::Item>& CoreUnderWindow::items() const {
    return core_->items();
}

const model::Item* CoreUnderWindow::find(std::uint64_t id) const {
    return core_->find_item(id);
}

std::uint64_t CoreUnderWindow::add(model::Item item) {
    item.id = core_->take_next_id();
    // Kept aside because the item is moved away on the next line.
    const std::uint64_t id = item.id;
    core_->add_item(std::move(item));
    return id;
}

void CoreUnderWindow::append(model::Item item) {
    core_->add_item(std::move(item));
}

void CoreUnderWindow::remove(std::uint64_t id) {
    core_->remove_item(id);
}

void CoreUnderWindow::set_status(std::uint64_t id, model::DownloadStatus status) {
    core_->set_status(id, status, "set by the test");
}

void CoreUnderWindow::replace_items(std::vector<model::Item> items, std::uint64_t next_id) {
    core_->load(std::move(items), core_->queues(), next_id);
    // This edit alters no item and only answers true, so that the wholesale load also counts as a
    // change of the items.
    core_->edit_items([](std::vector<model::Item>&) { return true; });
}

void CoreUnderWindow::change_item(std::uint64_t id, const std::function<void(model::Item&)>& change) {
    core_->edit(id, change);
}

void CoreUnderWindow::add_queue(model::Queue queue) {
    // Brings the flags level with the queues first, so that the one pushed below lands on the new
    // queue's index. With two queues and no flags yet, the flags become two false ones, and the
    // third belongs to the new queue.
    core_->queue_running.resize(core_->queues().size());
    core_->edit_queues([&](std::vector<model::Queue>& queues) { queues.push_back(std::move(queue)); });
    core_->queue_running.push_back(false);
}

const Selection& CoreUnderWindow::selection() const {
    return core_->selection;
}

void CoreUnderWindow::select(std::vector<std::uint64_t> ids, std::optional<std::uint64_t> focus) {
    core_->selection.selected = std::move(ids);
    core_->selection.focus = focus;
}

std::uint64_t CoreUnderWindow::list_revision() const {
    return core_->list_revision();
}

std::filesystem::path CoreUnderWindow::list_file() const {
    return parts_->fixture.list_path();
}

bool CoreUnderWindow::save_list() {
    // The `app::` is needed: inside the class the plain name finds the member, which hides the
    // free function. The same holds for the other calls written this way.
    return app::save_list(*core_).has_value();
}

const ListView& CoreUnderWindow::list_view() const {
    return core_->list_view;
}

void CoreUnderWindow::change_list_view(const std::function<void(ListView&)>& change) {
    change(core_->list_view);
}

const model::Layout& CoreUnderWindow::kept_layout() const {
    return core_->layout;
}

std::shared_ptr<const model::Settings> CoreUnderWindow::settings() const {
    // The pointer keeps its snapshot alive, so one taken before `change_settings` goes on showing
    // the old values; ask again after a change.
    return core_->settings;
}

void CoreUnderWindow::change_settings(const std::function<void(model::Settings&)>& change) {
    app::change_settings(*core_, change);
}

void CoreUnderWindow::set_download_folder(const std::filesystem::path& folder) {
    core_->default_download_folder = folder;
}

void CoreUnderWindow::hold_run(std::uint64_t id, std::shared_ptr<OtherRun> run) {
    RunningTask task;
    task.other = std::move(run);
    // Replaces whatever task the id had. Only `other` is filled, so `download_snapshot` answers
    // none for this run.
    core_->jobs.tasks[id] = std::move(task);
}

bool CoreUnderWindow::has_task(std::uint64_t id) const {
    return core_->jobs.has_task(id);
}

std::optional<engine::Snapshot> CoreUnderWindow::download_snapshot(std::uint64_t id) const {
    const auto& tasks = core_->jobs.tasks;
    const auto it = tasks.find(id);
    if (it == tasks.end() || !it->second.download) return std::nullopt;
    return engine::download_snapshot(*it->second.download);
}

std::optional<std::uint64_t> CoreUnderWindow::shared_limiter_rate() const {
    return engine::limiter_rate(core_->jobs.limiter);
}

bool CoreUnderWindow::deletions_done() {
    return core_->jobs.deleter->pending()->count() == 0;
}

void CoreUnderWindow::run_tick() {
    run_loop_tick(core_->tick_context(), core_->power);
}

void CoreUnderWindow::tick_finished(const std::vector<std::uint64_t>& ids) {
    // The three steps share `completion`, and run for the given ids without the rest of a tick:
    // groups are marked first, then the windows are handled, then the finished groups.
    mark_groups(*core_, core_->completion, ids, {});
    complete_windows_step({core_->command_context().store, core_->command_context().tell, core_->settings,
                           core_->completion, core_->tick, core_->intake.file_info_windows},
                          ids);
    finished_groups_step(core_->command_context().store, *core_->settings, core_->face, core_->completion,
                         core_->tick);
}

void CoreUnderWindow::tick_snooze() {
    snooze_and_close_frames(core_->command_context().settings, *core_->clock, core_->completion, core_->tick);
}

void CoreUnderWindow::set_headless(bool headless) {
    core_->headless = headless;
}

InputIdle CoreUnderWindow::input_idle() const {
    return core_->intake.speed_share.input_idle;
}

void CoreUnderWindow::set_input_idle(InputIdle reader) {
    core_->intake.speed_share.input_idle = std::move(reader);
}

void CoreUnderWindow::apply_download_limits() {
    app::apply_download_limits(core_->intake, core_->command_context().store, *core_->settings);
}

void CoreUnderWindow::end_all_runs() {
    testing::end_all_runs(core_->jobs);
}

std::size_t CoreUnderWindow::queue_count() const {
    return core_->queues().size();
}

void CoreUnderWindow::set_queues(std::vector<bool> running) {
    // The number of flags decides the number of queues: three flags over one queue append two
    // default queues, and one flag over three drops the last two. The flags then match the queues
    // one to one.
    core_->edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(running.size()); });
    core_->queue_running = std::move(running);
}

void CoreUnderWindow::post_tick_notice(Notice notice) {
    core_->tick.pending_notice = std::move(notice);
}

bool CoreUnderWindow::tick_notice_waiting() const {
    return core_->tick.pending_notice.has_value();
}

const std::optional<Notice>& CoreUnderWindow::tick_notice() const {
    return core_->tick.pending_notice;
}

void CoreUnderWindow::drop_tick_notice() {
    core_->tick.pending_notice.reset();
}

void CoreUnderWindow::post_intake_notice(WorkerNotice notice) {
    core_->intake.current_notice = std::move(notice);
}

void CoreUnderWindow::post_cnl_notice(Notice notice) {
    core_->intake.cnl_notice = std::move(notice);
}

void CoreUnderWindow::ask_damaged_archive(DamagedRequest request) {
    if (!core_->jobs.archive_tests) run_tick();  // the first tick makes the jobs
    core_->jobs.archive_tests->damaged_request() = std::move(request);
}

void CoreUnderWindow::ask_for_seven_zip(std::string name) {
    // As with the archive tests, the extraction queue exists only after a tick, and the name is
    // written into it.
    if (!core_->jobs.extraction) run_tick();
    core_->jobs.extraction->needs_seven_zip() = std::move(name);
}

void CoreUnderWindow::ask_private_notice() {
    core_->commands.starting.private_notice_asked = true;
}

void CoreUnderWindow::show_intake_notices() {
    show_notices(core_->intake, core_->commands, false);
}

void CoreUnderWindow::take_links(ipc::IpcRequest request) {
    (void)take_incoming_links(core_->intake_context().links(), std::move(request));
}

void CoreUnderWindow::send_request(ipc::IpcRequest request) {
    EXPECT_TRUE(parts_->fixture.sink) << "a core built from a list has a channel";
    // `EXPECT_TRUE` records the failure but does not stop the test, so the null sink is checked
    // again. The request only waits in the channel until a pass such as `take_requests` fetches
    // it.
    if (parts_->fixture.sink) parts_->fixture.sink->send(ipc::IpcItem{std::move(request), std::nullopt, {}});
}

bool CoreUnderWindow::take_requests() {
    return app::take_requests(core_->intake_context());
}

VideoTake CoreUnderWindow::take_video(VideoDownloadRequest request) {
    return take_video_request(core_->intake_context().links(), std::move(request), true).outcome;
}

void CoreUnderWindow::take_file_look_answers() {
    app::take_file_look_answers(core_->intake_context().links());
}

void CoreUnderWindow::run_loop_pass() {
    app::run_loop_pass(core_->intake_context());
}

void CoreUnderWindow::keep_update_check_off() {
    // Replaces the whole environment, so the fields other than `test_run` go back to their
    // defaults.
    core_->intake.update_schedule.env = UpdateEnv{.test_run = true};
}

std::size_t CoreUnderWindow::duplicate_prompts() const {
    return core_->intake.duplicates.prompts.size();
}

std::vector<std::string> CoreUnderWindow::duplicate_prompt_names() const {
    std::vector<std::string> names;
    for (const DuplicatePrompt& prompt : core_->intake.duplicates.prompts) names.push_back(prompt.file_name);
    return names;
}

bool CoreUnderWindow::skips_next_duplicate_check() const {
    return core_->intake.duplicates.skip_duplicate_check_once;
}

std::size_t CoreUnderWindow::file_looks() const {
    return core_->intake.duplicates.looks.size();
}

std::optional<bool> CoreUnderWindow::last_look_found_gone() const {
    const auto& last = core_->intake.duplicates.last_look;
    // Three answers are possible: none before a look was answered, then true for a file that is
    // gone and false for one still there.
    if (!last) return std::nullopt;
    return last->gone;
}

bool CoreUnderWindow::exit_requested() const {
    return core_->commands.exit_requested;
}

const std::optional<DeleteConfirmation>& CoreUnderWindow::delete_confirmation() const {
    return core_->commands.delete_confirmation;
}

const std::optional<PendingQueuePick>& CoreUnderWindow::queue_pick() const {
    return core_->commands.starting.queue_pick;
}

const std::vector<ProgressWindowState>& CoreUnderWindow::progress_windows() const {
    return core_->commands.starting.progress_windows;
}

std::size_t CoreUnderWindow::completion_reports() const {
    return core_->completion.summaries.size();
}

std::size_t CoreUnderWindow::completion_windows() const {
    return core_->completion.windows.size();
}

std::size_t CoreUnderWindow::file_info_windows() const {
    return core_->intake.file_info_windows.size();
}

std::optional<Login> CoreUnderWindow::login_of(std::uint64_t id) const {
    const auto& memory = core_->commands.starting.memory;
    const auto it = memory.find(id);
    // None comes back both for an id with no entry and for an entry that holds no login.
    return it == memory.end() ? std::nullopt : it->second.login;
}

const std::vector<GrabberLink>* CoreUnderWindow::grabber_links() const {
    // Points into the open grabber, so the pointer must not be kept past its closing.
    return core_->grabber ? &core_->grabber->links : nullptr;
}

bool CoreUnderWindow::post_cnl_package(CnlPackage package) {
    // The answer is whether the package was accepted, not whether its links were added.
    return accept_cnl_package(core_->intake.pending_cnl, std::move(package), {});
}

std::size_t CoreUnderWindow::pending_cnl_posts() const {
    return core_->cnl.pending_posts.size();
}

}  // namespace kzo::app::testing

#include "app/core/tests/window/window_core.hpp"

#include <mutex>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/deletion.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/window/duplicate_answers.hpp"
#include "app/core/intake/window/incoming_links.hpp"
#include "app/core/request_pass.hpp"
#include "app/core/tests/core_fixture.hpp"
#include "app/core/tests/fakes/fake_ports.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "engine/part/limiter.hpp"

namespace kzo::app::testing {

struct CoreUnderWindow::Parts {
    CoreFixture fixture;
    std::unique_ptr<AppCore> core;
    const platform::Clock* clock = nullptr;
    bool built = false;

    void build(model::LoadedList list) {
        BuildOptions options = fixture.options();
        if (clock) options.clock = clock;
        core = fixture.build(std::move(list), std::move(options));
        built = true;
    }
};

CoreUnderWindow::CoreUnderWindow(model::LoadedList list, CoreFace face, const platform::Clock* clock)
    : parts_(std::make_unique<Parts>()) {
    if (face == CoreFace::Attached) parts_->fixture.face.reset();
    parts_->clock = clock;
    parts_->build(std::move(list));
}

void CoreUnderWindow::restart(model::LoadedList list) {
    drop_app_core(std::move(parts_->core));
    parts_->build(std::move(list));
}

std::string CoreUnderWindow::written_at_exit() {
    drop_app_core(std::move(parts_->core));
    std::string text = platform::read_file(parts_->fixture.list_path()).value_or("");
    parts_->build(empty_store());
    return text;
}

CoreUnderWindow::CoreUnderWindow(Bare) : parts_(std::make_unique<Parts>()) {
    parts_->core = std::make_unique<AppCore>();
}

CoreUnderWindow::~CoreUnderWindow() {
    if (parts_->built) drop_app_core(std::move(parts_->core));
}

AppCore& CoreUnderWindow::core() {
    return *parts_->core;
}

const std::filesystem::path& CoreUnderWindow::folder() const {
    return parts_->fixture.dir.path();
}

void CoreUnderWindow::attach_face(std::shared_ptr<AppFace> face) {
    parts_->core->face = std::move(face);
}

FakeDebridPort& CoreUnderWindow::fake_debrid() {
    return testing::fake_debrid(*parts_->core);
}

FakeDesktopPort& CoreUnderWindow::fake_desktop() {
    return testing::fake_desktop(*parts_->core);
}

FakeHelperRunPort& CoreUnderWindow::fake_helpers() {
    return testing::fake_helpers(*parts_->core);
}

FakeTorrentPort& CoreUnderWindow::fake_torrents() {
    return testing::fake_torrents(*parts_->core);
}

const std::vector<model::Item>& CoreUnderWindow::items() const {
    return parts_->core->items();
}

const model::Item* CoreUnderWindow::find(std::uint64_t id) const {
    return parts_->core->find_item(id);
}

std::uint64_t CoreUnderWindow::add(model::Item item) {
    item.id = parts_->core->take_next_id();
    const std::uint64_t id = item.id;
    parts_->core->add_item(std::move(item));
    return id;
}

void CoreUnderWindow::append(model::Item item) {
    parts_->core->add_item(std::move(item));
}

void CoreUnderWindow::remove(std::uint64_t id) {
    parts_->core->remove_item(id);
}

void CoreUnderWindow::set_status(std::uint64_t id, model::DownloadStatus status) {
    parts_->core->set_status(id, status, "set by the test");
}

void CoreUnderWindow::replace_items(std::vector<model::Item> items, std::uint64_t next_id) {
    AppCore& core = *parts_->core;
    core.load(std::move(items), core.queues(), next_id);
    core.edit_items([](std::vector<model::Item>&) { return true; });
}

void CoreUnderWindow::change_item(std::uint64_t id, const std::function<void(model::Item&)>& change) {
    parts_->core->edit(id, change);
}

void CoreUnderWindow::add_queue(model::Queue queue) {
    AppCore& core = *parts_->core;
    core.queue_running.resize(core.queues().size());
    core.edit_queues([&](std::vector<model::Queue>& queues) { queues.push_back(std::move(queue)); });
    core.queue_running.push_back(false);
}

const Selection& CoreUnderWindow::selection() const {
    return parts_->core->selection;
}

void CoreUnderWindow::select(std::vector<std::uint64_t> ids, std::optional<std::uint64_t> focus) {
    parts_->core->selection.selected = std::move(ids);
    parts_->core->selection.focus = focus;
}

std::uint64_t CoreUnderWindow::list_revision() const {
    return parts_->core->list_revision();
}

std::filesystem::path CoreUnderWindow::list_file() const {
    return parts_->fixture.list_path();
}

bool CoreUnderWindow::save_list() {
    return app::save_list(*parts_->core).has_value();
}

const ListView& CoreUnderWindow::list_view() const {
    return parts_->core->list_view;
}

void CoreUnderWindow::change_list_view(const std::function<void(ListView&)>& change) {
    change(parts_->core->list_view);
}

const model::Layout& CoreUnderWindow::kept_layout() const {
    return parts_->core->layout;
}

std::shared_ptr<const model::Settings> CoreUnderWindow::settings() const {
    return parts_->core->settings;
}

void CoreUnderWindow::change_settings(const std::function<void(model::Settings&)>& change) {
    app::change_settings(*parts_->core, change);
}

void CoreUnderWindow::set_download_folder(const std::filesystem::path& folder) {
    parts_->core->default_download_folder = folder;
}

void CoreUnderWindow::hold_run(std::uint64_t id, std::shared_ptr<OtherRun> run) {
    RunningTask task;
    task.other = std::move(run);
    parts_->core->jobs.tasks[id] = std::move(task);
}

bool CoreUnderWindow::has_task(std::uint64_t id) const {
    return parts_->core->jobs.has_task(id);
}

std::optional<engine::Snapshot> CoreUnderWindow::download_snapshot(std::uint64_t id) const {
    const auto& tasks = parts_->core->jobs.tasks;
    const auto it = tasks.find(id);
    if (it == tasks.end() || !it->second.download) return std::nullopt;
    return engine::download_snapshot(*it->second.download);
}

std::optional<std::uint64_t> CoreUnderWindow::shared_limiter_rate() const {
    return engine::limiter_rate(parts_->core->jobs.limiter);
}

bool CoreUnderWindow::deletions_done() {
    poll_deletions(parts_->core->jobs, parts_->core->command_context());
    const std::shared_ptr<DeleterState>& deleter = parts_->core->jobs.deleter;
    if (!deleter) return true;
    std::lock_guard lock(deleter->mutex);
    return deleter->count == 0;
}

void CoreUnderWindow::run_tick() {
    run_loop_tick(parts_->core->tick_context(), parts_->core->power);
}

void CoreUnderWindow::tick_finished(const std::vector<std::uint64_t>& ids) {
    mark_groups(*parts_->core, parts_->core->completion, ids, {});
    AppCore& app = *parts_->core;
    complete_windows_step({app.command_context(), app.command_context(), app.settings, app.completion,
                           app.tick, app.intake.file_info_windows},
                          ids);
    finished_groups_step(app.command_context(), *app.settings, app.face, app.completion, app.tick);
}

void CoreUnderWindow::tick_snooze() {
    AppCore& app = *parts_->core;
    snooze_and_close_frames(app.command_context(), *app.clock, app.completion, app.tick);
}

void CoreUnderWindow::set_headless(bool headless) {
    parts_->core->headless = headless;
}

InputIdle CoreUnderWindow::input_idle() const {
    return parts_->core->intake.speed_share.input_idle;
}

void CoreUnderWindow::set_input_idle(InputIdle reader) {
    parts_->core->intake.speed_share.input_idle = std::move(reader);
}

void CoreUnderWindow::apply_download_limits() {
    app::apply_download_limits(parts_->core->intake, parts_->core->command_context(),
                               *parts_->core->settings);
}

void CoreUnderWindow::end_all_runs() {
    testing::end_all_runs(*parts_->core);
}

std::size_t CoreUnderWindow::queue_count() const {
    return parts_->core->queues().size();
}

void CoreUnderWindow::set_queues(std::vector<bool> running) {
    parts_->core->edit_queues([&](std::vector<model::Queue>& queues) { queues.resize(running.size()); });
    parts_->core->queue_running = std::move(running);
}

void CoreUnderWindow::post_tick_notice(Notice notice) {
    parts_->core->tick.pending_notice = std::move(notice);
}

bool CoreUnderWindow::tick_notice_waiting() const {
    return parts_->core->tick.pending_notice.has_value();
}

const std::optional<Notice>& CoreUnderWindow::tick_notice() const {
    return parts_->core->tick.pending_notice;
}

void CoreUnderWindow::drop_tick_notice() {
    parts_->core->tick.pending_notice.reset();
}

void CoreUnderWindow::post_intake_notice(WorkerNotice notice) {
    parts_->core->intake.current_notice = std::move(notice);
}

void CoreUnderWindow::ask_private_notice() {
    parts_->core->commands.starting.private_notice_asked = true;
}

void CoreUnderWindow::show_intake_notices() {
    show_notices(parts_->core->intake, parts_->core->commands, false);
}

void CoreUnderWindow::take_links(ipc::IpcRequest request) {
    (void)take_incoming_links(parts_->core->intake_context().links(), std::move(request));
}

void CoreUnderWindow::send_request(ipc::IpcRequest request) {
    EXPECT_TRUE(parts_->fixture.sink) << "a core built from a list has a channel";
    if (parts_->fixture.sink) parts_->fixture.sink->send(ipc::IpcItem{std::move(request), std::nullopt, {}});
}

bool CoreUnderWindow::take_requests() {
    return app::take_requests(parts_->core->intake_context());
}

VideoTake CoreUnderWindow::take_video(VideoDownloadRequest request) {
    return take_video_request(parts_->core->intake_context().links(), std::move(request), true).outcome;
}

void CoreUnderWindow::take_file_look_answers() {
    app::take_file_look_answers(parts_->core->intake_context().links());
}

void CoreUnderWindow::drain_requests() {
    app::drain_requests(parts_->core->intake_context());
}

void CoreUnderWindow::keep_update_check_off() {
    parts_->core->intake.update_schedule.env = UpdateEnv{.test_run = true};
}

std::size_t CoreUnderWindow::duplicate_prompts() const {
    return parts_->core->intake.duplicates.prompts.size();
}

std::vector<std::string> CoreUnderWindow::duplicate_prompt_names() const {
    std::vector<std::string> names;
    for (const DuplicatePrompt& prompt : parts_->core->intake.duplicates.prompts)
        names.push_back(prompt.file_name);
    return names;
}

bool CoreUnderWindow::skips_next_duplicate_check() const {
    return parts_->core->intake.duplicates.skip_duplicate_check_once;
}

std::size_t CoreUnderWindow::file_looks() const {
    return parts_->core->intake.duplicates.looks.size();
}

std::optional<bool> CoreUnderWindow::last_look_found_gone() const {
    const auto& last = parts_->core->intake.duplicates.last_look;
    if (!last) return std::nullopt;
    return last->gone;
}

bool CoreUnderWindow::exit_requested() const {
    return parts_->core->commands.exit_requested;
}

const std::optional<DeleteConfirmation>& CoreUnderWindow::delete_confirmation() const {
    return parts_->core->commands.delete_confirmation;
}

const std::optional<PendingQueuePick>& CoreUnderWindow::queue_pick() const {
    return parts_->core->commands.starting.queue_pick;
}

const std::vector<ProgressWindowState>& CoreUnderWindow::progress_windows() const {
    return parts_->core->commands.starting.progress_windows;
}

std::size_t CoreUnderWindow::completion_reports() const {
    return parts_->core->completion.summaries.size();
}

std::size_t CoreUnderWindow::completion_windows() const {
    return parts_->core->completion.windows.size();
}

std::size_t CoreUnderWindow::file_info_windows() const {
    return parts_->core->intake.file_info_windows.size();
}

std::optional<Login> CoreUnderWindow::login_of(std::uint64_t id) const {
    const auto& memory = parts_->core->commands.starting.memory;
    const auto it = memory.find(id);
    return it == memory.end() ? std::nullopt : it->second.login;
}

const std::vector<GrabberLink>* CoreUnderWindow::grabber_links() const {
    return parts_->core->grabber ? &parts_->core->grabber->links : nullptr;
}

bool CoreUnderWindow::post_cnl_package(CnlPackage package) {
    return accept_cnl_package(parts_->core->intake.pending_cnl, std::move(package), {});
}

std::size_t CoreUnderWindow::pending_cnl_posts() const {
    return parts_->core->cnl.pending_posts.size();
}

}  // namespace kzo::app::testing

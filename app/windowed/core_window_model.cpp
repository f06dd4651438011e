#include "app/windowed/core_window_model.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/categories/categories.hpp"
#include "app/core/commands/confirm_answers.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/commands/redownload.hpp"
#include "app/core/commands/remove_commands.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/debrid/account_sign_in_job.hpp"
#include "app/core/desktop/window_asks.hpp"
#include "app/core/files/rename_blocker.hpp"
#include "app/core/grabber/cnl_intake.hpp"
#include "app/core/grabber/grabber_work.hpp"
#include "app/core/grabber/handover.hpp"
#include "app/core/intake/links/entered_address.hpp"
#include "app/core/intake/panel/dialog_lookup.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/video/video_go.hpp"
#include "app/core/intake/video/video_lookup_apply.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/intake/window/clipboard_links.hpp"
#include "app/core/intake/window/duplicate_answers.hpp"
#include "app/core/intake/window/file_info_links.hpp"
#include "app/core/intake/window/incoming_links.hpp"
#include "app/core/intake/window/window_links.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/jobs/question.hpp"
#include "app/core/list/list_export.hpp"
#include "app/core/remote/remote_link.hpp"
#include "app/core/rss/rss_edits.hpp"
#include "app/core/rss/rss_store_edit.hpp"
#include "app/core/settings/category_save.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/core/setup/desktop_files.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/core/torrents/torrent_handler.hpp"
#include "app/window/door/mail_draft.hpp"
#include "app/window/door/window_face.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"
#include "model/settings_file/settings_merge.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/helper_fetch.hpp"
#include "tools/helpers/tool_records.hpp"
#include "tools/helpers/updates/release_sources.hpp"

namespace kzo::app {
// A progress window's question whether its download's file must keep its name.
struct RenameCheckSlot : Question<std::uint64_t, std::optional<std::string>> {
    std::optional<std::uint64_t> failed_stamp;  // the state no thread could be started for
};
}  // namespace kzo::app

namespace kzo::ui {

const app::ListState& CoreWindowModel::list() const {
    return core_;
}

app::Selection& CoreWindowModel::selection() {
    return core_.selection;
}

const app::ListView& CoreWindowModel::list_view() const {
    return core_.list_view;
}

app::ListView& CoreWindowModel::list_view() {
    return core_.list_view;
}

void CoreWindowModel::store_layout() {
    core_.set_layout(app::layout_from_view(core_.list_view));
}

std::shared_ptr<const model::Settings> CoreWindowModel::settings() const {
    return core_.settings;
}

std::shared_ptr<const engine::PathTables> CoreWindowModel::path_tables() const {
    return core_.jobs.paths;
}

geo::GeoLoader& CoreWindowModel::geo_loader() {
    return core_.geo_loader;
}

bool CoreWindowModel::is_running(std::uint64_t id) const {
    return core_.jobs.has_task(id);
}

std::optional<RunningFigures> CoreWindowModel::running(std::uint64_t id) const {
    const auto task = core_.jobs.tasks.find(id);
    const model::Item* item = core_.find_item(id);
    if (task == core_.jobs.tasks.end() || item == nullptr) return std::nullopt;
    RunningFigures figures;
    if (const auto snapshot = task->second.snapshot())
        figures.live = app::live_row_of(*item, core_.live_side.of(id), *snapshot);
    if (task->second.other) figures.video = task->second.other->video_stop_state();
    return figures;
}

bool CoreWindowModel::anything_running() const {
    return !core_.jobs.tasks.empty() ||
           std::ranges::find(core_.queue_running, true) != core_.queue_running.end() ||
           !core_.commands.starting.limit_waiting.empty() || !core_.commands.starting.pending_starts.empty();
}

void CoreWindowModel::run(const app::Command& command, std::optional<std::uint64_t> target) {
    app::run_command(core_.command_context(), command, target);
}

void CoreWindowModel::cancel(std::uint64_t id) {
    if (core_.jobs.has_task(id)) app::stop_download(core_.command_context(), id);
}

void CoreWindowModel::change_settings(const std::function<void(model::Settings&)>& edit) {
    const model::Settings snapshot = *core_.settings;
    model::Settings edited = snapshot;
    edit(edited);
    // The merge the Options window's OK uses; what acts outside the record (the remote control, Click'n'Load,
    // the proxy script) is the Options window's to restart, not every window setting's.
    app::swap_settings(core_, model::merge_edited_settings(*core_.settings, snapshot, edited));
}

void CoreWindowModel::draw_next_start_with(model::RendererKind kind, bool software) {
    app::set_next_start_renderer(
        *core_.settings, [this](model::Settings next) { app::swap_settings(core_, std::move(next)); }, kind,
        software);
}

void CoreWindowModel::notify(app::Notice notice) {
    core_.tick.pending_notice = std::move(notice);
    if (core_.face) core_.face->request_repaint();
}

std::vector<app::WindowRequest> CoreWindowModel::take_window_requests() {
    return face_ ? face_->take_window_requests() : std::vector<app::WindowRequest>{};
}

std::optional<app::Notice> CoreWindowModel::take_notice() {
    return face_ ? face_->take_notice() : std::nullopt;
}

void CoreWindowModel::request_window(const app::WindowRequest& request) {
    if (core_.face) core_.face->request_window(request);
}

void CoreWindowModel::window_shown() {
    core_.hidden_since.reset();
    core_.hidden_until.reset();
}

void CoreWindowModel::quit() {
    core_.commands.exit_requested = true;
}

app::Repaint CoreWindowModel::repaint() const {
    return core_.repaint_fn();
}

// -- names: the windows opened by name and their samples --

std::filesystem::path CoreWindowModel::category_folder(model::CategoryKind kind) const {
    return app::category_folder(*core_.settings, kind, core_.default_download_folder);
}

void CoreWindowModel::remove_downloads(std::vector<std::uint64_t> ids, bool with_files) {
    const app::CommandContext ctx = core_.command_context();
    app::remove_downloads_command(ctx, *core_.settings, core_.ports, ctx, std::move(ids), with_files);
}

void CoreWindowModel::restart_from_start(std::uint64_t id) {
    const app::CommandContext ctx = core_.command_context();
    app::restart_from_start(ctx, ctx, id);
}

void CoreWindowModel::open_link_grabber(const std::vector<app::FoundLink>& links, std::string_view source) {
    app::open_link_grabber(core_.grabber_parts(), links, source);
}

void CoreWindowModel::sample_progress_window(std::uint64_t id) {
    auto& windows = core_.commands.starting.progress_windows;
    if (std::ranges::none_of(windows, [id](const app::ProgressWindowState& w) { return w.id == id; }))
        windows.emplace_back().id = id;
}

void CoreWindowModel::sample_queue_pick(std::vector<std::uint64_t> ids) {
    app::PendingQueuePick pick;
    pick.ids = std::move(ids);
    for (const model::Queue& queue : core_.queues()) {
        pick.names.push_back(queue.name);
        pick.icons.emplace_back(queue.sync ? "folder_link" : "folder");
    }
    core_.commands.starting.queue_pick = std::move(pick);
}

void CoreWindowModel::sample_group_report(const std::vector<std::uint64_t>& complete,
                                          const std::vector<std::uint64_t>& failed) {
    core_.completion.summaries.push_back(app::build_complete_summary(0, complete, failed, core_.items()));
}

// -- tray: the tray, the secondary windows and the start --

app::StartMode CoreWindowModel::start_mode() const {
    return core_.start_mode;
}

std::vector<std::uint64_t> CoreWindowModel::transfers_running() const {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, task] : core_.jobs.tasks) {
        if (!task.ended()) ids.push_back(id);
    }
    return ids;
}

std::optional<std::chrono::steady_clock::duration> CoreWindowModel::tick_due_in() const {
    return core_.tick.frame_after;
}

std::optional<app::Notice> CoreWindowModel::take_posted_notice() {
    return std::exchange(core_.tick.pending_notice, std::nullopt);
}

std::optional<app::Notice> CoreWindowModel::take_intake_notice() {
    return std::exchange(core_.intake.current_notice, std::nullopt);
}

std::vector<app::DuplicatePrompt> CoreWindowModel::take_duplicate_prompts() {
    std::deque<app::DuplicatePrompt> prompts = std::exchange(core_.intake.duplicates.prompts, {});
    return {std::make_move_iterator(prompts.begin()), std::make_move_iterator(prompts.end())};
}

void CoreWindowModel::retake_handoff(app::Handoff request) {
    app::take_handoff(core_.intake_context().links(), std::move(request));
}

void CoreWindowModel::answer_duplicate(app::Handoff request, std::uint64_t existing, std::uint8_t choice) {
    app::answer_duplicate_prompt(core_.intake_context().links(), std::move(request), existing, choice);
}

// -- files: files, drops, the clipboard and fonts --

void CoreWindowModel::add_dropped_link(std::string text) {
    ipc::IpcRequest request;
    request.url = std::move(text);
    app::take_incoming_links(core_.intake_context().links(), std::move(request));
}

void CoreWindowModel::offer_copied_link(std::string link) {
    app::offer_clipboard_link(core_.intake_context().links(), std::move(link));
}

std::optional<platform::IoError> CoreWindowModel::export_list(const std::filesystem::path& path, bool ef2) {
    return app::write_export(path, core_.items(), ef2);
}

void CoreWindowModel::answer_move_rename(const std::filesystem::path& path) {
    const app::CommandContext ctx = core_.command_context();
    app::answer_move_rename(ctx, *core_.ports.torrents, ctx, ctx, path);
}

void CoreWindowModel::answer_move_many(const std::filesystem::path& folder) {
    const app::CommandContext ctx = core_.command_context();
    app::answer_move_many(ctx, *core_.ports.torrents, ctx, ctx, folder);
}

void CoreWindowModel::take_cnl_posts() {
    if (app::take_cnl_posts(core_.cnl_posts(), core_.grabber_parts()))
        request_window({app::WindowKind::Main});
}

// -- menus: the menus and the desktop commands --

bool CoreWindowModel::torrent_in_use(std::uint64_t id) const {
    const model::Item* item = core_.find_item(id);
    return item != nullptr && core_.ports.torrents->torrent_in_use(*item);
}

bool CoreWindowModel::extracting(std::uint64_t id) const {
    return core_.jobs.extraction && core_.jobs.extraction->running_covers(id);
}

void CoreWindowModel::open_folder(const std::filesystem::path& folder) {
    app::open_folder_on_thread(core_.jobs.workers, folder);
}

void CoreWindowModel::open_download_file(std::uint64_t id, FileAction action) {
    app::open_download_file(core_, *core_.ports.desktop, core_.jobs, id, action);
}

void CoreWindowModel::wait_for_new_address(std::uint64_t id) {
    app::wait_for_new_address(core_, core_.jobs, id);
}

bool CoreWindowModel::show_progress_window(std::uint64_t id) {
    return app::show_progress_window(core_, core_.commands.starting, *core_.settings, id);
}

// -- list: the list, the tree and the layout --

std::vector<std::uint64_t> CoreWindowModel::running_ids() const {
    std::vector<std::uint64_t> ids;
    ids.reserve(core_.jobs.tasks.size());
    for (const auto& entry : core_.jobs.tasks) ids.push_back(entry.first);
    return ids;
}

// -- confirm: the confirmations --

const app::DeleteConfirmation* CoreWindowModel::delete_question() const {
    const auto& asked = core_.commands.delete_confirmation;
    return asked ? &*asked : nullptr;
}

void CoreWindowModel::tick_delete_question(bool with_files, bool dont_show) {
    auto& asked = core_.commands.delete_confirmation;
    if (!asked) return;
    asked->with_files = with_files;
    asked->dont_show = dont_show;
}

void CoreWindowModel::answer_delete_question(bool yes) {
    const app::CommandContext ctx = core_.command_context();
    if (app::answer_delete_confirmation(ctx, *core_.settings, core_.ports, ctx, yes))
        change_settings([](model::Settings& s) { s.confirm_delete = false; });
}

const app::RedownloadConfirmation* CoreWindowModel::redownload_question() const {
    const auto& asked = core_.commands.redownload_confirmation;
    return asked ? &*asked : nullptr;
}

void CoreWindowModel::answer_redownload(bool yes) {
    const app::CommandContext ctx = core_.command_context();
    app::answer_redownload_confirmation(ctx, ctx, yes);
}

const app::DeleteQueueConfirmation* CoreWindowModel::delete_queue_question() const {
    const auto& asked = core_.commands.delete_queue_confirmation;
    return asked ? &*asked : nullptr;
}

std::optional<std::size_t> CoreWindowModel::answer_delete_queue(bool yes) {
    return app::answer_delete_queue_confirmation(core_.command_context(), yes);
}

const app::DeleteCategoryConfirmation* CoreWindowModel::delete_category_question() const {
    const auto& asked = core_.commands.delete_category_confirmation;
    return asked ? &*asked : nullptr;
}

void CoreWindowModel::choose_delete_category(bool remove_downloads) {
    if (auto& asked = core_.commands.delete_category_confirmation) asked->remove_downloads = remove_downloads;
}

std::optional<model::CategoryKind> CoreWindowModel::answer_delete_category(bool yes) {
    const app::CommandContext ctx = core_.command_context();
    return app::answer_delete_category_confirmation(ctx, ctx, core_.ports, ctx, yes);
}

// -- addurl: adding a download --

void CoreWindowModel::add_entered_address(const std::string& address,
                                          const std::optional<app::EnteredLogin>& login) {
    std::optional<net::Url> url = app::accepted_entered_address(address);
    if (!url) return;
    app::change_settings(
        core_, [&](model::Settings& s) { app::add_to_history(s.url_history, app::history_text(*url)); });
    ipc::IpcRequest request;
    request.client = std::string(app::kAddUrlClient);
    request.url = login ? app::address_with_login(*url, *login) : url->serialize();
    (void)app::take_window_links(core_.intake_context().links(), std::move(request));
}

// -- cats: categories and status texts --
app::RunFacts CoreWindowModel::run_facts(std::uint64_t id) const {
    app::RunFacts facts;
    const model::Item* item = core_.find_item(id);
    if (item == nullptr) return facts;
    facts.request_referer = core_.live_side.of(id).referer;
    if (core_.jobs.archive_tests) facts.test_thousandths = core_.jobs.archive_tests->progress(id);
    const auto task = core_.jobs.tasks.find(id);
    if (task == core_.jobs.tasks.end()) return facts;
    facts.live_run = true;
    if (const auto snapshot = task->second.snapshot()) facts.snapshot = app::snapshot_facts(*snapshot);
    // The count the refresh noted at its last quarter-second mark: the percentage moves at most that often.
    if (const auto run = core_.tick.runs.find(id); run != core_.tick.runs.end() && run->second.quarter_mark)
        facts.tick_bytes = run->second.quarter_downloaded;
    return facts;
}

// -- geo: the server's place --

// -- blocks: the dialogs' shared pieces and the small download questions --

void CoreWindowModel::show_path_in_folder(const std::filesystem::path& path, bool moved_away) {
    app::show_in_folder_on_thread(core_.jobs.workers, path, moved_away);
}

const app::PendingQueuePick* CoreWindowModel::queue_pick_question() const {
    const auto& pick = core_.commands.starting.queue_pick;
    return pick ? &*pick : nullptr;
}

void CoreWindowModel::answer_queue_pick(std::optional<app::QueueChoice> choice) {
    const app::CommandContext ctx = core_.command_context();
    app::answer_queue_pick(ctx, *core_.settings, core_.ports, ctx, choice);
}

const app::CertQuestion* CoreWindowModel::cert_question() const {
    return app::current_cert_question(core_.tick);
}

void CoreWindowModel::answer_cert_question(app::CertAnswer answer) {
    app::answer_cert_question(core_.command_context(), core_.tick, answer);
}

void CoreWindowModel::make_folder(const std::shared_ptr<FolderSlot>& slot,
                                  const std::filesystem::path& folder, std::function<void()> redraw) {
    (void)app::ask<std::filesystem::path, std::optional<app::FolderNotMade>>(
        core_.jobs.workers, slot, folder, app::kForever, app::create_folder_answer, std::move(redraw));
}

// -- fileinfo: Download File Info --
std::optional<std::string> CoreWindowModel::debrid_label_for(const std::string& address) const {
    return app::debrid_label_for_link(*core_.settings, *core_.ports.debrid, address);
}

const std::vector<app::WaitingLink>& CoreWindowModel::file_info_links() const {
    return core_.intake.file_info_windows;
}

std::size_t CoreWindowModel::file_info_waiting() const {
    return core_.intake.waiting_handoffs.size();
}

std::shared_ptr<app::FileProbeSlot> CoreWindowModel::probe_file(
    const std::string& address, const ipc::IpcRequest& request, bool no_debrid,
    const std::vector<app::CertAllowance>& allowed) {
    // The login typed with a window's address goes with that address only.
    std::optional<app::Login> login;
    for (const app::WaitingLink& link : core_.intake.file_info_windows)
        if (link.url == address && link.login) login = link.login;
    const app::CommandContext ctx = core_.command_context();
    return app::spawn_file_probe(ctx, ctx, *ctx.store.clock, *ctx.ports.debrid, ctx.tell.face, address,
                                 request, no_debrid, allowed, login);
}

std::optional<std::string> CoreWindowModel::debrid_service_for(const std::string& address) const {
    const std::optional<net::Url> url = net::Url::parse(address);
    if (!url || !core_.settings->debrid_on) return std::nullopt;
    // Asked each frame: by the host lists there now, never waiting for those on their way.
    const std::optional<app::DebridAccountFound> found =
        core_.ports.debrid->debrid_account_for(*core_.settings, *url);
    if (!found) return std::nullopt;
    return found->service;
}

model::CategoryKind CoreWindowModel::category_of_file(std::string_view name) const {
    return core_.ports.system->category_for_file_name(name).value_or(model::CategoryKind{});
}

std::optional<std::uint64_t> CoreWindowModel::add_file_info_download(app::FileInfoDecision decision) {
    return app::add_file_info_download(core_.intake_context().links(), std::move(decision));
}

void CoreWindowModel::close_file_info(std::uint32_t number, bool waiting_too) {
    app::close_file_info(core_.intake, core_.command_context(), core_.face, number, waiting_too);
}

std::optional<std::uint64_t> CoreWindowModel::start_file_info_now(const app::FileInfoDecision& decision) {
    return app::start_file_info_at_once(core_.intake, core_.command_context(), decision);
}

void CoreWindowModel::drop_file_info_download(std::uint32_t number) {
    app::drop_file_info_download(core_.intake, core_.command_context(), number);
}

void CoreWindowModel::carry_out_file_info_retargets() {
    app::carry_out_file_info_retargets(core_.intake, core_.starter(), core_.tell());
}

// -- zip: inside a remote ZIP --

namespace {

// The login typed with a window's address goes with that address only.
app::ZipReadAsk with_login(const std::vector<app::WaitingLink>& windows, app::ZipReadAsk ask) {
    for (const app::WaitingLink& link : windows)
        if (link.url == ask.address && link.login) ask.login = link.login;
    return ask;
}

}  // namespace

std::shared_ptr<app::ZipLookSlot> CoreWindowModel::look_inside_zip(const app::ZipReadAsk& ask) {
    const app::CommandContext ctx = core_.command_context();
    return app::look_inside_zip(ctx, ctx, *ctx.store.clock, *ctx.ports.debrid, ctx.tell.face,
                                with_login(core_.intake.file_info_windows, ask));
}

std::shared_ptr<app::ZipListingSlot> CoreWindowModel::read_zip_preview(const app::ZipReadAsk& ask) {
    const app::CommandContext ctx = core_.command_context();
    return app::read_zip_preview(ctx, ctx, *ctx.store.clock, *ctx.ports.debrid, ctx.tell.face,
                                 with_login(core_.intake.file_info_windows, ask));
}

// -- lb: looks --

// -- la: loose ends --

std::uint64_t CoreWindowModel::finished_while_snoozed() const {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(core_.clock->system_now().time_since_epoch())
            .count();
    const app::CompletionState& completion = core_.completion;
    return app::snooze_active(completion.snooze, now) ? completion.snoozed_completions : 0;
}

void CoreWindowModel::open_web_address(const std::string& address) {
    (void)app::open_web_address(core_.jobs.launches, address, core_.repaint_fn());
}

std::optional<std::uint64_t> CoreWindowModel::limit_for_all() const {
    return core_.intake.speed_share.applied_global;
}

std::optional<std::string> CoreWindowModel::magnet_link(std::uint64_t id) const {
    const model::Item* item = core_.find_item(id);
    return item ? core_.ports.torrents->torrent_magnet_link(*item) : std::nullopt;
}

// -- other: the other download windows --
std::optional<std::filesystem::path> CoreWindowModel::find_gallery_dl() const {
    return app::find_gallery_program();
}

void CoreWindowModel::check_gallery_page(const std::string& page, const std::filesystem::path& program,
                                         std::shared_ptr<app::GalleryCheckSlot> slot) {
    app::start_gallery_page_check(core_.jobs.lookup_threads, page, program, std::move(slot));
}

bool CoreWindowModel::install_gallery_dl(std::shared_ptr<app::GalleryInstallSlot> slot) {
    return app::start_gallery_install(core_.runtime.get(), core_.network.download_options(), std::move(slot));
}

std::uint64_t CoreWindowModel::add_gallery_download(const app::GalleryDecision& decision) {
    const std::uint64_t id = app::add_gallery_download(core_.command_context(), decision);
    app::select_only(selection(), id);
    return id;
}

void CoreWindowModel::apply_columns_answer(const app::ColumnsAnswer& answer) {
    (void)app::apply_columns_answer(core_.list_view, answer);
    store_layout();
}

void CoreWindowModel::apply_speed_settings(const app::SpeedSettings& values) {
    const app::CommandContext ctx = core_.command_context();
    app::apply_speed_settings(ctx, ctx, values);
}

// -- video: the video and playlist window --
std::vector<ipc::IpcRequest> CoreWindowModel::take_video_page_requests() {
    return std::exchange(core_.intake_context().intake.video_pages, {});
}

app::VideoHelpers CoreWindowModel::probe_video_helpers() const {
    return app::probe_video_helpers();
}

tools::RunSettings CoreWindowModel::video_run_settings() const {
    return app::run_settings_of(*core_.settings, *core_.network.snapshot(), core_.relay);
}

void CoreWindowModel::start_video_lookup(app::LookupStart start) {
    (void)app::start_dialog_lookup(core_.jobs.lookup_threads, core_.runtime, std::move(start));
}

bool CoreWindowModel::install_video_helper(app::DialogInstall kind,
                                           std::shared_ptr<app::VideoInstallSlot> slot) {
    return app::start_video_install(core_.runtime.get(), core_.network.download_options(), kind,
                                    std::move(slot));
}

void CoreWindowModel::add_video_go(const app::VideoPage& page, const std::filesystem::path& folder) {
    if (const auto id = app::carry_out_video_go(core_.intake_context().links(), page, folder))
        app::select_only(selection(), *id);
}

// -- props: properties --
void CoreWindowModel::apply_properties(app::PropertiesChange change) {
    const app::CommandContext ctx = core_.command_context();
    app::apply_properties(app::properties_context(ctx, *ctx.ports.torrents, ctx, ctx), std::move(change));
}

std::optional<app::Login> CoreWindowModel::download_login(std::uint64_t id) const {
    const auto& memory = core_.commands.starting.memory;
    const auto it = memory.find(id);
    return it == memory.end() ? std::nullopt : it->second.login;
}

// -- tadd: the Add torrent window --
std::shared_ptr<app::ListingSlot> CoreWindowModel::look_up_torrent(
    const std::string& source, std::shared_ptr<app::PeerProgress> progress,
    const std::optional<ipc::IpcRequest>& details) {
    return core_.ports.torrents->look_up_window_torrent(source, std::move(progress), details);
}

std::expected<std::uint64_t, app::AddRefusal> CoreWindowModel::add_chosen_torrent(
    app::AddTorrentResult& result) {
    return core_.ports.torrents->add_chosen_torrent(result);
}

bool CoreWindowModel::torrents_go_to_debrid() const {
    return core_.ports.debrid->torrents_go_to_debrid();
}

// -- progt: progress torrent tabs --
std::optional<app::TorrentTabData> CoreWindowModel::torrent_tab_data(std::uint64_t id) {
    return core_.ports.torrents->torrent_tab_data(id);
}

void CoreWindowModel::choose_torrent_files(std::uint64_t id, app::TorrentFileChoice choice) {
    core_.ports.torrents->choose_torrent_files(id, std::move(choice));
}

// -- tset: torrent files, trackers, torrent settings and the consent question --
std::optional<app::TorrentTabData> CoreWindowModel::torrent_file_list(std::uint64_t id) {
    return core_.ports.torrents->torrent_file_list(id);
}

void CoreWindowModel::add_torrent_trackers(std::uint64_t id, std::vector<std::string> trackers) {
    app::TorrentAction action;
    action.kind = app::TorrentAction::Kind::AddTrackers;
    action.trackers = std::move(trackers);
    core_.ports.torrents->rerun_torrent(id, std::move(action));
}

bool CoreWindowModel::tracker_is_public(std::string_view address) {
    return core_.ports.torrents->tracker_is_public(address);
}

app::TorrentSettingsState CoreWindowModel::torrent_settings_state() {
    return app::torrent_settings_state(*core_.settings, core_.ports.torrents->torrent_proxy_available());
}

void CoreWindowModel::apply_torrent_settings(const app::TorrentSettingsEdit& edit) {
    const std::optional<bool> before = core_.settings->torrent_handler;
    change_settings([&](model::Settings& s) { app::write_torrent_settings(s, edit); });
    if (before == edit.handler) return;
    app::start_following_torrent_handler(core_.jobs.lookup_threads, edit.handler,
                                         app::desktop_handler_desk());
}

bool CoreWindowModel::settle_link_handlers(const std::shared_ptr<HandlerSettle>& slot) {
    const model::Settings& now = *core_.settings;
    const auto answer = app::ask<int, std::optional<bool>>(
        core_.jobs.lookup_threads, slot, 0, app::kForever,
        [handler = now.torrent_handler, associations = now.torrent_associations,
         desk = app::desktop_handler_desk()](const int&) {
            return app::settle_on_desk(handler, associations, desk);
        },
        repaint());
    if (!answer) return false;
    model::Settings settled = *core_.settings;
    if (app::take_settled_handler(settled, *answer))
        change_settings([&](model::Settings& s) { s.torrent_handler = settled.torrent_handler; });
    return true;
}

std::optional<app::ConsentQuestion> CoreWindowModel::take_consent_request() {
    app::ConsentQueue* queue = core_.ports.torrents->consent_queue();
    return queue ? queue->take_consent_request() : std::nullopt;
}

void CoreWindowModel::answer_consent(const app::ConsentQuestion& question, bool allowed) {
    log::info("kzo_app::torrents", std::string("torrents: the user ") + (allowed ? "allowed" : "declined") +
                                       " the existing files of a torrent");
    app::answer_consent(question, allowed);
}

// -- prog: progress window --
std::vector<app::ProgressWindowState>& CoreWindowModel::progress_windows() {
    return core_.commands.starting.progress_windows;
}

app::ProgressFacts CoreWindowModel::progress_facts(std::uint64_t id) const {
    app::ProgressFacts facts = app::progress_facts(core_.command_context(), *core_.settings, id);
    // After the run the tick's last copy stays with the download.
    if (const auto run = core_.tick.runs.find(id); run != core_.tick.runs.end()) {
        if (!facts.snapshot) facts.snapshot = run->second.snapshot;
        facts.last_failure = run->second.last_failure;
    }
    return facts;
}

void CoreWindowModel::apply_progress_actions(
    std::vector<std::pair<std::uint64_t, app::ProgressAction>> actions) {
    app::apply_progress_actions(core_.command_context(), actions,
                                [this](std::uint64_t id, const app::PendingFileChoice& choice) {
                                    core_.ports.torrents->choose_torrent_files(id, choice);
                                });
}

std::optional<std::optional<std::string>> CoreWindowModel::rename_blocker(std::uint64_t id,
                                                                          std::function<void()> redraw) {
    using Slot = app::Question<std::uint64_t, std::optional<std::string>>;
    auto& slot = core_.commands.starting.rename_checks[id];
    if (!slot) slot = std::make_shared<app::RenameCheckSlot>();
    // Asked again only when the list or the settings changed; the copies are made only then.
    const std::uint64_t stamp =
        (core_.list_revision() * 1000003u) ^ std::hash<const void*>{}(core_.settings.get());
    {
        std::lock_guard lock(slot->mutex);
        if (slot->key == stamp) return slot->answer;
        if (slot->busy || slot->failed_stamp == stamp) return std::nullopt;
    }
    app::RenameRulesInput input;
    input.default_folder = core_.default_download_folder;
    input.settings = *core_.settings;
    input.downloads = core_.items();
    auto answer = app::ask<std::uint64_t, std::optional<std::string>>(
        core_.jobs.workers, std::static_pointer_cast<Slot>(slot), stamp, app::kForever,
        [id, input = std::move(input)](const std::uint64_t&) -> std::optional<std::string> {
            const auto it = std::ranges::find(input.downloads, id, &model::Item::id);
            if (it == input.downloads.end()) return std::nullopt;
            return app::rename_blocker(*it, input);
        },
        std::move(redraw));
    // A thread that could not start is not tried again (nor logged again) for this state.
    std::lock_guard lock(slot->mutex);
    if (!answer && !slot->busy) slot->failed_stamp = stamp;
    return answer;
}

void CoreWindowModel::progress_window_restored(std::uint64_t id) {
    core_.commands.starting.minimized_progress.erase(id);
}

// -- cated: categories and completion --
app::CategoryEditorState* CoreWindowModel::category_editor() {
    auto& open = core_.commands.category_editor;
    if (!open) return nullptr;
    if (!open->loaded && open->category)
        open = app::category_editor_for(*core_.settings, *open->category, core_.default_download_folder);
    return &*open;
}

std::optional<model::CategoryKind> CoreWindowModel::answer_category_editor(bool save) {
    auto open = std::exchange(core_.commands.category_editor, std::nullopt);
    if (!open || !save) return std::nullopt;
    model::CategoryKind saved;
    change_settings([&](model::Settings& s) {
        saved = app::apply_category_edit(s, *open, core_.default_download_folder);
    });
    return saved;
}

std::vector<app::CompleteSummaryState>& CoreWindowModel::finished_groups() {
    return core_.completion.summaries;
}

void CoreWindowModel::close_finished_group(std::uint64_t group) {
    auto& open = core_.completion.summaries;
    const auto it = std::ranges::find(open, group, &app::CompleteSummaryState::group);
    if (it == open.end()) return;
    const app::CompleteSummaryState closed = *it;
    open.erase(it);
    app::apply_window_answer(core_.command_context(), *core_.clock, core_.completion, closed.dont_show_again,
                             closed.choice);
}

void CoreWindowModel::read_input_idle_with(app::InputIdle reader) {
    core_.intake.speed_share.input_idle = std::move(reader);
}

// -- tools1: tool windows --
void CoreWindowModel::start_checksum_check(const std::filesystem::path& file, const model::Hash& expected,
                                           std::shared_ptr<app::ChecksumCheck> check) {
    app::start_checksum_check(core_.jobs.workers, {file, expected, std::move(check), repaint()});
}

void CoreWindowModel::apply_checksum_answer(const app::ChecksumAnswer& answer) {
    (void)app::apply_checksum_answer(core_, answer);
}

// -- tools2: language, update and help windows --

std::optional<app::UpdateCheckResult> CoreWindowModel::update_check_result() const {
    const std::shared_ptr<app::ProgramCheck>& check = core_.commands.update_check;
    if (!check) return app::CheckFailed{app::PlainText{"no check can be made from this copy"}};
    std::lock_guard lock(check->mutex);
    return check->result;
}

std::optional<app::ProgramRelease> CoreWindowModel::take_update_offer() {
    app::UpdateSchedule& schedule = core_.intake.update_schedule;
    if (!schedule.window_shown || !schedule.window_content) return std::nullopt;
    schedule.window_shown = false;
    return std::exchange(schedule.window_content, std::nullopt);
}

app::InstallKind CoreWindowModel::install_kind() const {
    return app::install_kind();
}

std::shared_ptr<app::UpdateJob> CoreWindowModel::start_program_update(const app::ProgramRelease& release) {
    auto job = std::make_shared<app::UpdateJob>();
    job->wake = repaint();
    app::UpdateFetch fetch;
    fetch.options = core_.network.download_options();
    engine::set_user_agent(fetch.options, std::string(tools::kToolsUserAgent));
    fetch.assets = release.assets;
    fetch.kind = app::install_kind();
    for (const std::string& name : app::update_file_names(fetch.kind, release.version))
        if (std::ranges::any_of(release.assets, [&](const app::ReleaseAsset& a) { return a.name == name; })) {
            fetch.file_name = name;
            break;
        }
    fetch.maker_key = tools::release_sources_from_process().maker_key;
    fetch.updates_folder = app::updates_folder();
    fetch.program = platform::program_path();
    if (!core_.runtime) {
        std::lock_guard lock(job->mutex);
        job->outcome = std::unexpected(app::UpdateFailure(app::PlainText{"no runtime to download on"}));
        return job;
    }
    app::start_program_update(*core_.runtime, std::move(fetch), job);
    return job;
}

std::shared_future<bool> CoreWindowModel::open_mail_draft(const std::string& subject,
                                                          const std::string& body) {
    const std::string address = mail_draft_address(subject, body);
    if (platform::offscreen_test_mode()) {
        log::info("kzo_app::window", "a mail draft, not opened in the off-screen test mode");
        std::promise<bool> opened;
        opened.set_value(true);
        return opened.get_future().share();
    }
    platform::ProcessSpec spec;
    spec.program = "xdg-open";
    spec.args = {address};
    return core_.jobs.launches.launch(std::move(spec));
}

std::optional<app::MesaOffer> CoreWindowModel::look_up_software_renderer(
    const std::shared_ptr<MesaLookup>& slot, std::function<void()> redraw) {
    return app::ask<bool, app::MesaOffer>(
        core_.jobs.workers, slot, true, app::kForever, [](const bool&) { return app::look_up_mesa(); },
        std::move(redraw));
}

// -- tools3: questions, notices and the busy state --
std::vector<app::CompleteWindowState>& CoreWindowModel::complete_windows() {
    return core_.completion.windows;
}

void CoreWindowModel::close_complete_window(std::uint64_t id) {
    auto& open = core_.completion.windows;
    const auto it = std::ranges::find(open, id, &app::CompleteWindowState::id);
    if (it == open.end()) return;
    const app::CompleteWindowState closed = *it;
    open.erase(it);
    app::apply_window_answer(core_.command_context(), *core_.clock, core_.completion, closed.dont_show_again,
                             closed.choice);
}

void CoreWindowModel::open_file_asked(const std::shared_ptr<OpenSlot>& slot,
                                      const std::filesystem::path& file, bool moved_away,
                                      std::function<void()> redraw) {
    (void)app::ask<std::filesystem::path, bool>(
        core_.jobs.workers, slot, file, app::kForever,
        [moved_away](const std::filesystem::path& f) { return app::open_file_job(f, moved_away); },
        std::move(redraw));
}

void CoreWindowModel::open_file_with(const std::filesystem::path& file, bool moved_away) {
    app::open_with_on_thread(core_.jobs.workers, file, moved_away);
}

const app::CnlSitePrompt* CoreWindowModel::cnl_site_prompt() const {
    const auto& prompt = core_.cnl.site_prompt;
    return prompt ? &*prompt : nullptr;
}

void CoreWindowModel::answer_cnl_prompt(app::CnlAnswer answer) {
    app::answer_cnl_prompt(
        core_.cnl, core_.grabber_parts(),
        [this](model::Settings next) { app::swap_settings(core_, std::move(next)); }, answer);
}

const std::vector<app::GrabberLink>* CoreWindowModel::grabber_links() const {
    return core_.grabber ? &core_.grabber->links : nullptr;
}

app::GrabberState* CoreWindowModel::grabber() {
    return core_.grabber ? &*core_.grabber : nullptr;
}

bool CoreWindowModel::grabber_frame_work() {
    return app::grabber_frame_work(core_.starter(), core_.tell(), core_.grabber_parts());
}

std::vector<std::uint64_t> CoreWindowModel::finish_grabber(app::GrabberAnswer answer) {
    const app::Starter st = core_.starter();
    return app::finish_grabber(st.store, st.settings, st.ports, core_.tell(), core_.grabber, answer);
}

const app::PasswordWait* CoreWindowModel::archive_password_question() const {
    if (!core_.jobs.extraction) return nullptr;
    const auto& wait = core_.jobs.extraction->password_wait();
    return wait ? &*wait : nullptr;
}

void CoreWindowModel::answer_archive_password(std::optional<app::ArchivePasswordAnswer> answer) {
    if (core_.jobs.extraction) app::answer_archive_password(*core_.jobs.extraction, std::move(answer));
}

const app::DamagedRequest* CoreWindowModel::damaged_archive_question() const {
    if (!core_.jobs.archive_tests) return nullptr;
    const auto& request = core_.jobs.archive_tests->damaged_request();
    return request ? &*request : nullptr;
}

void CoreWindowModel::answer_damaged_archive(bool redownload) {
    if (!core_.jobs.archive_tests) return;
    std::optional<app::DamagedRequest> request =
        std::exchange(core_.jobs.archive_tests->damaged_request(), {});
    if (!request || !redownload) return;
    const app::CommandContext ctx = core_.command_context();
    for (std::uint64_t id : request->ids) app::restart_from_start(ctx, ctx, id);
}

const app::NoticeText* CoreWindowModel::archive_test_result() const {
    if (!core_.jobs.archive_tests) return nullptr;
    const auto& text = core_.jobs.archive_tests->message();
    return text ? &*text : nullptr;
}

app::NoticeText CoreWindowModel::take_archive_test_result() {
    if (!core_.jobs.archive_tests) return {};
    return std::exchange(core_.jobs.archive_tests->message(), std::nullopt).value_or(app::NoticeText());
}

std::optional<std::string> CoreWindowModel::seven_zip_needed() const {
    if (!core_.jobs.extraction) return std::nullopt;
    return core_.jobs.extraction->needs_seven_zip();
}

void CoreWindowModel::close_seven_zip_notice() {
    if (core_.jobs.extraction) core_.jobs.extraction->needs_seven_zip().reset();
}

const app::LimitNotice* CoreWindowModel::limit_notice() const {
    const auto& notice = core_.jobs.limit.notice();
    return notice ? &*notice : nullptr;
}

void CoreWindowModel::close_limit_notice() {
    core_.jobs.limit.notice().reset();
}

const app::TurnOffCountdown* CoreWindowModel::turn_off_countdown() const {
    return core_.power.countdown.deadline ? &core_.power.countdown : nullptr;
}

void CoreWindowModel::answer_turn_off(bool now) {
    if (now)
        app::turn_off_now(core_.tick.pending_notice, core_.power);
    else
        app::cancel_turn_off(core_.power);
}

// -- crash: the crash report window --

// -- perf: performance --
// -- sched: the Scheduler --
app::SchedulerState CoreWindowModel::new_scheduler_state() const {
    return app::new_scheduler_state(core_, *core_.settings, *core_.clock);
}

app::QueuesBefore CoreWindowModel::carry_out_scheduler_requests(std::vector<app::SchedulerRequest> requests) {
    const app::CommandContext ctx = core_.command_context();
    return app::carry_out_scheduler_requests(ctx, ctx, core_.ports, ctx, std::move(requests));
}

std::optional<platform::WakeRefusal> CoreWindowModel::wake_failure() const {
    return core_.power.wake.last_error;
}

// -- opt: the Options window --
app::OptionsOpening CoreWindowModel::options_opening() const {
    return app::options_opening(*core_.settings, category_folder({}), core_.default_download_folder);
}

app::CompleteSnooze CoreWindowModel::completion_snooze() const {
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(core_.clock->system_now().time_since_epoch())
            .count();
    return app::snooze_active(core_.completion.snooze, now) ? core_.completion.snooze : app::CompleteSnooze{};
}

void CoreWindowModel::end_completion_snooze() {
    app::end_snooze_by_hand(core_.command_context(), core_.completion);
}

std::shared_ptr<platform::Receiver<app::ToolSurvey>> CoreWindowModel::start_tool_survey() {
    return std::make_shared<platform::Receiver<app::ToolSurvey>>(
        app::start_tool_survey(core_.jobs.workers, *core_.settings));
}

void CoreWindowModel::confirm_options(const model::Settings& at_open, const model::Settings& edited,
                                      const app::OptionsTexts& texts) {
    app::confirm_options(core_.settings_targets(), at_open, edited, texts);
}

std::shared_ptr<app::DnsTestSlot> CoreWindowModel::start_dns_test(net::DnsChoice choice,
                                                                  std::function<void()> done) {
    return app::start_dns_test(core_.jobs.lookup_threads, std::move(choice), app::dns_test_host(),
                               std::move(done));
}

std::shared_ptr<app::ConnectionTestSlot> CoreWindowModel::start_connection_test(
    const model::Settings& edited, std::vector<net::Adapter> adapters, std::function<void()> done) {
    return app::start_connection_test(core_.jobs.lookup_threads,
                                      app::connection_test_options(edited, adapters, core_.network.scripts()),
                                      app::trace_page_address(), std::move(done));
}

void CoreWindowModel::check_7zip_program(std::filesystem::path path,
                                         std::shared_ptr<app::SevenZipCheckSlot> slot) {
    app::start_7zip_check(core_.jobs.lookup_threads, std::move(path), std::move(slot));
}

std::shared_ptr<platform::Receiver<app::SevenZipLookup>> CoreWindowModel::start_7zip_lookup() {
    return std::make_shared<platform::Receiver<app::SevenZipLookup>>(
        app::start_7zip_lookup(core_.jobs.lookup_threads));
}

namespace {
remote::RemoteServer* remote_server_of(const app::AppCore& core) {
    auto* link = dynamic_cast<app::RemoteLink*>(core.intake.remote_control.get());
    return link != nullptr ? &link->server() : nullptr;
}
}  // namespace

std::optional<app::RemoteView> CoreWindowModel::remote_view() const {
    remote::RemoteServer* server = remote_server_of(core_);
    if (server == nullptr) return std::nullopt;
    return app::RemoteView{server->read_remote_status(), server->list_remote_addresses(),
                           server->read_remote_fingerprint(), server->list_paired_devices()};
}

namespace {
// On a worker: the settings put into force (a start may make a certificate), then the code, unless the
// window went first. The window's half-second repaints show the result.
std::shared_ptr<app::PairingCodeJob> start_pairing_job(app::AppCore& core, remote::RemoteServer& server,
                                                       std::optional<model::Settings> edited) {
    auto job = std::make_shared<app::PairingCodeJob>();
    // The worker keeps what it calls, whatever the core drops meanwhile.
    auto body = [remote = core.ports.remote, link = core.intake.remote_control, &server, job,
                 edited = std::move(edited)] {
        const auto withdrawn = [&job] {
            std::lock_guard lock(job->lock);
            return job->withdrawn;
        };
        if (edited && remote && !withdrawn()) remote->start_remote_control(*edited);
        {
            std::lock_guard lock(job->lock);
            if (!job->withdrawn) (void)server.make_pairing_code();
        }
        job->done = true;
    };
    if (const auto started = core.jobs.workers.start("pairing", body); !started) {
        log::warn("kzo_app::remote", "pairing: no thread to make the code on: " +
                                         platform::thread_start_failure_text(started.error()));
        job->done = true;
    }
    return job;
}
}  // namespace

std::shared_ptr<app::PairingCodeJob> CoreWindowModel::start_remote_pairing(const model::Settings& edited) {
    remote::RemoteServer* server = remote_server_of(core_);
    if (server == nullptr) return nullptr;
    return start_pairing_job(core_, *server, edited);
}

std::optional<app::PairingWindowView> CoreWindowModel::pairing_view() const {
    remote::RemoteServer* server = remote_server_of(core_);
    if (server == nullptr) return std::nullopt;
    return app::pairing_window_view(server->list_remote_addresses(), server->read_pairing_state());
}

std::shared_ptr<app::PairingCodeJob> CoreWindowModel::new_pairing_code() {
    remote::RemoteServer* server = remote_server_of(core_);
    if (server == nullptr) return nullptr;
    return start_pairing_job(core_, *server, std::nullopt);
}

void CoreWindowModel::withdraw_pairing_code(const std::shared_ptr<app::PairingCodeJob>& job) {
    if (job) {
        std::lock_guard lock(job->lock);
        job->withdrawn = true;
    }
    if (remote::RemoteServer* server = remote_server_of(core_)) server->clear_pairing_code();
}

void CoreWindowModel::forget_remote_device(const std::string& id) {
    if (remote::RemoteServer* server = remote_server_of(core_)) server->remove_paired_device(id);
}

std::vector<net::Adapter> CoreWindowModel::network_adapters() const {
    return net::list_adapters();
}

void CoreWindowModel::play_sound(const std::filesystem::path& file) {
    core_.ports.desktop->play_sound(file);
}

app::SignInStore CoreWindowModel::sign_in_store() {
    return app::sign_in_store(core_.jobs.workers, model::keychain_handle(), core_.portable);
}

void CoreWindowModel::start_account_sign_in(app::AccountSignInRequest request) {
    app::start_account_sign_in(core_.jobs.lookup_threads, core_.jobs.closing, std::move(request),
                               core_.network.own_request_options());
}

app::BrowserTestRequest CoreWindowModel::browser_test_request(bool advanced) {
    app::BrowserTestRequest r;
    r.check = app::integration_status;
    r.advanced = advanced;
    r.setup_offered = !core_.portable && !app::runs_from_temp_folder();
    r.generation = app::status_generation;
    const app::Repaint repaint = core_.repaint_fn();
    r.start_setup = [this, repaint] { app::start_host_setup(core_.jobs.lookup_threads, repaint); };
    r.wake = repaint;
    r.threads = &core_.jobs.lookup_threads;
    return r;
}

// -- batch: the Batch download window --
std::vector<std::uint64_t> CoreWindowModel::add_batch_downloads(const std::vector<std::string>& addresses,
                                                                const std::optional<app::Login>& login,
                                                                std::string_view folder) {
    const app::Starter st = core_.starter();
    return app::finish_batch(st.store, st.settings, *st.ports.system, addresses, login, folder,
                             core_.default_download_folder);
}

// -- rss: the RSS feeds window --
const model::RssStore* CoreWindowModel::rss_store() const {
    return core_.ports.rss->rss_store();
}

app::RssEditAnswer CoreWindowModel::edit_rss(const app::RssEdit& edit) {
    model::RssStore* store = core_.ports.rss->rss_store();
    if (!store) return {};
    const app::RssEditAnswer answer = app::apply_rss_edit(*store, edit);
    if (answer.changed) core_.ports.rss->save_rss_store();
    return answer;
}

std::set<std::uint64_t> CoreWindowModel::feeds_being_read() const {
    return core_.ports.rss->feeds_being_read();
}

std::map<std::uint64_t, app::JobFailure> CoreWindowModel::feed_failures() const {
    const auto* failures = core_.ports.rss->feed_failures();
    return failures ? *failures : std::map<std::uint64_t, app::JobFailure>();
}

void CoreWindowModel::save_rss_store() {
    core_.ports.rss->save_rss_store();
}

void CoreWindowModel::read_feeds(const std::vector<std::uint64_t>& ids) {
    model::RssStore* store = core_.ports.rss->rss_store();
    if (!store) return;
    core_.ports.rss->save_rss_store();
    for (std::uint64_t id : ids.empty() ? app::feed_ids(store->feeds) : ids)
        core_.ports.rss->start_feed_read(id);
}

// -- helpers: the helper programs window --
app::HelpersWindowState CoreWindowModel::new_helpers_window() {
    return app::new_helpers_window(tools::tools_dir(), tools::helper_changes());
}

std::uint64_t CoreWindowModel::helpers_generation() const {
    return tools::helper_changes();
}

void CoreWindowModel::start_helpers_job(app::HelpersJob job, app::HelperJobSlot slot) {
    std::optional<tools::UpdateContext> context;
    if (auto install = app::window_install_context(core_.runtime.get(), core_.network.download_options())) {
        context.emplace();
        context->runtime = install->runtime;
        context->tools = std::move(install->tools);
        context->options = std::move(install->options);
        context->sources = std::move(install->sources);
    }
    app::start_helpers_job(core_.jobs.lookup_threads, std::move(context), std::move(job), std::move(slot));
}

// -- setup: the first start and the welcome window --
app::FirstStart CoreWindowModel::first_start(bool extension_offered) {
    return app::decide_first_start(*core_.settings, core_.portable, extension_offered);
}

bool CoreWindowModel::install_setup_helper(tools::ToolKind kind,
                                           std::shared_ptr<app::SetupInstallSlot> slot) {
    return app::start_setup_install(core_.runtime.get(), core_.network.download_options(), kind,
                                    std::move(slot));
}

void CoreWindowModel::look_for_js_runtime(
    std::optional<std::filesystem::path> tools,
    std::shared_ptr<app::ResultSlot<std::optional<tools::FoundProgram>>> slot) {
    app::start_js_runtime_lookup(core_.jobs.lookup_threads, std::move(tools), std::move(slot));
}

// -- extension: the browser extension page and window --
app::ExtensionPageState CoreWindowModel::extension_page_state() {
    auto repaint = core_.repaint_fn();
    return app::probe_browsers(core_.jobs.lookup_threads, repaint,
                               [repaint, launches = &core_.jobs.launches](const std::string& address) {
                                   (void)app::open_web_address(*launches, address, repaint);
                               });
}

bool CoreWindowModel::extension_step_needed() const {
    const auto settings = this->settings();
    return app::extension_step_needed(settings->extension_never_ask, settings->advanced_integration);
}

}  // namespace kzo::ui

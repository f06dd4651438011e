/*
 * Answers the window's questions and carries out its requests by reading and changing one AppCore,
 * and keeps no copy of that state. Changes go out by three ways: commands run with the core's
 * command context, settings are swapped in as a whole new record, and plain flags or slots are set
 * for the core to find. Two faces are in play: core_.face is where repaints and window requests
 * are sent, while face_ is where the window picks up what waits for it. Either may be null, and
 * the calls then do nothing or answer with nothing.
 */
#include "app/windowed/core_window_model.hpp"
#include "app/windowed/settings_edit.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/app_core.hpp"
#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/jobs/archive_tests.hpp"
#include "app/core/jobs/extraction_queue.hpp"
#include "app/core/settings/settings_apply.hpp"
#include "app/core/tick/completion_windows.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "engine/request/running.hpp"
#include "engine/task/network_options.hpp"
#include "platform/desktop/open_address.hpp"

namespace kzo::window {

CoreWindowModel::CoreWindowModel(app::AppCore& core, WindowFace* face) : core_(core), face_(face) {
    // These point at this object's own members. That is why the header's copy constructor
    // delegates here: a memberwise copy would keep pointers into the other object.
    set_doors({.file_info = &file_info_,
               .progress = &progress_,
               .options = &options_,
               .torrents = &torrents_,
               .videos = &videos_,
               .scheduler = &scheduler_,
               .feeds = &feeds_,
               .setup = &setup_,
               .questions = &questions_,
               .tool_windows = &tool_windows_,
               .tray = &tray_,
               .main_window = &main_window_});
}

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
    // The window's pass comes after the tick's: a changed layout asks for the pass whose tick saves it, or
    // a change made in the last pass before the window goes idle (a menu's Reset columns) waits for input.
    if (core_.set_layout(app::layout_from_view(core_.list_view)) && core_.face) core_.face->request_repaint();
}

// The caller gets a share of the current snapshot. A later change puts a new record in the core,
// so a pointer kept across it goes on showing the old figures.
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
    // A run can outlast its download's place in the list, so is_running may be true for an id that
    // gets no figures here.
    if (task == core_.jobs.tasks.end() || item == nullptr) return std::nullopt;
    RunningFigures figures;
    // This replaces figures.live as a whole, so own_limit has to be set after it. Without a
    // snapshot the live row keeps its defaults but still gets its limit.
    if (const auto snapshot = task->second.snapshot())
        figures.live = app::live_row_of(*item, core_.live_side.of(id), *snapshot);
    // A run that is still at work is held back by what its limiter applies, which a change of the
    // limiter's figures or a progress window's own choice may have set apart from the list's figure.
    figures.live.own_limit =
        task->second.ended() ? item->own_limit : app::run_speed_limit(core_.command_context().store, id);
    if (task->second.other) figures.video = task->second.other->video_stop_state();
    return figures;
}

bool CoreWindowModel::anything_running() const {
    // Work that has not begun counts too: a queue switched on, starts held back by a limit and
    // starts still pending.
    return !core_.jobs.tasks.empty() ||
           std::ranges::find(core_.queue_running, true) != core_.queue_running.end() ||
           !core_.commands.starting.limit_waiting.empty() || !core_.commands.starting.pending_starts.empty();
}

void CoreWindowModel::run(const app::Command& command, std::optional<std::uint64_t> target) {
    app::run_command(core_.command_context(), command, target);
}

void CoreWindowModel::cancel(std::uint64_t id) {
    // An id without a run is left alone, so a late cancel is harmless.
    if (core_.jobs.has_task(id)) app::stop_download(core_.command_context().store, id);
}

void CoreWindowModel::change_settings(const std::function<void(model::Settings&)>& edit) {
    edit_core_settings(core_, edit);
}

void CoreWindowModel::draw_next_start_with(model::RendererKind kind, bool software) {
    app::set_next_start_renderer(
        *core_.settings, [this](model::Settings next) { app::swap_settings(core_, std::move(next)); }, kind,
        software);
}

void CoreWindowModel::notify(app::Notice notice) {
    // There is one slot: a second notice before the first is taken replaces it. The repaint brings
    // on the pass in which the window can take it.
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

}  // namespace kzo::window

#include "app/core/app_core.hpp"

#include <system_error>
#include <thread>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/credential_state.hpp"
#include "app/core/intake/pac_fetch.hpp"
#include "app/core/intake/video_settings.hpp"
#include "app/core/process_settings.hpp"
#include "app/model/list_file.hpp"
#include "engine/part/limiter.hpp"
#include "engine/part/resume_at_start.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "platform/known_folders.hpp"
#include "platform/log.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

bool RunningTask::ended() const {
    if (download) {
        auto snap = engine::download_snapshot(*download);
        if (!engine::has_ended(snap.state)) return false;
    }
    if (other && !other->ended()) return false;
    return true;
}

HelperGate& helper_start_gate() {
    static HelperGate gate;
    return gate;
}

model::Item* AppCore::find_item(std::uint64_t id) {
    for (model::Item& item : items)
        if (item.id == id) return &item;
    return nullptr;
}

AppCore::~AppCore() {
    // Tasks still running when the object goes without a shutdown are stopped; they save where they are.
    for (auto& [id, task] : tasks) {
        if (task.download) task.download->cancel.cancel();
        if (task.other) task.other->stop();
    }
}

bool AppCore::has_task(std::uint64_t id) const {
    return tasks.contains(id);
}

Repaint AppCore::repaint_fn() const {
    std::weak_ptr<AppFace> weak = face;
    return [weak]() {
        if (auto f = weak.lock()) f->request_repaint();
    };
}

namespace {

// A program inside the temporary folder is deleted once it quits; nothing of it should be registered.
bool runs_from_temp_folder(const std::optional<fs::path>& program) {
    if (!program) return false;
    fs::path tmp = platform::env_var("TMPDIR").value_or("/tmp");
    if (tmp.empty()) tmp = "/tmp";
    auto rel = program->lexically_relative(tmp);
    return !rel.empty() && *rel.begin() != "..";
}

}  // namespace

namespace {

// What a change of settings needs beyond the record; `before` null: everything, as at start.
void apply_settings_change(AppCore& core, const model::Settings* before) {
    const model::Settings& s = *core.settings;
    const bool limit_changed = !before || before->global_limit_on != s.global_limit_on ||
                               before->global_limit_kb != s.global_limit_kb;
    if (!core.limiter || limit_changed) {
        std::optional<std::uint64_t> rate;
        if (s.global_limit_on) rate = std::max<std::uint64_t>(s.global_limit_kb, 1) * 1024;
        if (!core.limiter)
            core.limiter = engine::make_speed_limiter(rate);
        else
            engine::limiter_set_rate(core.limiter, rate);
    }
    if (!before || before->regional != s.regional) apply_regional_settings(s.regional);
    apply_category_settings(s);
    publish_mark_downloads(s.mark_downloads);
    publish_video_settings(s);
}

}  // namespace

void swap_settings(AppCore& core, model::Settings next) {
    std::shared_ptr<const model::Settings> before = std::move(core.settings);
    core.settings = std::make_shared<const model::Settings>(std::move(next));
    apply_settings_change(core, before.get());
}

std::unique_ptr<AppCore> build_app_state(std::shared_ptr<AppFace> face,
                                         std::shared_ptr<platform::Runtime> runtime,
                                         platform::Receiver<ipc::IpcItem> requests,
                                         std::optional<platform::Sender<ipc::IpcItem>> request_sink,
                                         model::LoadedList store, StartMode mode, BuildOptions options) {
    auto core = std::make_unique<AppCore>();
    core->face = std::move(face);
    core->runtime = std::move(runtime);
    core->clock = options.clock ? options.clock : &platform::default_clock();
    core->requests = std::move(requests);
    core->seams = std::move(options.seams);
    if (!core->seams.start_pac_fetch && core->runtime) {
        // A typed proxy-script address is fetched on the runtime; downloads read it once it is there.
        core->seams.start_pac_fetch = [runtime = core->runtime](const model::Settings& s) {
            spawn_pac_fetch(s.proxy_script, *runtime);
        };
    }
    core->start_mode = mode;
    model::Settings& settings = store.settings;
    const StartSeams& seams = core->seams;

    // Theme and zoom: drawing belongs to the face; the theme seam applies the name.
    if (seams.apply_theme) seams.apply_theme(theme_name_override(settings.theme));
    float zoom = snap_zoom(settings.interface_size);
    if (settings.limiter_on_startup) settings.speed_limit_on = true;
    // No installer records a language on Linux: the language comes from the settings or the system.
    i18n::apply_language_choice(settings.language ? std::optional<std::string_view>(*settings.language)
                                                  : std::nullopt);
    if (settings.proxy_mode == 2 && seams.start_pac_fetch) seams.start_pac_fetch(settings);

    StartupPlace place = options.startup_place_given ? options.startup_place : default_startup_place();
    check_startup_entry(settings, place, options.portable);
    core->portable = options.portable;
    core->startup_place = place;

    if (!options.portable) {
        auto program = platform::program_path();
        if (runs_from_temp_folder(program)) {
            log::warn(kCoreLogTarget,
                      "browser integration: not set up, this copy runs from a temporary folder (" +
                          program->string() + "), deleted once it quits: extract it to a folder of its own");
        } else if (seams.repair_browser_integration) {
            seams.repair_browser_integration();
        }
    }

    if (ipc::data_folder() && seams.start_remote_control) {
        core->request_sink = std::move(request_sink);
        seams.start_remote_control(settings);
    }

    // The list and its savers.
    core->settings = std::make_shared<const model::Settings>(std::move(settings));
    // The list just read holds the references as they are now.
    core->keychain_generation_seen = credential_state().read().generation;
    // A timed snooze outlives a restart; one until the restart does not.
    core->completion.snooze = snooze_at_start(
        *core->settings,
        std::chrono::duration_cast<std::chrono::seconds>(core->clock->system_now().time_since_epoch())
            .count());
    core->items = std::move(store.items);
    core->queues = std::move(store.queues);
    core->layout = std::move(store.layout);
    core->next_id = store.next_id;
    core->list_path = options.list_path;
    for (const model::Queue& q : core->queues) core->queue_running.push_back(q.schedule.start_on_startup);
    if (seams.start_torrents) seams.start_torrents(*core->settings);
    core->default_download_folder =
        options.default_download_folder ? *options.default_download_folder : platform::downloads_folder();
    for (const model::Item& item : core->items)
        if (item.status == model::DownloadStatus::Complete && item.rename_on_complete)
            core->renames_due.push_back(item.id);
    core->started_hidden = mode != StartMode::Shown;
    core->from_browser = mode == StartMode::FromHost;
    if (core->started_hidden) {
        core->hidden_since = core->clock->steady_now();
        core->hidden_until = *core->hidden_since + std::chrono::seconds(2);
    }
    core->list_saver =
        options.list_saver ? std::move(options.list_saver) : model::spawn_list_saver(*core->clock, nullptr);

    std::shared_ptr<SleepInhibitor> inhibitor =
        options.inhibitor ? std::move(options.inhibitor)
                          : std::shared_ptr<SleepInhibitor>(make_logind_inhibitor());
    core->keep_awake = std::make_shared<KeepAwake>(std::move(inhibitor));
    core->keep_awake_controller = std::make_unique<KeepAwakeController>(core->keep_awake);
    core->keep_awake_fn = [keep = core->keep_awake](const std::optional<std::string>& reason) {
        return keep->keep_awake(reason);
    };
    core->read_link_file_fn = [finder = seams.links_in_text](const fs::path& path) {
        return read_link_file(path, finder);
    };
    core->choose_start_destination_fn = [](const model::Item& item, const std::vector<model::Item>& all) {
        return choose_start_destination(item, all);
    };
    core->name_is_free_fn = name_is_free;
    core->remove_file_fn = remove_one_file;
    core->report_deletion_failures_fn =
        [weak = std::weak_ptr<AppFace>(core->face)](const std::vector<DeletionFailure>& failures) {
            if (auto f = weak.lock()) report_deletion_failures(*f, failures);
        };
    core->list_dirty = false;

    core->zoom = zoom;
    apply_settings_change(*core, nullptr);
    start_update_schedule(core->update_schedule, core->clock->steady_now(), *core->settings);
    if (seams.bind_adapter) core->adapter_bound = seams.bind_adapter(core->settings->net_adapter);

    ResumeReader reader =
        options.resume_reader ? std::move(options.resume_reader) : ResumeReader(engine::load_resume_state);
    AppCore* raw = core.get();
    core->resume_reads = start_resume_reads(
        core->items, [raw](std::uint64_t id) { return raw->has_task(id); }, std::move(reader),
        core->repaint_fn());
    core->interrupted_moves = start_interrupted_moves(core->items, core->repaint_fn());

    if (seams.start_click_n_load) {
        if (auto error = seams.start_click_n_load(core->settings->cnl_on, core->pending_cnl))
            core->cnl_notice = Notice{"Click'n'Load", *error};
    }
    if (seams.load_rss) seams.load_rss(*core->settings);

    // The parts of the object that reach one another: starting and stopping for the commands and the tick.
    core->start_download_fn = [raw](std::uint64_t id, bool show) { start_download(*raw, id, show); };
    core->tick.seams.start_download = [](AppCore& app, std::uint64_t id) { start_download(app, id, false); };
    core->tick.seams.stop_download = [](AppCore& app, std::uint64_t id) { stop_download(app, id); };
    return core;
}

bool poll_start_work(AppCore& core) {
    bool changed = false;
    if (core.resume_reads.channel) {
        for (ResumeResult& result : core.resume_reads.channel->drain()) {
            core.resume_reads.pending.erase(result.id);
            core.resume_reads.marked.erase(result.id);
            if (result.state) core.resume_states[result.id] = std::move(*result.state);
            changed = true;
        }
        if (core.resume_reads.pending.empty()) core.resume_reads.channel.reset();
    }
    for (auto it = core.interrupted_moves.begin(); it != core.interrupted_moves.end();) {
        auto report = it->channel.try_recv();
        if (!report) {
            ++it;
            continue;
        }
        if (model::Item* item = core.find_item(it->id)) {
            item->move_from.reset();
            if (report->path != item->dest) {
                item->dest = report->path;
                item->file_name = report->path.filename().string();
            }
            std::string folder = report->path.parent_path().string();
            std::string text = i18n::format_named(
                i18n::translate(report->cut_short
                                    ? "A move was cut short when KZO closed: the download is in {folder}"
                                    : "Moved to {folder}"),
                {{"folder", folder}});
            auto now =
                std::chrono::duration_cast<std::chrono::seconds>(core.clock->system_now().time_since_epoch());
            model::add_log_entry(*item, static_cast<std::uint64_t>(now.count()), std::move(text));
            core.list_dirty = true;
        }
        changed = true;
        it = core.interrupted_moves.erase(it);
    }
    return changed;
}

platform::IoResult<std::optional<model::ListSaveTarget>> save_list(AppCore& core) {
    model::ListSaveInput input;
    input.next_id = core.next_id;
    input.items = &core.items;
    input.layout = &core.layout;
    input.settings = core.settings.get();
    input.queues = &core.queues;
    auto saved = model::save_download_list(*core.list_saver, input, nullptr, core.list_path);
    if (saved) core.list_dirty = false;
    return saved;
}

}  // namespace kzo::app

#include "app/core/app_core.hpp"

#include <system_error>
#include <thread>
#include <unordered_set>

#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/upkeep/pac_fetch.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/intake/video/video_settings.hpp"
#include "app/core/ports/io_error_notice.hpp"
#include "app/core/tick/credential_state.hpp"
#include "app/core/update/apply_update.hpp"
#include "app/core/view/jobs/error_texts.hpp"
#include "app/core/view/links/cnl_intake.hpp"
#include "app/core/view/options.hpp"
#include "engine/part/limiter.hpp"
#include "engine/part/resume_at_start.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/browser_integration.hpp"
#include "ipc/data_folder.hpp"
#include "model/list_file.hpp"
#include "model/list_journal.hpp"
#include "model/regional.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

HelperGate& helper_start_gate() {
    // Process-wide: every helper program start, from any window or request, passes one gate shut at exit.
    static HelperGate gate;
    return gate;
}

AppCore::AppCore()
    : swap_settings_step([this](model::Settings next) { swap_settings(*this, std::move(next)); }),
      save_list_step([this] { return save_list(*this); }) {}

AppCore::~AppCore() {
    // Tasks still running when the object goes without a shutdown are stopped; they save where they are.
    for (auto& [id, task] : jobs.tasks) {
        if (task.download) task.download->cancel.cancel();
        if (task.other) task.other->stop();
    }
    // The receiver hands posts to the queue below: it stops before the queue goes.
    if (ports.cnl) (void)ports.cnl->ClickNLoadPort::start_click_n_load(false, intake.pending_cnl);
}

Repaint AppCore::repaint_fn() const {
    return face_repaint(face);
}

CommandContext AppCore::command_context() {
    const SettingsDoor door{settings, swap_settings_step};
    const Reach way_out{network, relay, runtime, jobs.limiter};
    return CommandContext{store(), door, way_out, ports, tell(), {list_saver, save_list_step}};
}

Store AppCore::store() {
    return {*this, jobs, commands, clock};
}

Starter AppCore::starter() {
    return command_context().starter();
}

Tell AppCore::tell() {
    return {face, tick.pending_notice};
}

TickContext AppCore::tick_context() {
    const CommandContext cmd = command_context();
    return TickContext{cmd.store,
                       cmd.settings,
                       cmd.reach,
                       cmd.ports,
                       cmd.tell,
                       cmd.saving,
                       tick,
                       completion,
                       default_download_folder,
                       interrupted_moves,
                       intake.file_info_windows,
                       [this] { return poll_start_work(*this); }};
}

IntakeContext AppCore::intake_context() {
    return IntakeContext{command_context(),
                         tick_context(),
                         intake,
                         power,
                         headless,
                         downloads_folder_override,
                         [this](const std::vector<FoundLink>& links, std::string_view source) {
                             app::open_link_grabber(grabber_parts(), links, source);
                         }};
}

GrabberParts AppCore::grabber_parts() {
    return GrabberParts{grabber,       items(),   settings, categories, default_download_folder,
                        *ports.system, face.get()};
}

CnlPosts AppCore::cnl_posts() {
    return CnlPosts{cnl, *ports.cnl, intake.pending_cnl, intake.cnl_notice, *clock};
}

CoreParts AppCore::core_parts() {
    return CoreParts{*this,
                     jobs,
                     settings,
                     categories,
                     network,
                     default_download_folder,
                     downloads_folder_override,
                     tick.pending_notice,
                     intake.current_notice,
                     commands.starting,
                     face,
                     ports,
                     [this] { return starter(); }};
}

SettingsTargets AppCore::settings_targets() {
    return SettingsTargets{
        *this,        settings,
        network,      [this](model::Settings next) { swap_settings(*this, std::move(next)); },
        ports,        runtime,
        portable,     startup_place,
        cnl_hold_off, intake.pending_cnl,
        cnl,          tick.pending_notice};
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
    if (!core.jobs.limiter || limit_changed) {
        std::optional<std::uint64_t> rate;
        if (s.global_limit_on) rate = std::max<std::uint64_t>(s.global_limit_kb, 1) * 1024;
        if (!core.jobs.limiter)
            core.jobs.limiter = engine::make_speed_limiter(rate);
        else
            engine::limiter_set_rate(core.jobs.limiter, rate);
    }
    core.categories = CategoryBook::of(s, core.categories);
    // With the locale's formats this also takes up a change of the system's region.
    model::publish_regional(s.regional);
}

// Theme, start-up limiter, language and proxy script, before anything reads the settings; gives the zoom.
float apply_start_settings(AppCore& core, model::Settings& settings) {
    SystemPort& system = *core.ports.system;
    // Theme and zoom: drawing belongs to the face; the theme seam applies the name.
    system.apply_theme(theme_name_override(settings.theme));
    float zoom = snap_zoom(settings.interface_size);
    if (settings.limiter_on_startup) settings.speed_limit_on = true;
    // No installer records a language on Linux: the language comes from the settings or the system.
    i18n::apply_language_choice(settings.language ? std::optional<std::string_view>(*settings.language)
                                                  : std::nullopt);
    if (settings.proxy_mode == 2)
        system.start_pac_fetch(settings, core.network.own_request_options(), core.runtime.get(),
                               core.network.scripts());
    return zoom;
}

void place_startup_entry(AppCore& core, model::Settings& settings, const BuildOptions& options) {
    StartupPlace place = options.startup_place_given ? options.startup_place : default_startup_place();
    check_startup_entry(settings, place, options.portable);
    core.portable = options.portable;
    core.startup_place = place;
}

void repair_browser_integration(SystemPort& system, OwnedThreads& owner, bool portable) {
    if (portable) return;
    // A test run touches the browsers' folders only inside its own test root.
    if (platform::offscreen_test_mode_now() && !ipc::browser_registry_root()) return;
    auto program = platform::program_path();
    // A test's registry root takes the manifests instead of the browsers: a test build may lie anywhere.
    if (runs_from_temp_folder(program) && !ipc::browser_registry_root()) {
        log::warn(kCoreLogTarget,
                  "browser integration: not set up, this copy runs from a temporary folder (" +
                      program->string() + "), deleted once it quits: extract it to a folder of its own");
    } else {
        system.repair_browser_integration(owner);
    }
}

// The user's download folder, made when it is missing: the working folder of a program that a service manager
// started is "/", so falling back to it would let every add write anywhere.
fs::path default_download_folder_at_start() {
    std::optional<fs::path> folder = platform::downloads_folder();
    if (!folder) {
        log::warn(kCoreLogTarget,
                  "downloads: no home folder, so no default download folder: adds need a folder");
        return {};
    }
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec)
        log::warn(kCoreLogTarget, "downloads: the download folder " + folder->string() +
                                      " could not be made: " + ec.message());
    return *folder;
}

// Adds are answered once the journal beside the list file holds them; without one, once the list is written.
void open_list_journal(AppCore& core) {
    const std::optional<fs::path> list = core.list_path ? core.list_path : model::list_file_path();
    if (!list) return;
    // Nothing of this run is saved over a list that did not read: an add must not be answered as kept.
    if (model::is_list_unreadable(*list)) {
        log::warn(kCoreLogTarget, "list: no journal (" + std::string(model::kUnreadableListText) + ")");
        return;
    }
    auto journal = model::ListJournal::open(model::journal_path(*list));
    if (!journal) {
        log::warn(kCoreLogTarget, "list: no journal (" + journal.error().text +
                                      "); every add waits for the whole list to be written");
        return;
    }
    core.journal = std::move(*journal);
}

// What became of a list that did not read: each sentence worded where the notice is shown, or logged.
NoticeText start_notice(const std::vector<model::StartSentence>& sentences) {
    std::vector<NoticeText> said;
    for (const model::StartSentence& sentence : sentences) {
        std::vector<NoticeValue> values;
        for (const auto& [name, value] : sentence.values) values.push_back({name, value});
        if (sentence.error) values.push_back({"error", io_error_notice(*sentence.error)});
        said.push_back(notice_message(sentence.source, std::move(values)));
    }
    return joined_notice(std::move(said), " ");
}

// The list and its saver.
void take_list(AppCore& core, model::LoadedList store, BuildOptions& options) {
    // What became of a list that did not read is told once.
    if (auto told = model::start_sentences(store); !told.empty())
        core.tick.pending_notice = Notice{"Kivo Download Manager", start_notice(told)};
    core.settings = std::make_shared<const model::Settings>(std::move(store.settings));
    core.network.take_settings(*core.settings);
    // The list just read holds the references as they are now.
    core.tick.keychain_generation_seen = credential_state().read().generation;
    // A timed snooze outlives a restart; one until the restart does not.
    core.completion.snooze = snooze_at_start(*core.settings, std::chrono::duration_cast<std::chrono::seconds>(
                                                                 core.clock->system_now().time_since_epoch())
                                                                 .count());
    core.load(std::move(store.items), std::move(store.queues), store.next_id);
    // The Referer a download read at start shows is the one it was saved with.
    for (const model::Item& item : core.items())
        if (item.referer) core.live_side.at(item.id).referer = item.referer;
    core.layout = std::move(store.layout);
    core.list_view = list_view_from_layout(core.layout);
    core.list_path = options.list_path;
    for (const model::Queue& q : core.queues()) core.queue_running.push_back(q.schedule.start_on_startup);
    core.ports.torrents->start_torrents(*core.settings);
    core.default_download_folder = options.default_download_folder ? *options.default_download_folder
                                                                   : default_download_folder_at_start();
    if (core.started_hidden()) {
        core.hidden_since = core.clock->steady_now();
        core.hidden_until = *core.hidden_since + std::chrono::seconds(2);
    }
    core.keychain = model::keychain_handle();
    // Once a secret is in the store the list is saved again, now with its reference: the worker wakes the
    // window for it, which asks no frames while the store works.
    if (core.keychain)
        core.keychain->set_worker_watcher([](model::SignInWork news) {
            if (news != model::SignInWork::Stored) return;
            credential_state().references_changed();
            wake_owning_thread();
        });
    core.secrets_in_list = options.secrets_in_list;
    core.list_saver = options.list_saver ? std::move(options.list_saver)
                                         : model::spawn_list_saver(*core.clock, core.keychain);
    open_list_journal(core);
}

void make_keep_awake(AppCore& core, BuildOptions& options) {
    std::shared_ptr<SleepInhibitor> inhibitor =
        options.inhibitor ? std::move(options.inhibitor)
                          : std::shared_ptr<SleepInhibitor>(make_logind_inhibitor());
    core.keep_awake = std::make_shared<KeepAwake>(std::move(inhibitor));
    core.keep_awake_controller = std::make_unique<KeepAwakeController>(core.keep_awake);
    core.power.keep_thread = core.keep_awake_controller.get();
    AppCore* owner = &core;
    core.completion.when_queue_done = [owner](const WhenDoneActions& actions) {
        when_queue_done(Store{*owner, owner->jobs, owner->commands, owner->clock},
                        Tell{owner->face, owner->tick.pending_notice}, owner->tick, owner->power, actions);
    };
}

// The settings applied beyond the object, the update schedule, the adapter, the start-up readers,
// Click'n'Load and the feeds.
void start_upkeep(AppCore& core, BuildOptions& options) {
    const CorePorts& ports = core.ports;
    apply_settings_change(core, nullptr);
    start_update_schedule(core.intake.update_schedule, core.clock->steady_now(), *core.settings);
    remove_update_leftovers();
    (void)ports.system->bind_adapter(core.settings->net_adapter);

    ResumeReader reader =
        options.resume_reader ? std::move(options.resume_reader) : ResumeReader(engine::load_resume_state);
    AppCore* raw = &core;
    core.resume_reads = start_resume_reads(
        core.items(), [raw](std::uint64_t id) { return raw->jobs.has_task(id); }, std::move(reader),
        core.repaint_fn(), thread_starter(core.jobs.workers));
    core.interrupted_moves =
        start_interrupted_moves(core.items(), core.repaint_fn(), thread_starter(core.jobs.workers));

    {
        std::lock_guard lock(core.intake.pending_cnl.mutex);
        core.intake.pending_cnl.repaint = core.repaint_fn();
    }
    if (options.headless) {
        core.headless = true;
        core.cnl_hold_off = true;
    } else if (auto failure = ports.cnl->start_click_n_load(core.settings->cnl_on, core.intake.pending_cnl)) {
        core.intake.cnl_notice = click_n_load_notice(std::move(*failure));
    }
    ports.rss->load_rss(*core.settings);
}

}  // namespace

void swap_settings(AppCore& core, model::Settings next) {
    std::shared_ptr<const model::Settings> before = std::move(core.settings);
    core.settings = std::make_shared<const model::Settings>(std::move(next));
    // The connection choices change with the snapshot: a command run next reads both new.
    core.network.take_settings(*core.settings);
    core.settings_swapped();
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
    core->intake.requests = std::move(requests);
    use_services(*core, std::move(options.services));
    core->start_mode = mode;

    const float zoom = apply_start_settings(*core, store.settings);
    place_startup_entry(*core, store.settings, options);
    repair_browser_integration(*core->ports.system, core->jobs.workers, options.portable);
    if (ipc::data_folder() && core->ports.remote->has_remote_control()) {
        core->intake.request_sink = std::move(request_sink);
        core->ports.remote->start_remote_control(store.settings);
    }

    const bool journaled = store.journaled > 0;
    core->downloads_folder_override = std::move(options.downloads_folder_override);
    take_list(*core, std::move(store), options);
    core->commands.folders.emplace(
        DownloadFolders{core->downloads_folder_override, core->default_download_folder});
    hold_unsafe_places(*core, *core->commands.folders, *core->settings);
    make_keep_awake(*core, options);
    // The list just read is the one on disk, unless the journal added to it.
    if (journaled)
        core->mark_list_unsaved();
    else
        core->mark_list_saved(core->list_revision());
    core->zoom = zoom;
    start_upkeep(*core, options);
    return core;
}

bool poll_start_work(AppCore& core) {
    bool changed = false;
    if (core.resume_reads.channel) {
        for (ResumeResult& result : core.resume_reads.channel->drain()) {
            auto read_at = core.resume_reads.marked.find(result.id);
            // A download started meanwhile reports its own figures.
            if (result.state && read_at != core.resume_reads.marked.end() && !core.jobs.has_task(result.id))
                core.edit_if(result.id, [&](model::Item& item) {
                    return take_resume_result(item, read_at->second, *result.state);
                });
            core.resume_reads.pending.erase(result.id);
            if (read_at != core.resume_reads.marked.end()) core.resume_reads.marked.erase(read_at);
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
        core.edit(it->id, [&](model::Item& item) {
            item.move_from.reset();
            if (report->path != item.dest) {
                item.dest = report->path;
                item.file_name = report->path.filename().string();
            }
            std::string folder = report->path.parent_path().string();
            std::string text = i18n::format_named(
                i18n::translate(report->cut_short
                                    ? "A move was cut short when KZO closed: the download is in {folder}"
                                    : "Moved to {folder}"),
                {{"folder", folder}});
            auto now =
                std::chrono::duration_cast<std::chrono::seconds>(core.clock->system_now().time_since_epoch());
            model::add_log_entry(item, static_cast<std::uint64_t>(now.count()), std::move(text));
        });
        changed = true;
        it = core.interrupted_moves.erase(it);
    }
    return changed;
}

platform::IoResult<std::optional<model::ListSaveTarget>> save_list(AppCore& core) {
    model::ListSaveInput input;
    input.next_id = core.next_id();
    input.items = &core.items();
    input.layout = &core.layout;
    input.settings = core.settings.get();
    input.queues = &core.queues();
    const std::unordered_set<std::uint64_t> private_ids = core.live_side.private_ids();
    input.private_ids = &private_ids;
    input.secrets_in_list = core.secrets_in_list;
    auto saved = model::save_download_list(*core.list_saver, input, core.keychain.get(), core.list_path);
    if (saved) core.mark_list_saved(core.list_revision());
    // The write holds every record the journal has now, but the removals of downloads still on the list.
    if (saved && *saved && core.journal)
        core.journal->note_save(core.list_saver->requested(), core.journal->covered_by([&](std::uint64_t id) {
            return core.find_item(id) != nullptr;
        }));
    return saved;
}

}  // namespace kzo::app

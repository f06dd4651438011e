/*
 * Joins the torrent side, the debrid accounts, the helper programs and the place look-ups into one
 * object that the core calls through its ports. A torrent is offered to a debrid account first and
 * falls back to the torrent side when the settings, the accounts or the source rule that out.
 * Longer work is spawned on the runtime and comes back through shared slots, flags or transfer
 * states, which later calls read. The free functions at the end build the set of services, attach
 * it to a core and stop it.
 */
#include "app/core/program/program_services.hpp"

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/strand.hpp>

#include <algorithm>

#include "app/core/app_core.hpp"
#include "app/core/debrid/debrid_jobs.hpp"
#include "app/core/galleries/gallery_items.hpp"
#include "app/core/intake/handoffs/incoming_links.hpp"
#include "app/core/videos/outdated_check.hpp"
#include "app/core/videos/video_items.hpp"
#include "app/core/view/categories/categories.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/updates/update_state.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLogTarget = "kzo_app::helpers";

// Add torrent's choices as a debrid account takes them: a picked file's bytes (the magnet made of them),
// the ticked real files by their paths in the torrent, the name the user gave it, the folder.
bool chosen_debrid_add(const AddTorrentResult& result, DebridTorrentAdd& add) {
    const TorrentListing& listing = result.listing;
    std::optional<std::string> magnet = torrent::magnet_link_of_torrent(listing.bytes);
    // Every debrid add needs a magnet; without one the caller falls back to BitTorrent.
    if (!magnet) return false;
    add.magnet = std::move(*magnet);
    // The torrent's bytes go along only when the choices carry no magnet; otherwise the magnet
    // alone names it.
    if (!result.magnet) add.torrent = listing.bytes;
    add.folder = result.folder;
    add.category = result.category;
    add.start = result.start_now;
    add.name = listing.name;
    std::vector<std::string> files;
    std::uint64_t size = 0;
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        const ListingFile& file = listing.files[i];
        // The choice holds positions in the whole listing, padding files counted, so `i` must run
        // over every entry. No choice at all means every real file.
        const bool chosen =
            !result.only_files || std::ranges::find(*result.only_files, i) != result.only_files->end();
        if (file.padding || !chosen) continue;
        files.push_back(file.path);
        size += file.size;
    }
    // The list of paths is set only when a choice was made, while the size is summed either way:
    // ticking files of 70000 and 9000 bytes out of three gives two paths and a size of 79000.
    if (result.only_files) add.files = std::move(files);
    add.size = size;
    return true;
}

}  // namespace

asio::awaitable<void> helpers_auto_update_task(tools::UpdateContext context,
                                               std::shared_ptr<HelperUpdateJob> job) {
    auto checking = tools::update_all_helpers(context);
    auto outcomes = co_await std::move(checking);
    for (const auto& [kind, outcome] : outcomes)
        log::info(kLogTarget, "helper update check: " + std::string(tools::state_key(kind)) + ": " +
                                  tools::outcome_debug_text(outcome));
    // Reached only when nothing threw; the completion handler in start_helper_updates clears the
    // mark on the other path.
    job->running.store(false);
}

std::shared_ptr<engine::LinkUnlocker> ProgramServices::find_unlocker(const model::Settings& settings,
                                                                     const net::Url& address) {
    if (!settings.debrid_on) return nullptr;
    // The refresh comes first so that the unlocker is picked from the accounts of these settings.
    debrid_->refresh(settings, bound_core().network.snapshot());
    return debrid_->unlocker_for(settings, address);
}

std::optional<DebridAccountFound> ProgramServices::debrid_account_for(const model::Settings& settings,
                                                                      const net::Url& address) {
    if (!settings.debrid_on) return std::nullopt;
    // Accounts set since the last look get their host lists fetched beside the loop; nothing waits.
    debrid_->refresh(settings, bound_core().network.snapshot());
    return debrid_->account_for(settings, address);
}

// The torrent side fills its ports first, then this object takes over the ones it serves itself.
// It must already be owned by a shared_ptr, as the ports share that ownership. The desktop and
// remote ports are replaced only when those objects exist, so otherwise they stay as they were.
void ProgramServices::fill_ports(const CoreParts& core, CorePorts& ports) {
    TorrentServices::fill_ports(core, ports);
    auto self = std::static_pointer_cast<ProgramServices>(shared_from_this());
    ports.debrid = self;
    ports.helpers = self;
    ports.updates = self;
    ports.places = self;
    ports.system = self;
    if (desktop_) ports.desktop = desktop_;
    if (remote_) ports.remote = remote_;
}

// Needs both the debrid switch and its torrent switch on, and then an account that takes torrents.
// The accounts are refreshed before they are asked.
bool ProgramServices::torrents_go_to_debrid() {
    const CoreParts& core = bound_core();
    const model::Settings& settings = *core.settings;
    if (!settings.debrid_on || !settings.debrid_torrents) return false;
    debrid_->refresh(settings, core.network.snapshot());
    return debrid_takes_torrents(*core.settings, debrid_->accounts());
}

std::optional<model::CategoryKind> ProgramServices::category_for_file_name(std::string_view name) {
    return bound_core().categories->category_for_file_name(name);
}

void ProgramServices::remove_from_service_list(const std::string& url) {
    auto link = net::Url::parse(url);
    // The qualified name picks the free function, which this method would otherwise hide. The
    // removal runs on the runtime and its outcome is not waited for; an address that does not
    // parse is dropped.
    if (link && runtime_) runtime_->spawn(app::remove_from_service_list(*link, debrid_->accounts()));
}

std::optional<std::uint64_t> ProgramServices::add_through_debrid(
    const CoreParts& core, const std::function<bool(DebridTorrentAdd&)>& fill) {
    // The settings and accounts are asked before `fill` runs, so no magnet is made and no source
    // is read for a torrent that stays with BitTorrent.
    if (!torrents_go_to_debrid()) return std::nullopt;
    DebridTorrentAdd add;
    if (!fill(add)) return std::nullopt;
    return add_debrid_torrent(core.starter(), debrid_->accounts(), std::move(add));
}

// Tries the debrid route, then the torrent side. The lambda copies the folder and category out of
// the request rather than moving them, because the same request is handed on whole when the debrid
// route gives no id.
TorrentTaken ProgramServices::add_torrent_request(TorrentRequest request) {
    const CoreParts& core = bound_core();
    std::optional<std::uint64_t> id = add_through_debrid(core, [&](DebridTorrentAdd& add) {
        // A .torrent handed in goes there as a magnet does; one that is no torrent is the torrent side's.
        if (!take_debrid_source(request, add)) return false;
        add.category = request.category.value_or(model::CategoryKind{model::Category::Torrents});
        // The folder asked for wins, then the override of the downloads folder, then the
        // category's own folder. The category has to be set before this, as the last choice reads
        // it.
        add.folder = request.folder ? *request.folder
                     : core.downloads_folder_override
                         ? std::filesystem::path(*core.downloads_folder_override)
                         : category_folder(*core.settings, add.category, core.default_download_folder);
        add.start = !request.later;
        return true;
    });
    if (id) return true;
    // A request meant for debrid alone is turned down here instead of becoming a BitTorrent
    // download.
    if (request.debrid_only) return false;
    return TorrentServices::add_torrent_request(std::move(request));
}

std::expected<std::uint64_t, app::AddRefusal> ProgramServices::add_chosen_torrent(AddTorrentResult& result) {
    const CoreParts& core = bound_core();
    // Checked before either route is chosen, so a torrent already in the list is not sent to an
    // account as well.
    if (known_torrents(core.list.items()).contains(result.listing.hash))
        return std::unexpected(AddRefusal{AddRefusalKind::AlreadyListed, {}});
    if (auto id =
            add_through_debrid(core, [&](DebridTorrentAdd& add) { return chosen_debrid_add(result, add); }))
        return *id;
    return TorrentServices::add_chosen_torrent(result);
}

void ProgramServices::start_debrid(std::uint64_t id, bool /*show*/) {
    if (!runtime_) return;
    const CoreParts& core = bound_core();
    debrid_->refresh(*core.settings, core.network.snapshot());
    // The state is kept under the item's id until debrid_completion takes it; a new start of the
    // same item replaces the earlier one. Nothing is kept when no transfer began.
    if (auto state = start_debrid_transfer(core.starter(), id, *runtime_, debrid_->accounts()))
        transfers_[id] = state;
}

void ProgramServices::run_torrent_tick() {
    TorrentServices::run_torrent_tick();
    const CoreParts& core = bound_core();
    keep_transfer_ids(core.list, core.jobs);
}

void ProgramServices::debrid_completion(std::uint64_t id) {
    auto it = transfers_.find(id);
    if (it == transfers_.end()) return;
    const CoreParts& core = bound_core();
    // The results are read through `it`, so the entry is erased only after the edit. A second call
    // for the same id finds no entry and does nothing.
    core.list.edit(id, [&](model::Item& item) { take_transfer_results(item, *it->second); });
    transfers_.erase(it);
}

void ProgramServices::start_video(std::uint64_t id, bool show) {
    start_video_item(bound_core().starter(), id, show);
}

// First half of a pair: the look-up is started here, and its answer reaches the item only when
// collect_place_answers is called.
void ProgramServices::start_place_lookup(std::uint64_t id) {
    const CoreParts& core = bound_core();
    places_.start(core.list, core.starting, id, core.jobs.paths);
}

void ProgramServices::collect_place_answers() {
    places_.apply(bound_core().starter());
}

void ProgramServices::start_gallery(std::uint64_t id, bool show) {
    start_gallery_item(bound_core().starter(), id, show);
}

bool ProgramServices::check_helper_failure(std::uint64_t id) {
    auto tools = tools::tools_dir();
    // With no runtime or tools folder there is nothing to run a look-up on or compare with, so it
    // answers true without starting one.
    if (!runtime_ || !tools) return true;
    const CoreParts& core = bound_core();
    tools::UpdateContext context;
    context.runtime = runtime_.get();
    context.tools = *tools;
    context.options = core.network.download_options();
    engine::set_user_agent(context.options, std::string(tools::kToolsUserAgent));
    context.sources = tools::release_sources_from_process();
    context.now = tools::read_unix_time();
    // The context holds only a plain pointer to the runtime, so the callback below keeps a shared
    // handle of its own.
    auto runtime = runtime_;
    return check_outdated_helper(
        core.list, core.starting, id, tools,
        [runtime, context = std::move(context)](ToolKind helper, std::string version,
                                                std::shared_ptr<HelperLookupSlot> slot) {
            // The coroutine captures nothing and takes everything by value: its parameters live in
            // its own frame, while captures would be gone once the callback has returned and the
            // task still runs.
            auto task = [](tools::UpdateContext ctx, ToolKind kind, std::string failing,
                           std::shared_ptr<HelperLookupSlot> answer) -> asio::awaitable<void> {
                HelperLookupAnswer got;
                try {
                    auto looking = look_for_newer_helper(ctx, kind, std::move(failing));
                    got = co_await std::move(looking);
                } catch (const std::exception& e) {
                    // A detached task drops its exceptions, so a failure is turned into an answer;
                    // otherwise the slot would stay empty and its reader would never hear of it.
                    got = {HelperLookupAnswer::Kind::Failed, e.what(), std::nullopt};
                }
                // Locked only after the wait is over, so the mutex is not held while the coroutine
                // is suspended.
                std::lock_guard lock(answer->mutex);
                answer->answer = std::move(got);
            };
            asio::co_spawn(asio::make_strand(runtime->executor()),
                           task(context, helper, std::move(version), std::move(slot)), asio::detached);
        });
}

std::optional<std::filesystem::path> ProgramServices::helper_tools_folder() {
    return tools::tools_dir();
}

void ProgramServices::start_helper_updates(const std::filesystem::path& tools,
                                           const model::Settings& /*settings*/,
                                           std::shared_ptr<HelperUpdateJob> job) {
    tools::UpdateContext context;
    context.runtime = runtime_.get();
    context.tools = tools;
    context.options = bound_core().network.download_options();
    engine::set_user_agent(context.options, std::string(tools::kToolsUserAgent));
    context.sources = tools::release_sources_from_process();
    context.now = tools::read_unix_time();
    // One strand: the task's HTTP clients belong to the executor they were made on.
    asio::co_spawn(asio::make_strand(runtime_->executor()), helpers_auto_update_task(std::move(context), job),
                   [job](std::exception_ptr thrown) {
                       if (thrown)
                           log::warn(kLogTarget, "helper update check ended early: " +
                                                     platform::describe_exception(thrown));
                       job->running.store(false);
                   });
}

ProgramServiceSet make_program_services(const std::shared_ptr<platform::Runtime>& runtime,
                                        platform::Sender<ipc::IpcItem> to_app, std::function<void()> wake,
                                        const ProgramServiceOptions& options) {
    ProgramServiceSet set;
    // Copied before `wake` is moved into the remote link, since the place look-ups and the consent
    // questions need it as well.
    std::function<void()> place_wake = wake;
    set.remote_link = make_remote_link(*runtime, std::move(to_app), std::move(wake));
    set.services = std::make_shared<ProgramServices>(
        runtime,
        set.remote_link
            ? std::make_shared<RemoteServices>(set.remote_link, split_remote_hosts(options.remote_hosts))
            : nullptr,
        options.desktop, options.browser_icons, options.window_follow);
    if (options.desktop) set.services->allow_consent_questions(place_wake);
    set.services->set_wake(std::move(place_wake));
    return set;
}

void recognise_portable_copy(BuildOptions& build) {
    build.portable = ipc::portable_data_folder().has_value();
    // Naming the data folder by the variable turns this off even for a portable copy, so both
    // conditions count.
    build.secrets_in_list = build.portable && !platform::env_var(ipc::kDataDirVariable);
}

void attach_program_services(AppCore& core, const ProgramServiceSet& set) {
    core.intake.remote_control = set.remote_link;
}

// The remote server is stopped first, while the services are still up, and only then are they shut
// down. Either may be missing from the set.
void stop_program_services(const ProgramServiceSet& set) {
    if (set.remote_link) set.remote_link->server().stop();
    if (set.services) set.services->shutdown();
}

}  // namespace kzo::app

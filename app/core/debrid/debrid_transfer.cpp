/*
 * Carries a torrent through a debrid service as one item of the download list. add_debrid_torrent
 * lists it with a remote spec, and start_debrid_transfer turns that spec into a job and spawns its
 * coroutine. The coroutine and the DebridTransferRun share one TransferState, read and written
 * here under its mutex. The service's transfer id is copied back into the item during the run and
 * at its end, so that a later start goes on with the same transfer. A .torrent file is kept on
 * disk from the add until the transfer completes, under a name taken from the magnet's hash.
 */
#include "app/core/debrid/debrid_transfer.hpp"

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>

#include <algorithm>

#include "app/core/app_core.hpp"
#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/view/list/event_log.hpp"
#include "app/core/view/list/selection.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ipc/data_folder.hpp"
#include "ipc/form_encoding.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "safesave/safe_save.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::app";
constexpr auto kPollEvery = std::chrono::seconds(5);
// 100 ns steps from 1601 to 1970.
constexpr std::uint64_t kUnixEpochTicks = 116444736000000000ull;

// The time becomes 100 ns steps since 1601, split into two 32-bit halves: one second past 1970 is
// 10,000,000 steps more than the constant, so high 0x019db1de and low 0xd5d71680. A time before
// 1970 counts as 1970.
net::LogLine numbered(const debrid::TransferLogLine& line, std::uint64_t number) {
    const auto since =
        std::chrono::duration_cast<std::chrono::nanoseconds>(line.time.time_since_epoch()).count();
    const std::uint64_t ticks =
        kUnixEpochTicks + static_cast<std::uint64_t>(std::max<std::int64_t>(since, 0) / 100);
    net::LogLine out;
    out.text = line.text;
    out.number = number;
    out.time_low = static_cast<std::uint32_t>(ticks & 0xffffffffu);
    out.time_high = static_cast<std::uint32_t>(ticks >> 32);
    return out;
}

// The torrent's name: the one given, else the magnet's "dn", else "torrent".
std::string torrent_name(const DebridTorrentAdd& add) {
    if (add.name) {
        std::string safe = engine::safe_file_name_or_empty(*add.name);
        if (!safe.empty()) return safe;
    }
    auto link = net::Url::parse(add.magnet);
    if (auto query = link ? link->query() : std::nullopt) {
        for (const ipc::FormPair& pair : ipc::form_pairs(*query)) {
            if (pair.key != "dn") continue;
            std::string safe = engine::safe_file_name_or_empty(pair.value);
            if (!safe.empty()) return safe;
            // Only the first "dn" counts: when it makes no usable file name the result is
            // "torrent", even if another follows.
            break;
        }
    }
    return "torrent";
}

}  // namespace

void DebridTransferRun::stop() {
    debrid::stop_transfer(*state_, cancel_);
}

void DebridTransferRun::set_speed_limit(bool on, std::uint64_t rate) {
    debrid::set_transfer_speed_limit(*state_, engine::SpeedLimit{on, rate});
}

bool DebridTransferRun::ended() const {
    std::lock_guard lock(state_->mutex);
    return !engine::is_running(state_->state);
}

std::optional<engine::Snapshot> DebridTransferRun::run_snapshot() const {
    return transfer_snapshot(*state_);
}

engine::Snapshot transfer_snapshot(debrid::TransferState& state) {
    engine::Snapshot s;
    std::lock_guard lock(state.mutex);
    // Starting is shown as Downloading, to match the status the item gets as soon as the transfer
    // is started.
    s.state = state.state == engine::RunState::Starting ? engine::RunState::Downloading : state.state;
    s.size = state.size;
    s.bytes_done = state.done_bytes;
    if (state.current) {
        const engine::Snapshot file = engine::download_snapshot(*state.current);
        // The file under way comes on top of the bytes counted before it: 500 done and 50 of the
        // current file show 550.
        s.bytes_done += file.bytes_done;
        s.speed = file.speed;
        s.rows = file.rows;
        s.current_url = file.current_url;
    }
    if (state.service_status.phase != debrid::ServicePhase::None) {
        s.detail.service = state.service_status.label;
        if (state.service_status.phase == debrid::ServicePhase::WithProgress)
            s.detail.service_fraction = state.service_status.fraction;
    }
    for (std::size_t i = 0; i < state.log.size(); ++i) s.log.push_back(numbered(state.log[i], i + 1));
    if (state.state == engine::RunState::Complete) s.path = state.result_path;
    if (state.state == engine::RunState::Failed) s.error = debrid::transfer_error(state);
    return s;
}

std::shared_ptr<debrid::TransferState> start_debrid_transfer(const Starter& st, std::uint64_t id,
                                                             platform::Runtime& runtime,
                                                             const debrid::DebridAccounts& accounts) {
    const Store& store = st.store;
    const model::Item* item = store.list.find_item(id);
    if (!item || !item->remote) return nullptr;
    // A copy, because the list is edited below while the spec is still read.
    const model::RemoteSpec spec = *item->remote;
    std::shared_ptr<debrid::ServiceAccount> account = debrid::account_by_id(accounts, spec.account);
    auto state = std::make_shared<debrid::TransferState>();
    state->transfer = spec.transfer;
    if (account) state->service_status.label = std::string(debrid::display_name(account->service));
    debrid::TransferJob job;
    job.download_options = st.reach.network.download_options();
    // Each file runs under the program's limiter and the item's own limit, as any download.
    job.download_options.limiter = store.jobs.limiter;
    job.download_options.paths = store.jobs.paths;
    const SpeedLimits limits = effective_limits(store, st.settings.now(), id);
    job.download_options.speed_limit = {limits.per_download_on, limits.per_download_rate};
    if (auto url = net::Url::parse(item->url)) job.url = std::move(*url);
    job.folder = spec.folder;
    job.transfer = spec.transfer;
    job.renamed = spec.renamed;
    job.files = spec.files;
    job.poll_every = kPollEvery;
    job.account = spec.account;
    // A transfer the service already has needs no file. When no file was kept, or it cannot be
    // read, the job goes out with the magnet alone.
    if (!spec.transfer)
        if (auto kept = kept_debrid_torrent(item->url))
            if (auto bytes = platform::read_regular_file(*kept, torrent::kMaxTorrentFileBytes))
                job.torrent = std::move(*bytes);
    platform::CancelToken cancel;
    // Entered before the coroutine is spawned, so that the run can be found and stopped from its
    // first step. The run and the task share the state and the token.
    store.jobs.tasks[id].other = std::make_shared<DebridTransferRun>(state, cancel);
    store.list.set_status(item->id, model::DownloadStatus::Downloading, "started (a debrid transfer)");
    store.list.edit(id, [&](model::Item& started) {
        add_log_line(started, started_line(spec.transfer.has_value()), *store.clock);
    });
    // The strand keeps the handlers of this one transfer from running at the same time, however
    // many threads the runtime has.
    asio::co_spawn(asio::make_strand(runtime.executor()),
                   debrid::debrid_torrent_task(runtime, std::move(job), state, cancel, std::move(account)),
                   [state](std::exception_ptr thrown) {
                       // A normal end needs nothing more here. After an exception the state could
                       // still say running, and ended() would then stay false, so the failure is
                       // written in below.
                       if (!thrown) return;
                       log::warn(kLogTarget,
                                 "debrid transfer ended early: " + platform::describe_exception(thrown));
                       std::lock_guard lock(state->mutex);
                       state->current.reset();
                       state->error = engine::RunError::Words{platform::describe_exception(thrown)};
                       state->state = engine::RunState::Failed;
                   });
    return state;
}

// Copies the service's id of a transfer into its item as soon as there is one. With it a later
// start goes on with that transfer; without it start_debrid_transfer would hand over the torrent
// again. An id the item already holds is left alone.
void keep_transfer_ids(ListState& list, const JobState& jobs) {
    for (const auto& [id, task] : jobs.tasks) {
        auto* run = dynamic_cast<DebridTransferRun*>(task.other.get());
        if (!run) continue;
        const model::Item* item = list.find_item(id);
        if (!item || !item->remote || item->remote->transfer) continue;
        // Held through the edit, because the lambda reads the transfer from the state that the
        // coroutine shares.
        std::lock_guard lock(run->state()->mutex);
        if (!run->state()->transfer) continue;
        list.edit(item->id, [&](model::Item& held) { held.remote->transfer = run->state()->transfer; });
    }
}

void take_transfer_results(model::Item& item, debrid::TransferState& state) {
    std::lock_guard lock(state.mutex);
    if (item.remote && !item.remote->transfer) item.remote->transfer = state.transfer;
    // The service has the torrent now: a later start goes on with the transfer, not with the file.
    if (state.state == engine::RunState::Complete)
        if (auto kept = kept_debrid_torrent(item.url)) {
            std::error_code ec;
            fs::remove(*kept, ec);
        }
    // Raised but not lowered, so a yes found when the torrent was added stays.
    if (state.preexisting_folder) item.preexisting_folder = true;
    if (!state.finished.empty()) item.written_files = state.finished;
}

// Derives the path from the magnet alone, so the add, the start and the removal agree on it
// without storing it anywhere. None means that the magnet has no usable hash or that there is no
// data folder.
std::optional<fs::path> kept_debrid_torrent(std::string_view magnet) {
    auto link = net::Url::parse(magnet);
    auto query = link ? link->query() : std::nullopt;
    if (!query) return std::nullopt;
    for (const ipc::FormPair& pair : ipc::form_pairs(*query)) {
        // A torrent of version 2 only has its SHA-256 as a multihash (0x12, 32 bytes) and no "btih".
        constexpr std::string_view kPrefix = "urn:btih:";
        constexpr std::string_view kPrefixV2 = "urn:btmh:1220";
        const bool v2 = pair.value.starts_with(kPrefixV2);
        if (pair.key != "xt" || (!pair.value.starts_with(kPrefix) && !v2)) continue;
        const std::string hash = pair.value.substr(v2 ? kPrefixV2.size() : kPrefix.size());
        // The hash becomes a file name, so it must be plain lowercase hex: 40 digits for "btih",
        // 64 for version 2. A 32-character base32 "btih", or one in capitals, ends the search with
        // none, even when another "xt" follows.
        if (hash.size() != (v2 ? 64u : 40u) || !std::ranges::all_of(hash, [](char c) {
                return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
            }))
            return std::nullopt;
        auto data = ipc::data_folder();
        if (!data) return std::nullopt;
        return *data / "debrid" / (hash + ".torrent");
    }
    return std::nullopt;
}

// Torrent data wins over a file, and either over a magnet. When this returns false, add is as it
// was before, since its fields are set after the last check.
bool take_debrid_source(const TorrentRequest& request, DebridTorrentAdd& add) {
    if (!request.torrent_file && !request.torrent_data) {
        if (!request.magnet) return false;
        add.magnet = *request.magnet;
        return true;
    }
    std::string bytes;
    if (request.torrent_data) {
        bytes = *request.torrent_data;
    } else {
        auto read = torrent::read_torrent_file(*request.torrent_file);
        if (!read) return false;
        bytes = std::move(*read);
    }
    // Made before the bytes are moved away below. The hash in this magnet is what
    // kept_debrid_torrent names the kept file by.
    auto magnet = torrent::magnet_link_of_torrent(bytes);
    if (!magnet) return false;
    add.magnet = std::move(*magnet);
    add.torrent = std::move(bytes);
    return true;
}

bool debrid_takes_torrents(const model::Settings& settings, const debrid::DebridAccounts& accounts) {
    return settings.debrid_on && settings.debrid_torrents && debrid::find_torrent_account(accounts);
}

std::optional<std::uint64_t> add_debrid_torrent(const Starter& st, const debrid::DebridAccounts& accounts,
                                                DebridTorrentAdd add) {
    // These checks come before anything is written or listed, so a result of none has changed
    // nothing.
    if (!st.settings.now().debrid_on || !st.settings.now().debrid_torrents) return std::nullopt;
    auto match = debrid::find_torrent_account(accounts);
    if (!match) return std::nullopt;
    if (add.torrent) {
        // Kept until the service has it, so that a start after a restart still sends the file.
        auto kept = kept_debrid_torrent(add.magnet);
        std::error_code ec;
        if (kept) fs::create_directories(kept->parent_path(), ec);
        if (!kept || ec || !safesave::save_file(*kept, *add.torrent)) {
            log::warn(kLogTarget, "debrid: the .torrent could not be kept; its magnet goes to the service");
        }
    }
    const fs::path dest = add.folder / torrent_name(add);
    // Asked before the download can write anything, else its own files would count as there
    // before.
    const bool preexisting = folder_has_entries(dest);
    NewDownload download;
    download.url = add.magnet;
    download.dest = dest;
    download.category = add.category;
    download.size = add.size;
    download.source = SourceLabel::MagnetLink;
    const std::uint64_t id = add_to_list(st.store, st.settings, std::move(download));
    st.store.list.edit(id, [&](model::Item& added) {
        added.preexisting_folder = preexisting;
        if (add.files)
            add_log_line(added,
                         i18n::format_named(i18n::translate("Only the {files} file(s) ticked in Add torrent"),
                                            {{"files", std::to_string(add.files->size())}}),
                         *st.store.clock);
        add_log_line(
            added,
            i18n::format_named(i18n::translate("Through {service}: the service downloads the torrent, "
                                               "then KZO downloads its files"),
                               {{"service", std::string(debrid::display_name(match->service))}}),
            *st.store.clock);
        // The empty transfer marks a torrent the service has not been given yet. This must stand
        // before the start below, as start_debrid_transfer turns away an item with no remote spec.
        added.remote = model::RemoteSpec{match->id, std::nullopt, add.folder, add.name, add.files};
    });
    select_only(st.store.list.selection, id);
    if (add.start)
        app::start_download(st, id, true);
    else
        queue_new_downloads(st.store, {id}, st.settings.now().queue_panel_later);
    return id;
}

}  // namespace kzo::app

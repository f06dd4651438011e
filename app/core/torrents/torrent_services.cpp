/*
 * Keeps torrent downloads, the engine session they share, seeding and feeds in step with the
 * download list and the settings. Calls that start, change or remove a torrent copy what they need
 * out of the list and spawn a coroutine for the blocking half; its outcome comes back through
 * mutex-guarded shared state, a callback or the run in the task table. run_torrent_tick is the
 * repeated pass that collects outcomes, retries waiting actions, updates figures and stops an idle
 * session. A shared set of lower-case info hashes marks torrents that background work holds.
 * fill_ports binds the core and comes before the methods that use bound_core; shutdown closes the
 * gate, stops the session and joins the look-ups.
 */
#include "app/core/torrents/torrent_services.hpp"

#include <algorithm>
#include <functional>
#include <variant>

#include "app/core/app_core.hpp"
#include "app/core/commands/destination_claims.hpp"
#include "app/core/commands/download_places.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/commands/stop_commands.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/ports/io_error_notice.hpp"
#include "app/core/torrents/feeds/rss_tasks.hpp"
#include "app/core/torrents/file_choice.hpp"
#include "app/core/torrents/lists/public_list_apply.hpp"
#include "app/core/torrents/ownership/delete_owned.hpp"
#include "app/core/torrents/share_finished.hpp"
#include "app/core/torrents/torrent_moves.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "torrent/session.hpp"
#include "torrent/storage/storage_files.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_folder.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// Out of the engine without its files; the session folder's side files go with it.
void take_out(torrent::TorrentSession& session, const std::string& key) {
    // A finished torrent already left the engine: there is nothing to take out.
    if (auto removed = torrent::remove_torrent(session, key, false);
        !removed && !std::holds_alternative<torrent::NotInEngine>(removed.error()))
        log::warn(kLogTarget, "torrent " + key + ": not taken out: " + torrent::describe(removed.error()));
    // Reached after a failed engine removal too: the failure is logged above, and the torrent's
    // authorization and stored session state are dropped all the same.
    const fs::path folder = torrent::session_folder(session);
    torrent::forget_authorized_torrent(folder, key);
    torrent::forget_session_storage(folder, key);
}

// A coroutine keeps its by-value parameters in its frame, so the shared pointers hold the context,
// the kept writes and the start state alive until the blocking work ends. The runtime is a plain
// reference and has to outlive the coroutine.
asio::awaitable<void> start_in_background(platform::Runtime& runtime, std::shared_ptr<TorrentContext> context,
                                          std::shared_ptr<KeptWrites> kept, TorrentStartInput input,
                                          std::shared_ptr<TorrentStartState> state) {
    auto work = [context, kept, input = std::move(input), state]() mutable {
        run_torrent_start(*context, *kept, std::move(input), *state);
    };
    co_await runtime.blocking(std::move(work));
}

// The caller has already put the torrent's key in the busy set. This coroutine owns its release:
// the key stays there while the files move and leaves once the result is known, whether the move
// succeeded or not, since failures travel inside the result.
asio::awaitable<void> move_in_background(platform::Runtime& runtime, std::shared_ptr<TorrentContext> context,
                                         std::shared_ptr<KeptWrites> kept,
                                         std::shared_ptr<Guarded<std::set<std::string>>> in_use,
                                         TorrentMoveInput input, FileMove move, FileMoveDone done) {
    // Copied before the input is moved into the work: the key is needed again after the await,
    // when the input no longer belongs to this frame.
    const std::string key = input.key;
    auto work = [context, kept, input = std::move(input), move = std::move(move)]() mutable {
        return run_torrent_move(*context, *kept, std::move(input), move);
    };
    TorrentMoveResult result = co_await runtime.blocking(std::move(work));
    {
        // The key goes before the callback runs, and the lock is released with this block. The
        // callback therefore finds the torrent free and can start other work on it, which takes
        // this same mutex.
        std::lock_guard hold(in_use->mutex);
        in_use->value.erase(key);
    }
    done(std::move(result.path), std::move(result.sharing_error));
}

// Unlike a move or an action, a sharing run covers several torrents and does not use the busy set.
// It gets the shared set of starting keys instead, which engine_busy and torrent_tick_due_in read
// to see that starts are under way.
asio::awaitable<void> share_in_background(platform::Runtime& runtime, std::shared_ptr<TorrentContext> context,
                                          std::shared_ptr<KeptWrites> kept,
                                          std::shared_ptr<StartingTorrents> starting, ShareRun run) {
    auto work = [context, kept, starting, run = std::move(run)]() mutable {
        share_finished_torrents(*context, *kept, *starting, std::move(run));
    };
    co_await runtime.blocking(std::move(work));
}

// Whether an action holds the torrent of `key` now.
bool key_in_use(Guarded<std::set<std::string>>& in_use, const std::string& key) {
    std::lock_guard hold(in_use.mutex);
    return in_use.value.contains(key);
}

// Runs one action on a torrent whose key rerun_torrent has put in the busy set. The outcome is
// queued for log_action_results, which a later pass calls; nothing here touches the download list.
asio::awaitable<void> act_in_background(platform::Runtime& runtime, std::shared_ptr<TorrentContext> context,
                                        std::shared_ptr<KeptWrites> kept,
                                        std::shared_ptr<Guarded<std::set<std::string>>> in_use,
                                        std::shared_ptr<Guarded<std::vector<TorrentActionDone>>> results,
                                        TorrentActionInput input) {
    const std::string key = input.key;
    auto work = [context, kept, input = std::move(input)]() mutable {
        // Preset to the closing failure, so an action the gate does not run still produces an
        // outcome, and the waiting side gets a result for it. The action's kind is read here
        // because the input is moved away inside the gate.
        ActionOutcome outcome = ActionFailed{engine::RunError::Message{kClosingText, {}}, input.action.kind};
        context->gate->run([&] { outcome = run_torrent_action(*context, *kept, std::move(input)); });
        return outcome;
    };
    ActionOutcome outcome = co_await runtime.blocking(std::move(work));
    // The result first: a pass between the two sees the torrent busy, never idle.
    {
        std::lock_guard hold(results->mutex);
        results->value.push_back({key, std::move(outcome)});
    }
    // The results' lock has been released by now. The two mutexes are not held together, so no
    // lock order between them has to be kept.
    std::lock_guard hold(in_use->mutex);
    in_use->value.erase(key);
}

// Type-erased form for work that has no coroutine of its own. std::function needs a copyable
// callable, so what a caller captures, such as a whole Removal, must be copyable even if it is
// moved in.
asio::awaitable<void> blocking_work(platform::Runtime& runtime, std::function<void()> work) {
    co_await runtime.blocking(std::move(work));
}

// The sender arrives in a shared pointer and is moved out of it when the work runs, so this work
// can run once only. The write was registered before the coroutine was spawned.
asio::awaitable<void> record_in_background(platform::Runtime& runtime, NewOwnershipInput input,
                                           std::shared_ptr<OwnershipWriteSender> sender) {
    auto work = [input = std::move(input), sender]() mutable {
        record_new_torrent_ownership(std::move(input), std::move(*sender));
    };
    co_await runtime.blocking(std::move(work));
}

// Builds the request used both to record ownership and to delete by it, so both sides describe the
// download in the same way. The item must have a torrent with an ownership record: both are
// dereferenced without a test.
PrepareRequest request_of(const model::Item& item, const fs::path& folder) {
    PrepareRequest request;
    request.ownership = *item.torrent->ownership;
    request.torrents_folder = folder;
    request.root = item.torrent->folder;
    // A record with exactly one file also carries the item's own destination path. With two files
    // or more the field stays unset and the request describes the files by the torrent's folder
    // alone.
    if (request.ownership.files.size() == 1) request.single_file = item.dest;
    return request;
}

// The "Delete" notice, in the interface language: why nothing more was deleted, or the files that stayed.
void tell_deletion(const std::string& name, const std::optional<engine::RunError>& failure,
                   const std::vector<fs::path>& kept) {
    const std::string title = "Delete";  // translated where it is shown
    if (failure) {
        // One error is rendered in two wordings: the translated text for what is shown, and the
        // log text otherwise. Passing a finished string instead would put the interface language
        // into the log.
        const NoticeText why = NoticeText::of(*failure, [](const engine::RunError& e, Wording w) {
            return w == Wording::Shown ? engine::run_error_text(e) : engine::run_error_log_text(e);
        });
        // The name is wrapped in a Unicode first-strong isolate (U+2068), so a right-to-left file
        // name cannot reorder the words of the sentence around it.
        post_worker_notice(WorkerNotice{
            title, notice_message("{file} could not be deleted from the disk: {error}",
                                  {{"file", i18n::isolate_text(U'\u2068', name)}, {"error", why}})});
        return;
    }
    // With no failure and nothing kept there is no notice: a deletion that went through completely
    // is silent here and leaves its trace in the log.
    if (!kept.empty()) post_worker_notice(title, kept_files_text(name, kept));
}

// The files the record proves the program made go; why the deletion stopped, if it did.
std::optional<engine::RunError> delete_files(const PrepareRequest& request, const std::string& name,
                                             const std::vector<fs::path>& claimed) {
    // The report is partial when the deletion stops midway, so the files already gone are logged
    // before the stop is looked at.
    DeletionReport report = delete_owned_files(request, claimed);
    for (const fs::path& gone : report.deleted) log::info(kLogTarget, "deleted " + gone.string());
    // A stop is returned without a notice, because remove_in_background tells the user about a
    // failure it gets back. Calling tell_deletion here as well would show the same failure twice.
    if (report.stopped) {
        log::warn(kLogTarget,
                  name + ": the deletion stopped: " + engine::run_error_log_text(*report.stopped));
        return report.stopped;
    }
    if (!report.kept.empty()) {
        std::string names;
        // The separator goes before each name but the first: one file gives "a", two give "a, b".
        for (const fs::path& kept : report.kept) names += (names.empty() ? "" : ", ") + kept.string();
        log::warn(kLogTarget, name + ": files kept (KZO did not make them, or they changed): " + names);
    }
    tell_deletion(name, std::nullopt, report.kept);
    return std::nullopt;
}

// Before a deletion: the kept .torrent must still be this download's and name the files its record claims.
std::optional<engine::RunError> check_kept_copy(const fs::path& torrents, const std::string& key,
                                                const model::Ownership& ownership) {
    using Message = engine::RunError::Message;
    const fs::path kept = kept_torrent_path(torrents, key);
    std::error_code ec;
    // The error code overload does not throw: a path that cannot be examined gives false and is
    // treated like a missing file, so the deletion does not go ahead on an unknown state.
    if (!fs::exists(kept, ec)) return Message{"the .torrent file kept for it is gone", {}};
    auto bytes = torrent::read_torrent_file(kept);
    if (!bytes) return torrent::torrent_file_failure(bytes.error());
    auto hash = torrent::info_hash_hex(*bytes);
    if (!hash) return torrent::torrent_run_error(hash.error());
    // The hash is computed from the file's contents, not taken from its name, so a file holding
    // another torrent is caught here. Letter case is ignored because hex digits may be written
    // either way.
    if (!platform::equal_ignoring_ascii_case(*hash, key))
        return Message{"The saved .torrent file does not match this download", {}};
    // A matching hash is not enough: the files the ownership record claims are also compared with
    // those the torrent names. A mismatch ends the check with its error, and remove_in_background
    // then deletes nothing.
    if (auto match = check_claims_against_torrent(ownership, *bytes, key); !match)
        return std::move(match.error());
    return std::nullopt;
}

// What a removal needs, gathered from the list item before the work is spawned. The blocking half
// works from this alone, so the item may leave the list while the removal is still running.
struct Removal {
    torrent::SessionPtr session;
    std::string key;
    // None when there is no data folder. The removal then fails before the kept copies are looked
    // for, since their paths are built from this folder.
    std::optional<fs::path> torrents;
    std::optional<PrepareRequest> request;  // none for an older download without a record
    bool with_files = false;
    std::vector<fs::path> claimed;
    std::string name;
};

// The blocking half of a removal: the record write it may wait for, the engine, the files, then what the
// program kept for the torrent. A failure tells the user and leaves the files and the kept copies.
void remove_in_background(const TorrentContext& context, Removal removal) {
    // Points into the removal's own request, so it is valid as long as this function runs. Null
    // stands for a download without a record and is tested before each use below.
    const model::Ownership* ownership = removal.request ? &removal.request->ownership : nullptr;
    // A record still being written is waited for: deleting first would leave it behind, or miss it.
    std::optional<engine::RunError> failed =
        ownership ? await_ownership_write(*context.ownership_writes, ownership->token) : std::nullopt;
    // Done even when the wait for the record failed: the torrent leaves the engine and gives up
    // its claim in any case. It also comes before the files are deleted, so the engine has let go
    // of the torrent by then.
    if (removal.session) take_out(*removal.session, removal.key);
    drop_session_claim(*context.session_claims, removal.key);
    // The first failure wins and skips the steps after it. The order matters for more than the
    // message: check_kept_copy is handed the dereferenced folder and record, and the tests before
    // it have shown that both are there. Without with_files the record is not required, so an
    // older download can still be taken off the list.
    if (!failed && !removal.torrents) failed = engine::RunError::Message{"no data folder", {}};
    if (!failed && removal.with_files && !ownership) failed = engine::RunError::Message{kNoRecordKept, {}};
    if (!failed && removal.with_files) failed = check_kept_copy(*removal.torrents, removal.key, *ownership);
    if (!failed && removal.with_files) failed = delete_files(*removal.request, removal.name, removal.claimed);
    if (failed) {
        log::warn(kLogTarget, removal.name + ": " + engine::run_error_log_text(*failed));
        tell_deletion(removal.name, failed, {});
    } else {
        // A torrent the engine no longer held (finished, or the session stopped idle) left its side files in
        // the session folder: its parts files, piece map and saved copy go here.
        const fs::path session_folder = *removal.torrents / "session";
        if (!removal.session) torrent::forget_session_storage(session_folder, removal.key);
        std::error_code ec;
        fs::remove(session_folder / (removal.key + ".torrent"), ec);
        // Errors from these removals are dropped: a copy that is already absent is no failure. The
        // kept .torrent and the ownership record go last, after the deletion that needed them as
        // proof has succeeded.
        fs::remove(kept_torrent_path(*removal.torrents, removal.key), ec);
        if (ownership) fs::remove(ownership_record_path(*removal.torrents, ownership->token), ec);
    }
    // Runs after success and failure alike, so the finished write's entry does not stay in the
    // shared table.
    if (ownership) forget_ownership_write(*context.ownership_writes, ownership->token);
}

// The folders an assistant's torrent is held to as the settings are now; none for anyone else's.
std::optional<std::vector<fs::path>> held_roots(const CoreParts& core, const model::Item& item) {
    if (!item.assistant) return std::nullopt;
    // An empty optional and a list mean different things to the receivers: the first sets no
    // folder limit, the second names the folders writing is held to. It is worked out anew for
    // each start, action, move and sharing run, so changed settings count from the next one.
    return download_roots(DownloadFolders{core.downloads_folder_override, core.default_download_folder},
                          *core.settings);
}

}  // namespace

// rss_ is built from callbacks that capture this. They are stored here, not called, and read the
// other members when they run. The captured pointer also means the object has to stay at its
// address. The runtime may be null, which is why so many methods test it.
TorrentServices::TorrentServices(std::shared_ptr<platform::Runtime> runtime,
                                 std::shared_ptr<TorrentContext> context)
    : runtime_(std::move(runtime)), context_(std::move(context)), rss_(rss_seams()) {}

// The feed code reaches the network and the download list through these three callbacks. Reading
// and looking up do nothing without a runtime; adding runs directly in the caller and returns its
// answer.
RssSeams TorrentServices::rss_seams() {
    RssSeams seams;
    seams.read = [this](std::uint64_t feed_id, std::string url, std::shared_ptr<RssEvents> events) {
        if (runtime_)
            spawn_feed_read(*runtime_, feed_id, std::move(url), bound_core().network.own_request_options(),
                            std::move(events));
    };
    seams.look_up = [this](RssLookup lookup, std::shared_ptr<RssEvents> events) {
        if (runtime_)
            spawn_rss_lookup(*runtime_, fetches_, context_, std::move(lookup),
                             bound_core().network.own_request_options(), listing_limit, std::move(events));
    };
    seams.add = [this](AddTorrentResult result) {
        return finish_add_torrent(bound_core(), std::move(result));
    };
    return seams;
}

void TorrentServices::fill_ports(const CoreParts& core, CorePorts& ports) {
    attach(core);
    {
        // The claims table is shared with background work such as a removal, so even this one
        // assignment is made under its mutex.
        std::lock_guard hold(context_->session_claims->mutex);
        context_->session_claims->paths = core.jobs.paths;
    }
    // shared_from_this needs the object to be owned by a shared pointer already, so this method
    // cannot be called from the constructor. Both ports share ownership of this one object.
    auto self = std::static_pointer_cast<TorrentServices>(shared_from_this());
    ports.torrents = self;
    ports.rss = self;
}

// Maps a download's id to the bytes its torrent has received in the running session. A task that
// is no torrent run, has left the list or is unknown to the engine is left out rather than given a
// zero, and without a session the map is empty.
std::map<std::uint64_t, std::uint64_t> TorrentServices::received_bytes() {
    std::map<std::uint64_t, std::uint64_t> counts;
    const torrent::SessionPtr session = borrow_torrent_session(*context_->slot);
    if (!session || !core_) return counts;
    for (const auto& [id, task] : core_->jobs.tasks) {
        const auto* run = dynamic_cast<const TorrentRun*>(task.other.get());
        if (!run || !core_->list.find_item(id)) continue;
        if (auto figures = torrent::copy_torrent_stats(*session, run->key()))
            counts[id] = figures->live_bytes;
    }
    return counts;
}

void TorrentServices::set_download_limit(std::optional<std::uint64_t> bytes_per_second) {
    // No value becomes {false, 0} and 2048 becomes {true, 2048}, so an absent limit compares equal
    // from one pass to the next.
    const TorrentLimit limit{bytes_per_second.has_value(), bytes_per_second.value_or(0)};
    // Every pass asks; the engine is asked only for a change (its settings are a round trip to it).
    if (limit_handed_ && context_->download_limit->get() == limit) return;
    context_->download_limit->set(limit);
    // A session that starts later reads the slot; one running now takes it here. A start that holds the
    // slot may have read the old value: the next pass tries again.
    std::unique_lock hold(context_->slot->mutex, std::try_to_lock);
    // False when the slot was busy. The next call with the same limit then gets past the early
    // return above and tries again. With the lock held but no session the limit still counts as
    // handed over, because a later start reads it from the context.
    limit_handed_ = hold.owns_lock();
    if (limit_handed_ && context_->slot->session)
        torrent::set_session_download_limit(*context_->slot->session, limit.on, limit.bytes_per_second);
}

void TorrentServices::load_rss(const model::Settings& /*settings*/) {
    std::optional<fs::path> path = model::rss_file_path();
    rss_.load(model::load_rss_at_start(path), path);
}

void TorrentServices::start_torrents(const model::Settings& settings) {
    // Despite the method's name no session is started here. The options a session should have are
    // stored for the next start, and stop_when_idle compares them with those of the running one.
    // Without a data folder the stored options are empty.
    std::optional<fs::path> folder = context_->torrents_folder();
    // Services not bound to a core yet (a test's) start unbound, without a proxy.
    const std::shared_ptr<const engine::NetworkOptions> network =
        core_ ? core_->network.snapshot() : std::make_shared<const engine::NetworkOptions>();
    store_torrent_options(*context_,
                          folder ? build_torrent_options(settings, *folder, *network) : std::nullopt);
    // Zero is raised to one kilobyte, so the stored figure is never 0: a setting of 0 gives 1024
    // bytes a second, and 50 gives 51200.
    const std::uint64_t kb = settings.torrent_upload_kb == 0 ? 1 : settings.torrent_upload_kb;
    context_->upload_limit->set({settings.torrent_upload_on, kb * 1024});
}

bool TorrentServices::wait_rss_saved(std::optional<std::chrono::steady_clock::time_point> deadline) {
    return rss_.wait_saved(deadline);
}

void TorrentServices::record_ownership(const model::Item& item, const fs::path& torrents,
                                       std::vector<PathFacts> existing) {
    const std::string& token = item.torrent->ownership->token;
    // The write is registered before the work is spawned. A removal that follows at once finds it
    // in the shared table and waits for it; registering inside the background work would leave a
    // gap in which the removal sees no write at all.
    auto sender = std::make_shared<OwnershipWriteSender>(
        register_ownership_write(*context_->ownership_writes, token), context_->ownership_writes, token);
    NewOwnershipInput input{request_of(item, torrents), torrents, std::move(existing)};
    runtime_->spawn(record_in_background(*runtime_, std::move(input), std::move(sender)));
}

// Gathers the start's input from the list and settings, registers a TorrentRun as the download's
// task, and spawns the blocking start. The run and the start share one state object, through which
// the start's progress and later changes pass. An unknown id or a missing runtime ends it quietly.
void TorrentServices::start_torrent(std::uint64_t id, bool show) {
    const CoreParts& core = bound_core();
    const model::Item* item = core.list.find_item(id);
    if (!item || !runtime_) return;
    if (!item->torrent) {
        // A magnet whose file list never came: started again, it is looked up again.
        if (!model::is_magnet(item->url) || item->remote || looked_up_now(id)) return;
        core.list.set_status(id, model::DownloadStatus::Queued, "its files are looked up again");
        look_up_listed_magnet(core, *item);
        return;
    }
    TorrentStartInput input;
    // The lower-case hash is the one key for the busy set, the session, the claims and the kept
    // files. A hash stored as "AB12" would be missed in those lookups if it were not brought to
    // "ab12" first.
    input.key = platform::to_ascii_lower(item->torrent->hash);
    input.spec = *item->torrent;
    input.dest = item->dest;
    input.known = known_torrents(core.list.items());
    input.binding = core.network.adapter();
    input.peers = lab_peers();
    input.claims = destination_claims(core.list.items(), id, {});
    input.may_ask = may_ask_;
    // Checked where its files are made: the folder may have been swapped for a link since the add.
    input.write_roots = held_roots(core, *item);
    auto state = std::make_shared<TorrentStartState>();
    const SpeedLimits limits = effective_limits(core.starter().store, *core.settings, id);
    state->download_limit = TorrentLimit{limits.per_download_on, limits.per_download_rate};
    // Built from the input's key, folder and destination, so it has to come before the input is
    // moved into the background start below.
    auto run = std::make_shared<TorrentRun>(input.key, state, core.settings->torrent_keep_sharing, runtime_,
                                            context_->gate, input.spec.folder, input.dest,
                                            core.settings->mark_downloads);
    // Captures the shared busy set and a copy of the key, not this object, so the run can go on
    // asking after these services are gone.
    run->set_held([in_use = in_use_, key = input.key] { return key_in_use(*in_use, key); });
    // Progress starts from what the list already records, with an unknown size given as zero, so a
    // resumed torrent does not begin at nothing.
    run->start_from(item->downloaded, item->size.value_or(0));
    // The task and the new status are in place before the work is spawned, so a pass that comes
    // right afterwards already finds the run.
    core.jobs.tasks[id].other = std::move(run);
    core.list.set_status(item->id, model::DownloadStatus::Downloading, "started (a torrent)");
    runtime_->spawn(start_in_background(*runtime_, context_, kept_, std::move(input), std::move(state)));
    // A start the user asked for shows its progress window, as a plain download's does.
    if (show) app::open_progress_window(core.starter().store.commands, *core.settings, id);
}

bool TorrentServices::torrent_in_use(const model::Item& item) {
    return item.torrent && key_in_use(*in_use_, platform::to_ascii_lower(item.torrent->hash));
}

// None covers four cases alike: no torrent, an empty hash, no running session, and a torrent the
// session does not hold.
std::optional<std::uint8_t> TorrentServices::torrent_state_byte(const model::Item& item) {
    if (!item.torrent || item.torrent->hash.empty()) return std::nullopt;
    const torrent::SessionPtr session = borrow_torrent_session(*context_->slot);
    if (!session) return std::nullopt;
    const auto figures = torrent::copy_torrent_stats(*session, platform::to_ascii_lower(item.torrent->hash));
    if (!figures) return std::nullopt;
    return static_cast<std::uint8_t>(figures->state);
}

void TorrentServices::torrent_adapter_changed() {
    // Never waits: a start that holds the slot now runs on the new binding already.
    torrent::SessionPtr session = take_torrent_session(*context_);
    if (!session || !runtime_) return;
    log::info(kLogTarget,
              "torrents: the network adapter changed; the session stops and starts again when needed");
    // The shutdown may have to wait for the gate, so it is posted instead of being done by the
    // caller. The session has already left the slot, and work that needs one in the meantime does
    // not pick up the stopping session.
    runtime_->post([session = std::move(session), gate = context_->gate] {
        // Work on it already under way ends first; later work finds it stopped.
        std::unique_lock stopping(gate->mutex);
        torrent::shutdown_torrent_session(*session);
    });
}

void TorrentServices::rerun_torrent(std::uint64_t id, TorrentAction action) {
    const CoreParts& core = bound_core();
    const model::Item* item = core.list.find_item(id);
    if (!item || !item->torrent || item->torrent->hash.empty() || !runtime_) return;
    if (torrent_in_use(*item)) {
        // Other work holds the torrent: the action waits for it rather than being lost, and a newer choice
        // of files replaces one that waits.
        const auto same = [&](const WaitingAction& w) {
            return w.id == id && w.action.kind == TorrentAction::Kind::ChooseFiles &&
                   action.kind == TorrentAction::Kind::ChooseFiles;
        };
        // Only a waiting choice of files for the same download gives way. With a choice A and a
        // recheck waiting, a new choice B leaves the recheck followed by B. Two rechecks are both
        // kept.
        std::erase_if(waiting_actions_, same);
        waiting_actions_.push_back({id, std::move(action)});
        return;
    }

    TorrentActionInput input;
    input.key = platform::to_ascii_lower(item->torrent->hash);
    input.spec = *item->torrent;
    input.dest = item->dest;
    input.known = known_torrents(core.list.items());
    input.binding = core.network.adapter();
    input.action = std::move(action);
    input.write_roots = held_roots(core, *item);
    {
        // Marked busy before the work is spawned, so a second call that comes right after this one
        // joins the waiting list. act_in_background takes the key out again.
        std::lock_guard hold(in_use_->mutex);
        in_use_->value.insert(input.key);
    }
    runtime_->spawn(
        act_in_background(*runtime_, context_, kept_, in_use_, action_results_, std::move(input)));
}

// Applies the item's piece order to a torrent the session holds. One that is not there needs
// nothing now, since start_torrent copies the item's current torrent data into its input.
void TorrentServices::apply_torrent_piece_order(std::uint64_t id) {
    const CoreParts& core = bound_core();
    const model::Item* item = core.list.find_item(id);
    if (!item || !item->torrent || item->torrent->hash.empty()) return;
    const torrent::SessionPtr session = borrow_torrent_session(*context_->slot);
    const std::string key = platform::to_ascii_lower(item->torrent->hash);
    if (!session || !torrent::session_has_torrent(*session, key)) return;
    (void)torrent::set_piece_order(*session, key, piece_order_mode(*item->torrent));
}

void TorrentServices::apply_torrent_upload_limit(std::uint64_t id) {
    const CoreParts& core = bound_core();
    const model::Item* item = core.list.find_item(id);
    if (!item || !item->torrent || item->torrent->hash.empty()) return;
    const std::optional<std::uint64_t> upload = item->torrent->upload_limit;
    const torrent::SessionPtr session = borrow_torrent_session(*context_->slot);
    const std::string key = platform::to_ascii_lower(item->torrent->hash);
    // A start still under way would set its own copy after this: it takes this one instead. Both set the
    // session's limit under the start's lock, so the later of the two is the window's.
    std::unique_lock<std::mutex> starting;
    // The lock is declared outside this block on purpose: once taken, it is held to the end of the
    // method and so covers the engine call as well as the shared value.
    if (const auto task = core.jobs.tasks.find(id); task != core.jobs.tasks.end()) {
        if (const auto* run = dynamic_cast<const TorrentRun*>(task->second.other.get())) {
            starting = std::unique_lock(run->start_state()->mutex);
            run->start_state()->upload_asked = upload;
        }
    }
    if (!session || !torrent::session_has_torrent(*session, key)) return;
    // The engine call sets both directions at once, so the present download limit is read and
    // handed back unchanged. Zero means no limit: 0 is passed as off, 500000 as on with 500000.
    const std::optional<torrent::TorrentLimits> kept = torrent::torrent_limits(*session, key);
    const std::uint64_t down = kept ? kept->download : 0;
    (void)torrent::set_torrent_limits(*session, key, down != 0, down, upload.has_value(), upload.value_or(0));
}

// Prefers a link made from the kept .torrent file, read with a size cap. No data folder, an empty
// hash, an unreadable file or one that gives no link all fall through to the port's own default,
// which works from the item.
std::optional<std::string> TorrentServices::torrent_magnet_link(const model::Item& item) {
    if (!item.torrent) return std::nullopt;
    if (const std::optional<fs::path> folder = context_->torrents_folder();
        folder && !item.torrent->hash.empty()) {
        const auto bytes = platform::read_regular_file(
            kept_torrent_path(*folder, platform::to_ascii_lower(item.torrent->hash)),
            torrent::kMaxTorrentFileBytes);
        if (bytes) {
            if (auto magnet = torrent::magnet_link_of(*bytes)) return magnet;
        }
    }
    return TorrentPort::torrent_magnet_link(item);
}

void TorrentServices::run_waiting_actions(const CoreParts& core) {
    // The list is emptied before the loop because rerun_torrent appends to it when a torrent is
    // still busy. Walking the member itself would grow the vector under the iteration; this way
    // such an action waits for the next pass.
    for (WaitingAction& waiting : std::exchange(waiting_actions_, {})) {
        const model::Item* item = core.list.find_item(waiting.id);
        if (!item || !item->torrent) continue;
        // Still held: it waits on, behind the others in the order they came.
        rerun_torrent(waiting.id, std::move(waiting.action));
    }
}

// Applies the outcomes that background actions left and says whether the items changed, as
// edit_items expects. The queue is swapped out under the lock and worked through without it, so
// finishing actions are not held up.
bool TorrentServices::log_action_results(std::vector<model::Item>& items, const platform::Clock& clock) {
    std::vector<TorrentActionDone> done;
    {
        std::lock_guard hold(action_results_->mutex);
        done = std::exchange(action_results_->value, {});
    }
    bool logged = false;
    for (const TorrentActionDone& result : done) {
        auto item = std::ranges::find_if(items, [&](const model::Item& i) {
            return i.torrent && platform::to_ascii_lower(i.torrent->hash) == result.key;
        });
        // The download was removed while its action ran; its outcome has nowhere to go and is
        // dropped.
        if (item == items.end()) continue;
        if (const auto* chosen = std::get_if<FilesChosen>(&result.outcome)) {
            // The engine took the new choice: it is the download's from now on, and it checks the files.
            item->torrent->files = chosen->files;
            // Either outcome puts the torrent among those being checked; the flag tells them
            // apart, false after a choice of files and true after a recheck the user asked for.
            // When both come in one batch the later one stands.
            sharing_.checking.insert_or_assign(result.key, false);
            logged = true;
        }
        if (std::holds_alternative<RecheckStarted>(result.outcome))
            sharing_.checking.insert_or_assign(result.key, true);
        if (std::optional<std::string> line = action_log_text(result.outcome)) {
            add_log_line(*item, *line, clock);
            logged = true;
        }
    }
    return logged;
}

void TorrentServices::spread_public_list(const CoreParts& core) {
    // Spreads the work over passes: with ten torrents in need of the list, four are handled in the
    // first pass, four in the second and two in the third. Torrents that are skipped do not count.
    constexpr int kPerPass = 4;
    if (!core.settings->torrent_public_trackers || !runtime_) return;
    auto list = current_public_trackers(*public_list_,
                                        public_list_address(core.settings->torrent_public_trackers_url));
    if (!list) return;
    int started = 0;
    for (const model::Item& item : core.list.items()) {
        if (started == kPerPass) break;
        if (!needs_public_list(list->fingerprint, item, torrent_in_use(item))) continue;
        // Recorded now whatever the outcome: a private torrent is not offered this version again.
        core.list.edit(item.id,
                       [&](model::Item& offered) { offered.torrent->public_list = list->fingerprint; });
        TorrentAction action;
        action.kind = TorrentAction::Kind::AddPublicTrackers;
        action.trackers = list->trackers;
        rerun_torrent(item.id, std::move(action));
        ++started;
    }
}

bool TorrentServices::move_torrent_files(std::uint64_t id, fs::path from, fs::path to, FileMove move,
                                         FileMoveDone done) {
    return change_torrent_files(id, std::move(from), std::move(to), FileChange::Move, std::move(move),
                                std::move(done));
}

bool TorrentServices::rename_torrent_files(std::uint64_t id, fs::path from, fs::path to, bool whole_name,
                                           FileMove rename, FileMoveDone done) {
    return change_torrent_files(id, std::move(from), std::move(to),
                                whole_name ? FileChange::RenameFolder : FileChange::RenameFile,
                                std::move(rename), std::move(done));
}

// Common path for moving and renaming. False means nothing was started and the callback will not
// be called; true means only that the work was spawned, and its success or failure comes through
// the callback. The busy key is set here and released by move_in_background.
bool TorrentServices::change_torrent_files(std::uint64_t id, fs::path from, fs::path to, FileChange change,
                                           FileMove move, FileMoveDone done) {
    const CoreParts& core = bound_core();
    const model::Item* item = core.list.find_item(id);
    if (!item || !item->torrent || !runtime_) return false;
    TorrentMoveInput input;
    input.change = change;
    input.key = platform::to_ascii_lower(item->torrent->hash);
    input.spec = *item->torrent;
    input.from = std::move(from);
    input.to = std::move(to);
    input.keep_sharing = core.settings->torrent_keep_sharing;
    input.known = known_torrents(core.list.items());
    input.binding = core.network.adapter();
    input.peers = lab_peers();
    input.write_roots = held_roots(core, *item);
    {
        std::lock_guard hold(in_use_->mutex);
        in_use_->value.insert(input.key);
    }
    runtime_->spawn(move_in_background(*runtime_, context_, kept_, in_use_, std::move(input), std::move(move),
                                       std::move(done)));
    return true;
}

void TorrentServices::run_torrent_tick() {
    const CoreParts& core = bound_core();
    look_up_kept_magnets(core);
    // The wanted options follow the settings; a running session keeps its own until it stops.
    start_torrents(*core.settings);
    const auto unix_now =
        std::chrono::duration_cast<std::chrono::seconds>(core.list.clock->system_now().time_since_epoch());
    // A clock set before 1970 gives a negative count, which would become a huge unsigned number.
    // It is held at zero instead: -5 gives 0.
    const auto unix_seconds = static_cast<std::uint64_t>(std::max<std::int64_t>(unix_now.count(), 0));
    std::optional<fs::path> folder = context_->torrents_folder();
    if (core.settings->torrent_public_trackers && folder && runtime_) {
        PublicListFetch fetch;
        fetch.address = public_list_address(core.settings->torrent_public_trackers_url);
        fetch.folder = *folder;
        fetch.list = public_list_;
        fetch.busy = public_list_busy_;
        fetch.options = core.network.own_request_options();
        fetch.torrents_folder = context_->torrents_folder;
        fetch.clock = core.list.clock;
        (void)refresh_public_list_if_due(*runtime_, std::move(fetch), unix_seconds);
    }
    const auto now = core.list.clock->steady_now();
    if (folder && runtime_)
        (void)refresh_blocklist_if_due(*runtime_, blocklist_, core.settings->torrent_blocklist, *folder,
                                       core.network.own_request_options(), core.list.clock->system_now(),
                                       now);
    // Outcomes are applied before the waiting actions run. rerun_torrent copies the item's torrent
    // data, so a file choice that has just been accepted must already be in the item or the next
    // action would work with the old one.
    core.list.edit_items(
        [&](std::vector<model::Item>& items) { return log_action_results(items, *core.list.clock); });
    run_waiting_actions(core);
    if (runtime_) {
        const RssPass pass{core.list, core.settings, core.downloads_folder_override,
                           core.default_download_folder, face_repaint(core.face)};
        rss_.handle_rss_events(pass, static_cast<std::int64_t>(unix_seconds));
    }
    // Comes after the waiting actions, so those get a free torrent first. This step then sees it
    // as busy.
    spread_public_list(core);
    follow_sharing_choice(core);
    // Advanced in passes without a session too; the seconds it returns are used only when there is
    // one.
    const std::uint64_t seconds = advance_seeding_clock(sharing_, now);
    if (torrent::SessionPtr session = borrow_torrent_session(*context_->slot)) {
        follow_session(core, session, seconds, now, unix_seconds);
    } else {
        // Without a session nothing can be live or under check. Leaving entries in the checking
        // map would make engine_busy and torrent_tick_due_in report work for ever, since no
        // session is there to finish those checks.
        clear_live_figures(core.list.live_side, sharing_);
        sharing_.checking.clear();
        sharing_.any_checking = false;
        follow_session_claims(*context_->session_claims, nullptr);
    }
    // Last in the pass, so the starts, actions and checks the steps above set going count as work
    // before idleness is judged.
    stop_when_idle(core, now);
}

// Gives a fixed second while a session runs or work is pending, and none otherwise. The
// mutex-guarded sets are looked at last, each under its own lock, and only if nothing before them
// has settled the answer.
std::optional<std::chrono::milliseconds> TorrentServices::torrent_tick_due_in() {
    // Whole seconds are what the seeding clock and the idle minute count. A task that will leave a result
    // (an action, a start, a look-up) wakes nobody when it ends: the passes go on while it runs.
    bool due = borrow_torrent_session(*context_->slot) != nullptr || !sharing_.checking.empty() ||
               !pending_.empty() || lookups_->pending() > 0 || readings_->pending() > 0 ||
               fetches_->pending() > 0;
    if (!due) {
        std::lock_guard hold(in_use_->mutex);
        due = !in_use_->value.empty();
    }
    if (!due) {
        std::lock_guard hold(starting_->mutex);
        due = !starting_->keys.empty();
    }
    if (!due) return std::nullopt;
    return std::chrono::milliseconds(1000);
}

void TorrentServices::follow_session(const CoreParts& core, const torrent::SessionPtr& session,
                                     std::uint64_t seconds, std::chrono::steady_clock::time_point now,
                                     std::uint64_t unix_seconds) {
    // Asking the engine its current limit waits for its thread: it is told only what changed since.
    const TorrentLimit up = context_->upload_limit->get();
    // The last session told is held weakly, so remembering it does not keep a stopped one alive.
    // An expired pointer locks to null and differs from the present session, so a new session is
    // told the limit even when the figure is the same.
    if (told_upload_.session.lock() != session || told_upload_.limit != up) {
        // A new session knows none of the torrents' own limits.
        if (told_upload_.session.lock() != session) sharing_.told_limits.clear();
        torrent::set_session_upload_limit(*session, up.on, up.bytes_per_second);
        told_upload_ = {session, up};
    }
    std::vector<SharingStop> stops;
    core.list.edit_items([&](std::vector<model::Item>& items) {
        return update_torrent_figures(items, core.list.live_side, *session, *core.settings, sharing_, seconds,
                                      now, unix_seconds, stops);
    });
    follow_session_claims(*context_->session_claims, &sharing_.live_keys);
    for (const SharingStop& stop : stops)
        runtime_->post([session, stop, gate = context_->gate] {
            // The answered flag is set after the gate returns, not inside the gated work, so
            // whoever watches it gets an answer even when the gate did not run the stop.
            gate->run([&] { (void)torrent::stop_torrent(*session, stop.key); });
            stop.answered->store(true);
        });
    // These callbacks live for this call only, which is why one can hold the core by reference.
    // The posted work below captures the session, the gate and its data by value, because it runs
    // later.
    CheckSeams seams;
    seams.in_use = [this](const model::Item& item) { return torrent_in_use(item); };
    seams.has_run = [&core](std::uint64_t id) { return core.jobs.has_task(id); };
    for (LimitChange& change : torrent_limit_changes(core.list.items(), sharing_, seams.has_run))
        runtime_->post([session, change = std::move(change), gate = context_->gate] {
            gate->run([&] { tell_torrent_limit(*session, change); });
        });
    std::vector<CheckEnd> ends;
    core.list.edit_items([&](std::vector<model::Item>& items) {
        return end_torrent_checks(items, *session, *core.settings, sharing_, seams, unix_seconds, ends);
    });
    // Handled after the edit has ended, not inside it: set_status changes the list itself. The
    // engine call is posted, since it has to pass the gate.
    for (const CheckEnd& end : ends) {
        if (end.outcome.status) core.list.set_status(end.id, *end.outcome.status);
        if (!end.outcome.task) continue;
        runtime_->post([session, key = end.key, task = *end.outcome.task, gate = context_->gate] {
            gate->run([&] {
                (void)(task == CheckTask::Stop ? torrent::stop_torrent(*session, key)
                                               : torrent::pause_torrent(*session, key));
            });
        });
    }
}

// Decides whether the session is still needed, with the cheap tests first and the walk over the
// list last. A running task for a torrent is enough; a finished torrent counts only while sharing
// is kept on.
bool TorrentServices::engine_busy(const CoreParts& core) {
    // A look-up (a request's, the window's or a feed's) uses the session too, and the Add torrent window's
    // add will.
    if (!sharing_.checking.empty() || sharing_.any_checking || !pending_.empty() || lookups_->pending() > 0 ||
        readings_->pending() > 0 || fetches_->pending() > 0 || add_window_open_)
        return true;
    {
        std::lock_guard hold(in_use_->mutex);
        if (!in_use_->value.empty()) return true;
    }
    {
        std::lock_guard hold(starting_->mutex);
        if (!starting_->keys.empty()) return true;
    }
    // The running tasks are few; a long list is walked only when finished torrents keep sharing.
    for (const auto& [id, task] : core.jobs.tasks)
        if (const model::Item* item = core.list.find_item(id); item && item->torrent) return true;
    if (!core.settings->torrent_keep_sharing) return false;
    return std::ranges::any_of(core.list.items(), [](const model::Item& item) {
        return item.torrent && item.status == model::DownloadStatus::Complete;
    });
}

void TorrentServices::stop_when_idle(const CoreParts& core, std::chrono::steady_clock::time_point now) {
    if (!runtime_) return;
    if (engine_busy(core)) {
        idle_since_.reset();
        return;
    }
    // The first idle pass notes the time and later ones measure from it. A single busy pass clears
    // it, so the wait starts again from the beginning and short pauses do not add up.
    if (!idle_since_) idle_since_ = now;
    if (now - *idle_since_ < kIdleStop) return;
    std::string_view why = "no torrent needed it for a minute";
    if (!core.settings->torrent_stop_idle) {
        // Kept running while idle, it still takes new options by a stop and the next start.
        if (!borrow_torrent_session(*context_->slot)) return;
        // With stopping when idle switched off, the session is let go only if it was started with
        // options other than those start_torrents has stored since. Equal options leave it
        // running.
        const auto running = context_->running_options->get();
        if (running == context_->options->get()) return;
        why = "the settings want other session options";
    }
    torrent::SessionPtr session = take_torrent_session(*context_);
    // Once the session has stopped the idle time stays set, so later idle passes come this far
    // again; the empty slot ends them here.
    if (!session) return;
    log::info(kLogTarget, "torrents: the session stops; " + std::string(why));
    runtime_->post([session = std::move(session), gate = context_->gate] {
        std::unique_lock stopping(gate->mutex);
        torrent::shutdown_torrent_session(*session);
    });
}

void TorrentServices::follow_sharing_choice(const CoreParts& core) {
    const SharingChoice choice = sharing_choice(*core.settings);
    const bool due = sharing_needs_run(shared_choice_, choice);
    // Remembered before the early returns, so a changed choice sets off one run and the next pass
    // compares against the new value.
    shared_choice_ = choice;
    if (!due || !runtime_) return;
    ShareRun run;
    run.torrents = finished_torrents_to_share(core.list.items(), *core.settings);
    if (run.torrents.empty()) return;
    // The folder limits are filled in here, where the list can be read; the background work has
    // only what the run carries.
    for (FinishedTorrent& torrent : run.torrents)
        if (const model::Item* item = core.list.find_item(torrent.id))
            torrent.write_roots = held_roots(core, *item);
    run.known = known_torrents(core.list.items());
    run.list_claims = list_claims_of(core.list.items());
    run.binding = core.network.adapter();
    run.peers = lab_peers();
    run.share = choice.keep_sharing;
    runtime_->spawn(share_in_background(*runtime_, context_, kept_, starting_, std::move(run)));
}

void TorrentServices::remove_torrent(const model::Item& item, bool with_files,
                                     std::vector<fs::path> claimed) {
    if (!item.torrent || item.torrent->hash.empty() || !runtime_) return;
    Removal removal;
    removal.key = platform::to_ascii_lower(item.torrent->hash);
    removal.torrents = context_->torrents_folder();
    // A request needs both the data folder and an ownership record. If either is missing it stays
    // empty, and a removal that includes the files then ends in a failure message with the files
    // left in place.
    if (removal.torrents && item.torrent->ownership) removal.request = request_of(item, *removal.torrents);
    removal.with_files = with_files;
    removal.claimed = std::move(claimed);
    removal.name = item.file_name;
    // Without a running session the next start drops it from the saved list: the list no longer knows it.
    removal.session = borrow_torrent_session(*context_->slot);
    // Busy until the removal is through: the same torrent is not added again meanwhile.
    {
        std::lock_guard hold(in_use_->mutex);
        in_use_->value.insert(removal.key);
    }
    runtime_->spawn(blocking_work(
        *runtime_, [context = context_, in_use = in_use_, removal = std::move(removal)]() mutable {
            // Copied before the removal is moved away. The key leaves the busy set after a failed
            // removal as well as a finished one, because failures are handled inside
            // remove_in_background.
            const std::string key = removal.key;
            remove_in_background(*context, std::move(removal));
            std::lock_guard hold(in_use->mutex);
            in_use->value.erase(key);
        }));
}

void TorrentServices::shutdown() {
    context_->consent->close();
    // No work starts a session from now on; the work on the running one (a magnet's look-up waits minutes)
    // stops waiting, so the gate below is ours within moments.
    context_->gate->closing.store(true);
    torrent::SessionPtr session;
    {
        // Taking the session out under the slot's lock means later borrowers find none, while this
        // function keeps it for the cancelling and the shutdown below.
        std::lock_guard hold(context_->slot->mutex);
        session = std::move(context_->slot->session);
        context_->slot->session.reset();
    }
    context_->running_options->set(std::nullopt);
    if (session) torrent::cancel_session_waits(*session);
    std::unique_lock closing(context_->gate->mutex);
    // Set while the gate's mutex is held: work already inside has ended by then, and work that
    // gets the mutex afterwards finds the gate closed.
    context_->gate->closed = true;
    if (session) torrent::shutdown_torrent_session(*session);
    // Released before the joins. A look-up still on its way to the gate needs this mutex to be
    // turned away, and joining it with the lock held would wait for ever.
    closing.unlock();
    // The look-ups end at once now: their waits were cancelled, and the closed gate turns the rest away.
    lookups_->join();
    readings_->join();
    fetches_->join();
    // The kept files' changes queued so far are made before the program ends.
    kept_->files.close();
}

std::optional<TorrentTabData> TorrentServices::torrent_tab_data(std::uint64_t id) {
    const CoreParts& core = bound_core();
    const model::Item* item = core.list.find_item(id);
    if (!item || !item->torrent || item->torrent->hash.empty()) return std::nullopt;
    const auto task = core.jobs.tasks.find(id);
    // Tells a torrent that is starting or stopping from one that is not running at all: without
    // session data the first gets empty tabs, the second gets none.
    const bool torrent_run =
        task != core.jobs.tasks.end() && dynamic_cast<const TorrentRun*>(task->second.other.get()) != nullptr;
    std::optional<TorrentTabData> data;
    if (const torrent::SessionPtr session = borrow_torrent_session(*context_->slot))
        data = gather_torrent_tab_data(*session, platform::to_ascii_lower(item->torrent->hash), file_rows_);
    // A run whose session is not there (yet, or any more) shows its tabs empty.
    if (!data && torrent_run) data = TorrentTabData{};
    return data;
}

// The id is not looked up here, so a download that has left the list meanwhile is left to
// apply_file_choice. The torrents port is handed along with the store for the engine's side of the
// choice.
void TorrentServices::choose_torrent_files(std::uint64_t id, TorrentFileChoice choice) {
    const CoreParts& core = bound_core();
    apply_file_choice(core.starter().store, *core.ports.torrents, id, choice);
}

}  // namespace kzo::app

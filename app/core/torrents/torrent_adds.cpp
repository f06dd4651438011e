// The torrent services' adds: a request's torrent (a remote call, a feed's rule, a magnet kept waiting)
// looked up and added, the Add torrent window's look-up and chosen torrent, and why an add is refused.
#include "app/core/torrents/torrent_services.hpp"

#include <algorithm>

#include "app/core/app_core.hpp"
#include "app/core/commands/add_downloads.hpp"
#include "app/core/commands/destination_claims.hpp"
#include "app/core/commands/services_request.hpp"
#include "app/core/commands/start_download.hpp"
#include "app/core/intake/upkeep/notices.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/ports/io_error_notice.hpp"
#include "app/core/ports/service_callbacks.hpp"
#include "app/core/torrents/adding/add_torrent_lookup.hpp"
#include "app/core/torrents/lists/public_list_apply.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/links/packages.hpp"
#include "app/core/view/list/free_name.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "ipc/form_encoding.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/text/text.hpp"
#include "torrent/session.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_folder.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo::torrents";

// The list's address of a torrent: its hash (both for a hybrid, the version 2 one alone for such a torrent),
// its name, the trackers the program would ask, and the mark when its files go straight into the folder.
std::string stored_magnet_link(const TorrentListing& listing, bool direct) {
    // A torrent of version 2 alone has no version 1 hash, so its `hash` is the first 40 of the
    // version 2 hash's 64 hex digits. A hybrid's `hash` differs from that prefix, and it gets both
    // topics in its address.
    const bool v2_only = listing.hash_v2 && listing.hash == listing.hash_v2->substr(0, 40);
    std::string url =
        v2_only ? "magnet:?xt=urn:btmh:1220" + *listing.hash_v2 + "&dn=" + ipc::form_encode(listing.name)
                : model::build_magnet_link(listing.hash, listing.name);
    if (listing.hash_v2 && !v2_only) url += "&xt=urn:btmh:1220" + *listing.hash_v2;
    // These are the trackers in the listing's own bytes, less those tracker_allowed turns down.
    // Each is encoded because an "&" inside a tracker's address would otherwise end the parameter
    // early.
    for (const std::string& tracker : torrent::torrent_trackers(listing.bytes))
        if (torrent::tracker_allowed(tracker, false)) url += "&tr=" + ipc::form_encode(tracker);
    return direct ? model::mark_magnet_direct(url) : url;
}

// Where a request's torrent goes: the folder it asks for, the one the server was given, or its category's.
fs::path requested_folder(const CoreParts& core, const TorrentRequest& request) {
    // The first that is set wins: with a folder override in place the category no longer matters,
    // and a request without a category counts as Torrents.
    if (request.folder) return *request.folder;
    if (core.downloads_folder_override) return fs::path(*core.downloads_folder_override);
    return category_folder(*core.settings,
                           request.category.value_or(model::CategoryKind{model::Category::Torrents}),
                           core.default_download_folder);
}

// A magnet listed while its file list is looked up: in the list without its torrent yet.
bool waits_for_file_list(const model::Item& item) {
    // An item whose look-up failed has status Error, so it does not match here and
    // look_up_kept_magnets leaves it alone.
    return !item.torrent && !item.remote && item.status == model::DownloadStatus::Queued &&
           model::is_magnet(item.url);
}

}  // namespace

// True for a magnet or a .torrent still to be read means only that the request was taken:
// collect_remote_torrents adds it later or says why not. A request that brings the torrent's bytes
// is settled within the call, and its answer carries the new id or the refusal.
TorrentTaken TorrentServices::add_torrent_request(TorrentRequest request) {
    const CoreParts& core = bound_core();
    if (!runtime_) return false;
    if (request.torrent_data) return add_held_torrent(core, request);
    // Listed (and so saved) before the caller hears "ok": a stop or a crash during the look-up keeps it.
    std::optional<std::uint64_t> item = request.magnet ? list_waiting_magnet(core, request) : std::nullopt;
    // A .torrent file is only read: it never waits behind the magnets waiting for peers.
    auto slot = spawn_torrent_listing(request.magnet ? *lookups_ : *readings_, context_,
                                      known_torrents(core.list.items()), request, listing_limit,
                                      core.network.adapter());
    // `item` is empty for a .torrent and for a magnet whose torrent the list already has. Such a
    // job still runs, but collect_remote_torrents then has no list entry to replace or to put
    // back.
    pending_.push_back({std::move(slot), std::move(request), item});
    return true;
}

// Looks at the bytes alone, not at the list or the disk, so nullopt does not promise that an add
// will succeed.
std::optional<std::string> TorrentServices::torrent_bytes_refusal(std::string_view bytes) {
    auto checked = torrent::check_listed_torrent(bytes);
    if (checked) return std::nullopt;
    return torrent::describe(checked.error());
}

std::optional<std::uint64_t> TorrentServices::list_waiting_magnet(const CoreParts& core,
                                                                  const TorrentRequest& request) {
    // An empty hash means the link gave none that could be read. The magnet is listed all the
    // same, and take_listing compares again once the look-up has found the hash.
    const std::string hash = magnet_known_hash(*request.magnet);
    if (!hash.empty() && known_torrents(core.list.items()).contains(hash)) return std::nullopt;
    auto address = net::Url::parse(*request.magnet);
    const std::string name = address ? magnet_display_name(*address) : *request.magnet;
    const Starter st = core.starter();
    NewDownload download;
    download.url = *request.magnet;
    // The next free name, as any new download's: files left at its name are not the magnet's.
    download.dest =
        free_name_beside_fitted(requested_folder(core, request), engine::safe_file_name(name),
                                NamingContext{live_items(st.store), 0, *st.store.jobs.paths, free_test()});
    download.category = request.category.value_or(model::CategoryKind{model::Category::Torrents});
    download.description = name;
    download.source = SourceLabel::MagnetLink;
    return add_to_list(st.store, st.settings, std::move(download),
                       [&](model::Item& item) { item.assistant = request.assistant; });
}

// Builds the request again from the list's item, for a magnet whose first request is gone. Giving
// the folder outright keeps the download where it was listed, even if the category's folder or the
// override has changed since.
void TorrentServices::look_up_listed_magnet(const CoreParts& core, const model::Item& item) {
    TorrentRequest request;
    request.magnet = item.url;
    request.folder = item.dest.parent_path();
    request.category = item.category;
    request.assistant = item.assistant;
    auto slot = spawn_torrent_listing(*lookups_, context_, known_torrents(core.list.items()), request,
                                      listing_limit, core.network.adapter());
    pending_.push_back({std::move(slot), std::move(request), item.id});
}

namespace {

// Says why nothing was added: a magnet link replaces the shown notice; a .torrent the user picked in the
// window tells it in the window's own notice.
void show_listing_failure(const CoreParts& core, const TorrentRequest& request, const std::string& error) {
    if (request.magnet) {
        core.current_notice = WorkerNotice{
            std::string(kMagnetFailureTitle),
            notice_message("A magnet link's files could not be looked up: {error}", {{"error", error}})};
        return;
    }
    core.pending_notice = Notice{
        "Open torrent file", notice_message("The torrent could not be read: {error}", {{"error", error}})};
}

}  // namespace

// Never waits for a look-up: jobs without an outcome go back to pending_ in their old order, and
// the finished ones are handled afterwards. Splitting the work this way means that no slot's mutex
// is held while the list is edited.
void TorrentServices::collect_remote_torrents() {
    const CoreParts& core = bound_core();
    std::vector<Pending> waiting;
    std::vector<std::pair<Pending, TorrentListingOutcome>> done;
    // pending_ is emptied here and refilled before the first finished job is handled, so the adds
    // below see only the look-ups that are still running.
    for (Pending& job : std::exchange(pending_, {})) {
        std::unique_lock hold(job.slot->mutex);
        if (!job.slot->outcome) {
            hold.unlock();
            waiting.push_back(std::move(job));
            continue;
        }
        auto outcome = std::move(*job.slot->outcome);
        hold.unlock();
        done.emplace_back(std::move(job), std::move(outcome));
    }
    pending_ = std::move(waiting);
    for (auto& [job, outcome] : done) {
        // A listed magnet's item makes way for its torrent, whose destination it claims; it comes back
        // saying why when the torrent is not added. One removed meanwhile wants nothing more.
        std::optional<model::Item> kept;
        if (job.kept_item) {
            const model::Item* item = core.list.find_item(*job.kept_item);
            if (!item) {
                log::info(kLogTarget, "torrents: a magnet left the list while it was looked up");
                continue;
            }
            // A full copy, taken before the removal ends the item that the pointer refers to. It
            // is what goes back into the list if the add fails.
            kept = *item;
            core.list.remove_item(*job.kept_item);
        }
        // No failure means that the torrent was added or that the list had it already. In both
        // cases the magnet's own entry stays removed.
        const std::optional<JobFailure> failure = take_listing(core, job.request, outcome);
        if (kept && failure) {
            // The id is read before `kept` is moved into the list, because the status and the log
            // line are then set through it.
            const std::uint64_t id = kept->id;
            const std::string shown = job_failure_text(*failure);
            core.list.add_item(std::move(*kept));
            core.list.set_status(id, model::DownloadStatus::Error, shown);
            core.list.edit(id, [&](model::Item& back) { add_log_line(back, shown, *core.list.clock); });
        }
    }
}

namespace {

// As a request's torrent is added: every file, its own folder, started unless it waits in a queue.
AddTorrentResult request_result(const torrent::ListedTorrent& listed, const fs::path& folder,
                                const TorrentRequest& request) {
    // only_files stays unset, which finish_add_torrent reads as every file being chosen.
    AddTorrentResult result;
    result.listing = listing_from(listed);
    result.folder = folder;
    result.category = request.category.value_or(model::CategoryKind{model::Category::Torrents});
    result.start_now = !request.later;
    // A request for later without a queue is listed but neither queued nor started.
    if (request.later) result.queue = request.queue;
    result.magnet = request.magnet.has_value();
    result.no_progress_window = true;
    result.assistant = request.assistant;
    return result;
}

}  // namespace

bool TorrentServices::held_torrents_proxied() const {
    // Without options the settings want a proxy they do not name: refused as a proxied session would.
    auto options = context_->options->get();
    return !options || options->proxy_url.has_value();
}

TorrentTaken TorrentServices::add_held_torrent(const CoreParts& core, const TorrentRequest& request) {
    auto listed = torrent::list_torrent_bytes(*request.torrent_data, held_torrents_proxied());
    if (!listed) return TorrentTaken::refused("not-a-torrent", torrent::describe(listed.error()));
    // Usable only once `listed` holds a torrent, as it logs the torrent's name; the unreadable
    // case above therefore returns without it.
    auto refuse = [&](std::string code, std::string why) {
        log::info(kLogTarget, "remote control: " + listed->name + ": not added: " + why);
        return TorrentTaken::refused(std::move(code), std::move(why));
    };
    if (known_torrents(core.list.items()).contains(listed->info_hash))
        return refuse("already-listed", add_refusal_log_text({AddRefusalKind::AlreadyListed, {}}));
    const fs::path folder = requested_folder(core, request);
    // Any path returned here refuses the whole torrent, so a request does not take over files that
    // are already in the folder.
    if (!torrent::list_torrent_file_paths(*listed, folder, true).empty())
        return refuse("files-exist", "its files are already in " + folder.string());
    AddTorrentResult result = request_result(*listed, folder, request);
    // finish_add_torrent asks the same question, but it answers with a notice in the window and an
    // empty id. Asking first lets the caller be told "busy" or "claimed".
    if (auto refused = chosen_torrent_refusal(core, result))
        return refuse(refused->kind == AddRefusalKind::Busy ? "busy" : "claimed",
                      add_refusal_log_text(*refused));
    // Passing this pointer makes finish_add_torrent write the .torrent before it returns, so that
    // a failed write reaches the caller and leaves no entry in the list.
    std::optional<platform::IoError> unkept;
    const std::optional<std::uint64_t> id = finish_add_torrent(core, std::move(result), &unkept);
    // A failed write also leaves `id` empty, so it is tested first; otherwise the caller would get
    // the vaguer "not-added".
    if (unkept) return refuse("not-saved", "the torrent could not be saved: " + unkept->text);
    if (!id) return refuse("not-added", "the torrent was not added");
    TorrentTaken added(true);
    added.id = id;
    return added;
}

// Turns one finished look-up into a download. nullopt covers both an added torrent and one the
// list already has; a JobFailure is the text that collect_remote_torrents writes on the magnet's
// restored entry.
std::optional<JobFailure> TorrentServices::take_listing(const CoreParts& core, const TorrentRequest& request,
                                                        const TorrentListingOutcome& outcome) {
    if (const auto* failure = std::get_if<JobFailure>(&outcome)) {
        // A magnet of a torrent the list has is that, whatever the engine answered its listing.
        const std::string hash = magnet_known_hash(request.magnet.value_or(""));
        // Items are tested one at a time so that the match can be named in the log. An empty hash
        // matches none, and the failure is then reported as it came.
        auto known = std::ranges::find_if(core.list.items(), [&](const model::Item& i) {
            return !hash.empty() && known_torrents({i}).contains(hash);
        });
        if (known != core.list.items().end()) {
            log::info(kLogTarget, known->description + ": this torrent is in the list already");
            return std::nullopt;
        }
        log::warn(kLogTarget,
                  "remote control: a torrent could not be read: " + job_failure_log_text(*failure));
        // The log gets every failure that reaches this point, but the window shows a notice only
        // when the request asked for one.
        if (request.show_failure) show_listing_failure(core, request, job_failure_text(*failure));
        return *failure;
    }
    const auto& listed = std::get<torrent::ListedTorrent>(outcome);
    // The look-up was given the list's torrents as they stood when it began. The same torrent may
    // have been added since, so the present list is asked again.
    if (known_torrents(core.list.items()).contains(listed.info_hash)) {
        log::info(kLogTarget, listed.name + ": this torrent is in the list already");
        return std::nullopt;
    }
    const fs::path folder = requested_folder(core, request);
    if (!torrent::list_torrent_file_paths(listed, folder, true).empty()) {
        log::info(kLogTarget,
                  "remote control: " + listed.name + ": its files are already in " + folder.string());
        return JobFailure(
            engine::RunError::Message{"its files are already in {folder}", {{"folder", folder.string()}}});
    }
    // Called without `unkept`, so the .torrent is written in the background, and a failed write
    // shows as a notice while the download stays listed.
    if (!finish_add_torrent(core, request_result(listed, folder, request)))
        return JobFailure(CatalogueText{"the torrent was not added"});
    return std::nullopt;
}

// Lets go of every pending look-up, including one that has finished but was not collected. Jobs
// without a list entry, such as a .torrent still being read, are dropped without a log line.
void TorrentServices::keep_waiting_torrents() {
    const CoreParts& core = bound_core();
    for (Pending& job : std::exchange(pending_, {})) {
        // Listed from its add: the list file has it, waiting to be looked up again.
        const model::Item* item = job.kept_item ? core.list.find_item(*job.kept_item) : nullptr;
        if (!item) continue;
        log::info(kLogTarget, "torrents: " + item->description +
                                  " was still being looked up; the list keeps it for the next start");
    }
}

void TorrentServices::look_up_kept_magnets(const CoreParts& core) {
    // The flag is set only once there is a runtime, so a call that comes too early does not use up
    // the single pass.
    if (kept_looked_up_ || !runtime_) return;
    kept_looked_up_ = true;
    for (const model::Item& item : core.list.items()) {
        // A magnet added before this pass already has its job in pending_. A second job for it
        // would find the entry already replaced when its turn came.
        if (!waits_for_file_list(item) || looked_up_now(item.id)) continue;
        look_up_listed_magnet(core, item);
    }
}

bool TorrentServices::looked_up_now(std::uint64_t id) const {
    // A job without a kept item never matches, since an empty optional is not equal to any id.
    return std::ranges::any_of(pending_, [&](const Pending& job) { return job.kept_item == id; });
}

namespace {

// The new download's torrent record as the add chose it; its ownership comes with its files.
model::TorrentSpec torrent_spec_of(const AddTorrentResult& result) {
    model::TorrentSpec spec;
    spec.hash = result.listing.hash;
    spec.hash_v2 = result.listing.hash_v2;
    // Resolved from the same three values as in chosen_torrent_refusal, so the folder that was
    // checked for claims is the folder the download records.
    spec.folder =
        torrent::resolve_torrent_folder(listed_from(result.listing), result.folder, result.create_folder);
    spec.create_subfolder = result.create_folder;
    spec.files = result.only_files;
    spec.in_order = result.sequential;
    return spec;
}

}  // namespace

// With `here` set, the file is written before the return and the result is final. Otherwise
// nullopt means only that the write was queued; its result then goes to the future in
// kept_->pending and, on failure, to a notice.
std::optional<platform::IoError> TorrentServices::keep_added_torrent(const fs::path& torrents,
                                                                     const std::string& key,
                                                                     std::string bytes, bool here) {
    if (here) {
        std::optional<platform::IoError> failed = keep_torrent_file(torrents, key, bytes);
        if (failed)
            log::warn(kLogTarget, "torrents: the .torrent of " + key + " was not kept: " + failed->text);
        return failed;
    }
    // The start waits for the kept .torrent; the loop does not.
    auto promise = std::make_shared<std::promise<std::optional<platform::IoError>>>();
    {
        // The future is registered before the write is queued and before finish_add_torrent can
        // start the download. A start that follows at once therefore finds something to wait for
        // and does not read a file that is not there yet.
        std::lock_guard hold(kept_->mutex);
        kept_->pending[key] = promise->get_future().share();
    }
    // The task shares ownership of the promise, which has to outlive this call until the write is
    // through.
    kept_->files.queue(key, [promise, folder = torrents, key, bytes = std::move(bytes)] {
        // The kept .torrent, which every start reads; the download stays listed when it cannot be written.
        std::optional<platform::IoError> failed = keep_torrent_file(folder, key, bytes);
        if (failed)
            post_worker_notice(Notice{"Add torrent", notice_message("The torrent could not be saved: {error}",
                                                                    {{"error", io_error_notice(*failed)}})});
        // Set after a failure too, so a start waiting on the future goes on either way and can see
        // the error.
        promise->set_value(std::move(failed));
    });
    return std::nullopt;
}

// The common end of the window's adds and the requests' adds. The order matters: claims are
// checked before anything is written, the .torrent is kept or queued before the item is listed,
// and the item gets its torrent record before it is started. An empty result means that nothing
// was listed.
std::optional<std::uint64_t> TorrentServices::finish_add_torrent(const CoreParts& core,
                                                                 AddTorrentResult result,
                                                                 std::optional<platform::IoError>* unkept) {
    std::optional<fs::path> torrents = context_->torrents_folder();
    // Refers into `result`, so `result` must not be moved away as a whole below; only its
    // `existing` member is.
    const TorrentListing& listing = result.listing;
    if (!torrents || !runtime_ || known_torrents(core.list.items()).contains(listing.hash))
        return std::nullopt;
    model::TorrentSpec spec = torrent_spec_of(result);
    std::vector<torrent::TorrentFileEntry> entries;
    std::uint64_t size = 0;
    std::size_t real_files = 0;
    // only_files holds positions in the full list, padding files included. With a (100 bytes), a
    // padding file (28) and b (200), and only_files {0}, size becomes 100 and real_files 2; with
    // no choice made, size is 300. real_files counts unchosen files as well, so choosing one file
    // of several does not change `direct`.
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        const ListingFile& file = listing.files[i];
        entries.push_back({file.path, file.size, file.padding});
        const bool chosen =
            !result.only_files || std::ranges::find(*result.only_files, i) != result.only_files->end();
        if (!file.padding && chosen) size += file.size;
        if (!file.padding) ++real_files;
    }
    // Several files straight into the save folder: the address carries the mark the list loader reads.
    const bool direct = !result.create_folder && real_files >= 2;
    spec.ownership = new_ownership(entries);
    const fs::path dest =
        torrent_destination(listing, result.folder, result.only_files, result.create_folder);
    // add_chosen_torrent and add_held_torrent have asked this already, but take_listing has not.
    // For a looked-up torrent this is the check that keeps two downloads off one path.
    if (auto refused = chosen_torrent_refusal(core, result)) {
        log::info(kLogTarget, listing.name + ": not added: " + add_refusal_log_text(*refused));
        core.pending_notice =
            Notice{"Add torrent", NoticeText::of(*refused, add_refusal_text, add_refusal_log_text)};
        return std::nullopt;
    }
    // A copy, because the public trackers are merged into these bytes alone. stored_magnet_link
    // reads listing.bytes further down and so lists only the torrent's own trackers.
    std::string bytes = listing.bytes;
    std::optional<std::string> public_note;
    if (core.settings->torrent_public_trackers)
        if (auto list = current_public_trackers(
                *public_list_, public_list_address(core.settings->torrent_public_trackers_url))) {
            // Recorded whatever the outcome, so a private torrent is not offered this version again.
            auto [merged, outcome] = apply_public_list(std::move(bytes), list->trackers);
            bytes = std::move(merged);
            spec.public_list = list->fingerprint;
            public_note = public_list_message(outcome);
        }
    NewDownload download;
    download.url = stored_magnet_link(listing, direct);
    download.dest = dest;
    download.category = result.category;
    download.description = listing.name;
    download.size = size;
    download.source = result.magnet ? SourceLabel::MagnetLink : SourceLabel::TorrentFile;
    // An error comes back only when the write is done here, which is exactly when `unkept` is not
    // null, so the assignment below always has a target.
    if (auto failed = keep_added_torrent(*torrents, listing.hash, std::move(bytes), unkept != nullptr)) {
        *unkept = std::move(failed);
        return std::nullopt;
    }
    const Starter st = core.starter();
    const std::uint64_t id = add_to_list(st.store, st.settings, std::move(download));
    // Until this edit the item is a magnet without a torrent record, the shape waits_for_file_list
    // looks for. The record, the ownership and the file name go in together, ahead of any start.
    core.list.edit(id, [&](model::Item& added) {
        added.torrent = std::move(spec);
        added.assistant = result.assistant;
        record_ownership(added, *torrents, std::move(result.existing));
        // The name becomes a file name (a torrent named ".." is listed under its hash).
        added.file_name =
            direct ? torrent::safe_torrent_name(listing.name, listing.hash) : added.dest.filename().string();
        if (public_note) add_log_line(added, *public_note, *core.list.clock);
    });
    log::info(kLogTarget, "added " + listing.name + " (" + listing.hash + ")");
    // The queue is a position, checked against the queues there are now: with three queues, 2 is
    // the last that counts. A position past the end leaves the download listed, neither queued nor
    // started.
    if (!result.start_now && result.queue && *result.queue < core.list.queues().size())
        core.list.edit_queues(
            [&](std::vector<model::Queue>& queues) { queues[*result.queue].items.push_back(id); });
    else if (result.start_now)
        app::start_download(st, id, !result.no_progress_window);
    return id;
}

// Changes nothing, so it can be asked before an add and again during it. The ownership is built
// from all files, not just the chosen ones, so a claim on the path of a file left out can refuse
// the torrent too.
std::optional<AddRefusal> TorrentServices::chosen_torrent_refusal(const CoreParts& core,
                                                                  const AddTorrentResult& result) {
    const TorrentListing& listing = result.listing;
    std::vector<torrent::TorrentFileEntry> entries;
    for (const ListingFile& file : listing.files) entries.push_back({file.path, file.size, file.padding});
    const model::Ownership ownership = new_ownership(entries);
    const fs::path folder =
        torrent::resolve_torrent_folder(listed_from(listing), result.folder, result.create_folder);
    const fs::path dest =
        torrent_destination(listing, result.folder, result.only_files, result.create_folder);
    return add_refusal(core, listing.hash, torrent_destination_paths(ownership, folder, dest));
}

// `result` is moved from only after both checks have passed. After AlreadyListed, Busy or Claimed
// the caller still holds its whole choice and can offer it again, for example with another folder.
std::expected<std::uint64_t, app::AddRefusal> TorrentServices::add_chosen_torrent(AddTorrentResult& result) {
    const CoreParts& core = bound_core();
    if (known_torrents(core.list.items()).contains(result.listing.hash))
        return std::unexpected(AddRefusal{AddRefusalKind::AlreadyListed, {}});
    if (auto refused = chosen_torrent_refusal(core, result)) return std::unexpected(std::move(*refused));
    if (auto id = finish_add_torrent(core, std::move(result))) return *id;
    // The list and the claims were checked just above, so what mainly remains is a missing
    // torrents folder or runtime.
    return std::unexpected(AddRefusal{AddRefusalKind::NoSession, {}});
}

// The caller gets the slot itself and reads the outcome from it. The job is not put in pending_,
// so collect_remote_torrents does not add this torrent by itself. Without a runtime the result is
// null.
std::shared_ptr<ListingSlot> TorrentServices::look_up_window_torrent(
    const std::string& source, std::shared_ptr<PeerProgress> progress,
    const std::optional<ipc::IpcRequest>& details) {
    const CoreParts& core = bound_core();
    if (!runtime_) return nullptr;
    TorrentLookupSource looked = torrent_lookup_source(source);
    // Stays empty for a magnet, for a file, for an address that does not parse and when no details
    // came along.
    std::optional<DownloadRequest> fetch;
    // The browser's or the command line's cookies, agent and referrer go with the address they came for.
    if (auto address = looked.address ? net::Url::parse(*looked.address) : std::nullopt; address && details) {
        const RequestContext request_context = services_request_context(
            *core.settings, core.network, core.jobs.limiter, core.ports.debrid.get(), core.list.clock);
        fetch = build_download_request(request_context, *address, std::nullopt, true, *details);
    }
    // A magnet waits for peers; an address waits for its server, never on the readings' threads nor behind
    // the magnets.
    auto& workers = looked.magnet ? lookups_ : looked.address ? fetches_ : readings_;
    return spawn_window_lookup(*runtime_, workers, context_, known_torrents(core.list.items()),
                               std::move(looked), std::move(progress), listing_limit,
                               core.network.own_request_options(), {}, std::move(fetch));
}

// Busy is decided by the torrent's key and Claimed by its paths. The first claimed path found is
// the one named in the refusal.
std::optional<AddRefusal> TorrentServices::add_refusal(const CoreParts& core, const std::string& key,
                                                       const std::vector<fs::path>& paths) {
    {
        // Held for this one look only and released before collect_session_claims takes its own
        // mutex, so the two are never held together here.
        std::lock_guard hold(in_use_->mutex);
        if (in_use_->value.contains(platform::to_ascii_lower(key)))
            return AddRefusal{AddRefusalKind::Busy, {}};
    }
    // Both sides are compared as text with ASCII letters lowered: "/d/Film.mkv" and "/d/film.mkv"
    // are one path. Links are not resolved at this point; claim_torrent_destination compares by
    // canonical_path_key, which does resolve them.
    std::set<std::string> claimed;
    for (const fs::path& path : destination_claims(core.list.items(), std::nullopt,
                                                   collect_session_claims(*context_->session_claims)))
        claimed.insert(platform::to_ascii_lower(platform::lossy_utf8(path.string())));
    for (const fs::path& path : paths)
        if (claimed.contains(platform::to_ascii_lower(platform::lossy_utf8(path.string()))))
            return AddRefusal{AddRefusalKind::Claimed, platform::lossy_utf8(path.string())};
    return std::nullopt;
}

}  // namespace kzo::app

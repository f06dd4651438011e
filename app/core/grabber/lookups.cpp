/*
 * Finds out what the grabber's links point at and lists the files behind folder links. Coroutines
 * do the network work on the runtime and leave one outcome in a mutex-guarded slot, then ask for a
 * repaint; they don't touch the grabber's state. The frame work collects those outcomes, applies
 * them to the links and starts new tasks within fixed limits. A link goes from unchecked through
 * checking to online or a failure, and an online folder link may then be listed once. The
 * functions between the two halves turn an engine listing into found links and notes.
 */
#include "app/core/grabber/lookups.hpp"

#include <asio/this_coro.hpp>

#include <algorithm>
#include <map>
#include <utility>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/ftp/folder_walk.hpp"
#include "engine/naming/file_name.hpp"
#include "engine/naming/mime.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/request/page_links.hpp"
#include "engine/request/web_folder.hpp"
#include "engine/resolve/page_fetch.hpp"
#include "engine/task/one_off_client.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

constexpr std::string_view kLog = "kzo_app::grabber";

// The outcome is stored and the lock released before the repaint, so the woken window can take the
// slot at once and finds the answer there.
template <class Slot, class Outcome>
void deliver(Slot& slot, Outcome outcome, const Repaint& repaint) {
    {
        std::lock_guard lock(slot.mutex);
        slot.outcome = std::move(outcome);
    }
    if (repaint) repaint();
}

LinkAnswer answer_of(const engine::FirstAnswer& first) {
    LinkAnswer answer;
    // The size from the HTTP answer is preferred, the FTP one is the fallback; with neither it
    // stays unknown.
    answer.size = first.size ? first.size : first.ftp_size;
    answer.name = first.file_name();
    // A page that names a folder ("/") is a folder page to list.
    const auto final_url = net::Url::parse(first.final_url);
    // Both signs are needed: an HTML page at /files/ counts as a folder, while one at
    // /files/page.html, or an archive served from /files/, doesn't. The address after redirects is
    // the one judged.
    const bool html = first.mime && first.mime->starts_with("text/html");
    answer.folder = html && final_url && final_url->path().ends_with('/');
    return answer;
}

// A file the listing found, with what the folder link gives each of them.
FoundLink listed_link(const FoundLink& folder, std::string address, std::optional<std::uint64_t> size) {
    // The folder's referer, cookie and file name are left out on purpose, as they belong to the
    // folder link. Callers set the referer, and add a cookie where the files need it.
    FoundLink link;
    link.size = size;
    link.address = std::move(address);
    link.user_agent = folder.user_agent;
    link.private_window = folder.private_window;
    link.outside_only = folder.outside_only;
    return link;
}

asio::awaitable<std::expected<std::shared_ptr<engine::DownloadClient>, engine::DownloadFailure>> client_for(
    const engine::EngineRequest& request) {
    auto executor = co_await asio::this_coro::executor;
    co_return engine::one_off_client(executor, request.options);
}

std::vector<ListingNote> hub_notes(const engine::HubListing& listing, bool has_login) {
    using Kind = ListingNote::Kind;
    std::vector<ListingNote> notes;
    // Each note carries the listing's name and a count. A partial Drive listing reports the page's
    // fixed limit, other sites the number of files actually listed.
    const auto note = [&](Kind kind, std::uint64_t n) { notes.push_back({kind, listing.name, n}); };
    if (listing.partial && listing.site == engine::HubSite::GoogleDrive)
        note(Kind::DriveFirstItems, engine::kDrivePageItems);
    else if (listing.partial)
        note(Kind::FirstFiles, listing.files.size());
    if (listing.unsafe_left_out > 0) note(Kind::UnsafeLeftOut, listing.unsafe_left_out);
    if (listing.not_files_left_out > 0) note(Kind::NotFilesLeftOut, listing.not_files_left_out);
    // A gated listing is noted only without a login, and its count is 0 because the note is about
    // access, not a number of files.
    if (listing.gated && !has_login) note(Kind::Gated, 0);
    return notes;
}

// The options a download of the folder's files would sign in with.
ftp::FtpRequest ftp_request_for(const engine::EngineRequest& request) {
    // The runtime, connection and passive setting come from the download's request, so a look-up
    // connects as the download would.
    ftp::FtpRequest r;
    r.runtime = request.runtime;
    r.connection = request.options.connection;
    r.passive = request.options.ftp_passive;
    return r;
}

// An FTP folder's address with its closing "/", which the listing resolves its files against.
net::Url ftp_folder_form(const net::Url& address) {
    // Without the closing "/", joining a file name would replace the last segment. For /pub/a:b
    // the reference is "./a:b/", which joins to /pub/a:b/. If the join fails the address is used
    // as it was.
    if (address.path().ends_with('/')) return address;
    const std::string& path = address.path();
    // "./" keeps a segment with a ":" from reading as a scheme.
    return net::Url::join(address, "./" + path.substr(path.rfind('/') + 1) + "/").value_or(address);
}

}  // namespace

asio::awaitable<void> check_link(LinkTask task, std::shared_ptr<LinkCheckSlot> slot) {
    LinkCheckOutcome outcome;
    if (engine::is_ftp_scheme(task.address.scheme())) {
        // Our own FTP session, as the download's: a folder (also without its "/") is listed after this.
        auto probing = ftp::probe_ftp_address(task.address, ftp_request_for(task.request));
        // The probe tells a folder from a file in one go, so an FTP folder is marked even when its
        // address lacks the "/".
        auto probed = co_await std::move(probing);
        if (probed) {
            LinkAnswer answer;
            answer.folder = probed->folder;
            answer.size = probed->size;
            if (probed->folder)
                log::info(kLog, "link grabber: an FTP address names a folder: " + task.address.display());
            outcome = answer;
        } else {
            outcome = error_advice(probed.error());
        }
    } else {
        // The request is moved into the inspection and must not be read afterwards; the address
        // and the repaint callback stay in the task.
        auto answer = co_await engine::inspect_download(std::move(task.request), task.address);
        outcome =
            answer ? LinkCheckOutcome{answer_of(*answer)} : LinkCheckOutcome{error_advice(answer.error())};
        // Closed after answer_of has copied the size, name and folder flag; the body isn't read
        // here.
        if (answer) answer->close();
    }
    // Both branches end here with an outcome set, success or failure, so the link can leave its
    // checking state.
    deliver(*slot, std::move(outcome), task.repaint);
}

ListingOutcome folder_listing_outcome(const engine::FolderListing& listing, const FoundLink& folder) {
    ListingOutcome out;
    if (listing.partial)
        out.notes.push_back({ListingNote::Kind::FirstFiles, listing.name, listing.entries.size()});
    for (const engine::FolderEntry& entry : listing.entries) {
        FoundLink link = listed_link(folder, entry.address, entry.size);
        // The listing's name comes first and the sub-folders follow: a file in x/y of the listing
        // "pub" gets pub, x, y.
        link.package_folders.push_back(listing.name);
        link.package_folders.insert(link.package_folders.end(), entry.subfolders.begin(),
                                    entry.subfolders.end());
        // The referer is the address of the folder the file was found in, which for a sub-folder
        // differs from the one the walk began at.
        link.referer = entry.folder_address;
        out.links.push_back(std::move(link));
    }
    return out;
}

ListingOutcome page_links_outcome(const std::string& page, const std::vector<std::string>& links,
                                  const FoundLink& folder) {
    ListingOutcome out;
    for (const std::string& address : links) {
        // A page gives addresses and nothing else, so the size stays unknown until the link's own
        // look-up.
        FoundLink link = listed_link(folder, address, std::nullopt);
        link.referer = page;
        out.links.push_back(std::move(link));
    }
    return out;
}

ListingOutcome hub_listing_outcome(const engine::HubListing& listing, const FoundLink& folder,
                                   bool has_login) {
    ListingOutcome out;
    out.notes = hub_notes(listing, has_login);
    const bool drive = listing.site == engine::HubSite::GoogleDrive;
    for (const engine::HubFile& file : listing.files) {
        FoundLink link = listed_link(folder, file.address, file.size);
        // The listing's folders describe the package, the file's sub-folders its place inside it;
        // handover joins the latter below the package's folder.
        link.package_folders = listing.folders;
        link.subfolders = file.subfolders;
        link.referer = listing.page;
        // A repository's listing already says what each file is; a Drive folder's page only names them.
        link.no_lookup = !drive;
        // A Drive file takes its name from the listing, since its address isn't relied on for one.
        // It also gets the folder link's cookie, and the listing's name as its package.
        if (drive) {
            link.file_name = file.name;
            link.cookie = folder.cookie;
            link.package = listing.name;
        }
        // A checksum is set only where the listing gives one, and is marked as published rather
        // than typed by the user.
        if (file.extra)
            link.checksum = model::Hash{model::HashAlgo::Sha256, *file.extra, model::HashOrigin::Published};
        out.links.push_back(std::move(link));
    }
    return out;
}

namespace {

// A walked folder: its files are the outcome, or its failure is kept.
void take_folder_listing(const std::expected<engine::FolderListing, engine::DownloadFailure>& listing,
                         const FoundLink& folder, ListingOutcome& out,
                         std::optional<engine::DownloadFailure>& failed) {
    // On failure out is left as it was and just failed is set, so the caller decides what to
    // report.
    if (!listing) {
        failed = listing.error();
        return;
    }
    log::info(kLog, "link grabber: " + std::to_string(listing->entries.size()) + " files in a folder" +
                        (listing->partial ? ", listed in part" : ""));
    out = folder_listing_outcome(*listing, folder);
}

// A web folder index is walked page by page, any other page gives its links.
asio::awaitable<void> list_web_page(const ListingTask& task, ListingOutcome& out,
                                    std::optional<engine::DownloadFailure>& failed) {
    auto client = co_await client_for(task.link.request);
    if (!client) {
        // out and failed belong to list_folder, which waits for this coroutine, so the references
        // stay valid across each suspension.
        failed = client.error();
        co_return;
    }
    const engine::PageFetch fetch = engine::client_page_fetch(*client);
    engine::SiteRequest first{task.link.address.serialize(), task.link.request.headers, std::nullopt};
    // The page is read once, up to a size limit, and its body decides the rest: a directory index
    // starts the walk from the page already fetched, so it isn't requested again.
    auto page = co_await fetch(first, engine::kFolderPageLimit);
    if (!page) {
        failed = page.error();
    } else if (engine::is_directory_listing(page->body)) {
        // Named first: GCC 12 destroys an aggregate made inside a co_await expression twice.
        engine::ListingRequest walk{task.link.request.headers, fetch};
        auto walking = engine::list_web_folder(std::move(*page), std::move(walk));
        const auto listing = co_await std::move(walking);
        take_folder_listing(listing, task.folder, out, failed);
    } else {
        // The address the page was finally read from is used for its links and becomes their
        // referer.
        const engine::PageLinks links = engine::page_links(page->address, page->body);
        log::info(kLog, "link grabber: " + std::to_string(links.links.size()) + " links on a page");
        out = page_links_outcome(links.address, links.links, task.folder);
    }
}

}  // namespace

asio::awaitable<void> list_folder(ListingTask task, std::shared_ptr<ListingSlot> slot) {
    ListingOutcome out;
    std::optional<engine::DownloadFailure> failed;
    if (engine::is_ftp_scheme(task.link.address.scheme())) {
        // One session walks the folder and its sub-folders, signed in as the download would be.
        auto walking =
            ftp::list_ftp_folder(ftp_folder_form(task.link.address), ftp_request_for(task.link.request));
        const auto listing = co_await std::move(walking);
        take_folder_listing(listing, task.folder, out, failed);
    } else {
        auto listing_page = list_web_page(task, out, failed);
        co_await std::move(listing_page);
    }
    // A failed folder listing is logged but not put in out.failure, so the link keeps the state
    // its look-up gave it. The outcome is still delivered, because the listing would count as
    // running until it is taken.
    if (failed)
        log::info(kLog, "link grabber: a page couldn't be read: " + engine::failure_log_text(*failed));
    deliver(*slot, std::move(out), task.link.repaint);
}

asio::awaitable<void> list_hub_package(ListingTask task, engine::ListingSource source,
                                       std::shared_ptr<ListingSlot> slot) {
    ListingOutcome out;
    auto client = co_await client_for(task.link.request);
    if (!client) {
        out.failure = error_advice(client.error());
    } else {
        // The fetch works through the client, which stays in this frame until the listing has
        // ended.
        engine::ListingRequest request{task.link.request.headers, engine::client_page_fetch(*client)};
        auto listing =
            co_await engine::list_repository_files(std::move(source), task.bases, std::move(request));
        if (listing) {
            log::info(kLog, "link grabber: " + std::to_string(listing->files.size()) + " files from " +
                                std::string(engine::hub_site_name(listing->site)) +
                                (listing->partial ? ", listed in part" : "") +
                                (listing->unsafe_left_out > 0 ? ", some left out" : ""));
            out = hub_listing_outcome(*listing, task.folder, task.has_login);
        } else {
            log::info(kLog, "link grabber: a package couldn't be listed: " +
                                engine::fmt_hub_error(listing.error()));
            // Unlike list_folder, a failure goes into the outcome here, and take_listings shows it
            // on the link's row.
            out.failure = hub_failure(listing.error());
        }
    }
    deliver(*slot, std::move(out), task.link.repaint);
}

namespace {

template <class Slot>
std::optional<decltype(Slot::outcome)> take(Slot& slot) {
    // The lock is held just to move the outcome out and empty the slot, so an answer is seen once.
    // An empty result means the task hasn't delivered yet, and the frame goes on without waiting.
    std::lock_guard lock(slot.mutex);
    if (!slot.outcome) return std::nullopt;
    auto out = std::move(slot.outcome);
    slot.outcome.reset();
    return out;
}

// Step A: the listings that ended; their files, in order, with their notes as the source.
std::vector<ListingOutcome> take_listings(GrabberState& state) {
    std::vector<ListingOutcome> kept;
    for (GrabberLink& link : state.links) {
        if (!link.listing || link.listing->taken) continue;
        std::optional<std::optional<ListingOutcome>> got = take(*link.listing);
        if (!got || !*got) continue;
        // The listing stays on the link and is only marked as taken. That frees its place among
        // the running ones, and start_listings passes over the link from then on, so a folder
        // isn't listed twice.
        link.listing->taken = true;
        ListingOutcome& out = **got;
        // Once its files are in the list, the folder link itself is not something to download. An
        // address that is a folder by its form is unticked even when the listing was empty.
        if (!out.links.empty() || is_folder_link(link.address)) link.ticked = false;
        // The failure replaces the online state and the folder mark is removed, so the row reads
        // as a failed link.
        if (out.failure) {
            link.check = link_check_of(*out.failure);
            link.web_page = false;
        }
        // An empty outcome is dropped here, but notes alone are passed on, so the user still
        // learns why files were left out.
        if (!out.links.empty() || !out.notes.empty()) kept.push_back(std::move(out));
    }
    return kept;
}

bool running_listing(const GrabberLink& link) {
    return link.listing && !link.listing->taken;
}

// Step C: listings of online folder links, 2 at a time.
void start_listings(GrabberState& state, const GrabberStarters& start) {
    // Counted afresh from the links on each pass, so no counter has to be kept in step with tasks
    // that end on other threads.
    std::size_t running = static_cast<std::size_t>(std::ranges::count_if(state.links, running_listing));
    for (GrabberLink& link : state.links) {
        if (running >= kListingsAtOnce) return;
        // A link is listed once its look-up has found a folder page. Links with a cookie, links
        // marked as needing no look-up, those listed before and those already in the list are
        // passed over.
        if (!link.web_page || !std::holds_alternative<LinkOnline>(link.check) || link.offer.cookie ||
            link.offer.no_lookup || link.listing || link.in_list)
            continue;
        auto slot = std::make_shared<ListingSlot>();
        link.listing = slot;
        ++running;
        if (auto why = start.list(link, slot)) {
            // No task will fill this slot, so it is marked as taken; otherwise it would count as
            // running in later frames.
            link.listing->taken = true;
            link.check = LinkCheckFailed{*why};
        }
    }
}

// Step D: look-ups, 8 at once and 4 per host.
void start_lookups(GrabberState& state, const GrabberStarters& start) {
    std::map<std::string, std::size_t> per_host;
    std::size_t running = 0;
    // Look-ups from earlier frames count against both limits before a new one starts.
    for (const GrabberLink& link : state.links)
        if (std::holds_alternative<LinkChecking>(link.check)) {
            ++per_host[link.address.host()];
            ++running;
        }
    for (GrabberLink& link : state.links) {
        if (running >= kLookupsAtOnce) return;
        if (!std::holds_alternative<LinkUnchecked>(link.check) || link.in_list || link.offer.no_lookup ||
            link.magnet)
            continue;
        std::size_t& host = per_host[link.address.host()];
        // A full host skips only this link, so others go on. With ten links on one host and five
        // on another, four of each start and the limit of eight is reached.
        if (host >= kLookupsPerHost) continue;
        auto slot = std::make_shared<LinkCheckSlot>();
        if (auto why = start.check(link, slot)) {
            // The failed state keeps the link from being tried again in the next frame, and a
            // refusal uses up neither limit.
            link.check = LinkCheckFailed{*why};
            continue;
        }
        ++host;
        ++running;
        link.check = LinkChecking{};
        // The link holds the slot as long as its answer is awaited; take_lookups lets go of it.
        link.lookup = std::move(slot);
    }
}

model::CategoryKind category_of(const GrabberState& state, const GrabberLink& link) {
    // A magnet has no file name to judge by, so its category is fixed. Other names without a match
    // get the default category.
    if (link.magnet) return model::CategoryKind{model::Category::Torrents};
    return state.category_for ? state.category_for(link.name).value_or(model::CategoryKind{})
                              : model::CategoryKind{};
}

// A look-up's answer on its link; true when the link's package is to have its folder filled again.
bool apply_answer(GrabberState& state, GrabberLink& link, const LinkCheckOutcome& outcome) {
    if (const auto* failure = std::get_if<LinkFailure>(&outcome)) {
        link.check = link_check_of(*failure);
        // A link whose file is gone is unticked, so it isn't handed over. Other failures, such as
        // busy or login needed, keep the user's tick.
        if (std::holds_alternative<LinkOffline>(link.check)) link.ticked = false;
        return false;
    }
    const auto& answer = std::get<LinkAnswer>(outcome);
    link.check = LinkOnline{};
    link.web_page = answer.folder;
    link.size = answer.size;
    const std::string safe = engine::safe_file_name_or_empty(answer.name);
    // A name offered with the link wins over the server's. An empty or unchanged name can't alter
    // the category, so the package folder needn't be filled again.
    if (link.offer.file_name || safe.empty() || safe == link.name) return false;
    link.name = safe;
    link.category = category_of(state, link);
    return true;
}

// Step B: a category change, then the look-ups that ended.
void take_lookups(GrabberState& state, std::uint64_t generation) {
    // Runs before the answers, so that links named below are sorted by the new categories and not
    // by the old ones.
    if (generation != state.categories_generation) {
        state.categories_generation = generation;
        for (GrabberLink& link : state.links) link.category = category_of(state, link);
        fill_all_package_folders(state);
    }
    std::vector<std::size_t> touched;
    for (GrabberLink& link : state.links) {
        if (!link.lookup) continue;
        std::optional<std::optional<LinkCheckOutcome>> got = take(*link.lookup);
        if (!got || !*got) continue;
        // Let go of before the answer is applied, so the next frame doesn't look into this slot
        // again.
        link.lookup.reset();
        if (apply_answer(state, link, **got)) touched.push_back(link.package_index);
    }
    // Sorted first because unique removes just neighbouring repeats: packages 2, 0, 2 become 0, 2
    // and each folder is filled once.
    std::ranges::sort(touched);
    touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
    if (!touched.empty()) fill_package_folders(state, touched);
}

}  // namespace

bool grabber_frame_work(GrabberState& state, const GrabberStarters& start, const GrabberWorkInputs& in) {
    // All ended listings are gathered before add_links is called, so the pass over the links is
    // finished when new ones may be added to them.
    const std::vector<ListingOutcome> listed = take_listings(state);
    if (in.add_links)
        for (const ListingOutcome& out : listed) in.add_links(out.links, out.notes);
    // The answers are taken before new look-ups start: the pass an answer's wake brings starts the next
    // ones, or, with every look-up answered, nothing would wake the window again until input.
    take_lookups(state, in.categories_generation);
    // With checking turned off no new task starts, but answers of those already running are still
    // taken above.
    if (in.check_on) {
        // Follows take_lookups, so a link just found to be a folder can be listed in the same
        // frame.
        start_listings(state, start);
        start_lookups(state, start);
    }
    // Counts look-ups only; a listing still under way doesn't make this true, and its repaint
    // brings the next frame.
    return std::ranges::any_of(
        state.links, [](const GrabberLink& l) { return std::holds_alternative<LinkChecking>(l.check); });
}

}  // namespace kzo::app

/*
 * Carries the Add torrent window's record from a typed source to the result handed to the add.
 * note_lookup_started clears what the last look-up left, show_listing fills the ticks, rename and
 * tree from the answer, and add_torrent_result moves the listing out at the end. In between, the
 * edits change the record and the texts and yes/no rules are worked out from it on each call, so
 * they hold no state of their own. The ticks run parallel to the listing's files, and the presence
 * of the look-up's slot is what marks a look-up as running.
 */
#include "app/core/view/torrents/add_torrent_state.hpp"

#include <algorithm>
#include <atomic>
#include <utility>

#include "app/core/view/categories/categories.hpp"
#include "engine/net/addresses/url.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::seconds kHintAfter{30};

std::string peers_text(std::uint64_t n) {
    return i18n::format_named(i18n::plural_text(n, "{n} peer", "{n} peers"), {{"n", i18n::format_count(n)}});
}

// The peers part is worded first with its own plural, so "2 trackers: 1 peer" comes out right
// although the two numbers differ.
std::string counted(std::uint64_t n, std::string_view one, std::string_view other, std::uint64_t peers) {
    return i18n::format_named(i18n::plural_text(n, one, other),
                              {{"n", i18n::format_count(n)}, {"peers", peers_text(peers)}});
}

std::string sources_line(const PeerProgress& progress, std::uint64_t nodes) {
    const PeerCounters& c = *progress.counters;
    // Loaded once into a local, so the test and the number shown agree even if the count changes
    // meanwhile.
    const std::uint64_t trackers = progress.trackers.load();
    std::vector<std::string> parts;
    parts.push_back(trackers > 0 ? counted(trackers, "{n} tracker: {peers}", "{n} trackers: {peers}",
                                           c.from_trackers.load())
                                 : std::string(i18n::translate("No trackers")));
    parts.push_back(progress.dht_on.load() ? counted(nodes, "DHT, {n} node: {peers}",
                                                     "DHT, {n} nodes: {peers}", c.from_dht.load())
                                           : std::string(i18n::translate("DHT off")));
    if (const std::uint64_t local = c.from_local_network.load(); local > 0)
        parts.push_back(
            i18n::format_named(i18n::translate("Local network: {peers}"), {{"peers", peers_text(local)}}));
    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : "   \u00b7   ") + part;
    return line;
}

// The order of the cases matters: found peers rule out a dead network, and a DHT without nodes is
// reported before the general "no peers yet", even when there are trackers. With the DHT off and
// one tracker the general text is used; the last text needs both to be missing.
std::optional<std::string> search_hint(const PeerProgress& progress, std::uint64_t nodes) {
    const PeerCounters& c = *progress.counters;
    if (c.connected.load() > 0) return std::nullopt;
    std::string_view hint;
    const bool dht = progress.dht_on.load();
    if (c.found.load() > 0)
        hint =
            "Peers were found, but none answered yet. A firewall or a VPN may be blocking the connections.";
    else if (dht && nodes == 0)
        hint =
            "The DHT reached no one. A firewall, a VPN or the network may be blocking UDP, which the DHT "
            "and most trackers use.";
    else if (dht || progress.trackers.load() > 0)
        hint =
            "No peers yet. Few people may share this torrent, or a firewall, a VPN or the network may be "
            "blocking BitTorrent.";
    else
        hint = "This magnet link names no trackers and the DHT is off, so no peer can be found.";
    return std::string(i18n::translate(hint));
}

std::string files_text(std::uint64_t n) {
    return i18n::format_named(i18n::plural_text(n, "{n} file", "{n} files"), {{"n", i18n::format_count(n)}});
}

}  // namespace

AddTorrentState new_add_torrent_state(std::string source, std::string folder, std::set<std::string> known,
                                      bool one_folder) {
    AddTorrentState state;
    state.source = std::move(source);
    state.folder = std::move(folder);
    state.list_torrents = std::move(known);
    state.one_folder = one_folder;
    return state;
}

TorrentLookupSource torrent_lookup_source(const std::string& source) {
    TorrentLookupSource out;
    out.trimmed = std::string(platform::trim_unicode_space(source));
    // Judged on the trimmed text with its quotes still on; only the path form loses them.
    out.magnet = torrent::as_magnet_link(out.trimmed).has_value();
    std::string_view unquoted = out.trimmed;
    while (!unquoted.empty() && unquoted.front() == '"') unquoted.remove_prefix(1);
    while (!unquoted.empty() && unquoted.back() == '"') unquoted.remove_suffix(1);
    out.unquoted = std::string(unquoted);
    // The address is kept in its parsed and serialized form, which lets lookup_details compare two
    // addresses without tripping over how they were typed.
    if (auto url = net::Url::parse(out.trimmed); url && (url->scheme() == "http" || url->scheme() == "https"))
        out.address = url->serialize();
    return out;
}

void take_request_details(AddTorrentState& state, std::optional<ipc::IpcRequest> request) {
    // A missing or blank folder leaves the window's own folder and its edited mark alone.
    if (request && request->dir && !platform::trim_unicode_space(*request->dir).empty()) {
        state.folder = *request->dir;
        state.folder_edited = true;
    }
    // Moved last, since the folder is read from the request above. Passing no request drops the
    // one kept before.
    state.request = std::move(request);
}

std::optional<ipc::IpcRequest> lookup_details(const AddTorrentState& state) {
    if (!state.request || !state.request->url) return std::nullopt;
    const std::optional<std::string> address = torrent_lookup_source(state.source).address;
    const std::optional<net::Url> made_for =
        net::Url::parse(platform::trim_unicode_space(*state.request->url));
    // Both sides are serialized addresses, so spaces around the source don't matter, but a source
    // edited to another address, a path or a magnet link no longer gets the request's details.
    if (!address || !made_for || made_for->serialize() != *address) return std::nullopt;
    return state.request;
}

bool lookup_busy(const AddTorrentState& state) {
    return state.lookup_result != nullptr;
}

bool take_clipboard_magnet(AddTorrentState& state, std::string_view clipboard) {
    // A running look-up also blocks the clipboard, so the source can't change under it.
    if (!platform::trim_unicode_space(state.source).empty() || lookup_busy(state)) return false;
    std::optional<std::string> magnet = torrent::as_magnet_link(clipboard);
    if (!magnet) return false;
    state.source = std::move(*magnet);
    return true;
}

void note_lookup_started(AddTorrentState& state, std::shared_ptr<ListingSlot> slot,
                         std::shared_ptr<PeerProgress> progress, std::chrono::steady_clock::time_point now) {
    // Fixed from the source at this moment, so the source must be set before the call; later
    // typing doesn't change it, and add_torrent_result passes it on. The old ticks and tree are
    // left in place, which is why can_add and selection_summary test the listing first.
    state.magnet = torrent_lookup_source(state.source).magnet;
    state.lookup_result = std::move(slot);
    state.peer_progress = std::move(progress);
    state.lookup_started = now;
    state.listing.reset();
    state.rename = TorrentRename{};
    state.error.reset();
}

void stop_lookup(AddTorrentState& state) {
    // The flag is set through the shared progress before the slot is let go, as dropping our
    // pointer alone would not tell the task to end. The progress itself stays in the record with
    // its flag set, so the next look-up must bring a new one.
    if (state.peer_progress) state.peer_progress->stop.store(true);
    state.lookup_result.reset();
    state.lookup_started.reset();
}

namespace {

// Process-wide so that two states' trees never share a revision.
std::uint64_t next_tree_revision() {
    // The first revision handed out is 1, so a record's initial 0 never equals that of a built
    // tree.
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

}  // namespace

// Replaces everything that depends on the listing together, so that ticks, open folders and tree
// nodes keep matching by index. The listing is moved in last because the steps before it still
// read it.
void show_listing(AddTorrentState& state, TorrentListing listing) {
    state.chosen.clear();
    for (const ListingFile& file : listing.files) state.chosen.push_back(!file.padding);
    state.rename = rename_for_listing(listing);
    state.tree = build_torrent_tree(listing, state.create_folder);
    state.tree_revision = next_tree_revision();
    state.expanded = initial_expanded(state.tree);
    state.listing = std::move(listing);
}

std::string lookup_line(const AddTorrentState& state, std::chrono::steady_clock::time_point now) {
    if (!state.magnet) return std::string(i18n::translate("Reading the torrent..."));
    std::int64_t seconds = 0;
    if (state.lookup_started)
        seconds = std::chrono::duration_cast<std::chrono::seconds>(now - *state.lookup_started).count();
    // Clamped before the unsigned cast: a `now` earlier than the start would otherwise show a huge
    // number. Part seconds are cut, so 2.9 s shows as 2.
    const std::string n = i18n::format_count(static_cast<std::uint64_t>(std::max<std::int64_t>(0, seconds)));
    return i18n::format_named(i18n::translate("Getting the file list from peers...  {n} s"), {{"n", n}});
}

PeerSearchLines peer_search_lines(const PeerProgress& progress, std::uint64_t dht_nodes,
                                  std::optional<std::chrono::steady_clock::time_point> started,
                                  std::chrono::steady_clock::time_point now) {
    PeerSearchLines lines;
    // The counters are used without a test, so the progress must come with them set.
    const PeerCounters& c = *progress.counters;
    // The furthest stage wins: with 12 peers found and 1 connected, the line speaks of the 1.
    if (const std::uint64_t n = c.connected.load(); n > 0)
        lines.status =
            i18n::format_named(i18n::plural_text(n, "Connected to {n} peer, getting the file list...",
                                                 "Connected to {n} peers, getting the file list..."),
                               {{"n", i18n::format_count(n)}});
    else if (const std::uint64_t found = c.found.load(); found > 0)
        lines.status = i18n::format_named(
            i18n::plural_text(found, "Found {n} peer, connecting...", "Found {n} peers, connecting..."),
            {{"n", i18n::format_count(found)}});
    else
        lines.status = std::string(i18n::translate("Looking for peers..."));
    lines.sources = sources_line(progress, dht_nodes);
    // Without a start time it counts as early, so no hint appears. At 29.9 s there is none yet;
    // from exactly 30 s search_hint decides, and it still gives none once a peer is connected.
    const bool early = !started || now - *started < kHintAfter;
    if (!early) lines.hint = search_hint(progress, dht_nodes);
    return lines;
}

std::size_t real_file_count(const TorrentListing& listing) {
    return static_cast<std::size_t>(std::ranges::count(listing.files, false, &ListingFile::padding));
}

std::string listing_summary(const TorrentListing& listing) {
    std::uint64_t size = 0;
    for (const ListingFile& file : listing.files)
        if (!file.padding) size += file.size;
    return i18n::format_named(i18n::translate("{name}  ({files}, {size})"),
                              {{"name", listing.name},
                               {"files", files_text(real_file_count(listing))},
                               {"size", size_text_wide(size)}});
}

// Padding is left out even if ticked, and without a listing the text shows zero files. Real files
// of 700 and 300 bytes with only the first ticked count as one file and 700 bytes.
std::string selection_summary(const AddTorrentState& state) {
    std::uint64_t count = 0, size = 0;
    if (state.listing)
        for (std::size_t i = 0; i < state.listing->files.size() && i < state.chosen.size(); ++i)
            if (state.chosen[i] && !state.listing->files[i].padding) {
                ++count;
                size += state.listing->files[i].size;
            }
    return i18n::format_named(i18n::translate("Selected: {files}, {size}"),
                              {{"files", files_text(count)}, {"size", size_text_wide(size)}});
}

// A folder's new name means nothing when no folder is made, so with create_folder off a folder
// rename is neither editable nor a reason to refuse. A single file's rename counts either way.
bool rename_counts(const AddTorrentState& state) {
    return state.create_folder || !state.rename.folder;
}

std::string add_torrent_error_text(const AddTorrentError& error) {
    if (const auto* refusal = std::get_if<AddRefusal>(&error)) return add_refusal_text(*refusal);
    return job_failure_text(std::get<JobFailure>(error));
}

// A look-up or add error hides a rename problem until it is cleared.
std::optional<std::string> shown_problem(const AddTorrentState& state) {
    if (state.error) return add_torrent_error_text(*state.error);
    if (!rename_counts(state)) return std::nullopt;
    return rename_problem_text(state.rename);
}

bool rename_editable(const AddTorrentState& state) {
    return state.listing && !lookup_busy(state) && rename_counts(state);
}

// Needs a listing with no look-up running, a folder that isn't blank, at least one ticked real
// file, and a rename that passes wherever rename_counts says it matters. Ticked padding alone is
// not enough.
bool can_add(const AddTorrentState& state) {
    if (!state.listing || lookup_busy(state)) return false;
    if (platform::trim_unicode_space(state.folder).empty()) return false;
    bool any = false;
    for (std::size_t i = 0; i < state.listing->files.size() && i < state.chosen.size(); ++i)
        any = any || (state.chosen[i] && !state.listing->files[i].padding);
    if (!any) return false;
    return !rename_counts(state) || !check_rename(state.rename);
}

void select_all_files(AddTorrentState& state) {
    if (!state.listing) return;
    state.chosen.clear();
    for (const ListingFile& file : state.listing->files) state.chosen.push_back(!file.padding);
}

void select_no_files(AddTorrentState& state) {
    // Keeps the length, so the ticks still match the files one to one.
    state.chosen.assign(state.chosen.size(), false);
}

void rebuild_torrent_tree(AddTorrentState& state) {
    if (!state.listing) return;
    state.tree = build_torrent_tree(*state.listing, state.create_folder);
    // The new number tells a view that rows kept from the earlier tree are out of date.
    state.tree_revision = next_tree_revision();
}

void apply_rename_edit(AddTorrentState& state) {
    if (!state.listing) return;
    // Goes before the rebuild, because the tree is made from the listing. The typed texts stay in
    // the record even when refused, so shown_problem can go on naming them.
    apply_rename(state.rename, *state.listing);
    rebuild_torrent_tree(state);
}

fs::path torrent_goes_to(const AddTorrentState& state) {
    if (!state.listing) return {};
    // Expands the folder text the same way as add_torrent_result, so the place shown and the place
    // handed on start from the same folder.
    return torrent_destination(*state.listing, expand_user_folder(state.folder), std::nullopt,
                               state.create_folder);
}

// The listing is used without a test, so call this only when one is present, as can_add requires.
AddTorrentResult add_torrent_result(AddTorrentState& state, std::vector<PathFacts> existing) {
    AddTorrentResult result;
    result.existing = std::move(existing);
    result.folder = expand_user_folder(state.folder);
    bool every = true;
    std::vector<std::uint64_t> only;
    for (std::size_t i = 0; i < state.listing->files.size(); ++i) {
        const bool on = i < state.chosen.size() && state.chosen[i];
        if (on) only.push_back(i);
        // Unticked padding doesn't make the choice partial. With real files 0 and 2 and padding 1,
        // ticking 0 and 2 leaves only_files unset; unticking 2 sets it to just 0.
        if (!on && !state.listing->files[i].padding) every = false;
    }
    if (!every) result.only_files = std::move(only);
    result.listing = std::move(*state.listing);
    // Moving from the listing leaves the optional holding an emptied one, so it is reset; can_add
    // then returns false and the same listing can't be added twice.
    state.listing.reset();
    result.create_folder = state.create_folder;
    // A choice never made counts as starting at once.
    result.start_now = state.start_now.value_or(true);
    result.magnet = state.magnet;
    result.sequential = state.sequential;
    return result;
}

}  // namespace kzo::app

// The Add torrent window's rules without a window: the source's kind, the look-up's answer (an error, a
// torrent the list has, a listing with its ticks, rename, tree and folder), the status lines of the peer
// search with the hint after 30 s on a clock of the test's, when adding is possible, and the result.

#include "app/core/view/torrents/add_torrent_state.hpp"

#include <gtest/gtest.h>

#include "app/core/torrents/torrent_services.hpp"
#include "engine/failure/records.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A fixed point that the tests add their offsets to, so elapsed seconds are exact and no test has
// to wait for them.
const Clock::time_point kStart = Clock::time_point() + 1000s;

// A shown text without the isolates round its values.
std::string plain(std::string_view text) {
    return i18n::strip_isolates(text);
}

// A missing hint stays missing, so a comparison still tells "no hint" from an empty one.
PeerSearchLines plain(const PeerSearchLines& lines) {
    return {plain(lines.status), plain(lines.sources),
            lines.hint ? std::optional(plain(*lines.hint)) : std::nullopt};
}

// The default hash is the one in looking_up's magnet, so a test makes the torrent a duplicate by
// passing forty 'e' as known. In an entry the third value marks padding, which is neither ticked
// nor counted.
torrent::ListedTorrent listed(std::vector<torrent::TorrentFileEntry> files,
                              std::string hash = std::string(40, 'e')) {
    torrent::ListedTorrent t;
    t.name = "Show";
    t.info_hash = std::move(hash);
    t.files = std::move(files);
    return t;
}

// Gives a state whose look-up is under way with its answer already waiting, so the next
// take_lookup_answer finds it without a task or a thread. Until that call the state still counts
// as busy.
AddTorrentState looking_up(TorrentListingOutcome answer, std::set<std::string> known = {}) {
    AddTorrentState s = new_add_torrent_state("magnet:?xt=urn:btih:" + std::string(40, 'e'), "~/Torrents",
                                              std::move(known), false);
    auto slot = std::make_shared<ListingSlot>();
    note_lookup_started(s, slot, std::make_shared<PeerProgress>(), kStart);
    // The state shares this slot, so the outcome stays reachable after the local pointer is gone.
    // No lock is taken because only the test's own thread touches it.
    slot->outcome = std::move(answer);
    return s;
}

// The wanted values are the trimmed text, the text without quotes, whether it is a magnet, and the
// address to fetch. Quotes make even a magnet a file name, and an ftp link gets no address, so
// look_up would treat both as paths.
TEST(AddTorrentSource, MagnetPathAndAddressAreToldApart) {
    struct Case {
        std::string source;
        TorrentLookupSource want;
    };
    const Case cases[] = {
        {"  magnet:?xt=urn:btih:abc \n",
         {"magnet:?xt=urn:btih:abc", "magnet:?xt=urn:btih:abc", true, std::nullopt}},
        {"\"/home/u/a b.torrent\"", {"\"/home/u/a b.torrent\"", "/home/u/a b.torrent", false, std::nullopt}},
        {"\"magnet:?xt=urn:btih:abc\"",
         {"\"magnet:?xt=urn:btih:abc\"", "magnet:?xt=urn:btih:abc", false, std::nullopt}},
        {"https://example.test/a.torrent",
         {"https://example.test/a.torrent", "https://example.test/a.torrent", false,
          std::string("https://example.test/a.torrent")}},
        {"ftp://example.test/a.torrent",
         {"ftp://example.test/a.torrent", "ftp://example.test/a.torrent", false, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(torrent_lookup_source(c.source), c.want) << c.source;
}

// The clipboard may fill the box only while the box is blank and no look-up runs. A box holding
// one space counts as blank, and the link is trimmed but keeps its letter case.
TEST(AddTorrentSource, AMagnetOnTheClipboardFillsOnlyAnEmptyBox) {
    const std::string magnet = "magnet:?xt=urn:btih:" + std::string(40, 'a');
    struct Case {
        std::string what, typed, clipboard;
        bool busy;
        std::optional<std::string> source;  // none: the box keeps what it had
    } cases[] = {
        {"a magnet", "", magnet, false, magnet},
        {"trimmed, any letter case", "", "  MAGNET:?xt=urn:btih:x \n", false, "MAGNET:?xt=urn:btih:x"},
        {"the user typed first", "/tmp/a.torrent", magnet, false, std::nullopt},
        {"white space is no typing", " ", magnet, false, magnet},
        {"a web address is no magnet", "", "https://example.org/a.torrent", false, std::nullopt},
        {"a .torrent path is no magnet", "", "/tmp/a.torrent", false, std::nullopt},
        {"an empty clipboard", "", "", false, std::nullopt},
        {"a look-up runs", "", magnet, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AddTorrentState s = new_add_torrent_state(c.typed, "~/Torrents", {}, false);
        // The slot is left empty, so the look-up stays under way for the rest of the row.
        if (c.busy)
            note_lookup_started(s, std::make_shared<ListingSlot>(), std::make_shared<PeerProgress>(), kStart);
        // The return value must agree with what happened to the box: true exactly when the text
        // was taken, and on a refusal the typed text stays as it was, spaces included.
        EXPECT_EQ(take_clipboard_magnet(s, c.clipboard), c.source.has_value());
        EXPECT_EQ(s.source, c.source.value_or(c.typed));
    }
}

TEST(AddTorrentSource, TheRequestsFolderIsTheWindowsAndItsCookiesGoOnlyToTheAddressTheyCameFor) {
    const std::string address = "https://files.example.test/a.torrent";
    struct Case {
        std::string what, source;
        std::optional<std::string> url, dir;
        std::string folder;  // shown, and kept when the listing arrives
        bool details;        // the look-up fetches with the request
    } cases[] = {
        {"a command line's folder", address, address, "/srv/in", "/srv/in", true},
        {"a blank folder is none", address, address, " ", "~/Torrents", true},
        {"no folder", address, address, std::nullopt, "~/Torrents", true},
        {"the same address written otherwise", address, "HTTPS://files.example.test/a.torrent", std::nullopt,
         "~/Torrents", true},
        {"another address", "https://files.example.test/b.torrent", address, std::nullopt, "~/Torrents",
         false},
        {"a magnet has no address to fetch", "magnet:?xt=urn:btih:" + std::string(40, 'a'),
         "magnet:?xt=urn:btih:" + std::string(40, 'a'), "/srv/in", "/srv/in", false},
        {"a request without an address", address, std::nullopt, std::nullopt, "~/Torrents", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ipc::IpcRequest request;
        request.url = c.url;
        request.dir = c.dir;
        // Set in every row, so the rows without details prove that the cookies are held back and
        // not merely absent.
        request.cookies = "session=7";
        AddTorrentState s = new_add_torrent_state(c.source, "~/Torrents", {}, false);
        take_request_details(s, request);
        EXPECT_EQ(s.folder, c.folder);
        const std::optional<ipc::IpcRequest> details = lookup_details(s);
        ASSERT_EQ(details.has_value(), c.details);
        if (details) {
            EXPECT_EQ(details->cookies, "session=7");
        }
        auto slot = std::make_shared<ListingSlot>();
        note_lookup_started(s, slot, std::make_shared<PeerProgress>(), kStart);
        slot->outcome = listed({{"a", 1, false}});
        EXPECT_TRUE(take_lookup_answer(s, "/d/Torrents"));
        // take_lookup_answer replaces the folder unless folder_edited is set. The request's
        // "/srv/in" must therefore count as edited, while the untouched "~/Torrents" gives way to
        // "/d/Torrents".
        EXPECT_EQ(s.folder, c.folder == "~/Torrents" ? "/d/Torrents" : c.folder);
    }
    AddTorrentState typed = new_add_torrent_state(address, "~/Torrents", {}, false);
    ipc::IpcRequest request;
    request.url = address;
    take_request_details(typed, request);
    // The source changes after the request was taken, so the match has to be made when
    // lookup_details is called, not when the request arrives.
    typed.source = "https://files.example.test/other.torrent";
    EXPECT_FALSE(lookup_details(typed)) << "the user typed another address";
    // Taking no request also drops the one kept before, so its cookies cannot linger into a later
    // look-up.
    take_request_details(typed, std::nullopt);
    EXPECT_FALSE(typed.request);
}

TEST(AddTorrentAnswer, AnErrorADuplicateOrAListingWithItsTicksRenameTreeAndFolder) {
    // A failure also ends the look-up: the answer counts as taken, the window is no longer busy,
    // and the error is what shown_problem gives.
    AddTorrentState failed = looking_up(PlainText{"the metadata did not arrive"});
    EXPECT_TRUE(take_lookup_answer(failed, "/d/Torrents"));
    EXPECT_FALSE(lookup_busy(failed));
    EXPECT_EQ(shown_problem(failed), "the metadata did not arrive");
    EXPECT_FALSE(failed.listing);

    // The known set holds the answer's hash, so the duplicate is refused before show_listing runs.
    // That is why there is neither a listing nor a tree.
    AddTorrentState known = looking_up(listed({{"a", 1, false}}), {std::string(40, 'e')});
    EXPECT_TRUE(take_lookup_answer(known, "/d/Torrents"));
    EXPECT_EQ(known.error, AddTorrentError(AddRefusal{AddRefusalKind::AlreadyListed, {}}));
    EXPECT_FALSE(known.listing);
    EXPECT_TRUE(known.tree.empty()) << "no file tree";

    // Two real files with a padding entry between them, so a mix-up of torrent indexes and visible
    // files would show in the ticks.
    AddTorrentState s =
        looking_up(listed({{"S\\a.mkv", 5, false}, {".pad\\0", 3, true}, {"S\\b.mkv", 7, false}}));
    EXPECT_TRUE(take_lookup_answer(s, "/d/Torrents"));
    ASSERT_TRUE(s.listing);
    EXPECT_FALSE(s.lookup_started);
    // One tick for each entry in the torrent's order. The padding keeps its place with a false,
    // which lets index 2 still mean S\b.mkv.
    EXPECT_EQ(s.chosen, (std::vector<bool>{true, false, true}));
    EXPECT_TRUE(s.rename.folder);
    EXPECT_EQ(s.rename.name, "Show");
    // Three entries give four rows: the folders Show and S and the two real files. The padding has
    // no row.
    EXPECT_EQ(s.tree.size(), 4u);
    EXPECT_EQ(s.expanded, (std::vector<bool>{true, true, false, false})) << "depths 0 and 1 open";
    EXPECT_EQ(s.folder, "/d/Torrents") << "the default folder again while the user kept it";
    // 5 + 7 = 12 bytes; the 3 bytes of padding are left out, as is its file.
    EXPECT_EQ(plain(listing_summary(*s.listing)), "Show  (2 files, 12  Bytes)");
    // The first call exchanged the outcome for nullopt, so a second finds nothing, returns false
    // and leaves the folder alone.
    EXPECT_FALSE(take_lookup_answer(s, "/elsewhere")) << "taken once";

    AddTorrentState edited = looking_up(listed({{"a", 1, false}}));
    edited.folder = "/mine";
    edited.folder_edited = true;
    EXPECT_TRUE(take_lookup_answer(edited, "/d/Torrents"));
    EXPECT_EQ(edited.folder, "/mine");
}

// The state keeps the failure as a value and shown_problem words it at each call, so a language
// switch reaches an error that is already on show. PlainText has no translation and reads the same
// in both languages.
TEST(AddTorrentAnswer, AFailedLookUpIsShownInTheLanguageOfTheMomentItIsDrawn) {
    struct Case {
        TorrentListingOutcome answer;
        std::string english;
        std::string german;
    };
    const Case cases[] = {
        {CatalogueText{"Enter a magnet link or choose a .torrent file"},
         "Enter a magnet link or choose a .torrent file",
         "Geben Sie einen Magnet-Link ein oder wählen Sie eine .torrent-Datei"},
        {JobFailure(engine::DownloadFailure(engine::fail::FileChanged{})), "the file changed on the server",
         "die Datei hat sich auf dem Server geändert"},
        {PlainText{"the metadata did not arrive"}, "the metadata did not arrive",
         "the metadata did not arrive"},
    };
    for (const Case& c : cases) {
        AddTorrentState s = looking_up(c.answer);
        // Asserted before the language changes, since a failing ASSERT returns from the test and
        // would otherwise leave German active for the tests after it.
        ASSERT_TRUE(take_lookup_answer(s, "/d"));
        EXPECT_EQ(shown_problem(s), c.english);
        i18n::apply_language_choice("de");
        const std::optional<std::string> german = shown_problem(s);
        // English is set back before the check, because the active language is shared by the whole
        // process.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(german, c.german) << "the answer taken in English is drawn in German after the switch";
    }
    AddTorrentState known = looking_up(listed({{"a", 1, false}}), {std::string(40, 'e')});
    ASSERT_TRUE(take_lookup_answer(known, "/d"));
    // The pseudo language puts brackets round a translated text, which shows that the refusal,
    // too, is worded when it is drawn.
    i18n::set_active_language(i18n::kPseudoIndex);
    const std::optional<std::string> pseudo = shown_problem(known);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(pseudo, "\u27e6This torrent is already in the download list\u27e7");
}

TEST(AddTorrentAnswer, NothingArrivedKeepsTheLookUpAndStopLetsItGo) {
    // A path and not a magnet, so the status line speaks of reading the torrent and shows no
    // seconds or peers.
    AddTorrentState s = new_add_torrent_state("x.torrent", "/d", {}, false);
    auto slot = std::make_shared<ListingSlot>();
    note_lookup_started(s, slot, nullptr, kStart);
    // An empty slot is no answer: the call returns before stop_lookup, so the look-up goes on and
    // can be asked again.
    EXPECT_FALSE(take_lookup_answer(s, "/d"));
    EXPECT_TRUE(lookup_busy(s));
    EXPECT_EQ(lookup_line(s, kStart + 5s), "Reading the torrent...");
    stop_lookup(s);
    EXPECT_FALSE(lookup_busy(s));
    // The test still holds the slot, as a task that was let go would. After stop_lookup the state
    // no longer looks there, so the late text reaches nobody.
    slot->outcome = PlainText{"late"};
    EXPECT_FALSE(take_lookup_answer(s, "/d"));
    EXPECT_FALSE(s.error) << "a late answer is never read";
}

TEST(AddTorrentStatus, TheSecondsCountFromTheStart) {
    AddTorrentState s = looking_up(PlainText{"x"});
    EXPECT_EQ(plain(lookup_line(s, kStart)), "Getting the file list from peers...  0 s");
    // 61.9 s shows as 61: the seconds are cut, not rounded, and not split into minutes.
    EXPECT_EQ(plain(lookup_line(s, kStart + 61900ms)), "Getting the file list from peers...  61 s");
    // With no start time the count stays at 0 instead of measuring from some other point.
    s.lookup_started.reset();
    EXPECT_EQ(plain(lookup_line(s, kStart + 5s)), "Getting the file list from peers...  0 s");
}

// The hint comes at 30 s, not at 29 s, and a connected peer removes it even after 300 s. Which
// hint is given depends on whether peers were found, whether anything was there to ask, and
// whether the DHT reached a node.
TEST(AddTorrentStatus, PeerSearchLinesAndTheHintAfterThirtySeconds) {
    struct Case {
        const char* what;
        // The rows fill these members by position, so the order of the numbers matters: trackers,
        // DHT on, nodes, then the peers from trackers, DHT and local network, then found and
        // connected.
        std::uint64_t trackers;
        bool dht;
        std::uint64_t nodes, from_trackers, from_dht, local, found, connected;
        std::chrono::seconds after;
        std::string status, sources;
        std::optional<std::string> hint;
    };
    // Shared by the two rows where the search had somewhere to ask and found nobody: DHT nodes in
    // one, trackers in the other.
    const std::string no_peers =
        "No peers yet. Few people may share this torrent, or a firewall, a VPN or the network may be "
        "blocking "
        "BitTorrent.";
    const std::vector<Case> cases = {
        {"nothing named, DHT off", 0, false, 0, 0, 0, 0, 0, 0, 31s, "Looking for peers...",
         "No trackers   \u00b7   DHT off",
         "This magnet link names no trackers and the DHT is off, so no peer can be found."},
        {"early: no hint", 0, false, 0, 0, 0, 0, 0, 0, 29s, "Looking for peers...",
         "No trackers   \u00b7   DHT off", std::nullopt},
        {"singulars", 1, true, 1, 1, 1, 0, 1, 0, 5s, "Found 1 peer, connecting...",
         "1 tracker: 1 peer   \u00b7   DHT, 1 node: 1 peer", std::nullopt},
        {"found, none answered", 2, true, 40, 3, 2, 0, 5, 0, 40s, "Found 5 peers, connecting...",
         "2 trackers: 3 peers   \u00b7   DHT, 40 nodes: 2 peers",
         "Peers were found, but none answered yet. A firewall or a VPN may be blocking the connections."},
        {"connected removes the hint", 0, true, 9, 0, 4, 2, 6, 1, 300s,
         "Connected to 1 peer, getting the file list...",
         "No trackers   \u00b7   DHT, 9 nodes: 4 peers   \u00b7   Local network: 2 peers", std::nullopt},
        {"the DHT reached no one", 0, true, 0, 0, 0, 0, 0, 0, 30s, "Looking for peers...",
         "No trackers   \u00b7   DHT, 0 nodes: 0 peers",
         "The DHT reached no one. A firewall, a VPN or the network may be blocking UDP, which the DHT and "
         "most "
         "trackers use."},
        {"nodes but no peers", 0, true, 12, 0, 0, 0, 0, 0, 30s, "Looking for peers...",
         "No trackers   \u00b7   DHT, 12 nodes: 0 peers", no_peers},
        {"trackers, DHT off", 3, false, 0, 0, 0, 0, 0, 0, 30s, "Looking for peers...",
         "3 trackers: 0 peers   \u00b7   DHT off", no_peers},
    };
    for (const Case& c : cases) {
        PeerProgress p;
        p.trackers = c.trackers;
        p.dht_on = c.dht;
        p.counters->from_trackers = c.from_trackers;
        p.counters->from_dht = c.from_dht;
        p.counters->from_local_network = c.local;
        // Set apart from the counts by source, as it need not be their sum: the "singulars" row
        // has one peer from a tracker and one from the DHT, yet one found.
        p.counters->found = c.found;
        p.counters->connected = c.connected;
        // The node count is an argument of its own and not part of the progress record. Both times
        // come from kStart, so the boundary rows are exact.
        const PeerSearchLines lines = peer_search_lines(p, c.nodes, kStart, kStart + c.after);
        EXPECT_EQ(plain(lines), (PeerSearchLines{c.status, c.sources, c.hint})) << c.what;
    }
    EXPECT_FALSE(peer_search_lines(PeerProgress{}, 0, std::nullopt, kStart + 1h).hint)
        << "without a start time it counts as early";
}

// Starts from a state that can be added and breaks one condition at a time, mending it before the
// next, so each refusal has a single cause.
TEST(AddTorrentChoices, AddingNeedsAListingAChosenFileAFolderNoLookUpAndNoRenameProblem) {
    AddTorrentState s = looking_up(listed({{"S\\a", 5, false}, {".pad", 3, true}, {"S\\b", 7, false}}));
    // The answer lies in the slot but has not been taken, so the state is still looking up and has
    // no listing.
    EXPECT_FALSE(can_add(s)) << "looking up";
    ASSERT_TRUE(take_lookup_answer(s, "/d"));
    EXPECT_TRUE(can_add(s));
    EXPECT_EQ(plain(selection_summary(s)), "Selected: 2 files, 12  Bytes");
    select_no_files(s);
    EXPECT_FALSE(can_add(s));
    EXPECT_EQ(plain(selection_summary(s)), "Selected: 0 files, 0  Bytes");
    select_all_files(s);
    // Selecting all means all real files; the padding at index 1 stays unticked.
    EXPECT_EQ(s.chosen, (std::vector<bool>{true, false, true}));
    // Blanks alone are no folder.
    s.folder = "  ";
    EXPECT_FALSE(can_add(s));
    s.folder = "/d";
    // A colon is refused in a name, and the name counts here because the torrent gets a folder of
    // its own.
    s.rename.name = "bad:name";
    EXPECT_FALSE(can_add(s)) << "its own folder: the rename counts";
    EXPECT_TRUE(shown_problem(s));
    // The bad name is still there, but without a folder of its own nothing uses it, so it neither
    // blocks adding nor shows a problem.
    s.create_folder = false;
    EXPECT_TRUE(can_add(s)) << "no folder of its own: the rename is off";
    EXPECT_FALSE(shown_problem(s));
    EXPECT_FALSE(rename_editable(s));
}

TEST(AddTorrentChoices, TheResultListsOnlyTheChosenFilesUnlessAllAre) {
    for (const bool all : {true, false}) {
        // Made anew for each round, because add_torrent_result moves the listing out and leaves
        // the state unfit for a second result.
        AddTorrentState s = looking_up(listed({{"S\\a", 5, false}, {".pad", 3, true}, {"S\\b", 7, false}}));
        ASSERT_TRUE(take_lookup_answer(s, "/d"));
        if (!all) s.chosen[2] = false;
        s.start_now = false;
        s.sequential = true;
        const AddTorrentResult r = add_torrent_result(s, {});
        // With every real file ticked the list is absent, although the padding's tick is false.
        // Without S\b only index 0 is left, so the list is {0}; the padding's index 1 is not in
        // it.
        EXPECT_EQ(r.only_files, all ? std::nullopt : std::optional(std::vector<std::uint64_t>{0}));
        EXPECT_EQ(r.folder, std::filesystem::path("/d"));
        EXPECT_TRUE(r.magnet);
        EXPECT_FALSE(r.start_now);
        EXPECT_TRUE(r.sequential);
        EXPECT_TRUE(r.create_folder);
        EXPECT_EQ(r.category, model::CategoryKind{model::Category::Torrents});
        EXPECT_EQ(r.listing.hash, std::string(40, 'e'));
        EXPECT_FALSE(s.listing) << "moved out";
    }
}

TEST(AddTorrentChoices, ASingleFileRenameChangesTheSummaryAndThePathTheFileGoesTo) {
    // The padding comes first, so the one real file sits at index 1. The torrent still counts as a
    // single file, which is why the rename is of a file and not of a folder.
    AddTorrentState s = looking_up(listed({{".pad", 3, true}, {"movie.part1.mkv", 5, false}}));
    ASSERT_TRUE(take_lookup_answer(s, "/d"));
    EXPECT_FALSE(s.rename.folder);
    // The name is split at the last dot, so "part1" stays in the part the user edits and only
    // "mkv" is the extension.
    EXPECT_EQ(s.rename.name, "movie.part1");
    EXPECT_EQ(s.rename.extension, "mkv");
    EXPECT_TRUE(rename_editable(s));
    s.rename.name = "film";
    // Carries the edit over to the listing and the tree: "film" and the kept "mkv" become
    // "film.mkv" in both.
    apply_rename_edit(s);
    EXPECT_EQ(plain(listing_summary(*s.listing)), "film.mkv  (1 file, 5  Bytes)");
    EXPECT_EQ(s.tree[0].name, "film.mkv");
    // A single file goes straight into the chosen folder; the torrent's own name, Show, is no part
    // of the path.
    EXPECT_EQ(torrent_goes_to(s), std::filesystem::path("/d/film.mkv"));
}

}  // namespace
}  // namespace kzo::app

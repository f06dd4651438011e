// The grabber's look-ups and listings: the advice a failure gets, the limits the frame's work keeps (8 at
// once, 4 per host, 2 listings) and what a result does to its link, over starters that only record; then
// the real tasks against servers on loopback: a live file, a 404 with its advice, an nginx folder listed
// into links that keep their folders, an FTP folder listed on its own session (also one written without
// its closing "/", which the look-up finds to be a folder).
#include "app/core/grabber/lookups.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/net/error_texts.hpp"
#include "engine/task/network_options.hpp"
#include "i18n/active_language.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/http_test_server.hpp"
#include "testing/nginx_server.hpp"
#include "testing/vsftpd_server.hpp"

namespace kzo::app {
namespace {

// The tests climb in layers, from pure mappings of failures and listings, through the frame's
// work, to the real task bodies. Work drives grabber_frame_work with starters that keep the slots
// they are handed, and the test then fills a slot in the place of a task. Tasks runs check_link
// and list_folder to their end on a runtime and reads the slot they filled. In both, a result
// travels only through its slot, so a frame must start a look-up before a test can answer it, and
// a later frame must run before the link shows the answer.
FoundLink found(std::string address) {
    FoundLink f;
    f.address = std::move(address);
    return f;
}
// A link the frame's work must pass over even while look-ups are on.
FoundLink never_looked_up(std::string address) {
    FoundLink f = found(std::move(address));
    f.no_lookup = true;
    return f;
}
// A link that brings its own file name, which a look-up's answer must not replace.
FoundLink named(std::string address, std::string name) {
    FoundLink f = found(std::move(address));
    f.file_name = std::move(name);
    return f;
}
// A file as a listing offers it, with the folders it is to be saved under, outermost first.
FoundLink in_folders(std::string address, std::vector<std::string> folders) {
    FoundLink f = found(std::move(address));
    f.package_folders = std::move(folders);
    return f;
}
// Tasks builds its runtime with these options and drives its tasks through run_on_this_thread, so
// a result is there as soon as that call returns.
platform::RuntimeOptions own_thread() {
    platform::RuntimeOptions options;
    options.threads = 0;
    return options;
}

// The alternative held by `want` picks the check: a state is compared whole with what error_advice
// gives, a string only with the title the row would show.
TEST(ErrorAdvice, EachFailureGetsItsStateOrAdvice) {
    // A state of its own, or the advice the row shows as its title ("": the failure's own text).
    using Want = std::variant<LinkFailure, std::string>;
    struct Case {
        engine::DownloadFailure error;
        Want want;
    };
    // 404 and 410 share a state but keep their code, so FailureOffline{410} is not equal to
    // FailureOffline{404}. 402 and 405 have neither a state nor advice, and the two Refused rows
    // differ only in their kind, which alone decides whether there is advice.
    const std::vector<Case> cases{
        {net::fail::Status{401}, FailureNeedsLogin{}},
        {net::fail::Status{403}, FailureNeedsLogin{}},
        {net::fail::Status{404}, FailureOffline{404}},
        {net::fail::Status{410}, FailureOffline{410}},
        {net::fail::Status{429}, FailureBusy{}},
        {net::fail::Status{503}, FailureBusy{}},
        {net::fail::Throttled{503, std::nullopt}, FailureBusy{}},
        {net::fail::Status{402}, ""},
        {net::fail::Status{405}, ""},
        {engine::fail::BotCheck{}, "Alt+click the link"},
        {net::fail::NoRanges{}, "Can't resume"},
        {engine::fail::GotWebPage{}, "Open in browser"},
        {engine::fail::LinkExpired{}, "Refresh the address"},
        {engine::fail::ChecksumMismatch{"SHA-256"}, "Download it again"},
        {engine::fail::Refused{{engine::SiteErrorKind::NeedsBrowser, "site.example", {}}}, "Open in browser"},
        {engine::fail::Refused{{engine::SiteErrorKind::NotTaken, "site.example", {}}}, ""},
    };
    for (const Case& c : cases) {
        const LinkFailure got = error_advice(c.error);
        // The rows have no label, so the failure's log text tells which one went wrong.
        const std::string what = engine::failure_log_text(c.error);
        if (const auto* state = std::get_if<LinkFailure>(&c.want)) {
            EXPECT_EQ(got, *state) << what;
            // A row with a state ends here; what follows reads the string alternative and would
            // throw on it.
            continue;
        }
        const auto* reason = std::get_if<FailureReason>(&got);
        ASSERT_NE(reason, nullptr) << what;
        const LinkProblemWords words = link_problem_words(reason->problem);
        const std::string& advice = std::get<std::string>(c.want);
        EXPECT_EQ(words.text, engine::failure_text(c.error)) << what;
        // Without advice the title repeats the text, so the row still has something to show.
        EXPECT_EQ(words.title, advice.empty() ? words.text : advice) << what;
    }
}

// The second half of the path: error_advice or hub_failure gives a LinkFailure, and link_check_of
// turns it into the state kept on the link.
TEST(ErrorAdvice, FailuresBecomeTheLinksState) {
    EXPECT_EQ(link_check_of(FailureOffline{404}), LinkCheck{LinkOffline{404}});
    EXPECT_EQ(link_check_of(FailureNeedsLogin{}), LinkCheck{LinkLoginNeeded{}});
    EXPECT_EQ(link_check_of(FailureBusy{}), LinkCheck{LinkTryLater{}});
    // The problem is carried as a value, not as words, and must reach LinkCheckFailed unchanged so
    // that it can be worded when it is shown.
    const LinkProblem expired = engine::DownloadFailure{engine::fail::LinkExpired{}};
    EXPECT_EQ(link_check_of(FailureReason{expired}), LinkCheck{LinkCheckFailed{expired}});
}

TEST(ErrorAdvice, AListingsFailureIsWordedWithItsSiteAndAdvice) {
    using engine::HubSite;
    namespace hub = engine::hub;
    // A count is isolated from the text round it.
    struct Case {
        engine::HubError error;
        std::string title;  // empty: the text
        std::string text;
    };
    // The wait is given in seconds and worded in minutes, rounded up and never below one: 61 gives
    // 2 minutes and 0 gives 1 minute. With no wait known the sentence names no time. The isolating
    // marks round the minutes are part of the expected text, while the status code 451 stands
    // without them.
    const std::vector<Case> cases{
        {hub::RateLimited{HubSite::GoogleDrive, std::nullopt}, "Try again later",
         "Google Drive is getting too many requests from this computer: try again later."},
        {hub::RateLimited{HubSite::GitHub, std::nullopt}, "Try again later",
         "GitHub lets only so many requests through without an account: try again later."},
        {hub::RateLimited{HubSite::GitHub, 61}, "Try again later",
         "GitHub lets only so many requests through without an account: try again in "
         "\u20662\u2069 minutes."},
        {hub::RateLimited{HubSite::HuggingFace, 0}, "Try again later",
         "Hugging Face lets only so many requests through without an account: try again in "
         "\u20661\u2069 minute."},
        {hub::NotFound{HubSite::GoogleDrive}, "Not found",
         "Google Drive has no such folder, or it isn't shared with you."},
        {hub::NotFound{HubSite::HuggingFace}, "Not found",
         "Hugging Face has no such repository, folder, release or tag, or it is private."},
        {hub::Refused{HubSite::GitHub, 451}, "", "GitHub refused to list its files (451)."},
        {hub::Unreadable{HubSite::HuggingFace}, "", "Hugging Face's list of files couldn't be read."},
        {hub::DriveSignIn{}, "Needs a sign-in",
         "This Google Drive folder needs you to sign in: sign in to Google in your browser, then right-click "
         "the folder's link there and choose Download with Kivo Download Manager."},
    };
    for (const Case& c : cases) {
        const LinkFailure got = hub_failure(c.error);
        const auto* reason = std::get_if<FailureReason>(&got);
        ASSERT_NE(reason, nullptr) << c.text;
        const LinkProblemWords words = link_problem_words(reason->problem);
        EXPECT_EQ(words.text, c.text);
        EXPECT_EQ(words.title, c.title.empty() ? c.text : c.title) << c.text;
    }
    // hub_failure also takes a plain download failure, which must end in the same state as in the
    // first table and not in a reason with a text.
    EXPECT_EQ(hub_failure(engine::DownloadFailure{net::fail::Status{404}}), LinkFailure{FailureOffline{404}})
        << "a page's own failure gets the state a look-up's would";
}

// A grabber whose tasks only record what was started.
struct Work {
    // Stays empty here, so no link meets a download that is already in the list.
    std::vector<model::Item> items;
    std::shared_ptr<model::Settings> settings = std::make_shared<model::Settings>(model::default_settings());
    // The base folder: a file offered with the folders one and sub is expected in /dl/one/sub.
    std::filesystem::path folder = "/dl";
    // Empty until the first add. frame() dereferences it unchecked, so a test must add links
    // first.
    std::optional<GrabberState> state;
    // The slots in the order their look-ups started; checks[i] belongs to the address in
    // checked[i].
    std::vector<std::shared_ptr<LinkCheckSlot>> checks;
    std::vector<std::shared_ptr<ListingSlot>> listings;
    std::vector<std::string> checked, listed;
    // When set, the matching starter gives this reason and records nothing. There are two, so that
    // a test can let the look-up through and refuse only the listing that follows it.
    std::optional<CheckRefusal> refuse, refuse_listing;
    GrabberWorkInputs in;
    // The callback keeps `this`, so a Work has to stay where it was built: in a copy, listed files
    // would still go to the first object.
    Work() {
        in.add_links = [this](const std::vector<FoundLink>& links, const GrabberSource& source) {
            add(links, source);
        };
    }
    // Serves both the test's own links and, through in.add_links, the files of a listing. Both
    // open the grabber on the same state, so later links join the earlier ones.
    void add(const std::vector<FoundLink>& links, const GrabberSource& source = "Pasted") {
        // The last input stands in for the category rules: a name ending in .mp4 is a video and
        // other names have no category, enough to see whether a new name is sorted again.
        GrabberInputs gi{items, settings, folder, 0,
                         [](std::string_view name) -> std::optional<model::CategoryKind> {
                             if (name.ends_with(".mp4"))
                                 return model::CategoryKind{model::Category::Video, 0};
                             return std::nullopt;
                         }};
        open_link_grabber(state, gi, links, source);
    }
    void add_addresses(const std::vector<std::string>& addresses) {
        std::vector<FoundLink> links;
        for (const std::string& a : addresses) links.push_back(found(a));
        add(links);
    }
    // One pass of the frame's work, with starters that start nothing. The result is true while a
    // look-up still runs, which here means that its slot has not been answered and taken.
    bool frame() {
        GrabberStarters start;
        start.check = [this](const GrabberLink& link, std::shared_ptr<LinkCheckSlot> slot) {
            // Comes before the recording, so a refused link leaves no trace and `checked` and
            // `checks` stay the same length.
            if (refuse) return refuse;
            checked.push_back(link.address.serialize());
            // Keeping the slot makes the test the task's side of it; the grabber's link holds the
            // other share.
            checks.push_back(std::move(slot));
            return std::optional<CheckRefusal>{};
        };
        start.list = [this](const GrabberLink& link, std::shared_ptr<ListingSlot> slot) {
            if (refuse_listing) return refuse_listing;
            listed.push_back(link.address.serialize());
            listings.push_back(std::move(slot));
            return std::optional<CheckRefusal>{};
        };
        return grabber_frame_work(*state, start, in);
    }
    // A folder link whose look-up found a page to list, two frames on: its listing is asked for then.
    void add_found_folder(const std::string& address) {
        add_addresses({address});
        (void)frame();
        // A failed ASSERT here leaves only this helper, not the test that called it. The count of
        // one also means the helper needs a Work that has started no look-up yet.
        ASSERT_EQ(checks.size(), 1U);
        answer(*checks[0], LinkAnswer{std::nullopt, "", true});
        (void)frame();
        (void)frame();
    }
    // Stands in for a finished task: it writes the outcome under the slot's mutex and lets go of
    // it on return, before the test runs the next frame.
    static void answer(LinkCheckSlot& slot, LinkCheckOutcome outcome) {
        std::lock_guard lock(slot.mutex);
        slot.outcome = std::move(outcome);
    }
};

TEST(GrabberFrameWork, LookUpsKeepTheirLimits) {
    struct Case {
        std::string_view what;
        std::size_t hosts;
        std::size_t started;
    };
    // The rows make each limit bind by itself and then both: one host stops at 4, twenty hosts
    // stop at 8, and two hosts reach 8 as 4 and 4.
    for (const Case& c : {Case{"20 links of one host", 1, 4}, Case{"20 links of 20 hosts", 20, 8},
                          Case{"20 links of 2 hosts", 2, 8}}) {
        Work w;
        std::vector<std::string> addresses;
        // i modulo the number of hosts deals the links out in turn: with 2 hosts f0 goes to h0, f1
        // to h1 and f2 to h0 again.
        for (int i = 0; i < 20; ++i)
            addresses.push_back("https://h" + std::to_string(static_cast<std::size_t>(i) % c.hosts) +
                                ".example/f" + std::to_string(i) + ".bin");
        w.add_addresses(addresses);
        EXPECT_TRUE(w.frame()) << c.what;
        EXPECT_EQ(w.checked.size(), c.started) << c.what;
        (void)w.frame();
        EXPECT_EQ(w.checked.size(), c.started) << c.what << ": nothing more while they run";
        // The first slot belongs to a link on h0, so its answer frees a place both in the total
        // and on that host. With one host the count must go from 4 to 5, although 16 links wait.
        Work::answer(*w.checks[0], LinkAnswer{5, "", false});
        // A frame starts look-ups before it takes the results: the next one has room.
        (void)w.frame();
        (void)w.frame();
        EXPECT_EQ(w.checked.size(), c.started + 1) << c.what << ": one more once one ended";
    }
}

// A false result matters as much as the empty records: with no look-up running, the window need
// not come back on a timer.
TEST(GrabberFrameWork, NothingStartsWithLookUpsOffAndMagnetsAndNeverLookedUpLinksWait) {
    Work w;
    w.in.check_on = false;
    // The second address ends in a slash, to show that a folder link is neither looked up nor
    // listed while look-ups are off.
    w.add_addresses({"https://a.example/one.bin", "https://a.example/folder/"});
    EXPECT_FALSE(w.frame());
    EXPECT_TRUE(w.checked.empty());
    EXPECT_TRUE(w.listed.empty());
    // Look-ups are on by default here, so what holds these two links back is their own kind: a
    // magnet link, and one marked no_lookup.
    Work on;
    on.add({found("magnet:?xt=urn:btih:0123456789abcdef0123456789abcdef01234567"),
            never_looked_up("https://a.example/x.bin")});
    EXPECT_FALSE(on.frame());
    EXPECT_TRUE(on.checked.empty());
}

TEST(GrabberFrameWork, AnAnswerRenamesRecategorisesAndAnOfflineLinkIsUnticked) {
    Work w;
    // The first link has no name of its own, the second will be missing, and the third brings a
    // name. They share one host, but three stay under its limit of 4, so one frame starts them
    // together.
    w.add({found("https://a.example/get?id=1"), found("https://a.example/gone.bin"),
           named("https://a.example/get?id=2", "kept.bin")});
    (void)w.frame();
    ASSERT_EQ(w.checks.size(), 3U);
    Work::answer(*w.checks[0], LinkAnswer{1234, "film.mp4", false});
    Work::answer(*w.checks[1], LinkFailure{FailureOffline{404}});
    Work::answer(*w.checks[2], LinkAnswer{7, "other.mp4", false});
    // This frame takes the three answers and finds nothing left to start, hence false.
    EXPECT_FALSE(w.frame());
    // Bound only after the last frame, because a frame that adds links may make the state anew and
    // leave an older reference dangling.
    const auto& links = w.state->links;
    EXPECT_EQ(links[0].name, "film.mp4");
    EXPECT_EQ(links[0].size, 1234U);
    EXPECT_EQ(links[0].check, LinkCheck{LinkOnline{}});
    // The address get?id=1 gives no category; it is the answered name, film.mp4, that makes the
    // link a video.
    EXPECT_EQ(links[0].category, (model::CategoryKind{model::Category::Video, 0}));
    EXPECT_EQ(links[1].check, LinkCheck{LinkOffline{404}});
    // An offline link is unticked by the answer itself, without the user doing anything.
    EXPECT_FALSE(links[1].ticked);
    EXPECT_EQ(links[2].name, "kept.bin") << "a name that came with the link stays";
}

TEST(GrabberFrameWork, ATaskThatCannotStartMarksItsLinkFailed) {
    Work w;
    w.refuse = CheckRefusal::NoRuntimeToLookUp;
    w.add_addresses({"https://a.example/one.bin"});
    // A refused start counts as ended at once: nothing runs, and the link holds the reason after
    // this same frame.
    EXPECT_FALSE(w.frame());
    const auto* failed = std::get_if<LinkCheckFailed>(&w.state->links[0].check);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(link_problem_words(failed->problem),
              (LinkProblemWords{"Check failed", "no runtime to look links up on"}));

    Work folder;
    // Only the listing is refused. The look-up before it must succeed, or the link would never get
    // as far as being listed.
    folder.refuse_listing = CheckRefusal::NoRuntimeToList;
    folder.add_found_folder("https://a.example/one/");
    const auto* unlisted = std::get_if<LinkCheckFailed>(&folder.state->links[0].check);
    ASSERT_NE(unlisted, nullptr);
    EXPECT_EQ(link_problem_words(unlisted->problem),
              (LinkProblemWords{"Check failed", "no runtime to list folders on"}));
}

TEST(GrabberFrameWork, ListingsRunTwoAtATimeAndTheirFilesJoinAsAPackage) {
    Work w;
    // Three hosts and three look-ups stay under both look-up limits, so only the limit on listings
    // can hold anything back.
    w.add_addresses({"https://a.example/one/", "https://b.example/two/", "https://c.example/three/"});
    (void)w.frame();
    ASSERT_EQ(w.checks.size(), 3U);
    // Their look-ups find folder pages, which the frame that takes the answers starts listing.
    for (const auto& check : w.checks) Work::answer(*check, LinkAnswer{std::nullopt, "", true});
    (void)w.frame();
    // Three folders are ready, and two listings fill the limit.
    EXPECT_EQ(w.listed.size(), 2U);
    {
        // The inner braces let go of the mutex before the next frame, which could otherwise wait
        // for it forever on this same thread.
        std::lock_guard lock(w.listings[0]->mutex);
        FoundLink file = in_folders("https://a.example/one/sub/f.bin", {"one", "sub"});
        w.listings[0]->outcome = ListingOutcome{{file}, {}, std::nullopt};
    }
    (void)w.frame();
    EXPECT_EQ(w.listed.size(), 3U) << "the third starts once a listing was taken";
    // The three folder links stay and the listed file is added behind them, so it has index 3.
    ASSERT_EQ(w.state->links.size(), 4U);
    const GrabberLink& file = w.state->links[3];
    EXPECT_EQ(file.name, "f.bin");
    // The package's folder is the base folder with the file's own folders joined in order.
    EXPECT_EQ(w.state->packages[file.package_index].folder,
              (std::filesystem::path("/dl") / "one" / "sub").string());
    (void)w.frame();
    EXPECT_EQ(w.listed.size(), 3U) << "a link is listed once";
}

// Switches the language for one scope. The destructor goes back to English, not to the language
// that was set before, and also runs when a failed ASSERT leaves the test early, so later tests
// still read English.
struct German {
    German() { i18n::apply_language_choice("de"); }
    ~German() { i18n::set_active_language(i18n::kEnglishIndex); }
};

// What a listing could not give stays its values (the folder, the count) until the source line words it.
TEST(GrabberListingNotes, EachListingKeepsItsNotesAsValuesWordedAsBefore) {
    using Kind = ListingNote::Kind;
    // The files are empty entries, since the notes depend only on how many there are.
    const auto hub = [](engine::HubSite site, std::size_t files, bool partial) {
        engine::HubListing listing;
        listing.name = "pack";
        listing.site = site;
        listing.partial = partial;
        listing.files.resize(files);
        return listing;
    };
    // Three causes at once, so the row also fixes the order of the notes: the partial list first,
    // then the unsafe names, then the items that are no files.
    engine::HubListing drive = hub(engine::HubSite::GoogleDrive, 3, true);
    drive.unsafe_left_out = 1;
    drive.not_files_left_out = 2;
    engine::HubListing gated = hub(engine::HubSite::HuggingFace, 0, false);
    gated.gated = true;
    struct Case {
        std::string_view what;
        engine::HubListing listing;
        bool has_login;
        std::vector<ListingNote> notes;
        std::string english;
    };
    // A partial GitHub listing counts the files it got, 1500, but a partial Drive one names the
    // page's limit, 50, though it holds only 3 files. The last two rows have the same listing and
    // differ only in the login, which alone takes the gated note away.
    const std::vector<Case> cases{
        {"a whole listing", hub(engine::HubSite::GitHub, 4, false), false, {}, ""},
        {"a partial one",
         hub(engine::HubSite::GitHub, 1500, true),
         false,
         {{Kind::FirstFiles, "pack", 1500}},
         "pack: only its first 1500 files"},
        {"a partial Drive folder with files left out",
         drive,
         false,
         {{Kind::DriveFirstItems, "pack", engine::kDrivePageItems},
          {Kind::UnsafeLeftOut, "pack", 1},
          {Kind::NotFilesLeftOut, "pack", 2}},
         "pack: Google Drive's page lists only the first 50 items of a folder, so some may be missing; "
         "Drive's own Download gets the whole folder as a zip, pack: \u20661\u2069 file left out, its name "
         "would lead out of its folder, pack: \u20662\u2069 items left out, Google Forms, shortcuts and "
         "Sites "
         "aren't files"},
        {"a gated package without a token",
         gated,
         false,
         {{Kind::Gated, "pack", 0}},
         "pack is gated: accept its terms on Hugging Face, then add your access token in Options → Sites "
         "Logins (site huggingface.co, the token as its password)"},
        {"a gated package with one", gated, true, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ListingOutcome out = hub_listing_outcome(c.listing, FoundLink{}, c.has_login);
        // The values are checked before the words, so a failure shows whether the listing or the
        // wording is at fault.
        EXPECT_EQ(out.notes, c.notes);
        EXPECT_EQ(listing_notes_text(out.notes), c.english);
    }
    // Plain web folders follow the same rule as a partial repository: seven entries and the
    // partial mark give one note with the count 7.
    engine::FolderListing folder{"tree", std::vector<engine::FolderEntry>(7), true};
    EXPECT_EQ(folder_listing_outcome(folder, FoundLink{}).notes,
              (std::vector<ListingNote>{{Kind::FirstFiles, "tree", 7}}));
    // The same seven entries without the mark give no note, so the count alone never causes one.
    folder.partial = false;
    EXPECT_TRUE(folder_listing_outcome(folder, FoundLink{}).notes.empty());
}

// A repository's files arrive as the listing gave them and need no look-up of their own; a Drive folder's
// files keep the names, package and cookies of the folder and are looked up like any link.
TEST(GrabberListing, RepositoryFilesNeedNoLookUpAndDriveFilesKeepTheFoldersSignIn) {
    // The folder's offer has both a cookie and a user agent, because the two are passed on by
    // different rules: the agent goes to the files of each site below, the cookie only to Drive's.
    FoundLink folder;
    folder.cookie = "SID=1";
    folder.user_agent = "agent";
    struct Case {
        engine::HubSite site;
        bool no_lookup;
        std::optional<std::string> name, cookie, package;
    };
    const Case cases[] = {
        {engine::HubSite::HuggingFace, true, std::nullopt, std::nullopt, std::nullopt},
        {engine::HubSite::GitHub, true, std::nullopt, std::nullopt, std::nullopt},
        {engine::HubSite::GoogleDrive, false, "a.bin", "SID=1", "pack"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(engine::hub_site_name(c.site));
        engine::HubListing listing;
        listing.name = "pack";
        listing.site = c.site;
        listing.page = "https://example.com/pack";
        // In order: the size, the address, the folders inside the package and the file's name; the
        // last value is left empty.
        listing.files.push_back({std::uint64_t{7}, "https://example.com/pack/a.bin", {"sub"}, "a.bin", {}});
        const ListingOutcome out = hub_listing_outcome(listing, folder, false);
        ASSERT_EQ(out.links.size(), 1U);
        const FoundLink& link = out.links[0];
        EXPECT_EQ(link.no_lookup, c.no_lookup);
        // An empty name in the row means that the link must carry none, even though the listing
        // knew it as a.bin.
        EXPECT_EQ(link.file_name, c.name);
        EXPECT_EQ(link.cookie, c.cookie);
        EXPECT_EQ(link.package, c.package);
        // These last three hold for each of the sites: the folder's user agent, the listing's page
        // as the referer, and the size from the listing, so that it is known without a look-up.
        EXPECT_EQ(link.user_agent, std::optional<std::string>("agent"));
        EXPECT_EQ(link.referer, std::optional<std::string>("https://example.com/pack"));
        EXPECT_EQ(link.size, std::optional<std::uint64_t>(7));
    }
}

// The notes join the grabber as the listing's source: the source line reads them in the language it is
// read in, while the words a batch came with stay as they came.
TEST(GrabberFrameWork, AListingsNotesAreTheSourceWordedInTheLanguageOfTheLine) {
    Work w;
    w.add_found_folder("https://a.example/tree/");
    // Asserted again because a failed ASSERT inside add_found_folder doesn't stop this test, and
    // listings[0] is read below.
    ASSERT_EQ(w.listings.size(), 1U);
    // More than a thousand, so that the languages differ in the number as well: 1500 in English,
    // 1.500 in German.
    std::vector<engine::FolderEntry> entries(1500);
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].address = "https://a.example/tree/f" + std::to_string(i) + ".bin";
    {
        std::lock_guard lock(w.listings[0]->mutex);
        // Uses the function that makes outcomes from listings, so the note comes from the
        // program's own code and not from the test.
        w.listings[0]->outcome =
            folder_listing_outcome({"tree", entries, true}, found("https://a.example/tree/"));
    }
    (void)w.frame();
    // The 1500 files and the folder link they came from.
    EXPECT_EQ(w.state->links.size(), 1501U);
    EXPECT_EQ(grabber_source_text(*w.state), "Pasted, tree: only its first 1500 files");
    {
        // The inner scope ends the German before the last check, which shows that the line is
        // worded anew at each reading and that no earlier wording is kept.
        German german;
        EXPECT_EQ(grabber_source_text(*w.state), "Pasted, tree: nur die ersten 1.500 Dateien");
    }
    EXPECT_EQ(grabber_source_text(*w.state), "Pasted, tree: only its first 1500 files");
}

// The real tasks on a runtime of the test's own.
struct Tasks {
    // Declared in the same object that hands out the requests, because a request keeps a bare
    // pointer to it and must not outlive it.
    platform::Runtime rt{own_thread()};
    engine::EngineRequest request() {
        engine::EngineRequest r;
        r.runtime = &rt;
        return r;
    }
    // Runs the look-up to its end on this thread and then reads the slot without its mutex, as no
    // task is left to write to it. The address has to be one net::Url::parse takes, since it is
    // dereferenced after a check that doesn't stop.
    LinkCheckOutcome check(const std::string& address) {
        auto slot = std::make_shared<LinkCheckSlot>();
        auto url = net::Url::parse(address);
        EXPECT_TRUE(url);
        (void)rt.run_on_this_thread(check_link(LinkTask{request(), *url, {}}, slot));
        EXPECT_TRUE(slot->outcome);
        // The fallback only gives the function something to return once the check above has
        // failed.
        return slot->outcome.value_or(LinkFailure{FailureBusy{}});
    }
    // Goes straight to list_folder with no look-up before it, so the address is listed whatever a
    // look-up would have said. The folder's offer is empty and there is no login, so the links
    // show only what the listing itself adds.
    ListingOutcome list(const std::string& address) {
        auto slot = std::make_shared<ListingSlot>();
        auto url = net::Url::parse(address);
        EXPECT_TRUE(url);
        (void)rt.run_on_this_thread(list_folder(ListingTask{{request(), *url, {}}, {}, false, {}}, slot));
        EXPECT_TRUE(slot->outcome);
        return slot->outcome.value_or(ListingOutcome{});
    }
};

TEST(GrabberLookUps, ALiveLinkAnswersItsSizeAndAMissingOneIsOffline) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/live.bin", kzo::testing::reply(std::string(4321, 'x')));
    (*server)->route("/gone.bin", kzo::testing::reply(404, "no"));
    Tasks t;
    // The size must be that of the 4321-byte body; the name is the last part of the address.
    const LinkCheckOutcome live = t.check((*server)->url("/live.bin"));
    const auto* answer = std::get_if<LinkAnswer>(&live);
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->size, 4321U);
    EXPECT_EQ(answer->name, "live.bin");
    EXPECT_EQ(t.check((*server)->url("/gone.bin")), LinkCheckOutcome{LinkFailure{FailureOffline{404}}});
}

TEST(GrabberLookUps, AnNginxFolderIsListedIntoFilesThatKeepTheirFolders) {
    KZO_SKIP_WITHOUT_NGINX();
    kzo::testing::NginxOptions options;
    // With autoindex on, nginx answers a folder's address with a page of links to what is in it,
    // and that page is what gets listed.
    options.extra_locations = "location /tree/ { autoindex on; }";
    auto server = kzo::testing::NginxServer::start(options);
    ASSERT_TRUE(server) << server.error();
    const auto root = server->root() / "tree";
    // Made after the server started, which is early enough: nginx reads the folder when the page
    // is asked for.
    std::filesystem::create_directories(root / "sub");
    std::ofstream(root / "a.txt") << "a";
    std::ofstream(root / "sub" / "b.txt") << "b";
    Tasks t;
    const ListingOutcome out = t.list(server->url("/tree/"));
    EXPECT_FALSE(out.failure);
    EXPECT_TRUE(out.notes.empty());
    ASSERT_EQ(out.links.size(), 2U);
    EXPECT_EQ(out.links[0].address, server->url("/tree/a.txt"));
    // The listed folder's own name comes first, so its files are saved under tree and not loose in
    // the base folder.
    EXPECT_EQ(out.links[0].package_folders, std::vector<std::string>{"tree"});
    EXPECT_EQ(out.links[1].address, server->url("/tree/sub/b.txt"));
    EXPECT_EQ(out.links[1].package_folders, (std::vector<std::string>{"tree", "sub"}));
    // The referer is the page that showed the file, the inner folder's, and not the one the
    // listing started from.
    EXPECT_EQ(out.links[1].referer, server->url("/tree/sub/"));
}

TEST(GrabberLookUps, APagesLinksAreListedAndAPageThatCannotBeReadListsNothing) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    (*server)->route("/page/",
                     kzo::testing::html_page("<a href='/f/one.bin'>one</a> <a href='two.zip'>two</a>"));
    Tasks t;
    // This page is no folder index, so its links are taken instead. They are resolved against the
    // page: /f/one.bin starts at the server's root and two.zip lies under /page/.
    const ListingOutcome page = t.list((*server)->url("/page/"));
    ASSERT_EQ(page.links.size(), 2U);
    EXPECT_EQ(page.links[0].address, (*server)->url("/f/one.bin"));
    EXPECT_EQ(page.links[0].referer, (*server)->url("/page/"));
    // Nothing is expected to listen on port 1, so the page can't be fetched. The outcome is then
    // an empty list without a failure, not an error on the link.
    const ListingOutcome none = t.list("http://127.0.0.1:1/nothing/");
    EXPECT_TRUE(none.links.empty());
    EXPECT_FALSE(none.failure);
}

TEST(GrabberLookUps, AnFtpFolderIsListedIntoItsFilesWithTheirSizesAndAMissingOneListsNothing) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = kzo::testing::VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    const auto pub = server->root() / "pub";
    std::filesystem::create_directories(pub);
    std::ofstream(pub / "one.bin") << "1";
    // The space has to come back as %20, since links are held as addresses and not as file names.
    std::ofstream(pub / "two words.txt") << "22";
    std::ofstream(pub / "three.iso") << std::string(3000, 'x');
    // Lies one level above the listed folder, so it would turn up as a fourth link if the listing
    // left /pub/.
    std::ofstream(server->root() / "outside.bin") << "not in the folder";
    Tasks t;
    // Started before the tasks run, because the checks below look for lines logged while they ran.
    log::Capture log;
    ListingOutcome out = t.list(server->url("/pub/"));
    EXPECT_FALSE(out.failure);
    EXPECT_TRUE(out.notes.empty());
    // The order of the server's listing is not part of what is tested. Sorting by address gives
    // one, three, two, the order in which `want` is written.
    std::sort(out.links.begin(), out.links.end(),
              [](const FoundLink& a, const FoundLink& b) { return a.address < b.address; });
    struct Want {
        std::string address;
        std::uint64_t size;
    };
    const std::vector<Want> want = {{server->url("/pub/one.bin"), 1},
                                    {server->url("/pub/three.iso"), 3000},
                                    {server->url("/pub/two%20words.txt"), 2}};
    ASSERT_EQ(out.links.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(out.links[i].address, want[i].address);
        // No look-up has run, so these sizes come from the listing itself.
        EXPECT_EQ(out.links[i].size, want[i].size) << want[i].address;
        EXPECT_EQ(out.links[i].package_folders, std::vector<std::string>{"pub"}) << want[i].address;
        EXPECT_EQ(out.links[i].referer, server->url("/pub/")) << want[i].address;
    }
    EXPECT_NE(log.text().find("link grabber: 3 files in a folder"), std::string::npos) << log.text();

    // A missing folder gives the same empty outcome as an empty one; here the log tells them
    // apart.
    const ListingOutcome missing = t.list(server->url("/nowhere/"));
    EXPECT_TRUE(missing.links.empty());
    EXPECT_FALSE(missing.failure);
    EXPECT_NE(log.text().find("link grabber: a page couldn't be read: "), std::string::npos) << log.text();
}

// Written without its "/", an FTP folder is found by its look-up and listed as the "/" form is; a file
// stays a file and a missing path stays missing.
TEST(GrabberLookUps, AnFtpFolderWithoutItsSlashIsFoundAndListedAsAFolder) {
    KZO_SKIP_WITHOUT_VSFTPD();
    auto server = kzo::testing::VsftpdServer::start();
    ASSERT_TRUE(server) << server.error();
    const auto pub = server->root() / "pub";
    // A folder within the folder, to show that the look-up works below the top level and that the
    // listing goes down into it.
    std::filesystem::create_directories(pub / "inner");
    std::ofstream(pub / "one.bin") << "1";
    std::ofstream(pub / "inner" / "deep.txt") << "333";
    Tasks t;
    log::Capture log;
    // A folder is online but has no size, a file has its size and no folder mark, and a missing
    // path gives a failure in place of an answer.
    struct Case {
        std::string path;
        bool online, folder;
        std::optional<std::uint64_t> size;
    } cases[] = {
        {"/pub", true, true, std::nullopt},
        {"/pub/inner", true, true, std::nullopt},
        {"/pub/one.bin", true, false, 1},
        {"/nowhere", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const LinkCheckOutcome got = t.check(server->url(c.path));
        const auto* answer = std::get_if<LinkAnswer>(&got);
        // Compares whether there is an answer with what the row expects, so it stops both on a
        // missing answer and on one too many.
        ASSERT_EQ(answer != nullptr, c.online) << log.text();
        // Only the missing path gets here without an answer, and it has nothing more to check.
        if (!answer) continue;
        EXPECT_EQ(answer->folder, c.folder);
        EXPECT_EQ(answer->size, c.size);
    }
    EXPECT_NE(log.text().find("link grabber: an FTP address names a folder: "), std::string::npos)
        << log.text();

    // Passed without its slash, as the user would write it, so list_folder has to find out by
    // itself that the address names a folder.
    ListingOutcome out = t.list(server->url("/pub"));
    EXPECT_FALSE(out.failure);
    std::sort(out.links.begin(), out.links.end(),
              [](const FoundLink& a, const FoundLink& b) { return a.address < b.address; });
    // Two files and no link for inner itself: the folder inside is replaced by what it holds.
    ASSERT_EQ(out.links.size(), 2u);
    EXPECT_EQ(out.links[0].address, server->url("/pub/inner/deep.txt"));
    EXPECT_EQ(out.links[0].size, 3u);
    EXPECT_EQ(out.links[0].package_folders, (std::vector<std::string>{"pub", "inner"}));
    EXPECT_EQ(out.links[1].address, server->url("/pub/one.bin"));
    // The referer has the slash that the given address lacked, so the files look as they would had
    // /pub/ been listed.
    EXPECT_EQ(out.links[1].referer, server->url("/pub/"));
}

}  // namespace
}  // namespace kzo::app

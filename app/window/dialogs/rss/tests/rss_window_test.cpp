// The RSS feeds window over the fake door, pass by pass: how both tabs look (access tree, shapes and
// pictures at two scales, Arabic mirrored), adding, refreshing and removing feeds as the list and the store
// show them, the interval's box, an article handed to the Add torrent window, the rules edited in place
// with their messages, ticks and preview, and what is saved when.

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "app/core/torrents/feeds/rss_tasks.hpp"
#include "app/core/view/list/list_state.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/rss/rss_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/dialogs/torrent/add_torrent_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// Opens the window as the RssFeeds command does, without a name, so it starts on the Feeds tab.
// DoorWindow takes the step, the request and the viewport from here.
struct Rss : testing::DoorWindow<Rss> {
    static constexpr auto step = &rss_window_step;
    static app::WindowRequest request() { return {app::WindowKind::Rss}; }
    static ViewportId vp() { return dialog_window_id(kRssId); }
};

// The name "rules" in the request is the sole difference from Rss: it makes the window open on the
// Download rules tab.
struct RssRules : testing::DoorWindow<RssRules> {
    static constexpr auto step = &rss_window_step;
    static app::WindowRequest request() { return {app::WindowKind::Rss, std::nullopt, "rules"}; }
    static ViewportId vp() { return dialog_window_id(kRssId); }
};

model::Article article(std::string title, std::string torrent, std::string date = "",
                       std::optional<std::uint64_t> size = std::nullopt) {
    // The title fills two members. A braced list is evaluated left to right, so the copy is taken
    // before the move empties the string; the two must keep this order.
    return {title, std::move(title), std::move(torrent), "https://example.org/page", std::move(date), size};
}

// Two feeds, the first read with three articles, the second failed; one rule on the first.
void fill(model::RssStore& store) {
    // Feeds and rules draw their ids from one counter: the feeds take 1 and 2, the rule 3, and
    // next_id must stay above them all. Tests name these ids directly.
    model::Feed shows;
    shows.id = 1;
    shows.url = "https://example.org/shows.xml";
    shows.title = "Shows";
    shows.fetched = 1700000000;
    shows.good = true;
    shows.articles = {
        article("Show S01E01 1080p", "https://example.org/1.torrent", "Mon, 01 Jan 2024", 734003200),
        article("Show S01E02 1080p", "magnet:?xt=urn:btih:2"), article("A page only", "")};
    model::Feed broken;
    broken.id = 2;
    broken.url = "https://example.org/gone.xml";
    broken.fetched = 1700000000;
    broken.error = "HTTP 404";
    store.feeds = {shows, broken};
    model::RssRule rule;
    rule.id = 3;
    rule.name = "Show";
    rule.enabled = true;
    // The words fit the first two articles of feed 1 whatever their case, and not "A page only",
    // so the preview starts at two matches.
    rule.must = "show 1080p";
    rule.feeds = {1};
    store.rules = {rule};
    store.next_id = 4;
    store.minutes = 30;
    store.log = {{1700000000, "Added Show S01E01 1080p"}};
}

// The event line's time read in UTC, whatever the machine's zone (the C library reads TZ again on tzset).
struct UtcScope {
    // Optional so that the destructor can put TZ back before its own tzset. A plain member would
    // be destroyed after the destructor's body, and the C library would go on with UTC.
    std::optional<kzo::testing::ScopedVariable> tz{std::in_place, "TZ", "UTC"};
    UtcScope() { ::tzset(); }
    ~UtcScope() {
        tz.reset();
        ::tzset();
    }
    UtcScope(const UtcScope&) = delete;
    UtcScope& operator=(const UtcScope&) = delete;
};

template <class W>
void check_look(W& w, std::string_view name, float ppp, bool arabic) {
    // The language, icon and time zone scopes stand before the harness, so they hold for every
    // frame it draws and are undone after it is gone. The log entry at 1700000000 thus reads as
    // 22:13 on 14 November 2023 on any machine.
    const testing::ArabicScope language(arabic);
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    UtcScope utc;
    Harness h({.native_ppp = ppp});
    // Filled before the window opens, since its opening state is made from the store.
    fill(w.door.rss);
    w.open(h);
    const std::string file = testing::look_name(std::string("dialogs/") + std::string(name), ppp, arabic);
    testing::expect_look(h, W::vp(), file);
}

TEST(RssWindowLook, FeedsTab) {
    for (const testing::Look& l : testing::kLooks) {
        // A fresh window for each look, so that no selection or typed text carries over from one
        // picture to the next.
        Rss w;
        check_look(w, "rss_feeds", l.ppp, l.arabic);
    }
}
TEST(RssWindowLook, RulesTab) {
    for (const testing::Look& l : testing::kLooks) {
        RssRules w;
        check_look(w, "rss_rules", l.ppp, l.arabic);
    }
}

// Into the box, its text selected and typed over, each step in a pass of its own.
template <class W>
void type_into(Harness& h, W& w, std::string_view node, std::string_view text) {
    // The click gives the box the focus, and the pass after it lets the focus settle before keys
    // are sent. Ctrl+A and Backspace then empty the box, so an empty `text` simply clears it.
    h.click_node(node);
    w.settle(h);
    h.key(Key::A, {.ctrl = true}).key(Key::Backspace);
    if (!text.empty()) h.type(text);
    w.settle(h);
}

TEST(RssFeedsTab, AnAddedFeedIsReadAtOnceAndShowsItsTitleOnceRead) {
    Harness h({.gpu = false});
    Rss w;
    w.open(h);
    EXPECT_TRUE(testing::shows(w.dump(h), "No feeds yet")) << w.dump(h);
    // The spaces around the address check that it is trimmed before it is stored.
    type_into(h, w, "text-input:Feed address", "  https://example.org/new.xml  ");
    // Set before the click because the fake door does no reading itself. An empty store hands out
    // id 1 first, so the new feed is shown as being read from its first pass, with the ellipsis
    // after its address.
    w.door.rss_reading = {1};
    h.click_node("button:Add feed");
    w.settle(h);
    ASSERT_EQ(w.door.rss.feeds.size(), 1u);
    EXPECT_EQ(w.door.rss.feeds[0].url, "https://example.org/new.xml");
    EXPECT_EQ(w.door.rss.next_id, 2u);
    EXPECT_EQ(w.door.rss_reads, (std::vector<std::vector<std::uint64_t>>{{1}}));
    std::string dump = w.dump(h);
    EXPECT_TRUE(testing::shows(dump, "\"https://example.org/new.xml \u2026\"")) << dump;
    EXPECT_TRUE(testing::shows(dump, "Not fetched yet")) << dump;
    // The list writes one space after the address, so two spaces in the dump could come only from
    // text left in the box.
    EXPECT_FALSE(testing::shows(dump, "new.xml  ")) << "the box was emptied";
    // The read's result arrives: the title replaces the address, the articles show.
    w.door.rss_reading.clear();
    // The test plays the reader here: it writes the result straight into the store, and the next
    // pass shows it because the tab reads the store afresh.
    w.door.rss.feeds[0].title = "New shows";
    w.door.rss.feeds[0].fetched = 1700000000;
    w.door.rss.feeds[0].articles = {article("Pilot", "magnet:?xt=urn:btih:9")};
    w.settle(h);
    dump = w.dump(h);
    EXPECT_TRUE(testing::shows(dump, "\"New shows\"")) << dump;
    EXPECT_TRUE(testing::shows(dump, "\"Pilot\"")) << dump;
    // The count stands between the isolates U+2066 and U+2069, and one article takes the singular.
    EXPECT_TRUE(testing::shows(dump, "\u20661\u2069 article")) << dump;
    // The same address again reads it again and adds nothing.
    type_into(h, w, "text-input:Feed address", "https://example.org/new.xml");
    h.click_node("button:Add feed");
    w.settle(h);
    EXPECT_EQ(w.door.rss.feeds.size(), 1u);
    // One read from the first adding and one from the second; the feed count stays at one.
    EXPECT_EQ(w.door.rss_reads.size(), 2u);
}

TEST(RssFeedsTab, AnAddressThatIsNoWebAddressIsRefusedInTheStatusLine) {
    // Another scheme, no scheme at all, and a scheme with no host after it.
    for (const char* typed : {"ftp://example.org/feed.xml", "example.org/feed", "https://"}) {
        SCOPED_TRACE(typed);
        Harness h({.gpu = false});
        Rss w;
        fill(w.door.rss);
        // A copy of the whole store, so that a change to any part of it shows, not just an added
        // feed.
        const model::RssStore before = w.door.rss;
        w.open(h);
        type_into(h, w, "text-input:Feed address", typed);
        h.click_node("button:Add feed");
        w.settle(h);
        EXPECT_EQ(w.door.rss, before);
        EXPECT_TRUE(w.door.rss_reads.empty());
        EXPECT_TRUE(testing::shows(w.dump(h), "A feed's address starts with http:// or https://"))
            << w.dump(h);
        EXPECT_TRUE(testing::shows(w.dump(h), typed)) << "the text stays as typed";
    }
}

// A server's busy refusal as the status line shows it, isolated (it holds an isolated status).
constexpr const char* kBusy =
    "\u2068the server is busy (\u2066429 Too Many Requests\u2069); try again later\u2069";
constexpr const char* kBusyGerman =
    "\u2068der Server ist ausgelastet (\u2066429 Too Many Requests\u2069); versuchen Sie es sp\u00e4ter noch "
    "einmal\u2069";

// The status line says its refusals as it is drawn: a feed's failure of this run in its own words rather than
// the text the store kept, and a refused address, both in the language shown now.
TEST(RssFeedsTab, TheStatusLineFollowsTheLanguage) {
    Harness h({.gpu = false});
    Rss w;
    fill(w.door.rss);
    // Feed 2 already holds the stored text "HTTP 404". The failure given here for the same id must
    // win over it, as it can be worded in the language shown while the stored text cannot.
    w.door.rss_failures.emplace(2, engine::DownloadFailure(net::fail::Throttled{429, std::nullopt}));
    w.open(h);
    // The feed has no title, so its list item goes by its address.
    h.click_node("list-item:https://example.org/gone.xml");
    w.settle(h);
    struct Case {
        const char* language;
        std::string failed, refused;
    };
    const Case cases[] = {
        {"en", std::string("Could not be read: ") + kBusy,
         "A feed's address starts with http:// or https://"},
        {"de", std::string("Konnte nicht gelesen werden: ") + kBusyGerman,
         "Die Adresse eines Feeds beginnt mit http:// oder https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // The scope ends with each turn of the loop, so the same window, with the same selection,
        // is redrawn in the next language.
        LanguageScope language(c.language);
        w.settle(h);
        EXPECT_TRUE(testing::shows(w.dump(h), c.failed)) << w.dump(h);
    }
    // A pass after the German scope has ended: the box and the button are looked up by their
    // English names, which the access tree must show again first.
    w.settle(h);
    type_into(h, w, "text-input:Feed address", "example.org/feed");
    h.click_node("button:Add feed");
    w.settle(h);
    // The refusal happened once, before this loop. Both wordings come from redrawing alone, which
    // works because the state holds the catalogue source and not a translated text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        LanguageScope language(c.language);
        w.settle(h);
        EXPECT_TRUE(testing::shows(w.dump(h), c.refused)) << w.dump(h);
    }
}

// rss.json as a version before this one wrote it: a feed never read, and one read a moment ago (by the fake
// clock) whose failure only its text says.
std::string older_file(const std::string& unread, const std::string& failed) {
    // The first feed has no "fetched" and is therefore due at once. The second was read at
    // 1704067200, the start of 2024 in UTC, which must stay within the 30 minutes of the fake
    // clock's time for it not to be due. The addresses go in as they are, so they must need no
    // JSON escaping.
    return R"({"feeds": [{"id": 1, "url": ")" + unread +
           R"(", "title": "", "articles": [], "seen": [],)"
           R"( "good": false}, {"id": 2, "url": ")" +
           failed +
           R"(", "title": "Old shows", "articles": [], "seen": [], "fetched": 1704067200,)"
           R"( "error": "HTTP 404", "good": false}], "rules": [], "minutes": 30, "next_id": 3, "log": []})";
}

// A feed the loopback server refuses as busy, read by the feeds' own work: the window says why in the
// language it draws in, the older file's failure shows as it was written, and rss.json keeps both texts.
TEST(RssFeedsTab, AFeedTheServerRefusedSaysWhyInTheLanguageShown) {
    auto started = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(started) << started.error();
    auto& server = **started;
    server.route("/busy.xml", kzo::testing::reply(429, "slow down", {}));
    kzo::testing::TempDir dir("rss-refused");
    const std::filesystem::path file = dir.path() / "rss.json";
    ASSERT_TRUE(
        platform::write_text_file(file, older_file(server.url("/busy.xml"), server.url("/gone.xml"))));
    // Declared before the feeds, whose read seam refers to it: locals are destroyed in reverse
    // order, so the runtime outlives them.
    platform::Runtime runtime("rss window test", 2);
    app::RssSeams seams;
    // The seam starts a real read over the loopback server, so the failure is the one the feeds'
    // own code makes of a 429 answer.
    seams.read = [&](std::uint64_t id, std::string url, std::shared_ptr<app::RssEvents> events) {
        app::spawn_feed_read(runtime, id, std::move(url), {}, std::move(events));
    };
    app::RssFeeds feeds(std::move(seams));
    feeds.load(model::load_rss_at_start(file), file);
    platform::FakeClock clock;
    app::ListState list;
    list.clock = &clock;
    const auto settings = std::make_shared<const model::Settings>(model::default_settings());
    const std::optional<std::string> no_override;
    const std::filesystem::path folder = dir.path();
    // Taken once from the fake clock, so every pass runs at the same moment and no feed becomes
    // due again while the test waits.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch());
    // One turn of the feeds' work: it starts what is due and takes in what has arrived. True once
    // no read is under way.
    auto pass = [&] {
        feeds.handle_rss_events(app::RssPass{list, settings, no_override, folder, {}}, now.count());
        return feeds.feeds_in_flight().empty();
    };
    // The first pass must start a read; without this check the wait below could succeed before
    // anything was read.
    EXPECT_FALSE(pass()) << "the unread feed is due";
    ASSERT_TRUE(kzo::testing::eventually(pass, std::chrono::seconds(30)));
    // Exactly one, although many passes may have run: the refused feed is not read again at once.
    EXPECT_EQ(server.hits("/busy.xml"), 1u);
    EXPECT_EQ(server.hits("/gone.xml"), 0u) << "read a moment ago";

    Harness h({.gpu = false});
    Rss w;
    // The window gets copies of what the real feeds ended with, both the store and this run's
    // failures.
    w.door.rss = feeds.store();
    w.door.rss_failures = feeds.feed_failures();
    w.open(h);
    // Nothing was clicked: the window opens with the first feed selected, which is the refused
    // one.
    EXPECT_TRUE(testing::shows(w.dump(h), std::string("Could not be read: ") + kBusy)) << w.dump(h);
    {
        LanguageScope german("de");
        w.settle(h);
        EXPECT_TRUE(testing::shows(w.dump(h), std::string("Konnte nicht gelesen werden: ") + kBusyGerman))
            << w.dump(h);
        h.click_node("list-item:Old shows");
        w.settle(h);
        // The sentence around it is translated, but the failure known only by its text keeps the
        // words of the file.
        EXPECT_TRUE(testing::shows(w.dump(h), "Konnte nicht gelesen werden: HTTP 404")) << w.dump(h);
    }

    // The save must be finished before the file is read back.
    ASSERT_TRUE(feeds.wait_saved());
    const auto saved = model::read_rss_store(platform::read_file(file).value_or(""));
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->feeds.size(), 2u);
    // The stored text has no isolates around it, while kBusy has them as the status line shows it,
    // so they are added for the comparison. It is still in English after the German pass: drawing
    // does not reword the store.
    EXPECT_EQ("\u2068" + *saved->feeds[0].error + "\u2069", kBusy) << "worded as it failed";
    EXPECT_EQ(saved->feeds[1].error, "HTTP 404");
}

TEST(RssFeedsTab, RemoveRewiresTheRulesAndRefreshReadsTheFeed) {
    Harness h({.gpu = false});
    Rss w;
    fill(w.door.rss);
    w.open(h);
    h.click_node("button:Refresh");
    w.settle(h);
    // Refresh reads the selected feed, which is the first one on opening.
    EXPECT_EQ(w.door.rss_reads, (std::vector<std::vector<std::uint64_t>>{{1}}));
    const int saves = w.door.rss_saves;
    h.click_node("button:Remove");
    w.settle(h);
    ASSERT_EQ(w.door.rss.feeds.size(), 1u);
    EXPECT_EQ(w.door.rss.feeds[0].id, 2u);
    // A rule with no feed ticked applies to every feed. The rule had feed 1 alone, so removing
    // that feed would have widened it to all the others; it is switched off and marked instead.
    EXPECT_FALSE(w.door.rss.rules[0].enabled);
    EXPECT_TRUE(w.door.rss.rules[0].feeds_gone);
    // The feed's removal and the change to the rule are one edit, hence a single save.
    EXPECT_EQ(w.door.rss_saves, saves + 1);
    // The failed feed is selected now: its error in the status line.
    EXPECT_TRUE(testing::shows(w.dump(h), "Could not be read: HTTP 404")) << w.dump(h);
    // Delete in the focused list removes it too.
    h.click_node("list-item:https://example.org/gone.xml");
    w.settle(h);
    h.key(Key::Delete);
    w.settle(h);
    EXPECT_TRUE(w.door.rss.feeds.empty());
    EXPECT_TRUE(testing::shows(w.dump(h), "No feeds yet")) << w.dump(h);
}

TEST(RssFeedsTab, TheMinutesBoxKeepsDigitsAndSavesFiveOrMore) {
    struct Case {
        const char* typed;
        // "3" is below five and leaves the stored 30; "12345" is cut to four digits, 1234; "1a2"
        // loses its letter and gives 12.
        std::uint32_t minutes;
    } cases[] = {{"3", 30}, {"10", 10}, {"12345", 1234}, {"1a2", 12}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Harness h({.gpu = false});
        Rss w;
        fill(w.door.rss);
        w.open(h);
        type_into(h, w, "text-input:Check feeds every", c.typed);
        w.settle(h);
        EXPECT_EQ(w.door.rss.minutes, c.minutes);
        // Checks whether anything was saved, not how often, as the number may grow with the digits
        // typed.
        EXPECT_EQ(w.door.rss_saves > 0, c.minutes != 30);
    }
}

TEST(RssFeedsTab, DownloadHandsTheArticlesTorrentToTheAddTorrentWindow) {
    Harness h({.gpu = false});
    Rss w;
    fill(w.door.rss);
    w.open(h);
    // This article has a page but no torrent address, so there is nothing to hand on.
    h.click_node("list-item:A page only");
    w.settle(h);
    EXPECT_TRUE(testing::shows(w.dump(h), "\"Download...\" disabled")) << w.dump(h);
    h.click_node("list-item:Show S01E01 1080p");
    w.settle(h);
    EXPECT_TRUE(testing::shows(w.dump(h), "Mon, 01 Jan 2024  \u00b7  Show S01E01 1080p")) << w.dump(h);
    h.click_node("button:Download...");
    w.settle(h);
    // Stays empty if no Add torrent window is open, which fails the comparison below. The window's
    // state lives in the interface's memory, so it is looked up from inside a pass.
    std::optional<std::string> source;
    h.run([&](Ui& root) {
        if (const AddTorrentWindow* open = open_add_torrent_window(root)) source = open->state.source;
    });
    EXPECT_EQ(source, "https://example.org/1.torrent");
}

TEST(RssWindow, EscapeAndCloseSaveTheStore) {
    for (bool escape : {true, false}) {
        Harness h({.gpu = false});
        Rss w;
        fill(w.door.rss);
        w.open(h);
        if (escape)
            h.key(Key::Escape);
        else
            h.click_node("button:Close");
        w.settle(h);
        EXPECT_FALSE(Rss::is_open(h));
        // Closing saves once even though nothing was edited, and it starts no reads.
        EXPECT_EQ(w.door.rss_saves, 1);
        EXPECT_TRUE(w.door.rss_reads.empty());
    }
}

TEST(RssWindow, AProgramThatServesNoFeedsOpensNoneAndTheRequestWaits) {
    Harness h({.gpu = false});
    Rss w;
    w.door.serves_rss = false;
    w.open(h);
    EXPECT_FALSE(Rss::is_open(h));
    // The request is kept rather than dropped, so it is still there for a later frame.
    EXPECT_EQ(w.state.waiting, (std::vector<app::WindowRequest>{Rss::request()}));
}

TEST(RssRulesTab, NewRuleTakesTheNextIdAndDeleteMovesTheSelection) {
    Harness h({.gpu = false});
    RssRules w;
    w.open(h);
    EXPECT_TRUE(
        testing::shows(w.dump(h), "A rule adds the new articles whose titles it matches, as they come."));
    h.click_node("button:New rule");
    w.settle(h);
    ASSERT_EQ(w.door.rss.rules.size(), 1u);
    EXPECT_EQ(w.door.rss.rules[0].id, 1u);
    // The rule took its id from the counter that feeds use too, and moved it on by one.
    EXPECT_EQ(w.door.rss.next_id, 2u);
    EXPECT_TRUE(w.door.rss.rules[0].enabled);
    EXPECT_EQ(w.door.rss_saves, 1);
    EXPECT_TRUE(testing::shows(w.dump(h), "None ticked: every feed.")) << w.dump(h);
    h.click_node("button:New rule");
    w.settle(h);
    // The rule just made is the selected one, so the name typed here goes to the second rule and
    // leaves the first as it was.
    type_into(h, w, "text-input:Name:", "Second");
    w.settle(h);
    EXPECT_EQ(w.door.rss.rules[1].name, "Second");
    // With the second rule renamed, this name finds the first.
    h.click_node("list-item:New rule");
    w.settle(h);
    h.click_node("button:Delete");
    w.settle(h);
    ASSERT_EQ(w.door.rss.rules.size(), 1u);
    EXPECT_EQ(w.door.rss.rules[0].name, "Second");
    EXPECT_TRUE(testing::shows(w.dump(h), "list-item \"Second\" pos=1/1 selected")) << w.dump(h);
}

TEST(RssRulesTab, MessagesTicksAndThePreviewFollowTheEdits) {
    Harness h({.gpu = false});
    RssRules w;
    fill(w.door.rss);
    w.open(h);
    std::string dump = w.dump(h);
    EXPECT_TRUE(testing::shows(dump, "Matches \u20662\u2069 articles now (it adds new ones only):")) << dump;
    EXPECT_TRUE(testing::shows(dump, "Words: all of them;")) << dump;
    h.click_node("check-box:Regular expressions");
    w.settle(h);
    // The open parenthesis has no partner, so the expression does not compile: the preview falls
    // to no matches while the typed text still reaches the store.
    type_into(h, w, "text-input:Must contain:", "show (");
    w.settle(h);
    dump = w.dump(h);
    EXPECT_TRUE(testing::shows(dump, "Not a regular expression: ")) << dump;
    EXPECT_TRUE(testing::shows(dump, "Matches \u20660\u2069 articles now")) << dump;
    EXPECT_EQ(w.door.rss.rules[0].must, "show (") << "an invalid rule holds what was typed";
    // Valid again, and it fits both episodes, as case does not count. That leaves the episode
    // filter alone to decide what the preview shows next.
    type_into(h, w, "text-input:Must contain:", "^show s01e0[12]");
    type_into(h, w, "text-input:Episodes:", "abc");
    w.settle(h);
    EXPECT_TRUE(testing::shows(w.dump(h), "Episodes: like 1x2;1x5-8;2x1- (season x episode)")) << w.dump(h);
    // Season 1, episode 2: S01E02 passes and S01E01 drops out, so one article is left of two.
    type_into(h, w, "text-input:Episodes:", "1x2");
    w.settle(h);
    dump = w.dump(h);
    EXPECT_TRUE(testing::shows(dump, "Matches \u20661\u2069 article now")) << dump;
    EXPECT_TRUE(testing::shows(dump, "\"Show S01E02 1080p\"")) << dump;
    EXPECT_FALSE(testing::shows(dump, "\"Show S01E01 1080p\"")) << dump;
}

// The chooser answers only after another rule was selected: the folder goes to the rule that asked.
TEST(RssRulesTab, AChosenFolderGoesToTheRuleThatAskedForIt) {
    Harness h({.gpu = false});
    RssRules w;
    fill(w.door.rss);
    model::RssRule other = w.door.rss.rules[0];
    other.id = 9;
    other.name = "Other";
    w.door.rss.rules.push_back(other);
    w.open(h);
    // The same id path the window keeps its state under. The state exists only while the window is
    // open, so this must come after open.
    auto& open = h.ctx().memory().get_or<std::optional<RssWindowState>>(Id::of(kRssId).with("state"));
    ASSERT_TRUE(open);
    std::promise<void> answer;
    // A shared future can be copied into the chooser; a plain one could not.
    std::shared_future<void> answered = answer.get_future().share();
    std::optional<std::string> asked_at;
    // Holds its answer back until the test releases it. Passes go on meanwhile, so the chooser
    // must run off the thread that draws, or the next settle would hang.
    open->chooser = [answered, &asked_at](const platform::ChooserRequest& r) {
        asked_at = r.folder ? r.folder->string() : std::string();
        answered.wait();
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {"/tmp/kzo-rss-picked"}};
    };
    h.click_node("button:...");
    w.settle(h);
    h.click_node("list-item:Other");
    w.settle(h);
    // Released only now, with the other rule selected, so a window that used the current selection
    // would put the folder in the wrong rule.
    answer.set_value();
    const int saves = w.door.rss_saves;
    // The answer arrives on another thread and is taken up by a frame, so each try runs one frame
    // before it looks.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(w.frame());
            return w.door.rss.rules[0].folder == "/tmp/kzo-rss-picked";
        },
        std::chrono::seconds(10)));
    EXPECT_EQ(w.door.rss.rules[1].folder, "");
    EXPECT_GT(w.door.rss_saves, saves);
}

TEST(RssRulesTab, SelectingAndMovingSavesNothing) {
    Harness h({.gpu = false});
    RssRules w;
    fill(w.door.rss);
    model::RssRule second = w.door.rss.rules[0];
    second.id = 9;
    second.name = "Other";
    w.door.rss.rules.push_back(second);
    w.open(h);
    h.click_node("list-item:Other");
    w.settle(h);
    // Moving through the list by keys changes the selection alone, which is window state and no
    // edit of the store.
    h.key(Key::Up).key(Key::Down).key(Key::Home);
    w.settle(h);
    EXPECT_EQ(w.door.rss_saves, 0);
    EXPECT_TRUE(w.door.rss_reads.empty());
}

}  // namespace
}  // namespace kzo::window

/*
 * Checks the RSS store from its JSON text to its file on disk. The first tests write, read and
 * repair stores in memory, with sample_store as the full example and a golden file for its exact
 * text. The RssAtStart tests then use a temporary folder to check what loading does with a
 * missing, broken or unreadable file, and how a save replaces it. Loading falls back to
 * default_rss_store in each of those cases. Saving goes through a FileSaver, so a test with a
 * spawned saver calls wait_saved before it looks at the file or the outcome.
 */
#include "model/rss_store.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

namespace fs = std::filesystem;
using model::RssStore;

fs::path golden(std::string_view name) {
    return fs::path(KZO_SOURCE_DIR) / "model/tests/golden" / name;
}

// Covers the cases where the written form varies: a feed that was fetched and one that never was,
// a rule with feeds_gone and one without, and a log time below zero. Feeds and rules share one run
// of ids (4, 9, 12, 13), so next_id is 14. A change here changes the text compared with
// rss_full.json.
RssStore sample_store() {
    RssStore s;
    model::Feed f;
    f.id = 4;
    f.url = "https://feeds.example.test/rss";
    f.title = "Shows";
    f.articles = {
        model::Article{"a1", "Show S01E05", "magnet:?xt=urn:btih:ab", "https://example.test/a1", "Mon", 700}};
    f.seen = {"a1"};
    f.fetched = 1741356000;
    f.good = true;
    model::Feed never;
    never.id = 9;
    never.url = "https://other.example.test/atom";
    model::RssRule r;
    r.id = 12;
    r.name = "Show";
    r.enabled = true;
    r.must = "Show";
    r.episodes = "1x2;1x5-8";
    r.feeds = {4};
    r.done = {"S1E5"};
    model::RssRule gone = r;
    gone.id = 13;
    gone.feeds_gone = true;
    s.feeds = {f, never};
    s.rules = {r, gone};
    s.minutes = 15;
    s.next_id = 14;
    s.log = {{1741356001, "Added Show S01E05"}, {-5, "before 1970"}};
    return s;
}

TEST(RssStoreText, MatchesGoldenAndReadsBack) {
    auto text = model::write_rss_store(sample_store());
    ASSERT_TRUE(text);
    // With this variable set, the golden file is rewritten first, so the comparison below passes
    // by construction and only the later checks still test anything.
    if (std::getenv("KZO_UPDATE_GOLDEN")) {
        ASSERT_TRUE(platform::write_text_file(golden("rss_full.json"), *text));
    }
    EXPECT_EQ(*text, platform::read_file(golden("rss_full.json")).value_or(""));
    // feeds_gone is written only when true, while a feed that was never fetched still gets its
    // key, with null.
    EXPECT_EQ(text->find("\"feeds_gone\": false"), std::string::npos);
    EXPECT_NE(text->find("\"feeds_gone\": true"), std::string::npos);
    EXPECT_NE(text->find("\"fetched\": null"), std::string::npos);
    auto back = model::read_rss_store(*text);
    ASSERT_TRUE(back) << back.error().text();
    EXPECT_EQ(*back, sample_store());
}

// Each text that reads is also repaired before its numbers are compared. An interval of 2 minutes
// ends as 5, and a missing one as 30. next_id ends above the highest id among feeds and rules:
// with ids 4, 9 and 12 a stored 7 becomes 13, while a stored 20 above id 4 stays. For refused
// texts the two numbers are unused.
TEST(RssStoreRead, FormsAndRepairs) {
    struct Case {
        std::string_view name;
        std::string text;
        bool reads;
        std::uint32_t minutes;
        std::uint64_t next_id;
    };
    const Case cases[] = {
        {"empty object", "{}", true, 30, 1},
        {"two empty lists and 2", "[[],[],2]", true, 5, 1},
        {"ids past next_id",
         R"({"feeds":[{"id":4,"url":"u"},{"id":9,"url":"u"}],"rules":[{"id":12,"name":"n","enabled":true}],"next_id":7})",
         true, 30, 13},
        {"next_id above the ids", R"({"feeds":[{"id":4,"url":"u"}],"next_id":20})", true, 30, 20},
        {"byte-order mark", "\xEF\xBB\xBF{}", false, 0, 0},
        {"feeds twice", R"({"feeds":[],"feeds":[]})", false, 0, 0},
        {"feed without url", R"({"feeds":[{"id":1}]})", false, 0, 0},
        {"article without torrent", R"({"feeds":[{"id":1,"url":"u","articles":[{"id":"a","title":"t"}]}]})",
         false, 0, 0},
        {"rule without enabled", R"({"rules":[{"id":1,"name":"n"}]})", false, 0, 0},
        {"six elements", "[[],[],30,1,[],1]", false, 0, 0},
        {"unknown key", R"({"later":{"x":[1]}})", true, 30, 1},
    };
    for (const Case& c : cases) {
        auto s = model::read_rss_store(c.text);
        ASSERT_EQ(s.has_value(), c.reads) << c.name;
        if (!s) continue;
        model::repair_rss_store(*s);
        EXPECT_EQ(s->minutes, c.minutes) << c.name;
        EXPECT_EQ(s->next_id, c.next_id) << c.name;
    }
}

// The text has no good member, so it is worked out from the others. Feed 1 was fetched but has an
// error and nothing seen, so it is not good. Feed 2 has the same error, but its seen list shows
// that an earlier fetch worked. Feed 3 was fetched without an error, and feed 4 was never fetched.
TEST(RssStoreRead, GoodFromAFetchThatWorked) {
    auto s = model::read_rss_store(
        R"({"feeds":[{"id":1,"url":"u","fetched":5,"error":"e"},{"id":2,"url":"u","fetched":5,"error":"e","seen":["x"]},)"
        R"({"id":3,"url":"u","fetched":5},{"id":4,"url":"u"}]})");
    ASSERT_TRUE(s);
    model::repair_rss_store(*s);
    EXPECT_FALSE(s->feeds[0].good);
    EXPECT_TRUE(s->feeds[1].good);
    EXPECT_TRUE(s->feeds[2].good);
    EXPECT_FALSE(s->feeds[3].good);
}

class RssAtStart : public ::testing::Test {
  protected:
    fs::path rss() const { return dir_.path() / "rss.json"; }
    // ASSERT_TRUE needs a function that returns void, and a failure in it ends put alone, not the
    // calling test.
    void put(const fs::path& p, std::string_view t) { ASSERT_TRUE(platform::write_text_file(p, t)); }
    testing::TempDir dir_;
};

TEST_F(RssAtStart, MissingFileGivesTheDefaultAndNothingIsWrittenForIt) {
    auto loaded = model::load_rss_at_start(rss());
    EXPECT_EQ(loaded.store, model::default_rss_store());
    EXPECT_FALSE(loaded.kept_copy);
    EXPECT_FALSE(platform::path_present(rss()));
    // Without a path there is nothing to read, and the default store comes back just the same.
    EXPECT_EQ(model::load_rss_at_start(std::nullopt).store, model::default_rss_store());
}

// A store that doesn't parse goes to rss.json.bad in place of an older one, silently; one that can't be
// read as UTF-8 text stays where it is.
TEST_F(RssAtStart, ABadStoreIsMovedAsideAndAnUnreadableOneLeftAlone) {
    const std::string good = platform::read_file(golden("rss_full.json")).value();
    struct Case {
        std::string_view name;
        std::string bytes;
        bool moved;
    };
    // A byte-order mark is valid UTF-8 that the parser refuses, so that file is moved even though
    // the rest of it is a good store. The byte FF can't occur in UTF-8, so the last file is never
    // parsed and stays.
    const Case cases[] = {
        {"feed without url", R"({"feeds":[{"id":1}]})", true},
        {"byte-order mark", "\xEF\xBB\xBF" + good, true},
        {"not UTF-8", "{\"feeds\":[{\"id\":1,\"url\":\"\xFF\xFE\"}]}", false},
    };
    for (const Case& c : cases) {
        // The older copy shows which way it went: a move replaces it with the bad bytes, otherwise
        // it still reads "earlier".
        put(model::rss_bad_path(rss()), "earlier");
        put(rss(), c.bytes);
        log::Capture logs;
        auto loaded = model::load_rss_at_start(rss());
        EXPECT_EQ(loaded.store, model::default_rss_store()) << c.name;
        EXPECT_EQ(platform::read_file(model::rss_bad_path(rss())).value(), c.moved ? c.bytes : "earlier")
            << c.name;
        EXPECT_EQ(platform::path_present(rss()), !c.moved) << c.name;
        EXPECT_EQ(loaded.kept_copy.has_value(), c.moved) << c.name;
        EXPECT_EQ(logs.text(), "") << c.name
                                   << (c.moved ? ": moved without a word" : ": left without a word");
        if (!c.moved) {
            EXPECT_EQ(platform::read_file(rss()).value(), c.bytes) << c.name;
        }
        fs::remove(model::rss_bad_path(rss()));
    }
}

TEST_F(RssAtStart, AnUnreadableFileIsReplacedByTheNextSave) {
    // A synchronous saver has written the file by the time save_rss_store returns, so the load
    // after it needs no wait_saved.
    auto saver =
        model::FileSaver::synchronous("rss saver", [](const model::SaveJob& job, const model::FileSaver&) {
            return model::write_rss_file(job.path, job.bytes);
        });
    for (bool too_large : {false, true}) {
        SCOPED_TRACE(too_large ? "too large" : "not UTF-8");
        // C3 opens a two-byte UTF-8 sequence and a quote can't continue it, so the text is
        // invalid. The second round also grows the file to one byte over the limit.
        put(rss(), "{\"feeds\": [], \"title\": \"\xC3\"}");
        if (too_large) fs::resize_file(rss(), model::kMostRssFileBytes + 1);  // sparse
        EXPECT_EQ(model::load_rss_at_start(rss()).store, model::default_rss_store());
        ASSERT_TRUE(model::save_rss_store(*saver, sample_store(), rss()));
        EXPECT_EQ(model::load_rss_at_start(rss()).store, sample_store());
        EXPECT_FALSE(platform::path_present(rss().string() + ".held"));
    }
}

// The saver writes rss.json.tmp and renames it: a leftover there, or a link to another file, is replaced
// and the link's target stays as it was.
TEST_F(RssAtStart, SavesGoThroughRssJsonTmpWithoutFollowingALinkThere) {
    const fs::path staging = dir_.path() / "rss.json.tmp";
    EXPECT_EQ(model::rss_staging_path(rss()), staging);
    const fs::path outside = dir_.path() / "outside.txt";
    put(outside, "not ours");
    auto saver = model::spawn_rss_saver();
    for (bool link : {false, true}) {
        fs::remove(staging);
        if (link) fs::create_symlink(outside, staging);
        if (!link) put(staging, "left over");
        ASSERT_TRUE(model::save_rss_store(*saver, sample_store(), rss()));
        ASSERT_TRUE(saver->wait_saved());
        EXPECT_EQ(saver->take_outcome().kind, model::SaveOutcome::Kind::Saved);
        EXPECT_EQ(model::load_rss_at_start(rss()).store, sample_store());
        EXPECT_FALSE(platform::path_present(staging)) << "renamed over rss.json";
        EXPECT_EQ(platform::read_file(outside).value(), "not ours");
        // Removed so that the next round can load only what its own save wrote.
        fs::remove(rss());
    }
    EXPECT_FALSE(model::save_rss_store(*saver, sample_store(), std::nullopt)) << "no data folder";
}

TEST_F(RssAtStart, AFailedWriteIsLoggedAsTheFeedsNotSavedAndTheOutcomeKeepsItsText) {
    auto saver = model::spawn_rss_saver();
    // A regular file stands where the target's folder should be, so the write itself must fail.
    // The save is still accepted, because the failure comes up only in the saver.
    put(dir_.path() / "not-a-folder", "a file");
    const fs::path target = dir_.path() / "not-a-folder" / "rss.json";
    log::Capture logs;
    ASSERT_TRUE(model::save_rss_store(*saver, sample_store(), target));
    // True here means that no job is left waiting, not that the write worked; the outcome tells
    // that.
    ASSERT_TRUE(saver->wait_saved());
    model::SaveOutcome outcome = saver->take_outcome();
    ASSERT_EQ(outcome.kind, model::SaveOutcome::Kind::Failed);
    EXPECT_NE(logs.text().find("rss: not saved: " + outcome.error.text), std::string::npos) << logs.text();
    EXPECT_EQ(logs.text().find("rss saver:"), std::string::npos) << logs.text();
}

}  // namespace
}  // namespace kzo

/*
 * Writes list files and backups into a temporary folder, loads them as a starting program would,
 * and checks both the list that comes back and what the load left on disk. Text goes in either by
 * hand or through the program's own writer, so damaged, outdated and sound lists are all tried.
 * Several tests then save through a synchronous saver, to show that later saves do not destroy
 * what the load kept or protected. The clock is a fake one, so the time stamps in the names of
 * kept copies are known beforehand. Which lists count as unreadable is remembered outside the
 * fixture and has to be cleared between tests.
 */
#include "model/load_at_start.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "model/list_file.hpp"
#include "model/tests/list_file_fixtures.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh folder and clock, since gtest builds a new fixture object for every test.
// The record of unreadable lists is not part of that object, so it is cleared by hand.
class LoadAtStart : public ::testing::Test {
  protected:
    // A path still marked unreadable makes saves to it fail, so the mark is cleared before a test
    // as well as after it, even when an assertion ends the test early.
    void SetUp() override { model::clear_unreadable_lists_for_tests(); }
    void TearDown() override { model::clear_unreadable_lists_for_tests(); }
    fs::path list() const { return dir_.path() / "downloads.json"; }
    // The assertion returns from this helper only: after a failed write the test is marked failed,
    // but its body goes on.
    void put(const fs::path& p, std::string_view text) { ASSERT_TRUE(platform::write_text_file(p, text)); }
    model::LoadedList load() { return model::load_list_at_start(list(), clock_); }
    // Saves a changing list a few times over more than twenty minutes, as the list saver of a running
    // program would: every backup has moved on by then.
    static void save_for_half_an_hour(const model::LoadedList& l, const fs::path& at,
                                      platform::FakeClock& clock) {
        // Being synchronous, the saver has done its write when the save call returns, so
        // last_error can be checked straight after it.
        auto saver = model::FileSaver::synchronous("list saver", model::list_write_function(clock, nullptr));
        for (std::uint64_t i = 0; i < 4; ++i) {
            // Adding i to next_id makes each of the four saves differ from the one before it.
            auto saved = model::save_download_list(
                *saver, {l.next_id + i, &l.items, nullptr, &l.settings, &l.queues}, nullptr, at);
            ASSERT_TRUE(saved && *saved);
            ASSERT_EQ(saver->last_error(), std::nullopt);
            // The steps put the last save 1803 seconds after the first, and the clock ends 2404
            // seconds on. The caller's clock is moved, so whatever it does next happens at the
            // later time.
            clock.advance(std::chrono::seconds(601));
        }
    }
    void save_for_half_an_hour(const model::LoadedList& l) { save_for_half_an_hour(l, list(), clock_); }
    // The files of the folder that hold exactly these bytes.
    std::vector<fs::path> files_holding(std::string_view bytes) const {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(dir_.path()))
            if (entry.is_regular_file() && platform::read_file(entry.path()).value_or("") == bytes)
                out.push_back(entry.path());
        return out;
    }
    // Builds a version 2 list by hand, without settings or queues. Ids are written in the order
    // given and may repeat, which the writer's callers could not easily arrange. The text ends
    // with the braces and bracket }]}, and the test of shortened lists relies on those last three
    // characters.
    static std::string list_of(std::vector<std::uint64_t> ids, std::uint64_t next_id) {
        std::string items;
        for (std::uint64_t id : ids)
            items += std::string(items.empty() ? "" : ",") + R"({"id":)" + std::to_string(id) +
                     R"(,"url":"https://x.test/)" + std::to_string(id) +
                     R"(","file_name":"f","dest":"/d/f","downloaded":0,"status":"Stopped",)"
                     R"("category":"General","description":""})";
        return R"({"version":2,"next_id":)" + std::to_string(next_id) + R"(,"items":[)" + items + "]}";
    }

    testing::TempDir dir_;
    // The tests expect this clock to start at 1704067200 seconds, the stamp in the names of the
    // kept copies.
    platform::FakeClock clock_;
};

TEST_F(LoadAtStart, FirstStartIsTheDefaultWithTheBuiltInQueues) {
    auto l = load();
    EXPECT_EQ(l.next_id, 1u);
    EXPECT_TRUE(l.items.empty());
    ASSERT_EQ(l.queues.size(), 2u);
    EXPECT_EQ(l.queues[0].name, model::kMainQueueName);
    EXPECT_TRUE(l.queues[1].sync);
    // No source means no file was read, which tells a first start from a loaded list that happens
    // to be empty.
    EXPECT_FALSE(l.source);
    EXPECT_TRUE(l.notice.empty());
}

TEST_F(LoadAtStart, EveryRepairOfALoadedList) {
    auto items = model::fixtures::sample_items();
    items[0].category = model::CategoryKind::custom(77);                 // no such user category
    items[1].category = model::CategoryKind{model::Category::Music, 0};  // a torrent
    items[1].torrent->create_subfolder = false;
    // Copied after the changes above, so this torrent starts with the wrong category too. The two
    // then disagree in opposite ways: items[1] has the subfolder off but a plain link, the copy
    // has a direct link but the subfolder on. The load must make link and flag agree in both.
    model::Item direct = items[1];
    direct.id = 4;
    direct.url += "&x.kzo=direct";
    direct.torrent->create_subfolder = true;
    items.push_back(direct);
    model::Queue mine;
    mine.name = "Mine";
    mine.files_at_once = 1;
    model::Queue night;
    night.name = "Night";
    night.files_at_once = 2;
    std::vector<model::Queue> queues{mine, night};
    model::Settings settings = model::default_settings();
    // The last browser is taken out of the stored settings; the load has to put it back at the
    // end.
    settings.browsers.erase(settings.browsers.end() - 1);
    model::ListView view;
    // The version decides how files_at_once is read: in version 1 a stored 1 becomes 4, while the
    // 2 of the second queue stays. Version 2 keeps a 1.
    view.version = 1;
    // A next_id of 0 is below every id. The highest id is the 4 given to the copy, so the load
    // must raise it to 5.
    view.next_id = 0;
    // The view holds pointers into items, so it is filled only after the last push_back, which
    // could move the elements.
    for (const auto& i : items) view.items.push_back(&i);
    view.settings = &settings;
    view.queues = &queues;
    put(list(), model::write_list_file(view).value());

    auto l = load();
    ASSERT_EQ(l.source, list());
    EXPECT_EQ(l.items[0].category, model::CategoryKind{});
    EXPECT_EQ(l.items[1].status, model::DownloadStatus::Stopped);
    EXPECT_EQ(l.items[1].category.kind, model::Category::Torrents);
    EXPECT_TRUE(model::is_magnet_direct(l.items[1].url));
    EXPECT_FALSE(l.items[3].torrent->create_subfolder);
    EXPECT_EQ(l.next_id, 5u) << "above every id";
    ASSERT_EQ(l.queues.size(), 2u) << "two queues are the user's as they are, no built-in one added";
    EXPECT_EQ(l.queues[0].name, "Mine");
    EXPECT_EQ(l.queues[0].files_at_once, 4u) << "version 1: one file at a time becomes four";
    EXPECT_EQ(l.queues[1].name, "Night");
    EXPECT_EQ(l.queues[1].files_at_once, 2u);
    EXPECT_EQ(l.settings.browsers.back().first, "Zen Browser");
    // The view sets no layout, so the default one is expected.
    EXPECT_EQ(l.layout, model::default_layout());
}

TEST_F(LoadAtStart, AVersionTwoListKeepsOneFileAtATime) {
    put(list(),
        R"({"version":2,"next_id":3,"items":[],"queues":[{"name":"Q","files_at_once":1,"items":[],"sync":false,"schedule":{}},)"
        R"({"name":"R","files_at_once":3,"items":[],"sync":true,"schedule":{}}]})");
    auto l = load();
    // Checked first because a default list has two queues as well: the count below would not show
    // that the text was rejected.
    ASSERT_TRUE(l.source) << "the list reads";
    ASSERT_EQ(l.queues.size(), 2u);
    EXPECT_EQ(l.queues[0].files_at_once, 1u);
}

// Fewer than two queues: the two built-in ones replace them; more are kept as stored, none added.
TEST_F(LoadAtStart, TheBuiltInQueuesStandInOnlyForAListWithFewerThanTwo) {
    struct Case {
        std::string queues;
        std::vector<std::string> names;
    };
    const auto queue = [](const char* name) {
        return std::string(R"({"name":")") + name +
               R"(","files_at_once":2,"items":[],"sync":false,"schedule":{}})";
    };
    const std::string main(model::kMainQueueName), sync(model::kSyncQueueName);
    // With none or one stored, both built-in queues appear and the single "Only" is gone. From two
    // on, names and order stay as stored, even when one of them bears the main queue's name.
    const Case cases[] = {
        {"", {main, sync}},
        {queue("Only"), {main, sync}},
        {queue("A") + "," + queue("B") + "," + queue("C"), {"A", "B", "C"}},
        {queue("Night") + "," + queue(main.c_str()), {"Night", main}},
    };
    for (const Case& c : cases) {
        put(list(), R"({"version":2,"next_id":1,"items":[],"queues":[)" + c.queues + "]}");
        auto l = load();
        std::vector<std::string> names;
        for (const model::Queue& q : l.queues) names.push_back(q.name);
        EXPECT_EQ(names, c.names) << c.queues;
    }
}

TEST_F(LoadAtStart, ACorruptListIsKeptAsideUnderANewNameAndABackupIsUsed) {
    // Takes the first name for this second, which has no number at its end, so the new copy must
    // go to the one ending in -2 and leave this one untouched.
    put(model::corrupt_list_path(list(), 1704067200, 1), "an earlier kept copy");
    put(list(), "{ not json");
    put(model::backup_path(list(), 0), "also broken");
    put(model::backup_path(list(), 1), R"({"next_id":9,"items":[]})");
    auto l = load();
    // The first backup is broken too, so the search goes on to the second, whose next_id is 9.
    EXPECT_EQ(l.source, model::backup_path(list(), 1));
    EXPECT_EQ(l.next_id, 9u);
    ASSERT_TRUE(l.kept_copy);
    EXPECT_EQ(*l.kept_copy, dir_.path() / "downloads.json.corrupt-1704067200-2");
    EXPECT_EQ(platform::read_file(*l.kept_copy).value(), "{ not json");
    EXPECT_EQ(platform::read_file(dir_.path() / "downloads.json.corrupt-1704067200").value(),
              "an earlier kept copy");
    // The broken list was moved, not copied. Its path is free again, so it is not marked
    // unreadable and later saves may write there.
    EXPECT_FALSE(fs::exists(list()));
    EXPECT_NE(l.notice.find(l.kept_copy->string()), std::string::npos);
    EXPECT_FALSE(model::is_list_unreadable(list()));
}

TEST_F(LoadAtStart, AListThatCannotBeOpenedIsProtectedAndNoSaveOfTheRunGoesAnywhere) {
    // A folder in the list's place makes reading fail without the list being absent, so this must
    // not pass for a first start.
    fs::create_directories(list());  // cannot be read as a file, and is not missing
    put(model::backup_path(list(), 0), R"({"next_id":4,"items":[]})");
    auto l = load();
    EXPECT_TRUE(l.list_protected);
    EXPECT_TRUE(model::is_list_unreadable(list()));
    // The session still starts from the backup, though the list itself stays protected.
    EXPECT_EQ(l.next_id, 4u);
    EXPECT_NE(l.notice.find("it is left as it is, and this session's changes are not saved."),
              std::string::npos)
        << l.notice;

    auto saver = model::FileSaver::synchronous("list saver", model::list_write_function(clock_, nullptr));
    auto saved =
        model::save_download_list(*saver, {4, &l.items, nullptr, &l.settings, &l.queues}, nullptr, list());
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().text, model::kUnreadableListText);
    EXPECT_TRUE(fs::is_directory(list()));
    // The refused save must not touch the backups either: the only readable copy keeps its exact
    // bytes.
    EXPECT_EQ(platform::read_file(model::backup_path(list(), 0)).value(), R"({"next_id":4,"items":[]})");
    EXPECT_FALSE(platform::path_present(model::held_list_path(list())));
}

// An earlier version saved the session's list beside a list that did not open: while the list still does
// not open, the start takes that one, newer than every backup.
TEST_F(LoadAtStart, AListStillNotOpenStartsFromTheListHeldByAnEarlierRunNotFromAnOlderBackup) {
    fs::create_directories(list());
    put(model::backup_path(list(), 0), list_of({1}, 2));
    put(model::held_list_path(list()), list_of({1, 2}, 3));
    auto next = load();
    EXPECT_TRUE(next.list_protected);
    EXPECT_EQ(next.source, model::held_list_path(list()));
    // Two downloads and a next_id of 3 can only come from the held list, as the backup has one
    // download and a next_id of 2.
    ASSERT_EQ(next.items.size(), 2u);
    EXPECT_EQ(next.next_id, 3u);
    EXPECT_NE(next.notice.find("restored from " + model::held_list_path(list()).string()), std::string::npos)
        << next.notice;
}

TEST_F(LoadAtStart, ByteOrderMarkAndSettingsOnlyFallback) {
    // The mark is an ordinary literal joined to a raw one, since a raw literal would keep the
    // backslashes as text.
    put(list(),
        "\xEF\xBB\xBF"
        R"({"next_id":2,"items":[]})");
    EXPECT_EQ(load().source, list());

    // The settings here are a string instead of an object, so they do not read and the backup's
    // are taken.
    put(list(), R"({"settings":"no"})");
    put(model::backup_path(list(), 0), R"({"settings":{}})");
    auto settings = model::load_settings_at_start(list());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(fs::exists(list())) << "the settings-only load moves nothing";
    EXPECT_FALSE(model::load_settings_at_start(dir_.path() / "none" / "downloads.json"));
}

TEST_F(LoadAtStart, IdsAreMadeUniqueAndNextIdIsAboveEveryId) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    struct Case {
        const char* name;
        std::vector<std::uint64_t> ids;
        std::uint64_t next_id;
        std::vector<std::uint64_t> want_ids;
        std::uint64_t want_next;
    };
    // In the first case the highest id is 3, so numbering goes on from 4: the first 1 stays, the
    // later ones become 4 and 5, and next_id ends at 6. In the last case nothing lies above the
    // highest id, so the second download takes 2, the lowest free one, and next_id stays at the
    // maximum.
    const Case cases[] = {
        {"three downloads with id 1 and a stale next_id", {1, 1, 3, 1}, 1, {1, 4, 3, 5}, 6},
        {"a next_id below the highest id", {7, 2}, 3, {7, 2}, 8},
        {"a sound list is left alone", {1, 2}, 9, {1, 2}, 9},
        {"the highest id there is: the counter is spent, never wrapped",
         {kMax, kMax, 1},
         5,
         {kMax, 2, 1},
         kMax},
    };
    for (const Case& c : cases) {
        put(list(), list_of(c.ids, c.next_id));
        auto l = load();
        ASSERT_EQ(l.source, list()) << c.name;
        std::vector<std::uint64_t> ids;
        for (const auto& item : l.items) ids.push_back(item.id);
        EXPECT_EQ(ids, c.want_ids) << c.name;
        EXPECT_EQ(l.next_id, c.want_next) << c.name;
        EXPECT_EQ(l.items.size(), c.ids.size()) << c.name << ": nothing is dropped";
    }
}

TEST_F(LoadAtStart, AFreshIdNeverWrapsToOneInUse) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    std::vector<model::Item> items(2);
    items[0].id = 2;
    items[1].id = 3;
    std::uint64_t next = 0;
    EXPECT_EQ(model::take_fresh_id(next, {}), 1u) << "0 is never an id";
    next = kMax - 1;
    // The right side of an assignment is evaluated first, so the id is chosen before the new item
    // joins the vector.
    items.emplace_back().id = model::take_fresh_id(next, items);
    EXPECT_EQ(items.back().id, kMax - 1);
    EXPECT_EQ(next, kMax) << "spent, not wrapped to 0";
    // With next at its maximum the counter is no longer used. The ids taken are 2, 3 and kMax - 1,
    // which leaves 1 as the lowest free; once that is taken the next is 4.
    items.emplace_back().id = model::take_fresh_id(next, items);
    EXPECT_EQ(items.back().id, 1u) << "the lowest id no download has";
    EXPECT_EQ(model::take_fresh_id(next, items), 4u);
    EXPECT_EQ(next, kMax);
}

TEST_F(LoadAtStart, BackupsThatAreNoListArePassedOverAsTheyAreWithoutAWord) {
    struct Case {
        const char* name;
        bool folder;  // cannot even be opened
    };
    for (const Case& c : {Case{"not a list", false}, Case{"cannot be opened", true}}) {
        model::clear_unreadable_lists_for_tests();
        testing::TempDir dir;
        const fs::path at = dir.path() / "downloads.json";
        put(at, "{ not json");
        if (c.folder)
            fs::create_directories(model::backup_path(at, 0));
        else
            put(model::backup_path(at, 0), "also broken");
        put(model::backup_path(at, 1), list_of({1, 2}, 3));
        platform::FakeClock clock;
        auto l = model::load_list_at_start(at, clock);
        ASSERT_EQ(l.source, model::backup_path(at, 1)) << c.name;
        ASSERT_EQ(l.items.size(), 2u) << c.name;
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        // The names are compared as a whole, so an extra copy of the bad backup would fail here,
        // and so would a list still in its old place.
        EXPECT_EQ(names, (std::vector<std::string>{"downloads.json.1.bak", "downloads.json.bak",
                                                   "downloads.json.corrupt-1704067200"}))
            << c.name;
        if (!c.folder) {
            EXPECT_EQ(platform::read_file(model::backup_path(at, 0)).value(), "also broken") << c.name;
        }
        // The full text is compared to show that the backup passed over is not mentioned.
        EXPECT_EQ(l.notice, "The download list could not be read; it was kept as " +
                                (dir.path() / "downloads.json.corrupt-1704067200").string() +
                                ". The download list was restored from an older backup, " +
                                model::backup_path(at, 1).string() + ".")
            << c.name;
        save_for_half_an_hour(l, at, clock);
        EXPECT_EQ(platform::read_file(dir.path() / "downloads.json.corrupt-1704067200").value(), "{ not json")
            << c.name << ": no rotation reaches the kept list";
        if (c.folder) {
            EXPECT_TRUE(fs::is_directory(model::backup_path(at, 0))) << c.name;
        }
    }
}

TEST_F(LoadAtStart, AListARewriteWouldShortenIsKeptBeforeTheFirstSave) {
    const std::string plain = list_of({1}, 2);
    const auto sample = model::fixtures::sample_items();
    const auto queues = model::fixtures::sample_queues();
    const model::Settings settings = model::default_settings();
    model::ListView whole;
    for (const auto& item : sample) whole.items.push_back(&item);
    whole.next_id = 4;
    whole.settings = &settings;
    whole.queues = &queues;
    struct Case {
        const char* name;
        std::string text;
        bool kept;
    };
    // The third text cuts the closing }]} off the plain list, adds a member inside the download
    // and closes it again. Only texts holding something a rewrite would lose are expected to be
    // kept.
    const Case cases[] = {
        {"a newer version", R"({"version":3,"next_id":2,"items":[]})", true},
        {"a member at the top this version does not know", R"({"next_id":2,"items":[],"later":{"a":1}})",
         true},
        {"a member of a download", plain.substr(0, plain.size() - 3) + R"(,"later":true}]})", true},
        {"a setting this version does not know", R"({"next_id":2,"items":[],"settings":{"later":1}})", true},
        {"a list this version writes whole", plain, false},
        {"every kind of download, the settings and the queues as this version writes them",
         model::write_list_file(whole).value(), false},
    };
    for (const Case& c : cases) {
        testing::TempDir dir;
        const fs::path at = dir.path() / "downloads.json";
        put(at, c.text);
        platform::FakeClock clock;
        auto l = model::load_list_at_start(at, clock);
        ASSERT_EQ(l.source, at) << c.name;
        // An assertion failing inside the helper ends only the helper; this wrapper ends the test
        // as well.
        ASSERT_NO_FATAL_FAILURE(save_for_half_an_hour(l, at, clock)) << c.name;
        // After four saves the list and its backups hold newer text, so a file with the original
        // bytes can only be a copy made on purpose.
        std::vector<fs::path> holding;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (platform::read_file(entry.path()).value_or("") == c.text) holding.push_back(entry.path());
        if (c.kept) {
            ASSERT_EQ(holding.size(), 1u) << c.name;
            // The stamp is the clock's starting time, so the copy was made before the clock first
            // moved on.
            EXPECT_EQ(holding[0], model::original_copy_path(at, 1704067200, 1)) << c.name;
        } else {
            EXPECT_TRUE(holding.empty()) << c.name << ": no copy of a list that loses nothing";
        }
        model::clear_unreadable_lists_for_tests();
    }
}

}  // namespace
}  // namespace kzo

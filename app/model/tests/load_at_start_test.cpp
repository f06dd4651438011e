/*
 * Checks the start-up load against real files in a temporary folder: the default list, the
 * repairs, a corrupt list, one that can't be opened, and the settings-only load. Each test writes
 * the files it needs at the fixture's list path and its backup paths, loads, and compares both the
 * result and what is left on disk. The marks for unreadable lists outlive a single load, so the
 * fixture clears them around each test.
 */
#include "app/model/load_at_start.hpp"

#include <gtest/gtest.h>

#include "app/model/list_file.hpp"
#include "app/model/tests/list_file_fixtures.hpp"
#include "platform/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

namespace fs = std::filesystem;

class LoadAtStart : public ::testing::Test {
  protected:
    void SetUp() override { model::clear_unreadable_lists_for_tests(); }
    void TearDown() override { model::clear_unreadable_lists_for_tests(); }
    fs::path list() const { return dir_.path() / "downloads.json"; }
    // A failed ASSERT here returns from put only; the test that called it goes on, already marked
    // as failed.
    void put(const fs::path& p, std::string_view text) { ASSERT_TRUE(platform::write_text_file(p, text)); }
    model::LoadedList load() { return model::load_list_at_start(list(), clock_); }

    testing::TempDir dir_;
    platform::FakeClock clock_;
};

// No file exists, so the result is wholly what the repair adds: the main queue first, the sync
// queue last, and the next id raised from 0 to 1. With nothing lost there is no notice.
TEST_F(LoadAtStart, FirstStartIsTheDefaultWithTheBuiltInQueues) {
    auto l = load();
    EXPECT_EQ(l.next_id, 1u);
    EXPECT_TRUE(l.items.empty());
    ASSERT_EQ(l.queues.size(), 2u);
    EXPECT_EQ(l.queues[0].name, model::kMainQueueName);
    EXPECT_TRUE(l.queues[1].sync);
    EXPECT_FALSE(l.source);
    EXPECT_TRUE(l.notice.empty());
}

TEST_F(LoadAtStart, EveryRepairOfALoadedList) {
    auto items = model::fixtures::sample_items();
    items[0].category = model::CategoryKind::custom(77);                 // no such user category
    items[1].category = model::CategoryKind{model::Category::Music, 0};  // a torrent
    // The flag is off while the address has no mark, so the load has to add the mark to the
    // address.
    items[1].torrent->create_subfolder = false;
    // The opposite disagreement: the address carries the mark while the flag is on, so the load
    // has to turn the flag off. This copy ends up as items[3].
    model::Item direct = items[1];
    direct.id = 4;
    direct.url += "&x.kzo=direct";
    direct.torrent->create_subfolder = true;
    items.push_back(direct);
    model::Queue single;
    single.name = "Mine";
    single.files_at_once = 1;
    std::vector<model::Queue> queues{single};
    model::Settings settings = model::default_settings();
    // Drops the last browser; the repair appends missing ones at the end, which is why the check
    // below looks at back().
    settings.browsers.erase(settings.browsers.end() - 1);
    model::ListView view;
    view.version = 1;
    view.next_id = 0;
    // The view holds pointers into items, so it is filled only after the last push_back; a later
    // one could move the items and leave the pointers dangling.
    for (const auto& i : items) view.items.push_back(&i);
    view.settings = &settings;
    view.queues = &queues;
    put(list(), model::write_list_file(view).value());

    auto l = load();
    ASSERT_EQ(l.source, list());
    EXPECT_EQ(l.items[0].category, model::CategoryKind{});
    EXPECT_EQ(l.items[0].run.referer, items[0].referer);
    EXPECT_EQ(l.items[1].status, model::DownloadStatus::Stopped);
    EXPECT_EQ(l.items[1].category.kind, model::Category::Torrents);
    EXPECT_TRUE(model::is_magnet_direct(l.items[1].url));
    EXPECT_FALSE(l.items[3].torrent->create_subfolder);
    EXPECT_EQ(l.next_id, 1u);
    ASSERT_EQ(l.queues.size(), 3u) << "the one queue is kept, the built-in ones are added";
    EXPECT_EQ(l.queues[1].name, "Mine");
    EXPECT_EQ(l.queues[1].files_at_once, 4u) << "version 1: one file at a time becomes four";
    EXPECT_EQ(l.settings.browsers.back().first, "Zen Browser");
    EXPECT_EQ(l.layout, model::default_layout());
}

TEST_F(LoadAtStart, AVersionTwoListKeepsOneFileAtATime) {
    put(list(),
        R"({"version":2,"next_id":3,"items":[],"queues":[{"name":"Q","files_at_once":1,"items":[],"sync":false,"schedule":{}}]})");
    auto l = load();
    ASSERT_TRUE(l.source) << "the list reads";
    // Index 1, because the missing main queue was inserted in front of "Q".
    EXPECT_EQ(l.queues[1].files_at_once, 1u);
}

TEST_F(LoadAtStart, ACorruptListIsKeptAsideUnderANewNameAndABackupIsUsed) {
    // Takes the name of attempt 1 for the fake clock's second, which forces the move on to attempt
    // 2.
    put(model::corrupt_copy_path(list(), 1704067200, 1), "an earlier kept copy");
    put(list(), "{ not json");
    // Backup 0 doesn't parse either, so the load has to go on to backup 1, recognised by its next
    // id of 9.
    put(model::backup_path(list(), 0), "also broken");
    put(model::backup_path(list(), 1), R"({"next_id":9,"items":[]})");
    auto l = load();
    EXPECT_EQ(l.source, model::backup_path(list(), 1));
    EXPECT_EQ(l.next_id, 9u);
    ASSERT_TRUE(l.kept_copy);
    EXPECT_EQ(*l.kept_copy, model::corrupt_copy_path(list(), 1704067200, 2));
    EXPECT_EQ(platform::read_file(*l.kept_copy).value(), "{ not json");
    EXPECT_EQ(platform::read_file(model::corrupt_copy_path(list(), 1704067200, 1)).value(),
              "an earlier kept copy");
    EXPECT_FALSE(fs::exists(list()));
    EXPECT_NE(l.notice.find(l.kept_copy->string()), std::string::npos);
    // Once the bad list is moved away its path is free, so saves may go there again.
    EXPECT_FALSE(model::is_list_unreadable(list()));
}

TEST_F(LoadAtStart, AListThatCannotBeOpenedIsProtectedAndTheSessionListIsHeldAndOffered) {
    // A folder at the list's path makes the read fail with something other than "not found", which
    // is the case that protects the list.
    fs::create_directories(list());  // cannot be read as a file, and is not missing
    put(model::backup_path(list(), 0), R"({"next_id":4,"items":[]})");
    auto l = load();
    EXPECT_TRUE(l.list_protected);
    EXPECT_TRUE(model::is_list_unreadable(list()));
    EXPECT_EQ(l.next_id, 4u);
    EXPECT_FALSE(l.notice.empty());

    // The synchronous saver has written by the time the save returns, so the result can be checked
    // at once.
    auto saver = model::FileSaver::synchronous("list saver", model::list_write_function(clock_, nullptr));
    auto saved =
        model::save_download_list(*saver, {4, &l.items, nullptr, &l.settings, &l.queues}, nullptr, list());
    ASSERT_TRUE(saved && *saved && (*saved)->held);
    EXPECT_TRUE(fs::is_directory(list()));

    // The marks live in the process, so clearing them stands in for a restart. The folder still
    // blocks the list, and the held file from the save above is now found.
    model::clear_unreadable_lists_for_tests();  // the next start
    auto next = load();
    EXPECT_EQ(next.held_list, model::held_list_path(list()));
    EXPECT_NE(next.notice.find(model::held_list_path(list()).string()), std::string::npos);
}

TEST_F(LoadAtStart, ByteOrderMarkAndSettingsOnlyFallback) {
    put(list(),
        "\xEF\xBB\xBF"
        R"({"next_id":2,"items":[]})");
    EXPECT_EQ(load().source, list());

    // Settings that are a string don't read, so the answer has to come from backup 0, and the
    // faulty list must still be in place afterwards.
    put(list(), R"({"settings":"no"})");
    put(model::backup_path(list(), 0), R"({"settings":{}})");
    auto settings = model::load_settings_at_start(list());
    ASSERT_TRUE(settings);
    EXPECT_TRUE(fs::exists(list())) << "the settings-only load moves nothing";
    EXPECT_FALSE(model::load_settings_at_start(dir_.path() / "none" / "downloads.json"));
}

}  // namespace
}  // namespace kzo

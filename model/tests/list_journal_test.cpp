#include "model/list_journal.hpp"

#include <gtest/gtest.h>

#include <random>

#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo {
namespace {

namespace fs = std::filesystem;

model::JournalRecord record(std::uint64_t id, std::optional<std::size_t> queue = 0,
                            std::string queue_name = "Main download queue") {
    model::Item item;
    item.id = id;
    item.url = "http://127.0.0.1:9/file-" + std::to_string(id) + ".bin";
    item.file_name = "file-" + std::to_string(id) + ".bin";
    item.dest = fs::path("/downloads") / item.file_name;
    item.status = model::DownloadStatus::Queued;
    item.description = "a line\nand \"quotes\"";
    return {std::move(item), queue, std::move(queue_name)};
}

std::string lines_of(std::initializer_list<std::uint64_t> ids) {
    std::string out;
    for (std::uint64_t id : ids) out += model::journal_line(record(id)).value();
    return out;
}

std::vector<std::uint64_t> ids_of(const std::vector<model::JournalRecord>& records) {
    std::vector<std::uint64_t> ids;
    for (const auto& r : records) ids.push_back(r.item.id);
    return ids;
}

model::LoadedList list_with(std::vector<std::uint64_t> ids, std::uint64_t next_id) {
    model::LoadedList list;
    list.queues = {model::builtin_queue(false), model::builtin_queue(true)};
    for (std::uint64_t id : ids) list.items.push_back(record(id).item);
    list.next_id = next_id;
    return list;
}

TEST(ListJournal, RecordsReadBackAsTheDownloadsTheyHold) {
    const std::string text = lines_of({1, 2, 3});
    const model::JournalRead read = model::read_journal(text);
    EXPECT_EQ(ids_of(read.records), (std::vector<std::uint64_t>{1, 2, 3}));
    EXPECT_EQ(read.whole_bytes, text.size());
    EXPECT_EQ(read.dropped_bytes, 0u);
    EXPECT_EQ(read.records[1].item.url, record(2).item.url);
    EXPECT_EQ(read.records[1].item.description, record(2).item.description);
    EXPECT_EQ(read.records[1].item.dest, record(2).item.dest);
    EXPECT_EQ(read.records[1].queue, std::optional<std::size_t>(0));
    EXPECT_EQ(read.records[1].queue_name, "Main download queue");
}

// A crash may leave the last line cut anywhere, and a disk may hand back a changed byte: whatever follows
// the last whole record is dropped, the whole ones before it are kept.
TEST(ListJournal, ATornOrDamagedTailIsDroppedAndTheRecordsBeforeItKept) {
    const std::string whole = lines_of({1, 2});
    const std::string last = lines_of({3});
    for (std::size_t cut = 0; cut < last.size(); ++cut) {
        SCOPED_TRACE("cut at " + std::to_string(cut));
        const model::JournalRead read = model::read_journal(whole + last.substr(0, cut));
        EXPECT_EQ(ids_of(read.records), (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(read.whole_bytes, whole.size());
    }
    struct Case {
        std::string name;
        std::string tail;
    };
    std::string changed = last;
    changed[changed.size() / 2] ^= 0x20;
    std::string long_count = "1" + last;
    const std::vector<Case> cases{
        {"a changed byte", changed},
        {"a length that is not the text's", long_count},
        {"no length", "zz " + last},
        {"zeros a crash left", std::string(64, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const model::JournalRead read = model::read_journal(whole + c.tail + lines_of({4}));
        EXPECT_EQ(ids_of(read.records), (std::vector<std::uint64_t>{1, 2}));
        EXPECT_EQ(read.whole_bytes, whole.size());
    }
}

// Outside bytes (whatever a damaged disk or another program left) never read as more than the whole
// records in front of the first damage.
TEST(ListJournal, MangledBytesReadAsAPrefixOfTheRecords) {
    const std::string whole = lines_of({1, 2, 3, 4});
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = whole;
        const std::size_t at = random() % bytes.size();
        switch (round % 3) {
            case 0:
                bytes[at] = static_cast<char>(random());
                break;
            case 1:
                bytes.erase(at, 1 + random() % 40);
                break;
            default:
                bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random())));
                break;
        }
        const model::JournalRead read = model::read_journal(bytes);
        ASSERT_LE(read.whole_bytes, bytes.size());
        ASSERT_EQ(read.whole_bytes + read.dropped_bytes, bytes.size());
        ASSERT_EQ(bytes.substr(0, read.whole_bytes), whole.substr(0, read.whole_bytes));
        for (std::size_t i = 0; i < read.records.size(); ++i) ASSERT_EQ(read.records[i].item.id, i + 1);
    }
}

// A record the list already holds, or one its next_id shows it was written after (the download may have
// been removed since), changes nothing; the others join the list and their queue.
TEST(ListJournal, ReplayTakesOnlyWhatTheListDoesNotCoverYet) {
    model::LoadedList list = list_with({1, 2, 5}, 6);
    std::vector<model::JournalRecord> records{record(4),
                                              record(5),
                                              record(6),
                                              record(7, 1, "Synchronization queue"),
                                              record(6),
                                              record(8, 1, ""),
                                              record(9, std::nullopt, "")};
    EXPECT_EQ(model::replay_journal(list, std::move(records)), 4u);
    std::vector<std::uint64_t> ids;
    for (const model::Item& item : list.items) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2, 5, 6, 7, 8, 9}));
    EXPECT_EQ(list.next_id, 10u);
    EXPECT_EQ(list.queues[0].items, (std::vector<std::uint64_t>{6}));
    EXPECT_EQ(list.queues[1].items, (std::vector<std::uint64_t>{7, 8}));
}

TEST(ListJournal, ALoadedListTakesInTheJournalBesideIt) {
    testing::TempDir dir;
    const fs::path list = dir.path() / "downloads.json";
    const model::LoadedList before = list_with({1}, 2);
    auto saver = model::FileSaver::synchronous(
        "list saver", model::list_write_function(platform::default_clock(), nullptr));
    ASSERT_TRUE(model::save_download_list(
        *saver, {before.next_id, &before.items, nullptr, nullptr, &before.queues}, nullptr, list));
    ASSERT_TRUE(platform::write_text_file(model::journal_path(list), lines_of({1, 2, 3}) + "7f 12"));
    const model::LoadedList loaded = model::load_list_at_start(list);
    ASSERT_EQ(loaded.items.size(), 3u);
    EXPECT_EQ(loaded.items[2].url, record(3).item.url);
    EXPECT_EQ(loaded.journaled, 2u);
    EXPECT_EQ(loaded.next_id, 4u);
    EXPECT_EQ(loaded.queues[0].items, (std::vector<std::uint64_t>{2, 3}));

    // A first start with no list file yet keeps what the journal holds, in the built-in queue.
    fs::remove(list);
    const model::LoadedList fresh = model::load_list_at_start(list);
    EXPECT_EQ(fresh.items.size(), 3u);
    EXPECT_EQ(fresh.queues[0].items, (std::vector<std::uint64_t>{1, 2, 3}));
}

// Opening cuts a torn tail, so appended records follow whole ones; a write's cut keeps what came after it.
TEST(ListJournal, AppendsFollowWholeRecordsAndASavedWriteCutsWhatItHeld) {
    testing::TempDir dir;
    const fs::path path = dir.path() / "downloads.journal";
    ASSERT_TRUE(platform::write_text_file(path, lines_of({1}) + lines_of({2}).substr(0, 9)));
    auto journal = model::ListJournal::open(path);
    ASSERT_TRUE(journal) << journal.error().text;
    model::ListJournal& j = **journal;
    EXPECT_EQ(j.size(), lines_of({1}).size());
    ASSERT_TRUE(j.append(lines_of({2, 3})));
    EXPECT_EQ(ids_of(model::read_journal(platform::read_file(path).value()).records),
              (std::vector<std::uint64_t>{1, 2, 3}));

    j.note_save(4, j.size());  // job 4 holds 1 to 3
    ASSERT_TRUE(j.append(lines_of({4})));
    j.note_save(5, j.size());  // job 5 holds 1 to 4
    ASSERT_TRUE(j.drop_saved(3));
    EXPECT_EQ(ids_of(model::read_journal(platform::read_file(path).value()).records),
              (std::vector<std::uint64_t>{1, 2, 3, 4}));
    ASSERT_TRUE(j.drop_saved(4));
    EXPECT_EQ(ids_of(model::read_journal(platform::read_file(path).value()).records),
              (std::vector<std::uint64_t>{4}));
    ASSERT_TRUE(j.append(lines_of({5})));
    EXPECT_EQ(ids_of(model::read_journal(platform::read_file(path).value()).records),
              (std::vector<std::uint64_t>{4, 5}));
    // Job 5 held 4 but not 5.
    ASSERT_TRUE(j.drop_saved(5));
    EXPECT_EQ(ids_of(model::read_journal(platform::read_file(path).value()).records),
              (std::vector<std::uint64_t>{5}));
    j.note_save(6, j.size());
    ASSERT_TRUE(j.drop_saved(6));
    EXPECT_EQ(platform::read_file(path).value(), "");
    EXPECT_EQ(j.size(), 0u);
}

}  // namespace
}  // namespace kzo

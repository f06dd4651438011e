#include "model/list_journal.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <set>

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
    return {std::move(item), queue, std::move(queue_name), std::nullopt};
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

// A crash may leave the last line cut anywhere: what follows the last whole record is dropped. A disk may
// hand back a changed byte or stray bytes: the damaged stretch is passed over and the whole records after it
// read.
TEST(ListJournal, ATornTailIsDroppedAndADamagedRecordIsPassedOver) {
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
        std::vector<std::uint64_t> ids;  // of the records in the tail
        std::size_t dropped;
    };
    std::string changed = last;
    changed[changed.size() / 2] ^= 0x20;
    std::string long_count = last;
    long_count.insert(0, "1");
    const std::vector<Case> cases{
        {"a changed byte", changed, {}, changed.size()},
        // The record after the stray bytes is whole: it is read.
        {"a stray digit before a record", long_count, {3}, 1},
        {"no length", "zz " + last.substr(last.find(' ') + 1), {}, last.size() + 3 - last.find(' ') - 1},
        {"zeros a crash left", std::string(64, '\0'), {}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the middle: the records after it are read, and the journal counts as damaged.
        const std::string bytes = whole + c.tail + lines_of({4});
        const model::JournalRead read = model::read_journal(bytes);
        std::vector<std::uint64_t> ids{1, 2};
        ids.insert(ids.end(), c.ids.begin(), c.ids.end());
        ids.push_back(4);
        EXPECT_EQ(ids_of(read.records), ids);
        EXPECT_EQ(read.whole_bytes, bytes.size());
        EXPECT_EQ(read.damaged, 1u);
        EXPECT_EQ(read.dropped_bytes, c.dropped);
        // At the end: a whole line damaged is damage, a line without its line break a tear.
        const model::JournalRead at_end = model::read_journal(whole + c.tail);
        ids.pop_back();
        EXPECT_EQ(ids_of(at_end.records), ids);
        EXPECT_EQ(at_end.damaged, c.tail.find('\n') != std::string::npos ? 1u : 0u);
    }
    // Two damaged records in a row, and one whose damage is a line break of its own.
    std::string broken = last;
    broken.insert(broken.size() / 2, "\n");
    const model::JournalRead read = model::read_journal(whole + changed + broken + lines_of({4, 5}));
    EXPECT_EQ(ids_of(read.records), (std::vector<std::uint64_t>{1, 2, 4, 5}));
    EXPECT_GE(read.damaged, 1u);
}

// Outside bytes (whatever a damaged disk or another program left) never read as a record that was not
// written, and every record they left untouched is read, in its order.
TEST(ListJournal, MangledBytesReadAsTheRecordsTheyLeftWhole) {
    std::vector<std::size_t> starts{0};
    std::string whole;
    for (std::uint64_t id = 1; id <= 4; ++id) starts.push_back((whole += lines_of({id})).size());
    // The records whose lines overlap [from, to); a change at a line's first byte leaves the line before.
    auto lines_in = [&](std::size_t from, std::size_t to) {
        std::set<std::uint64_t> ids;
        for (std::size_t i = 0; i + 1 < starts.size(); ++i)
            if (from < starts[i + 1] && to > starts[i]) ids.insert(i + 1);
        return ids;
    };
    std::mt19937 random(7);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes = whole;
        const std::size_t at = random() % bytes.size();
        std::set<std::uint64_t> touched;
        switch (round % 3) {
            case 0: {
                const char c = static_cast<char>(random());
                if (bytes[at] != c) touched = lines_in(at, at + 1);
                bytes[at] = c;
                break;
            }
            case 1: {
                const std::size_t count = 1 + random() % 40;
                touched = lines_in(at, at + count);
                bytes.erase(at, count);
                break;
            }
            default:
                if (std::ranges::find(starts, at) == starts.end()) touched = lines_in(at, at + 1);
                bytes.insert(at, std::string(1 + random() % 8, static_cast<char>(random())));
                break;
        }
        const model::JournalRead read = model::read_journal(bytes);
        ASSERT_LE(read.whole_bytes, bytes.size());
        const std::vector<std::uint64_t> ids = ids_of(read.records);
        ASSERT_TRUE(std::ranges::is_sorted(ids) && std::ranges::adjacent_find(ids) == ids.end());
        for (const model::JournalRecord& r : read.records)
            ASSERT_EQ(r.item.url, record(r.item.id).item.url) << "round " << round;
        for (std::uint64_t id = 1; id <= 4; ++id) {
            if (!touched.contains(id)) {
                ASSERT_TRUE(std::ranges::find(ids, id) != ids.end())
                    << "round " << round << ", record " << id;
            }
        }
    }
}

// A journal with a damaged record is kept aside under the damaged list's naming, and the journal opened
// holds its whole records; a pipe, a link or a journal past its limit is moved aside and a new one starts.
TEST(ListJournal, ADamagedOrOddJournalIsKeptAsideWhenOpened) {
    testing::TempDir dir;
    const fs::path path = dir.path() / "downloads.journal";
    platform::FakeClock clock;
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(clock.system_now().time_since_epoch()).count();
    const fs::path kept = model::corrupt_copy_path(path, seconds, 1);
    std::string second = lines_of({2});
    second[second.size() / 2] ^= 0x20;
    const std::string damaged = lines_of({1}) + second + lines_of({3});
    ASSERT_TRUE(platform::write_text_file(path, damaged));
    {
        auto journal = model::ListJournal::open(path, clock);
        ASSERT_TRUE(journal) << journal.error().text;
        EXPECT_EQ(platform::read_file(kept).value_or(""), damaged);
        EXPECT_EQ(platform::read_file(path).value_or(""), lines_of({1, 3}));
        ASSERT_TRUE((*journal)->append(lines_of({4})));
        EXPECT_EQ(ids_of(model::read_journal(platform::read_file(path).value()).records),
                  (std::vector<std::uint64_t>{1, 3, 4}));
    }
    enum class Odd { Pipe, Link, TooLarge };
    for (Odd odd : {Odd::Pipe, Odd::Link, Odd::TooLarge}) {
        SCOPED_TRACE(static_cast<int>(odd));
        fs::remove(path);
        for (const auto& entry : fs::directory_iterator(dir.path())) fs::remove(entry.path());
        if (odd == Odd::Pipe) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (odd == Odd::Link) fs::create_symlink("/dev/zero", path);
        if (odd == Odd::TooLarge) {
            ASSERT_TRUE(platform::write_text_file(path, lines_of({1})));
            fs::resize_file(path, model::kMostJournalBytes + 1);
        }
        auto journal = model::ListJournal::open(path, clock);
        ASSERT_TRUE(journal) << journal.error().text;
        EXPECT_TRUE(fs::is_symlink(kept) || fs::exists(fs::symlink_status(kept))) << "moved aside";
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
        ASSERT_TRUE((*journal)->append(lines_of({5})));
        EXPECT_EQ(platform::read_file(path).value_or(""), lines_of({5}));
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

// A removal takes its download off again, whether the journal or the list file (written between the add
// and its removal) holds it; it reads back from its line.
TEST(ListJournal, ARemovalTakesItsDownloadOffWhereverItWasAdded) {
    model::LoadedList list = list_with({1, 2}, 3);
    list.queues[0].items = {1, 2};
    auto removal = [](std::uint64_t id) {
        model::JournalRecord r;
        r.removed = id;
        return model::journal_line(r).value();
    };
    const std::string text = lines_of({3, 4}) + removal(2) + removal(3) + removal(9);
    model::JournalRead read = model::read_journal(text);
    ASSERT_EQ(read.records.size(), 5u);
    EXPECT_EQ(read.damaged, 0u);
    EXPECT_EQ(read.records[2].removed, 2u);
    EXPECT_EQ(model::replay_journal(list, std::move(read.records)), 4u) << "two adds, two removals";
    std::vector<std::uint64_t> ids;
    for (const model::Item& item : list.items) ids.push_back(item.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 4}));
    EXPECT_EQ(list.queues[0].items, (std::vector<std::uint64_t>{1, 4}));
}

// Many adds into one long queue, named or by place, read the queue once, not once an add; each joins it
// at the end, and one it lists already stays where it is.
TEST(ListJournal, ManyAddsIntoOneQueueReadItOnce) {
    constexpr std::uint64_t kListed = 2'000, kAdded = 5'000;
    struct Case {
        const char* what;
        std::string name;
    };
    const Case cases[] = {{"by name", "Synchronization queue"}, {"by place", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint64_t> listed(kListed);
        for (std::uint64_t i = 0; i < kListed; ++i) listed[i] = i + 1;
        model::LoadedList list = list_with(listed, kListed + 1);
        list.queues[1].items = listed;
        list.queues[1].items.push_back(kListed + 1);
        std::vector<model::JournalRecord> records;
        for (std::uint64_t id = kListed + 1; id <= kListed + kAdded; ++id)
            records.push_back(record(id, 1, c.name));
        const std::uint64_t read_before = model::queue_entries_read_by_replays();
        EXPECT_EQ(model::replay_journal(list, std::move(records)), kAdded);
        std::vector<std::uint64_t> all(kListed + kAdded);
        for (std::uint64_t i = 0; i < all.size(); ++i) all[i] = i + 1;
        EXPECT_EQ(list.queues[1].items, all);
        EXPECT_TRUE(list.queues[0].items.empty());
        EXPECT_LE(model::queue_entries_read_by_replays() - read_before, 2 * (kListed + kAdded));
    }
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

/*
 * Checks which downloads the list shows and in what order. A Fixture holds items, queues, live
 * rows and the tree choice, and input() passes them to the functions under test. The tree choice
 * and the column filters pick the rows, and a sort key for each column orders them, with ties left
 * in list order both ways. The last tests cover SortedOrders, which keeps orders and text keys
 * between calls and must give the same rows as a sort from scratch. Its owner calls keep_for
 * before use and raises the revision when the list changes.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "app/core/view/list/visible_rows.hpp"

namespace kzo::app {
namespace {

using model::DownloadStatus;

// Builds the destination from i.file_name, because name has already been moved from by then.
model::Item item(std::uint64_t id, std::string name, DownloadStatus status = DownloadStatus::Stopped) {
    model::Item i;
    i.id = id;
    i.file_name = std::move(name);
    i.status = status;
    i.dest = "/dl/" + i.file_name;
    return i;
}

// A live row with the fields a case sets.
LiveRow live_row(double speed, std::optional<double> seconds_left = std::nullopt, std::uint32_t peers = 0,
                 double upload_speed = 0) {
    LiveRow row;
    row.speed = speed;
    row.seconds_left = seconds_left;
    row.peers = peers;
    row.upload_speed = upload_speed;
    return row;
}

// Each torrent made here has the same hash, so tests tell them apart by item id.
model::TorrentSpec torrent(std::uint64_t uploaded = 0) {
    model::TorrentSpec spec;
    spec.hash = "h";
    spec.uploaded = uploaded;
    return spec;
}

// A list with its queues and the live rows of the downloads that run.
struct Fixture {
    std::vector<model::Item> items;
    std::vector<model::Queue> queues;
    std::map<std::uint64_t, LiveRow> live;
    LiveSide live_side;
    TreeChoice tree;

    // The lookup captures this and hands out pointers into live, so the input must not outlive the
    // fixture. A std::map keeps its entries in place when others are added or erased.
    ListInput input() const {
        return {items, queues, tree,
                [this](const model::Item& i) -> const LiveRow* {
                    auto at = live.find(i.id);
                    return at == live.end() ? nullptr : &at->second;
                },
                &live_side};
    }
    // Sorts without column filters; the default tree choice lets each item through.
    std::vector<std::uint64_t> sorted(std::size_t column, bool ascending) const {
        return visible_row_ids(input(), SortSpec{column, ascending});
    }
};

using Ids = std::vector<std::uint64_t>;

TEST(VisibleRows, WithoutSortTheListOrderStays) {
    Fixture f;
    f.items = {item(1, "Zulu"), item(2, "alpha"), item(3, "Mike")};
    EXPECT_EQ(visible_row_ids(f.input(), std::nullopt), (Ids{1, 2, 3}));
}

TEST(VisibleRows, EmptyListGivesEmptyResults) {
    Fixture f;
    ListView view = default_list_view();
    EXPECT_TRUE(visible_rows(f.input(), std::nullopt).empty());
    EXPECT_TRUE(visible_row_ids(f.input(), SortSpec{0, true}).empty());
    EXPECT_TRUE(visible_download_ids(f.input(), view).empty());
    view.filters[kFileNameColumn] = ColumnFilter::contains("x");
    EXPECT_TRUE(visible_download_ids(f.input(), view).empty());
}

TEST(VisibleRows, FileNameTiesKeepListOrderInBothDirections) {
    Fixture f;
    f.items = {item(1, "Setup.exe"), item(2, "b"), item(3, "setup.exe"), item(4, "SETUP.EXE")};
    // The names 1, 3 and 4 are equal once lowered. Descending is therefore not the ascending list
    // read backwards, which would give 4, 3, 1, 2.
    EXPECT_EQ(f.sorted(kFileNameColumn, true), (Ids{2, 1, 3, 4}));
    EXPECT_EQ(f.sorted(kFileNameColumn, false), (Ids{1, 3, 4, 2}));
}

TEST(VisibleRows, PrefixSortsFirstAscendingAndLastDescending) {
    Fixture f;
    f.items = {item(1, "ab"), item(2, "a")};
    EXPECT_EQ(f.sorted(kFileNameColumn, true), (Ids{2, 1}));
    EXPECT_EQ(f.sorted(kFileNameColumn, false), (Ids{1, 2}));
}

// Long names that share their first sixteen bytes or more, and names of exactly sixteen: the order is the
// whole lowered text's, byte by byte, and ties keep the list order.
TEST(VisibleRows, LongNamesWithACommonStartSortByTheirWholeText) {
    Fixture f;
    f.items = {item(1, "holiday-12345678-b.zip"), item(2, "abcdefghijklmnop"),
               item(3, "HOLIDAY-12345678-A.zip"), item(4, "abcdefghijklmnopq"),
               item(5, "holiday-12345678-b.zip"), item(6, "abcdefghijklmnoP"),
               item(7, "holiday-12345678"),       item(8, "abcdefghijklmno")};
    // The fifteen-byte name 8 is a start of the others beside it and comes first, then 2 and 6,
    // which tie when lowered, then the longer 4. Among the holiday names, the sixteen-byte 7 comes
    // before 3 with its "-a", and 1 and 5 tie.
    EXPECT_EQ(f.sorted(kFileNameColumn, true), (Ids{8, 2, 6, 4, 7, 3, 1, 5}));
    EXPECT_EQ(f.sorted(kFileNameColumn, false), (Ids{1, 5, 3, 7, 4, 2, 6, 8}));
}

TEST(VisibleRows, UnicodeNamesSortByTheirLowerCasedBytes) {
    Fixture f;
    // "äpfel" starts with the byte 0xC3, above every ASCII letter; the two spellings of it tie.
    f.items = {item(1, "ÄPFEL"), item(2, "Zebra"), item(3, "äpfel"), item(4, "apple"), item(5, "ΩMEGA")};
    // The lowered omega starts with the byte 0xCF and so follows 0xC3, while "zebra" stays below
    // both.
    EXPECT_EQ(f.sorted(kFileNameColumn, true), (Ids{4, 2, 1, 3, 5}));
    EXPECT_EQ(f.sorted(kFileNameColumn, false), (Ids{5, 1, 3, 2, 4}));
}

TEST(VisibleRows, UnknownSizesSortAsZero) {
    Fixture f;
    f.items = {item(1, "a"), item(2, "b"), item(3, "c"), item(4, "d")};
    f.items[0].size = 500;
    f.items[2].size = 0;
    // The largest 64-bit size must come last ascending, so the key may not wrap or turn negative.
    f.items[3].size = std::numeric_limits<std::uint64_t>::max();
    // 2 (unknown) and 3 (0) tie and keep list order.
    EXPECT_EQ(f.sorted(kSizeColumn, true), (Ids{2, 3, 1, 4}));
    EXPECT_EQ(f.sorted(kSizeColumn, false), (Ids{4, 1, 2, 3}));
}

TEST(VisibleRows, TimeLeftMixesSecondsAndBytesAndPutsUnknownSizesLast) {
    Fixture f;
    f.items = {item(1, "unknown size"), item(2, "running"), item(3, "stopped")};
    f.items[1].status = DownloadStatus::Downloading;
    f.items[1].size = 1'000'000;
    f.live[2] = live_row(1000, 60.0);
    f.items[2].size = 110;
    f.items[2].downloaded = 100;
    // The units are mixed and only the numbers are compared: 3 has 110 - 100 = 10 bytes left, 2
    // has 60 seconds left, and 1 has the largest double because its size is unknown.
    EXPECT_EQ(f.sorted(kTimeLeftColumn, true), (Ids{3, 2, 1}));

    // More done than the size says gives 0 bytes left, not a huge number.
    f.items[2].downloaded = 200;
    // With unsigned sizes, 110 - 200 would wrap to a huge value, so the difference has to be held
    // at 0.
    auto key = sort_key(f.items[2], kTimeLeftColumn, {}, nullptr, {});
    EXPECT_EQ(key.number, 0.0);
    EXPECT_EQ(sort_key(f.items[0], kTimeLeftColumn, {}, nullptr, {}).number,
              std::numeric_limits<double>::max());
    // A running download without an estimate sorts by its bytes left.
    LiveRow no_estimate = live_row(0);
    f.items[1].downloaded = 999'000;
    // 1,000,000 - 999,000 leaves 1000 bytes, used because the live row has no seconds_left.
    EXPECT_EQ(sort_key(f.items[1], kTimeLeftColumn, {}, &no_estimate, {}).number, 1000.0);
}

TEST(VisibleRows, CompleteSortsAfterAFullRunningDownload) {
    Fixture f;
    f.items = {item(1, "done", DownloadStatus::Complete), item(2, "full", DownloadStatus::Downloading),
               item(3, "half"), item(4, "no size")};
    f.items[1].size = 100;
    f.items[1].downloaded = 100;
    f.items[2].size = 100;
    f.items[2].downloaded = 50;
    // The key is the part done: 0.5 for the half and 1.0 for the full one. Complete has the fixed
    // key 2.0, above any such part, so a finished download does not tie with one that merely has
    // all its bytes.
    EXPECT_EQ(f.sorted(kStatusColumn, true), (Ids{4, 3, 2, 1}));
    EXPECT_EQ(sort_key(f.items[0], kStatusColumn, {}, nullptr, {}).number, 2.0);
}

TEST(VisibleRows, StatusOfAMarkedRunningDownloadUsesTheCopiedBytes) {
    model::Item running = item(1, "x", DownloadStatus::Downloading);
    running.size = 200;
    running.downloaded = 20;
    LiveRow marked;
    marked.done_at_completion = 150;
    // 150 / 200 is 0.75: the copied count takes the place of the item's own 20 bytes.
    EXPECT_DOUBLE_EQ(sort_key(running, kStatusColumn, {}, &marked, {}).number, 0.75);
    // Only a download in status Downloading reads the copy.
    running.status = DownloadStatus::Stopped;
    // Back to the item's own count, 20 / 200, even though the same live row is passed in.
    EXPECT_DOUBLE_EQ(sort_key(running, kStatusColumn, {}, &marked, {}).number, 0.1);
    // A video not yet complete never shows 100 %.
    model::Item video = item(2, "v", DownloadStatus::Downloading);
    video.video = model::VideoSpec{};
    video.size = 10;
    video.downloaded = 10;
    // 10 / 10 would be 1.0; the key is held at 0.999 while the status is not Complete.
    EXPECT_DOUBLE_EQ(sort_key(video, kStatusColumn, {}, nullptr, {}).number, 0.999);
}

TEST(VisibleRows, LastTryDatesSortByTimeAndMissingOnesFirst) {
    Fixture f;
    f.items = {item(1, "december"), item(2, "january"), item(3, "never"), item(4, "garbled")};
    f.items[0].last_try = "Dec 16 04:49:04 2026";
    f.items[1].last_try = "Jan 02 10:00:00 2026";
    f.items[3].last_try = "yesterday";
    // By text "Dec" would come before "Jan"; by time January is earlier. The item without a date
    // and the one with unreadable text share one key, so 3 and 4 stay in list order.
    EXPECT_EQ(f.sorted(kLastTryColumn, true), (Ids{3, 4, 2, 1}));
    EXPECT_EQ(f.sorted(kLastTryColumn, false), (Ids{1, 2, 3, 4}));
}

TEST(LastTrySeconds, ReadsTheStoredFormOnly) {
    struct Row {
        const char* text;
        std::optional<std::int64_t> seconds;
    };
    // The times are read as UTC seconds since 1970. A one-digit day is accepted, but the month
    // must have its usual capital, the date must exist (February 29 in 2024, not in 2023), the
    // year needs four digits, and nothing may follow it.
    const Row rows[] = {
        {"Jan 01 00:00:00 1970", 0},
        {"Dec 16 04:49:04 2026", 1797396544},
        {"Feb 29 12:00:00 2024", 1709208000},
        {"Mar 7 14:05:09 2025", 1741356309},
        {"Feb 30 12:00:00 2024", std::nullopt},
        {"Feb 29 12:00:00 2023", std::nullopt},
        {"Foo 01 00:00:00 2024", std::nullopt},
        {"jan 01 00:00:00 2024", std::nullopt},
        {"Jan 01 24:00:00 2024", std::nullopt},
        {"Jan 01 10:60:00 2024", std::nullopt},
        {"Jan 01 10:00 2024", std::nullopt},
        {"Jan 01 10:00:00 24", std::nullopt},
        {"Jan 01 10:00:00 2024 extra", std::nullopt},
        {"", std::nullopt},
    };
    for (const Row& row : rows) EXPECT_EQ(last_try_seconds(row.text), row.seconds) << row.text;
}

TEST(VisibleRows, QueuedDownloadsSortAfterUnqueuedOnesAndKeepListOrder) {
    Fixture f;
    f.items = {item(1, "a"), item(2, "b"), item(3, "c"), item(4, "d")};
    f.queues.resize(2);
    f.queues[0].items = {4};
    f.queues[1].items = {2};
    // Download 4 is in the first queue and 2 in the second, yet 2 comes first: the key says just
    // whether an item is queued, not where.
    EXPECT_EQ(f.sorted(kQueueColumn, true), (Ids{1, 3, 2, 4}));
    EXPECT_EQ(f.sorted(kQueueColumn, false), (Ids{2, 4, 1, 3}));
}

TEST(VisibleRows, AFinishedTorrentWithoutARunSortsByWhatTheSessionLastShowed) {
    Fixture f;
    f.items = {item(1, "quiet"), item(2, "shared"), item(3, "web")};
    f.items[0].torrent = torrent(0);
    f.items[1].torrent = torrent(0);
    // Filled without any entry in live, so the peers and upload speed must come from the live
    // side. Entries are written through at() and read through of().
    f.live_side.at(2).live_peers = 4;
    f.live_side.at(2).live_upload_speed = 2048;
    f.live_side.at(3).live_peers = 9;  // not a torrent: no peers
    EXPECT_EQ(f.sorted(kPeersColumn, false), (Ids{2, 1, 3}));
    EXPECT_EQ(f.sorted(kUploadColumn, false), (Ids{2, 1, 3}));
    // The null live row makes the function fall back on the values kept in the live side; with a
    // running row those of the run are used.
    EXPECT_EQ(torrent_peers(f.live_side.of(2), nullptr), 4u);
    EXPECT_EQ(torrent_upload_speed(f.live_side.of(2), nullptr), 2048.0);
}

TEST(VisibleRows, NumberColumnsReadTheirOwnFields) {
    Fixture f;
    f.items = {item(5, "web"), item(2, "torrent"), item(9, "debrid")};
    f.items[1].torrent = torrent(300);
    f.items[1].downloaded = 100;
    f.items[2].remote = model::RemoteSpec{};
    f.live[2] = live_row(10, std::nullopt, 7, 42);
    f.live[5] = live_row(99, std::nullopt, 3, 9);  // not a torrent: no peers
    // The added column sorts by id, so 2 comes before 5 although it stands later in the list.
    EXPECT_EQ(f.sorted(kAddedColumn, true), (Ids{2, 5, 9}));
    // Only a torrent part counts as a torrent source; the debrid transfer sorts with the web.
    EXPECT_EQ(f.sorted(kSourceColumn, true), (Ids{5, 9, 2}));
    EXPECT_EQ(f.sorted(kRateColumn, false), (Ids{5, 2, 9}));
    // Download 5 has 3 peers in its live row but no torrent part, so it counts as 0 and ties with
    // 9.
    EXPECT_EQ(f.sorted(kPeersColumn, false), (Ids{2, 5, 9}));
    EXPECT_EQ(f.sorted(kUploadColumn, false), (Ids{2, 5, 9}));
    auto queued = queued_ids(f.queues);
    // Uploaded over downloaded: 300 / 100 from the stored torrent part.
    EXPECT_DOUBLE_EQ(sort_key(f.items[1], kRatioColumn, queued, nullptr, {}).number, 3.0);
    LiveRow live_upload;
    live_upload.uploaded = 50;
    // The live row's 50 replaces the stored 300 rather than adding to it, so the ratio is 50 /
    // 100.
    EXPECT_DOUBLE_EQ(sort_key(f.items[1], kRatioColumn, queued, &live_upload, {}).number, 0.5);
    f.items[1].downloaded = 0;
    // With nothing downloaded the ratio is 0, not the infinity that 300 / 0.0 would give, which
    // would sort above all real ratios.
    EXPECT_EQ(sort_key(f.items[1], kRatioColumn, queued, nullptr, {}).number, 0.0);
}

TEST(VisibleRows, TextColumnsSortByDescriptionAndDestination) {
    Fixture f;
    f.items = {item(1, "x"), item(2, "y"), item(3, "z")};
    f.items[0].description = "Beta";
    f.items[1].description = "alpha";
    f.items[2].error = "an error shown in the cell";  // the key reads the description only
    f.items[0].dest = "/b/x";
    f.items[1].dest = "/C/y";
    f.items[2].dest = "/a/z";
    // The empty description of 3 sorts first, then "alpha" before "beta" as lowered texts.
    EXPECT_EQ(f.sorted(kDescriptionColumn, true), (Ids{3, 2, 1}));
    // Lowered, "/C/y" is "/c/y" and comes last; by its raw bytes the capital would put it first.
    EXPECT_EQ(f.sorted(kSaveToColumn, true), (Ids{3, 1, 2}));
}

TEST(SortKeys, NumbersCompareByTotalOrderBeforeTexts) {
    SortKey minus_zero{-0.0, "", nullptr}, zero{0.0, "", nullptr}, minus_one{-1.0, "", nullptr};
    SortKey one_b{1.0, "b", nullptr}, one_a{1.0, "a", nullptr};
    EXPECT_TRUE(sort_key_less(minus_one, minus_zero));
    // The usual < calls -0.0 and 0.0 equal. A total order tells them apart, with the negative zero
    // first.
    EXPECT_TRUE(sort_key_less(minus_zero, zero));
    EXPECT_FALSE(sort_key_less(zero, minus_zero));
    // The smaller number decides, although the empty text is not looked at for it; texts count
    // just when the numbers are equal, as in the next check.
    EXPECT_TRUE(sort_key_less(zero, one_a));
    EXPECT_TRUE(sort_key_less(one_a, one_b));
    // A key is not less than itself, which standard sorting algorithms require of their
    // comparison.
    EXPECT_FALSE(sort_key_less(one_a, one_a));
    // Bytes compare unsigned: a letter above ASCII sorts after "z".
    EXPECT_TRUE(sort_key_less(SortKey{0, "z", nullptr}, SortKey{0, "\xC3\xA9", nullptr}));
}

TEST(TreeChoice, ChoosesByCategoryStatusAndQueue) {
    Fixture f;
    f.items = {item(1, "a", DownloadStatus::Complete), item(2, "b"), item(3, "c", DownloadStatus::Complete),
               item(4, "d", DownloadStatus::Error)};
    f.items[0].category = {model::Category::Video, 0};
    f.items[1].category = {model::Category::Video, 0};
    f.items[2].category = model::CategoryKind::custom(3);
    f.items[3].category = model::CategoryKind::custom(4);
    f.queues.resize(1);
    // Listed as 4 then 2, so a result in queue order would differ from one in list order.
    f.queues[0].items = {4, 2};
    using Kind = TreeChoice::Kind;
    struct Row {
        TreeChoice tree;
        Ids ids;
    };
    // A category can stand alone or narrow the finished and unfinished groups. A failed download
    // counts as unfinished, so 4 is there beside the stopped 2. A queue index past the end gives
    // no rows.
    const Row rows[] = {
        {{Kind::All, std::nullopt, 0}, {1, 2, 3, 4}},
        {{Kind::Cat, model::CategoryKind{model::Category::Video, 0}, 0}, {1, 2}},
        {{Kind::Cat, model::CategoryKind::custom(3), 0}, {3}},
        {{Kind::Cat, model::CategoryKind::custom(5), 0}, {}},
        {{Kind::Unfinished, std::nullopt, 0}, {2, 4}},
        {{Kind::Unfinished, model::CategoryKind{model::Category::Video, 0}, 0}, {2}},
        {{Kind::Finished, std::nullopt, 0}, {1, 3}},
        {{Kind::Finished, model::CategoryKind::custom(3), 0}, {3}},
        {{Kind::Queue, std::nullopt, 0}, {2, 4}},  // list order, not queue order
        {{Kind::Queue, std::nullopt, 1}, {}},      // beyond the queue list
    };
    for (const Row& row : rows) {
        f.tree = row.tree;
        EXPECT_EQ(visible_row_ids(f.input(), std::nullopt), row.ids);
        // The ids rise along the list, so a sort by the added column must give the same rows as no
        // sort.
        EXPECT_EQ(visible_row_ids(f.input(), SortSpec{kAddedColumn, true}), row.ids);
    }
}

TEST(TreeChoice, ADeletedCategoryOrQueueNoLongerShows) {
    using K = TreeChoice::Kind;
    const model::CategoryKind music{model::Category::Music, 0}, mine{model::Category::Custom, 7},
        other{model::Category::Custom, 8};
    // The default choice shows all downloads, and it is what the view goes back to when the thing
    // it showed is deleted.
    const TreeChoice all{}, shows_music{K::Cat, music, 0}, finished_mine{K::Finished, mine, 0},
        unfinished_any{K::Unfinished, std::nullopt, 0}, queue3{K::Queue, std::nullopt, 3},
        queue5{K::Queue, std::nullopt, 5}, queue4{K::Queue, std::nullopt, 4};
    struct CategoryCase {
        TreeChoice before;
        model::CategoryKind deleted;
        TreeChoice after;
    };
    // A finished or unfinished group also goes back to all when its own category is deleted.
    // Custom categories are compared by number, so deleting 8 leaves a choice of 7 alone.
    const CategoryCase categories[] = {
        {shows_music, music, all},
        {shows_music, mine, shows_music},
        {finished_mine, mine, all},
        {finished_mine, other, finished_mine},
        {unfinished_any, music, unfinished_any},
        {queue3, music, queue3},
    };
    for (const CategoryCase& c : categories)
        EXPECT_EQ(tree_after_category_deleted(c.before, c.deleted), c.after);
    struct QueueCase {
        TreeChoice before;
        std::size_t deleted;
        TreeChoice after;
    };
    // Deleting queue 3 while queue 5 shows keeps showing that queue, now the fourth.
    const QueueCase queues[] = {
        {queue5, 3, queue4},
        {queue3, 3, all},
        {queue3, 5, queue3},
        {shows_music, 2, shows_music},
    };
    // Queues are known by index: deleting a lower one moves the choice down by one, deleting the
    // shown one goes back to all, and a higher one changes nothing.
    for (const QueueCase& c : queues) EXPECT_EQ(tree_after_queue_deleted(c.before, c.deleted), c.after);
}

TEST(ColumnFilters, KeepRowsThatPassEveryVisibleFilter) {
    Fixture f;
    f.items = {
        item(1, "Report.PDF", DownloadStatus::Queued), item(2, "photo.jpg", DownloadStatus::Downloading),
        item(3, "REPORT-final.pdf", DownloadStatus::Complete), item(4, "clip.mp4", DownloadStatus::Error)};
    f.items[1].torrent = torrent();
    f.queues.resize(1);
    f.queues[0].items = {1, 4};
    struct Row {
        std::size_t column;
        ColumnFilter filter;
        Ids ids;
    };
    // Texts match without regard to case, but accents count, so "ÉPORT" does not find "report". An
    // empty contains lets each row pass, while an empty one_of lets none. Choices are compared
    // with the shown text: a Queued item reads "Waiting", so "Queued" finds nothing.
    const Row rows[] = {
        {kFileNameColumn, ColumnFilter::contains("report"), {1, 3}},
        {kFileNameColumn, ColumnFilter::contains("ÉPORT"), {}},
        {kFileNameColumn, ColumnFilter::contains(""), {1, 2, 3, 4}},
        {kQueueColumn, ColumnFilter::one_of({"In a queue"}), {1, 4}},
        {kQueueColumn, ColumnFilter::one_of({"Not in a queue"}), {2, 3}},
        {kStatusColumn, ColumnFilter::one_of({"Waiting", "Error"}), {1, 4}},
        {kStatusColumn, ColumnFilter::one_of({"Queued"}), {}},
        {kStatusColumn, ColumnFilter::one_of({}), {}},
        {kSourceColumn, ColumnFilter::one_of({"Torrent"}), {2}},
        {kSourceColumn, ColumnFilter::one_of({"Web"}), {1, 3, 4}},
        {kSaveToColumn, ColumnFilter::contains("/DL/CLIP"), {4}},
    };
    for (const Row& row : rows) {
        // A new default view for each row, so one filter at a time is in force.
        ListView view = default_list_view();
        view.filters[row.column] = row.filter;
        EXPECT_EQ(visible_download_ids(f.input(), view), row.ids) << row.column;
    }
}

// The filters are applied before the sort: the rows kept come in the sort's order (lower-cased bytes, so
// "ä" after "c"), ties in list order.
TEST(ColumnFilters, FilteredRowsComeInTheSortsOrder) {
    Fixture f;
    f.items = {item(1, "b-\u00c4.zip"), item(2, "A.txt"), item(3, "c-\u00e4.iso"), item(4, "B-\u00e4.zip"),
               item(5, "\u00e4")};
    struct Row {
        std::string needle;
        bool ascending;
        Ids ids;
    };
    // The needle "Ä" finds both spellings. Names 1 and 4 are equal when lowered and stay in that
    // order in both directions, while 2 has no such letter and drops out.
    const Row rows[] = {
        {"\u00c4", true, {1, 4, 3, 5}}, {"\u00e4", false, {5, 3, 1, 4}}, {"B-", true, {1, 4}},
        {".ZIP", false, {1, 4}},        {"nothing", true, {}},
    };
    for (const Row& row : rows) {
        ListView view = default_list_view();
        view.sort = SortSpec{kFileNameColumn, row.ascending};
        view.filters[kFileNameColumn] = ColumnFilter::contains(row.needle);
        EXPECT_EQ(visible_download_ids(f.input(), view), row.ids) << row.needle << " " << row.ascending;
    }
}

TEST(ColumnFilters, FiltersOfHiddenColumnsAreKeptButNotApplied) {
    Fixture f;
    f.items = {item(1, "b"), item(2, "a"), item(3, "c")};
    ListView view = default_list_view();
    view.sort = SortSpec{kFileNameColumn, true};
    view.visible[kDescriptionColumn] = false;
    view.filters[kDescriptionColumn] = ColumnFilter::contains("nothing matches this");
    EXPECT_EQ(visible_download_ids(f.input(), view), (Ids{2, 1, 3}));
    // Showing the column again brings the kept filter back into force without setting it anew.
    view.visible[kDescriptionColumn] = true;
    EXPECT_EQ(visible_download_ids(f.input(), view), Ids{});
}

TEST(ColumnFilters, TheRowBuildersCellTextsAreFiltered) {
    Fixture f;
    f.items = {item(1, "a"), item(2, "b")};
    f.items[0].size = 2048;
    ListView view = default_list_view();
    view.filters[kSizeColumn] = ColumnFilter::contains("2.000 kb");
    // Gives the text a size cell would show. The needle "2.000 kb" matches it in spite of the
    // capitals, and the empty text of the item without a size does not match.
    CellText cells = [](const model::Item& i, std::size_t column) {
        if (column == kSizeColumn && i.size) return std::string("2.000 KB");
        return std::string();
    };
    EXPECT_EQ(visible_download_ids(f.input(), view, cells), (Ids{1}));
    // Filters combine, and the sort order is kept.
    view.sort = SortSpec{kAddedColumn, false};
    // Takes the size filter away again; otherwise 2 would still be dropped by it.
    view.filters[kSizeColumn] = ColumnFilter::none();
    view.filters[kStatusColumn] = ColumnFilter::one_of({"Stopped"});
    EXPECT_EQ(visible_download_ids(f.input(), view, cells), (Ids{2, 1}));
}

// The kept whole-list orders give every sort, tree and filter the rows the sort of the shown rows gives, and
// a list changed under a new revision is sorted again.
TEST(SortedOrders, AKeptOrderGivesTheShownRowsTheirOwnSort) {
    Fixture f;
    const char* names[] = {"b.zip", "A.iso", "c", "a.zip", "B.iso", "\u00e4", "b.zip", "a"};
    for (std::uint64_t i = 0; i < 24; ++i) {
        // Eight names and five statuses repeat over 24 items, and "b.zip" stands twice among the
        // eight. This gives many ties, where a kept order could differ from a direct sort.
        f.items.push_back(item(i + 1, names[i % 8], static_cast<DownloadStatus>(i % 5)));
        f.items.back().size = (i * 7) % 5 * 100;
        f.items.back().description = i % 3 == 0 ? "same" : "other";
    }
    f.queues.push_back(model::Queue{});
    f.queues[0].items = {3, 9, 1, 17};
    const TreeChoice trees[] = {TreeChoice{}, TreeChoice{TreeChoice::Kind::Finished, std::nullopt, 0},
                                TreeChoice{TreeChoice::Kind::Queue, std::nullopt, 0}};
    const std::string needles[] = {"", "zip", "nothing"};
    // One object serves all the loops, so an order made for one tree or needle is used again for
    // the others, where it still holds rows that must be left out.
    SortedOrders orders;
    for (const std::size_t column :
         {kFileNameColumn, kQueueColumn, kSizeColumn, kDescriptionColumn, kAddedColumn, kSaveToColumn})
        for (const bool ascending : {true, false})
            for (const TreeChoice& tree : trees)
                for (const std::string& needle : needles) {
                    f.tree = tree;
                    ListView view = default_list_view();
                    view.sort = SortSpec{column, ascending};
                    if (!needle.empty()) view.filters[kFileNameColumn] = ColumnFilter::contains(needle);
                    orders.keep_for(1, 0, f.items);
                    // The same question without kept orders is the measure, so any row lost, added
                    // or moved shows up.
                    EXPECT_EQ(visible_download_ids(f.input(), view, {}, &orders),
                              visible_download_ids(f.input(), view))
                        << column << " " << ascending << " " << needle;
                }
    f.tree = TreeChoice{};
    const SortSpec by_name{kFileNameColumn, true};
    orders.keep_for(1, 0, f.items);
    const Ids before = visible_row_ids(f.input(), by_name);
    EXPECT_EQ(visible_rows(f.input(), by_name, {}, &orders).front()->id, before.front());
    f.items[0].file_name = "0 first";
    // The new revision is what tells the kept orders that the name changed. Under revision 1 they
    // would still be taken as current.
    orders.keep_for(2, 0, f.items);
    EXPECT_EQ(visible_rows(f.input(), by_name, {}, &orders).front()->id, 1u) << "sorted again";
    EXPECT_GT(orders.bytes(), 0u);
    // Orders kept for other items are not used.
    const std::vector<model::Item> copy = f.items;
    orders.keep_for(2, 0, copy);
    // The revision is still 2, but the orders now belong to the vector copy. The rename must show
    // at once, and "0 b" sorts before the "0 f" of item 1.
    f.items[1].file_name = "0 before the first";
    EXPECT_EQ(visible_rows(f.input(), by_name, {}, &orders).front()->id, 2u);
}

// A text column's keys and orders follow the list alone: they stay across the running downloads' ticks, are
// dropped with a change of the list, and a click after a rename sorts the renamed list, either way.
TEST(SortedOrders, ATextColumnsKeysFollowTheListAlone) {
    Fixture f;
    for (std::uint64_t i = 0; i < 6; ++i)
        f.items.push_back(item(i + 1, "file-" + std::to_string(i) + ".zip"));
    f.items[4].file_name = "file-1.zip";  // a tie with the second
    const auto ids = [&](SortedOrders& orders, SortSpec sort) {
        Ids out;
        for (const model::Item* row : visible_rows(f.input(), sort, {}, &orders)) out.push_back(row->id);
        return out;
    };
    const SortSpec up{kFileNameColumn, true}, down{kFileNameColumn, false};
    SortedOrders orders;
    orders.keep_for(1, 0, f.items);
    // keep_for makes no keys by itself; the first sort of the column does.
    EXPECT_EQ(orders.kept_keys(kFileNameColumn), nullptr);
    EXPECT_EQ(ids(orders, up), (Ids{1, 2, 5, 3, 4, 6}));
    const LoweredColumn* keys = orders.kept_keys(kFileNameColumn);
    ASSERT_NE(keys, nullptr);
    EXPECT_EQ(ids(orders, down), (Ids{6, 4, 3, 2, 5, 1})) << "turned, the tie still in list order";
    // A tick keeps them; the owner bumps the revision with every change of the list.
    orders.keep_for(1, 7, f.items);
    // The same pointer shows that the keys were kept and not built again, although the second
    // number went from 0 to 7.
    EXPECT_EQ(orders.kept_keys(kFileNameColumn), keys);
    // Renamed under a new revision: a click either way sorts the new names.
    std::uint64_t revision = 1;
    // Both directions are tried after a rename, and the first case asks for the direction sorted
    // last. The tie of 2 and 5 must stay in list order each time.
    for (const auto& [sort, renamed, expected] :
         {std::tuple{down, "a.zip", Ids{6, 4, 2, 5, 1, 3}}, std::tuple{up, "z.zip", Ids{1, 2, 5, 4, 6, 3}},
          std::tuple{down, "file-9.zip", Ids{3, 6, 4, 2, 5, 1}}}) {
        f.items[2].file_name = renamed;
        orders.keep_for(++revision, 7, f.items);
        EXPECT_EQ(orders.kept_keys(kFileNameColumn), nullptr) << "dropped with the list's change";
        EXPECT_EQ(ids(orders, sort), expected) << renamed;
        ASSERT_NE(orders.kept_keys(kFileNameColumn), nullptr);
        // Position 2 is the renamed item. Its new names are in lower case already, so the key
        // equals the name itself.
        EXPECT_EQ(orders.kept_keys(kFileNameColumn)->at(2), renamed);
    }
}

// Keys made elsewhere (the window makes the names' ahead) are taken only for a text column and one key for
// each kept download, and then sort the list.
TEST(SortedOrders, TakenKeysSortTheList) {
    Fixture f;
    // All names are equal, so keys made from them would give 1, 2, 3; another order can only come
    // from the keys taken.
    for (std::uint64_t i = 0; i < 3; ++i) f.items.push_back(item(i + 1, "same.zip"));
    const auto made = [](std::vector<std::string> texts) {
        return std::make_shared<const LoweredColumn>(
            lowered_column(texts.size(), [&](std::size_t p, std::string& out) { out += texts[p]; }).value());
    };
    SortedOrders orders;
    orders.keep_for(1, 0, f.items);
    EXPECT_FALSE(orders.take_keys(kFileNameColumn, made({"b", "a"}))) << "one short";
    EXPECT_FALSE(orders.take_keys(kSizeColumn, made({"b", "a", "c"}))) << "a column sorted by number";
    ASSERT_TRUE(orders.take_keys(kFileNameColumn, made({"b", "c", "a"})));
    // Keys already kept win. Had these replaced them, the result below would be 3, 2, 1.
    EXPECT_FALSE(orders.take_keys(kFileNameColumn, made({"c", "b", "a"}))) << "kept already";
    std::vector<std::uint64_t> ids;
    for (const model::Item* row : visible_rows(f.input(), SortSpec{kFileNameColumn, true}, {}, &orders))
        ids.push_back(row->id);
    // The taken keys are "b", "c" and "a" by position, so the third item comes first, then the
    // first and the second.
    EXPECT_EQ(ids, (Ids{3, 1, 2}));
}

}  // namespace
}  // namespace kzo::app

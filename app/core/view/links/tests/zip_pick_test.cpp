// The rules of looking inside a remote ZIP, without a window: which Save As names and addresses the look
// applies to, the status line while it looks, the Modified cell of DOS dates, the preview's rows (folders
// skipped, links, other methods and encrypted entries counted for the note, the heading's plural and size,
// the first ticks and the previous pick), the pick OK makes, and random listings that never break the rows.

#include "app/core/view/links/zip_pick.hpp"

#include <gtest/gtest.h>

#include <random>

#include "engine/failure/download_failure.hpp"
#include "i18n/message_format.hpp"
#include "i18n/size_text.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// The packed size is half the size, rounded down, so a 2048-byte entry must show 1024 in its
// packed cell and a swap of the two cells is caught. The default method 8 makes the entry one that
// zip_rows turns into a row.
extract::ZipEntry entry(std::string name, std::uint64_t size, std::uint16_t method = 8) {
    extract::ZipEntry e;
    e.name = std::move(name);
    e.size = size;
    e.compressed_size = size / 2;
    e.method = method;
    // Years since 1980 fill the top 7 bits, the month the next 4 and the day the low 5: 44, 3 and
    // 5 pack to 22629.
    e.date = static_cast<std::uint16_t>(((2024 - 1980) << 9) | (3 << 5) | 5);  // 5 March 2024
    // The low 5 bits count steps of two seconds, so 3 means second 6 and only even seconds can be
    // written.
    e.time = static_cast<std::uint16_t>((9 << 11) | (41 << 5) | 3);            // 09:41:06
    return e;
}

// Order and clock are set here so that the expected texts do not depend on the defaults of
// Regional.
model::Regional iso() {
    model::Regional r;
    r.order = model::DateOrder::Ymd;
    r.clock24 = true;
    return r;
}

// The extension matches in any ASCII case but the scheme only exactly, so ".ZIP" passes and
// "HTTP:" does not. Only the text after the last dot counts: "pack.zip.part" fails and "a.b.zip"
// passes. The address's own path has no say: "/a" is enough beside a ZIP name, and "/pack.zip"
// does not help "pack.rar".
TEST(ZipPick, TheLookAppliesToAZipNameOnAnHttpOrHttpsAddressOnly) {
    struct Case {
        const char* save_as;
        const char* address;
        bool applies;
    } cases[] = {
        {"/d/Archive.ZIP", "https://example.org/a", true},
        {"/d/pack.zip", "http://example.org/pack.zip", true},
        {"/d/pack.Zip", "http://example.org/x", true},
        {"/d/Archive.ZIP", "ftp://example.org/Archive.ZIP", false},
        {"/d/pack.zip", "ftps://example.org/pack.zip", false},
        {"/d/pack.zip", "HTTP://example.org/pack.zip", false},
        {"/d/.zip", "https://example.org/.zip", false},
        {"/d/..", "https://example.org/a.zip", false},
        {"/d/pack.rar", "https://example.org/pack.zip", false},
        {"/d/pack.zip.part", "https://example.org/pack.zip", false},
        {"/d/pack.", "https://example.org/pack.zip", false},
        {"/d/pack.zipx", "https://example.org/pack.zip", false},
        {"/d/a.b.zip", "https://example.org/a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(is_http_zip(c.save_as, c.address), c.applies) << c.save_as << " " << c.address;
}

TEST(ZipPick, PickedFilesGoToAFolderNamedAfterTheArchive) {
    EXPECT_EQ(zip_pick_folder_of("/d/pack.zip"), fs::path("/d/pack"));
    // Only the last extension goes, so the inner ".tar" stays part of the folder's name.
    EXPECT_EQ(zip_pick_folder_of("/d/set.tar.zip"), fs::path("/d/set.tar"));
    EXPECT_EQ(zip_pick_folder_of("/d/.zip"), fs::path("/d/.zip")) << "a dot file keeps its whole name";
}

// The cases follow a look through its states: no slot, an empty slot, a failure, a listing. No
// other thread has this slot, so the test writes the answer without taking the mutex.
TEST(ZipPick, TheStatusLineLooksThenShowsTheFailureOrNothing) {
    EXPECT_EQ(zip_look_status(false, nullptr), ZipLookStatus{});
    EXPECT_EQ(zip_look_status(true, nullptr), (ZipLookStatus{true, "Looking inside the ZIP..."}));
    ZipLookSlot look;
    EXPECT_EQ(zip_look_status(true, &look), (ZipLookStatus{true, "Looking inside the ZIP..."}));
    // The failure sits in the expected inside the optional: the slot now counts as answered, yet
    // look_listing must still give none.
    look.answer = std::unexpected(
        engine::DownloadFailure(engine::fail::Zip{extract::zip_fault(engine::ZipFaultKind::NoRanges)}));
    // The wording comes from the engine's failure texts, so the test asks only that a line is
    // there, is not empty and is no longer the waiting line.
    const ZipLookStatus failed = zip_look_status(true, &look);
    ASSERT_TRUE(failed.line);
    EXPECT_NE(*failed.line, "Looking inside the ZIP...");
    EXPECT_FALSE(failed.line->empty());
    EXPECT_EQ(look_listing(look), std::nullopt);
    look.answer = extract::ZipListing{{entry("a.txt", 3)}, 0, 100, std::nullopt};
    // Applying without a line differs from ZipLookStatus{}, whose applies is false: a caller can
    // tell a finished look from one that does not apply.
    EXPECT_EQ(zip_look_status(true, &look), (ZipLookStatus{true, std::nullopt}));
    ASSERT_TRUE(look_listing(look));
    EXPECT_EQ(look_listing(look)->entries.size(), 1u);
    EXPECT_EQ(zip_look_status(false, &look), ZipLookStatus{}) << "a Save As that is no ZIP shows no line";
}

// Each rejected value still fits its bit field, so it reaches zip_modified uncut: month 13 fits 4
// bits, hour 24 fits 5, minute 60 fits 6.
TEST(ZipPick, ImpossibleDosDatesLeaveModifiedEmpty) {
    const auto date = [](int year, int month, int day) {
        return static_cast<std::uint16_t>(((year - 1980) << 9) | (month << 5) | day);
    };
    // The argument s2 is half the seconds: 29 shows as 58, the highest valid value, while 30 would
    // be second 60 and empties the cell.
    const auto time = [](int h, int m, int s2) {
        return static_cast<std::uint16_t>((h << 11) | (m << 5) | s2);
    };
    // The February rows cover every branch of the leap-year rule: 2024 divides by 4, 2023 does
    // not, 2100 divides by 100 but not by 400 and has no 29th, 2000 divides by 400 and has one.
    struct Case {
        std::uint16_t date, time;
        const char* shown;
    } cases[] = {
        {date(2024, 3, 5), time(9, 41, 3), "2024-03-05 09:41:06"},
        {date(2024, 2, 29), time(23, 59, 29), "2024-02-29 23:59:58"},
        {date(2023, 2, 29), time(0, 0, 0), ""},
        {date(2024, 2, 30), time(0, 0, 0), ""},
        {date(2024, 0, 5), time(0, 0, 0), ""},
        {date(2024, 13, 5), time(0, 0, 0), ""},
        {date(2024, 4, 0), time(0, 0, 0), ""},
        {date(2024, 4, 31), time(0, 0, 0), ""},
        {date(2024, 4, 1), time(24, 0, 0), ""},
        {date(2024, 4, 1), time(1, 60, 0), ""},
        {date(2024, 4, 1), time(1, 1, 30), ""},
        {date(2100, 2, 29), time(0, 0, 0), ""},
        {date(2000, 2, 29), time(0, 0, 0), "2000-02-29 00:00:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zip_modified(c.date, c.time, iso()), c.shown) << c.date << " " << c.time;
}

// Seven entries go in and three rows come out: the folder vanishes uncounted, the link goes to
// links, and big.xz and secret.txt go to not_takeable.
TEST(ZipPick, RowsSkipFoldersCountWhatCannotBeTakenOutAndTickThePreviousPick) {
    extract::ZipListing listing;
    extract::ZipEntry folder = entry("docs/", 0);
    folder.is_dir = true;
    extract::ZipEntry link = entry("docs/latest", 4);
    link.is_link = true;
    extract::ZipEntry locked = entry("secret.txt", 10);
    locked.encrypted = true;
    // Stored entries (method 0) become rows too, and an impossible date may empty only the
    // Modified cell, not cost the entry its row.
    extract::ZipEntry bad_date = entry("old.txt", 1024, 0);
    bad_date.date = static_cast<std::uint16_t>((44 << 9) | (0 << 5) | 5);
    listing.entries = {folder,
                       entry("docs/readme.txt", 2048),
                       link,
                       entry("data.bin", 1048576),
                       entry("big.xz", 5, 14),
                       locked,
                       bad_date};
    // These have no ZipEntry in the list and reach the links count through this number alone: 2 +
    // 1 link = 3.
    listing.skipped = 2;
    listing.archive_size = 777;
    // The name "gone.txt" matches no entry and must simply have no effect.
    const ZipRows rows = zip_rows(listing, "pack.zip", {"data.bin", "gone.txt"}, 1, iso());
    ASSERT_EQ(rows.rows.size(), 3u);
    EXPECT_EQ(rows.names, (std::vector<std::string>{"docs/readme.txt", "data.bin", "old.txt"}));
    EXPECT_EQ(rows.sizes, (std::vector<std::uint64_t>{2048, 1048576, 1024}));
    EXPECT_EQ(rows.ticks, (std::vector<std::uint8_t>{1, 1, 0})) << "the first row and the previous pick";
    EXPECT_EQ(rows.rows[0][0], "docs/readme.txt");
    EXPECT_EQ(rows.rows[0][1], i18n::format_size(1024));
    EXPECT_EQ(rows.rows[0][2], i18n::format_size(2048));
    EXPECT_EQ(rows.rows[0][3], "2024-03-05 09:41:06");
    EXPECT_EQ(rows.rows[2][3], "") << "month 0";
    EXPECT_EQ(rows.not_takeable, 2u) << "LZMA and encrypted";
    EXPECT_EQ(rows.links, 3u) << "the link and the two the reader left out";
    EXPECT_EQ(rows.archive_size, 777u);
    // The name stands in a first-strong isolate (U+2068) and the number in a left-to-right one
    // (U+2066), each closed by U+2069. The size sums all three rows, 1051648 bytes, ticked or not.
    EXPECT_EQ(rows.heading, "\u2068pack.zip\u2069  (\u20663\u2069 files, " +
                                i18n::format_size(2048 + 1048576 + 1024) + ")");
}

TEST(ZipPick, OnlyFoldersGiveNoRowsAndNoPick) {
    extract::ZipListing listing;
    extract::ZipEntry folder = entry("a/", 0);
    folder.is_dir = true;
    listing.entries = {folder, folder};
    // Asking for three first ticks when there is no row must not leave a count behind; the pick is
    // then none, not an empty choice.
    const ZipRows rows = zip_rows(listing, "e.zip", {}, 3, iso());
    EXPECT_TRUE(rows.rows.empty());
    EXPECT_EQ(rows.heading, "\u2068e.zip\u2069  (\u20660\u2069 files, " + i18n::format_size(0) + ")");
    EXPECT_EQ(zip_pick_of(rows), std::nullopt);
}

TEST(ZipPick, OkKeepsTheTickedRowsInListingOrderWithTheirSizes) {
    extract::ZipListing listing;
    // The sizes 100 to 104 all differ, so the total depends on which rows were taken: rows 1, 3
    // and 4 give 308.
    for (int i = 0; i < 5; ++i) listing.entries.push_back(entry("f" + std::to_string(i), 100 + i));
    listing.archive_size = 9000;
    ZipRows rows = zip_rows(listing, "p.zip", {}, 0, iso());
    EXPECT_EQ(zip_pick_of(rows), std::nullopt) << "none ticked";
    for (std::size_t row : {1, 3, 4}) set_zip_tick(rows, row, true);
    EXPECT_EQ(rows.ticks, (std::vector<std::uint8_t>{0, 1, 0, 1, 1}));
    const std::optional<ZipPickChoice> pick = zip_pick_of(rows);
    ASSERT_TRUE(pick);
    EXPECT_EQ(pick->names, (std::vector<std::string>{"f1", "f3", "f4"}));
    EXPECT_EQ(pick->total, 101u + 103u + 104u);
    EXPECT_EQ(pick->archive_size, 9000u);
    EXPECT_EQ(zip_pick_record(*pick), (model::ZipPick{{"f1", "f3", "f4"}, {}, 9000}));
    // The isolates around the inserted text are stripped so that plain text can be compared; 2 and
    // 1 cover both plural forms.
    EXPECT_EQ(i18n::strip_isolates(zip_pick_log_line(2)), "Only 2 files picked inside the ZIP");
    EXPECT_EQ(i18n::strip_isolates(zip_pick_log_line(1)), "Only 1 file picked inside the ZIP");
}

// Random listings: every takeable entry is a row, the counts add up, nothing throws.
TEST(ZipPick, RandomListingsAlwaysGiveConsistentRows) {
    // The fixed seed yields the same sequence of numbers in each run, so a failing round can be
    // repeated.
    std::mt19937_64 random(52);
    for (int round = 0; round < 300; ++round) {
        extract::ZipListing listing;
        listing.skipped = random() % 4;
        const std::size_t n = random() % 40;
        std::uint64_t takeable = 0;
        for (std::size_t i = 0; i < n; ++i) {
            extract::ZipEntry e;
            const std::size_t length = random() % 12;
            // Any byte may turn up, so names can be empty, repeated or not valid UTF-8.
            for (std::size_t k = 0; k < length; ++k) e.name += static_cast<char>(random() % 256);
            // Sizes span all 64 bits, so their sums wrap. Unsigned arithmetic works modulo 2^64,
            // so adding and subtracting in any order still agrees with a fresh sum.
            e.size = random();
            e.compressed_size = random();
            e.date = static_cast<std::uint16_t>(random());
            e.time = static_cast<std::uint16_t>(random());
            // About a third of the methods come from 0 to 19 and the rest are 0 or 8, so that both
            // rows and refused entries are common.
            e.method = static_cast<std::uint16_t>(random() % 3 == 0 ? random() % 20 : (random() % 2) * 8);
            e.is_dir = random() % 7 == 0;
            e.is_link = random() % 7 == 0;
            e.encrypted = random() % 7 == 0;
            // The rule is written out here instead of being read from the result, so that the two
            // can disagree.
            if (!e.is_dir && !e.is_link && !e.encrypted && (e.method == 0 || e.method == 8)) ++takeable;
            listing.entries.push_back(std::move(e));
        }
        // First ticks run up to 49 while a listing has at most 39 entries, so asking for more
        // ticks than rows is covered.
        ZipRows rows = zip_rows(listing, "r.zip", {}, random() % 50, iso());
        ASSERT_EQ(rows.rows.size(), takeable);
        ASSERT_EQ(rows.names.size(), takeable);
        ASSERT_EQ(rows.ticks.size(), takeable);
        // Folders are counted nowhere, so the sum falls short of n + skipped by their number.
        const std::uint64_t counted = rows.not_takeable + rows.links + takeable;
        EXPECT_LE(counted, n + listing.skipped);
        const std::optional<ZipPickChoice> pick = zip_pick_of(rows);
        if (pick) {
            EXPECT_LE(pick->names.size(), takeable);
        }
        // The kept count and size follow every change of a tick, as a count of the ticks would say.
        for (int change = 0; change < 30; ++change) {
            // One change in twelve sets every row, the others a single one. The single row's index
            // runs to takeable + 1, two past the last row, and such a call must change nothing;
            // nor may setting a tick to the value it already has.
            const std::uint64_t kind = random() % 12;
            if (kind == 0)
                set_every_zip_tick(rows, random() % 2 == 0);
            else
                set_zip_tick(rows, random() % (takeable + 2), random() % 2 == 0);
            // Counted afresh from the ticks, so a running total that drifted would show at the
            // first change that broke it.
            std::uint64_t ticked = 0, size = 0;
            for (std::size_t i = 0; i < rows.ticks.size(); ++i)
                if (rows.ticks[i] != 0) {
                    ++ticked;
                    size += rows.sizes[i];
                }
            ASSERT_EQ(rows.ticked, ticked);
            ASSERT_EQ(rows.ticked_size, size);
            const std::optional<ZipPickChoice> now = zip_pick_of(rows);
            // Without a tick there is no pick and size is 0 too, so one check serves both cases.
            ASSERT_EQ(now ? now->total : 0, size);
        }
    }
}

}  // namespace
}  // namespace kzo::app

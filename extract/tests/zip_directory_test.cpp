// The end records and the central directory of a ZIP, read from buffers: where the table lies, ZIP64, the
// limits, damaged tables, name decoding and the names that are left out, by the remote rules and by the
// local ones.

#include "extract/zip_directory.hpp"

#include <gtest/gtest.h>

#include "engine/failure/failure_texts.hpp"
#include "extract/tests/zip_writer.hpp"

namespace kzo::extract {
namespace {

using testing::put16;
using testing::put32;
using testing::put64;

// Builds the 22 fixed bytes of an end record and the comment behind them. Nothing is checked, so
// tests can write records that contradict themselves; only the comment length always matches the
// comment given.
std::string end_record(std::uint64_t this_disk, std::uint64_t dir_disk, std::uint64_t disk_entries,
                       std::uint64_t entries, std::uint64_t size, std::uint64_t offset,
                       std::string comment = {}) {
    std::string out;
    put32(out, 0x06054b50);
    put16(out, this_disk);
    put16(out, dir_disk);
    put16(out, disk_entries);
    put16(out, entries);
    put32(out, size);
    put32(out, offset);
    put16(out, comment.size());
    return out + comment;
}

// An archive on one disk: both disk numbers are 0 and the count for this disk equals the total.
std::string classic_end(std::uint64_t entries, std::uint64_t size, std::uint64_t offset,
                        std::string comment = {}) {
    return end_record(0, 0, entries, entries, size, offset, std::move(comment));
}

// The defaults describe an empty, stored entry at offset 0. Tests use designated initializers,
// which must follow the order of declaration, so moving a field breaks them.
struct Header {
    std::string name;
    // The high byte names the host system, 0 for MS-DOS and 3 for Unix, and the low byte the
    // version, 20 for 2.0. The host decides how `external` is read.
    std::uint16_t made_by = 20;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    // Sizes and the offset go into 32-bit fields. For a larger value a test sets 0xFFFFFFFF here
    // and puts the real one in a ZIP64 block in `extra`.
    std::uint64_t compressed = 0;
    std::uint64_t size = 0;
    std::uint64_t disk = 0;
    // For a Unix host the upper 16 bits hold the file mode.
    std::uint32_t external = 0;
    std::uint64_t offset = 0;
    std::string extra = {};
    std::string comment = {};
};

// Builds one central header: 46 fixed bytes, then name, extra field and comment. The three lengths
// come from the strings and are always right, so a test that wants a broken header changes the
// bytes afterwards.
std::string central(const Header& h) {
    std::string out;
    put32(out, 0x02014b50);
    put16(out, h.made_by);
    put16(out, 20);
    put16(out, h.flags);
    put16(out, h.method);
    // Time, date and CRC are fixed marks that differ from each other, so a test that reads them
    // back would notice swapped fields.
    put16(out, 0x1234);
    put16(out, 0x5678);
    put32(out, 0xCAFEBABE);
    put32(out, h.compressed);
    put32(out, h.size);
    put16(out, h.name.size());
    put16(out, h.extra.size());
    put16(out, h.comment.size());
    put16(out, h.disk);
    put16(out, 0);
    put32(out, h.external);
    put32(out, h.offset);
    return out + h.name + h.extra + h.comment;
}

// The table's bytes and a place with room in front of it for every header's data.
std::expected<ZipDirectoryList, ZipFault> parse(const std::vector<Header>& headers,
                                                std::uint64_t offset = 1000000) {
    std::string table;
    for (const auto& h : headers) table += central(h);
    // Size and count are taken from the table just built, so a fault found by the callers comes
    // from the headers or from `offset`.
    return parse_zip_directory(table, ClassicPlace{offset, table.size(), headers.size()});
}

// Gives the whole sentence a user sees, whereas `ZipFault::text` holds just the detail, such as
// "entries overlap".
std::string fault_text(const ZipFault& fault) {
    return engine::fmt_zip_fault(fault);
}

// A whole archive: `gap` bytes of data, the headers' table, then the end record and `after`.
std::string archive_of(const std::vector<Header>& headers, std::uint64_t gap, const std::string& after = {}) {
    // The table starts at `gap`, so each header's offset and data must fit below that number for
    // the archive to be sound. `after` is not counted in the comment length.
    std::string table;
    for (const auto& h : headers) table += central(h);
    return std::string(gap, 'd') + table + classic_end(headers.size(), table.size(), gap) + after;
}

// The same bytes through the one reader by both rules: the remote listing refuses what the local
// reading keeps for the checks that look at it (the overlap check, the archive test, the extractor).
TEST(ZipDirectoryRules, TheRemoteRulesRefuseWhatTheLocalReadingKeeps) {
    std::string no_field_extra;  // an extra field without a ZIP64 block
    put16(no_field_extra, 0x9901);
    put16(no_field_extra, 0);
    struct Case {
        const char* what;
        std::string zip;
        // Empty where the remote rules accept the archive.
        std::string remote;  // the remote fault's text
        std::vector<std::string> local_names;
    };
    // In the overlap case, entry a covers 0 to 30 + 1 + 50 = 81 while b starts at 10. In the last
    // case both entries fit: "../a" ends at 30 + 4 = 34 and the other runs from 50 to 50 + 30 + 5
    // = 85, below the table at 100.
    const std::vector<Case> cases = {
        {"something after the end record",
         archive_of({Header{.name = "a", .compressed = 4}}, 100, "JUNK"),
         "not a ZIP archive (no table of contents at its end)",
         {"a"}},
        {"two entries over one stretch",
         archive_of(
             {Header{.name = "a", .compressed = 50}, Header{.name = "b", .compressed = 50, .offset = 10}},
             100),
         "the ZIP's table of contents is damaged: entries overlap",
         {"a", "b"}},
        {"an entry on another disk",
         archive_of({Header{.name = "a", .disk = 1}}, 100),
         "the ZIP is split over several files",
         {"a"}},
        {"a saturated size without its ZIP64 field",
         archive_of({Header{.name = "a", .size = 0xFFFFFFFF, .extra = no_field_extra}}, 100),
         "the ZIP's table of contents is damaged: a ZIP64 entry has no ZIP64 field",
         {"a"}},
        {"an unsafe name and an unflagged UTF-8 one",
         archive_of({Header{.name = "../a"}, Header{.name = "caf\xC3\xA9", .offset = 50}}, 100),
         "",
         {"../a", "caf\xC3\xA9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both steps get the same rules. The whole archive is passed with a start of 0, so the
        // place found can be used directly as a position in `c.zip`; none of the cases has a ZIP64
        // locator, so the place is a classic one.
        auto read = [&](ZipRules rules) -> std::expected<ZipDirectoryList, ZipFault> {
            auto place = check_zip64_locator(c.zip, 0, c.zip.size(), rules);
            if (!place) return std::unexpected(place.error());
            const auto classic = std::get<ClassicPlace>(*place);
            return parse_zip_directory(std::string_view(c.zip).substr(classic.offset, classic.size), classic,
                                       rules);
        };
        auto remote = read(ZipRules::Remote);
        // A remote success is turned into an empty string so that it can be compared with the
        // table of cases.
        EXPECT_EQ(remote ? std::string() : fault_text(remote.error()), c.remote);
        auto local = read(ZipRules::Local);
        ASSERT_TRUE(local) << fault_text(local.error());
        std::vector<std::string> names;
        for (const ZipEntry& e : local->entries) names.push_back(e.name);
        EXPECT_EQ(names, c.local_names);
        // Local reading leaves no name out, not even "../a"; whoever uses its entries must check
        // the names.
        EXPECT_EQ(local->skipped, 0U);
    }
    // Where the remote listing takes the archive, it leaves the unsafe name out and reads the unflagged
    // one as code page 437.
    auto remote = check_zip64_locator(cases.back().zip, 0, cases.back().zip.size());
    ASSERT_TRUE(remote);
    const auto place = std::get<ClassicPlace>(*remote);
    auto listed =
        parse_zip_directory(std::string_view(cases.back().zip).substr(place.offset, place.size), place);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->skipped, 1U);
    ASSERT_EQ(listed->entries.size(), 1U);
    // Without the UTF-8 flag the bytes C3 and A9 are two code page 437 characters, U+251C and
    // U+2310, and each becomes three bytes of UTF-8.
    EXPECT_EQ(listed->entries[0].name, "caf\xE2\x94\x9C\xE2\x8C\x90");
}

// The local reading takes a ZIP64 record only where the end record's own values are saturated.
TEST(ZipDirectoryRules, TheLocalReadingTakesTheZip64RecordOnlyForSaturatedValues) {
    const std::string zip = testing::write_zip({{.name = "one.txt", .data = "hello"}}, {.zip64 = true});
    auto remote = check_zip64_locator(zip, 0, zip.size());
    ASSERT_TRUE(remote);
    EXPECT_TRUE(std::holds_alternative<Zip64Place>(*remote));
    auto local = check_zip64_locator(zip, 0, zip.size(), ZipRules::Local);
    ASSERT_TRUE(local);
    EXPECT_TRUE(std::holds_alternative<Zip64Place>(*local)) << "our writer saturates the end record";
    const auto z = std::get<Zip64Place>(*local);
    // The record's fixed part is 56 bytes. Both offsets go along because the reader checks that
    // the record ends before its locator.
    auto classic = read_zip64_end_record(std::string_view(zip).substr(z.record_offset, 56), z.locator_offset,
                                         z.record_offset, ZipRules::Local);
    ASSERT_TRUE(classic) << fault_text(classic.error());
    EXPECT_EQ(classic->entries, 1U);
}

TEST(RemoteZipLocator, AnEndRecordAloneIsAClassicEmptyTable) {
    const std::string tail = classic_end(0, 0, 0);
    ASSERT_EQ(tail.size(), 22U);
    auto place = check_zip64_locator(tail, 0, 22);
    ASSERT_TRUE(place) << fault_text(place.error());
    EXPECT_EQ(std::get<ClassicPlace>(*place), (ClassicPlace{0, 0, 0}));
    // No bytes and no entries make a valid, empty listing, not a fault.
    auto listed = parse_zip_directory("", std::get<ClassicPlace>(*place));
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listed->entries.empty());
}

TEST(RemoteZipLocator, TheRecordMustEndExactlyAtTheArchivesEnd) {
    // The comment length says 3, but 5 bytes follow: no record fits.
    std::string tail = classic_end(0, 0, 0, "abc") + "de";
    // The record and its comment end at 22 + 3 = 25, but the tail has 27 bytes.
    EXPECT_EQ(check_zip64_locator(tail, 0, tail.size()).error().kind, ZipFaultKind::NotZip);
    // Too short, and a tail that does not reach the archive's end.
    EXPECT_EQ(check_zip64_locator(std::string(21, '\0'), 0, 21).error().kind, ZipFaultKind::NotZip);
    tail = classic_end(0, 0, 0);
    // The archive is said to be one byte longer than the tail reaches, so the record can't be at
    // its end.
    EXPECT_EQ(check_zip64_locator(tail, 0, tail.size() + 1).error().kind, ZipFaultKind::NotZip);
    // The start plus 22 bytes would wrap round 64 bits to 16; the sum must be refused and not
    // used.
    EXPECT_EQ(check_zip64_locator(tail, std::numeric_limits<std::uint64_t>::max() - 5, 0).error().kind,
              ZipFaultKind::NotZip);
}

TEST(RemoteZipLocator, ASignatureInsideTheCommentIsSkippedAndTheNearestFittingRecordWins) {
    // A fake record inside the comment whose comment length does not fit.
    const std::string fake = end_record(0, 0, 9, 9, 0, 0, "");
    // The fake record claims no comment, but "zz" follows it, so it doesn't reach the end. The
    // real one has a comment of 22 + 2 = 24 bytes and fits exactly.
    std::string comment = fake + "zz";
    std::string tail = std::string(100, 'x') + classic_end(0, 0, 100, comment);
    auto place = check_zip64_locator(tail, 0, tail.size());
    ASSERT_TRUE(place) << fault_text(place.error());
    EXPECT_EQ(std::get<ClassicPlace>(*place).offset, 100U);

    // Two fitting records: the inner one's comment length (0) fits only if it were last, the outer one's
    // comment holds it whole; the one nearest the end that fits wins.
    const std::string inner = classic_end(0, 0, 7);
    const std::string both = classic_end(0, 0, 5, inner);
    auto nearest = check_zip64_locator(both, 0, both.size());
    ASSERT_TRUE(nearest);
    // The offsets 5 and 7 are there to tell the outer record from the inner one.
    EXPECT_EQ(std::get<ClassicPlace>(*nearest).offset, 7U);
}

TEST(RemoteZipLocator, ClassicRecordChecks) {
    struct Case {
        std::string tail;
        // The archive's bytes before the tail are never passed in; this number alone tells the
        // function how much lies in front of the record.
        std::uint64_t start;  // room in front so that only the checked field fails
        ZipFaultKind kind;
        std::string text;
    };
    const std::uint64_t room = 40000000;
    // Each row breaks one rule and leaves the others satisfied. In the third, 92 = 2 * 46 bytes
    // are enough for two entries, so what remains is that just one of them is on this disk.
    // 33554433 is one byte over 32 MiB, and 91 is one byte short of two headers. In the fifth,
    // nothing lies before the record, so even a table of 1 byte has no room.
    const std::vector<Case> cases = {
        {end_record(1, 0, 0, 0, 0, 0), room, ZipFaultKind::Spanned, ""},
        {end_record(0, 1, 0, 0, 0, 0), room, ZipFaultKind::Spanned, ""},
        {end_record(0, 0, 1, 2, 92, 0), room, ZipFaultKind::Spanned, ""},
        {end_record(0, 0, 0, 0, 33554433, 0), room, ZipFaultKind::TooBig, ""},
        {end_record(0, 0, 0, 0, 1, 0), 0, ZipFaultKind::Damaged, "the table lies outside the archive"},
        {end_record(0, 0, 2, 2, 91, 0), room, ZipFaultKind::Damaged,
         "the table is too small for its entries"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        auto got = check_zip64_locator(c.tail, c.start, c.start + c.tail.size());
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, c.kind);
        EXPECT_EQ(got.error().text, c.text);
    }
    // 32 MiB exactly passes.
    const std::string largest = end_record(0, 0, 0, 0, 33554432, 0);
    // The table fills all the space up to the record, so this is the limit for its size and for
    // its place at once.
    EXPECT_TRUE(check_zip64_locator(largest, 33554432, 33554432 + largest.size()));
    // Saturated values without a locator are taken at face value.
    const std::string saturated = end_record(0, 0, 0xFFFF, 0xFFFF, 0xFFFF * 46, 0);
    // 65535 is a possible real count, and 65535 * 46 = 3014610 bytes is just enough table for it,
    // so the record is consistent without ZIP64.
    auto face = check_zip64_locator(saturated, 0xFFFF * 46, 0xFFFF * 46 + saturated.size());
    ASSERT_TRUE(face);
    EXPECT_EQ(std::get<ClassicPlace>(*face).entries, 0xFFFFU);
}

// Builds the 20 bytes of a ZIP64 locator: the disk that holds the record, the record's offset in
// the archive and the number of disks.
std::string locator(std::uint64_t disk, std::uint64_t record_offset, std::uint64_t disks) {
    std::string out;
    put32(out, 0x07064b50);
    put32(out, disk);
    put64(out, record_offset);
    put32(out, disks);
    return out;
}

// Builds the 56 bytes of a ZIP64 end record. Its length field says 44 because it leaves out the
// signature and itself, 4 + 8 bytes; 45 is the version, 4.5.
std::string zip64_record(std::uint64_t this_disk, std::uint64_t dir_disk, std::uint64_t disk_entries,
                         std::uint64_t entries, std::uint64_t size, std::uint64_t offset) {
    std::string out;
    put32(out, 0x06064b50);
    put64(out, 44);
    put16(out, 45);
    put16(out, 45);
    put32(out, this_disk);
    put32(out, dir_disk);
    put64(out, disk_entries);
    put64(out, entries);
    put64(out, size);
    put64(out, offset);
    return out;
}

TEST(RemoteZipLocator, ALocatorMakesItZip64AndIsChecked) {
    // Taken at face value, these disk numbers would mean a split archive. With a locator in front
    // they are no fault, because the real values are in the ZIP64 record.
    const std::string end = end_record(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    std::string tail = locator(0, 1000, 1) + end;
    auto place = check_zip64_locator(tail, 2000, 2000 + tail.size());
    ASSERT_TRUE(place) << fault_text(place.error());
    // The tail starts at 2000 with the locator, so that is the second number. The first is the
    // record's offset, which the caller must fetch and check next.
    EXPECT_EQ(std::get<Zip64Place>(*place), (Zip64Place{1000, 2000}));

    // The record is on another disk here; in the next case the locator counts two disks.
    tail = locator(1, 1000, 1) + end;
    EXPECT_EQ(check_zip64_locator(tail, 2000, 2000 + tail.size()).error().kind, ZipFaultKind::Spanned);
    tail = locator(0, 1000, 2) + end;
    EXPECT_EQ(check_zip64_locator(tail, 2000, 2000 + tail.size()).error().kind, ZipFaultKind::Spanned);
    tail = locator(0, 1945, 1) + end;  // 1945 + 56 > 2000
    EXPECT_EQ(check_zip64_locator(tail, 2000, 2000 + tail.size()).error().text,
              "the ZIP64 record isn't before its locator");
    // Fewer than 20 bytes before the record: no locator is looked for.
    tail = locator(0, 1000, 1).substr(1) + classic_end(0, 0, 0);
    auto classic = check_zip64_locator(tail, 0, tail.size());
    ASSERT_TRUE(classic);
    EXPECT_TRUE(std::holds_alternative<ClassicPlace>(*classic));
}

TEST(RemoteZipZip64Record, ChecksInOrder) {
    struct Case {
        std::string bytes;
        ZipFaultKind kind;
        std::string text;
    };
    // The record lies far enough in that tables at the size limit... fit in front only where a row
    // means them to, and the locator follows directly after its 56 bytes.
    const std::uint64_t record = 10000000;
    const std::uint64_t loc = record + 56;
    // The first row is one byte short and the second has no signature. 100001 is one entry over
    // the limit. A table of 46 bytes at `record - 45` reaches one byte into the record. An offset
    // of the 64-bit maximum less 10 would wrap to 35 when 46 is added and then look harmless, so
    // the sum must not be trusted.
    const std::vector<Case> cases = {
        {zip64_record(0, 0, 1, 1, 46, 0).substr(0, 55), ZipFaultKind::Damaged,
         "no ZIP64 record where its locator says"},
        {std::string(56, '\0'), ZipFaultKind::Damaged, "no ZIP64 record where its locator says"},
        {zip64_record(1, 0, 1, 1, 46, 0), ZipFaultKind::Spanned, ""},
        {zip64_record(0, 1, 1, 1, 46, 0), ZipFaultKind::Spanned, ""},
        {zip64_record(0, 0, 1, 2, 92, 0), ZipFaultKind::Spanned, ""},
        {zip64_record(0, 0, 100001, 100001, 100001 * 46, 0), ZipFaultKind::TooBig, ""},
        {zip64_record(0, 0, 1, 1, 33554433, 0), ZipFaultKind::TooBig, ""},
        {zip64_record(0, 0, 1, 1, 46, record - 45), ZipFaultKind::Damaged,
         "the table lies outside the archive"},
        {zip64_record(0, 0, 1, 1, 46, std::numeric_limits<std::uint64_t>::max() - 10), ZipFaultKind::Damaged,
         "the table lies outside the archive"},
        {zip64_record(0, 0, 2, 2, 91, 0), ZipFaultKind::Damaged, "the table is too small for its entries"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        auto got = read_zip64_end_record(cases[i].bytes, loc, record);
        ASSERT_FALSE(got);
        EXPECT_EQ(got.error().kind, cases[i].kind);
        EXPECT_EQ(got.error().text, cases[i].text);
    }
    // With the locator at `record + 55` the record's 56 bytes would run one byte into it.
    EXPECT_EQ(read_zip64_end_record(zip64_record(0, 0, 1, 1, 46, 0), record + 55, record).error().text,
              "the ZIP64 record isn't before its locator");
    auto most = read_zip64_end_record(zip64_record(0, 0, 100000, 100000, 100000 * 46, 0), loc, record);
    ASSERT_TRUE(most);
    // The result has the same type as a classic end record's place, so `parse_zip_directory` takes
    // either.
    EXPECT_EQ(*most, (ClassicPlace{0, 100000 * 46, 100000}));
}

TEST(RemoteZipDirectory, ReadsEntriesWithTheirFieldsAndLimits) {
    // The five entries lie 100 bytes apart and the table starts at 500, so each data limit can be
    // read off the offsets.
    Header a{.name = "docs/a.txt",
             .made_by = 0x0314,
             .flags = 0x0800,
             .method = 8,
             .compressed = 10,
             .size = 30,
             .external = 0100644u << 16,
             .offset = 0};
    // Octal 0120777 is the Unix mode of a symbolic link, shifted into the upper half of the
    // attributes.
    Header b{.name = "link",
             .made_by = 0x0314,
             .compressed = 4,
             .size = 4,
             .external = 0120777u << 16,
             .offset = 100};
    Header c{
        .name = "dos", .made_by = 0x0014, .compressed = 4, .size = 4, .external = 0xA0000000u, .offset = 200};
    // Flag 0x0040 is set without the ordinary encryption bit 0x0001, and the entry must still
    // count as encrypted.
    Header d{.name = "secret", .flags = 0x0040, .offset = 300};
    Header e{.name = "sub/", .offset = 400, .comment = "a comment"};
    auto got = parse({a, b, c, d, e}, 500);
    ASSERT_TRUE(got) << fault_text(got.error());
    ASSERT_EQ(got->entries.size(), 5U);
    const ZipEntry& first = got->entries[0];
    EXPECT_EQ(first.name, "docs/a.txt");
    EXPECT_EQ(first.method, 8);
    EXPECT_EQ(first.compressed_size, 10U);
    EXPECT_EQ(first.size, 30U);
    EXPECT_EQ(first.crc32, 0xCAFEBABEu);
    EXPECT_EQ(first.time, 0x1234);
    EXPECT_EQ(first.date, 0x5678);
    // The limit is where the next header starts, not where the data ends: the entry itself ends at
    // 30 + 10 + 10 = 50.
    EXPECT_EQ(first.data_limit, 100U);
    EXPECT_FALSE(first.is_link);
    EXPECT_TRUE(got->entries[1].is_link);
    EXPECT_FALSE(got->entries[2].is_link);  // the same attributes from an MS-DOS host
    EXPECT_TRUE(got->entries[3].encrypted);
    EXPECT_TRUE(got->entries[4].is_dir);
    EXPECT_EQ(got->entries[4].data_limit, 500U);  // the last one ends at the table

    // Bytes after the last header are ignored; a shorter table than it says is damaged.
    std::string table = central(a) + "junk";
    EXPECT_TRUE(parse_zip_directory(table, ClassicPlace{500, table.size(), 1}));
    // The place says one byte more than the buffer holds, as after a download that came up short.
    EXPECT_EQ(parse_zip_directory(table, ClassicPlace{500, table.size() + 1, 1}).error().text,
              "the table isn't as long as the archive says");
    // After the first header just the 4 bytes of "junk" are left, too few for a second one.
    EXPECT_EQ(parse_zip_directory(table, ClassicPlace{500, table.size(), 2}).error().text,
              "the table is cut short");
    // The entry limit is checked here again, and before the headers are read: otherwise this short
    // table would be reported as cut short.
    EXPECT_EQ(parse_zip_directory(table, ClassicPlace{500, table.size(), 100001}).error().kind,
              ZipFaultKind::TooBig);
    std::string unsigned_table = central(a);
    unsigned_table[0] = 'X';
    EXPECT_EQ(parse_zip_directory(unsigned_table, ClassicPlace{500, unsigned_table.size(), 1}).error().text,
              "an entry of the table has no signature");
    std::string cut = central(Header{.name = "abc", .comment = "0123456789"});
    // The comment loses its last byte. An entry must lie in the table whole, even the part that
    // the listing doesn't use.
    cut.resize(cut.size() - 1);
    EXPECT_EQ(parse_zip_directory(cut, ClassicPlace{500, cut.size(), 1}).error().text,
              "the table is cut short");
}

TEST(RemoteZipDirectory, DamagedTables) {
    const std::string longest(4096, 'n');
    EXPECT_TRUE(parse({Header{.name = longest}}, 10000));
    // The limit is 4096 bytes of name, and one more damages the whole table; the entry is not just
    // left out.
    EXPECT_EQ(parse({Header{.name = longest + "n"}}, 10000).error().text, "a name is too long");

    std::string empty_zip64;
    put16(empty_zip64, 0x0001);
    put16(empty_zip64, 0);
    // The ZIP64 block is there but has no data, while the saturated size needs 8 bytes from it.
    EXPECT_EQ(parse({Header{.name = "a", .compressed = 0xFFFFFFFF, .extra = empty_zip64}}).error().text,
              "a ZIP64 field is cut short");
    // A block with another id must be stepped over by its length, 1 byte, before the search can
    // end without a ZIP64 block.
    std::string other_block;
    put16(other_block, 0x5455);
    put16(other_block, 1);
    other_block += "x";
    EXPECT_EQ(parse({Header{.name = "a", .compressed = 0xFFFFFFFF, .extra = other_block}}).error().text,
              "a ZIP64 entry has no ZIP64 field");
    // Three bytes can't hold a block's 4-byte head, so they count as no field at all and not as
    // one cut short.
    EXPECT_EQ(parse({Header{.name = "a", .size = 0xFFFFFFFF, .extra = "abc"}}).error().text,
              "a ZIP64 entry has no ZIP64 field");

    EXPECT_EQ(parse({Header{.name = "a", .disk = 1}}).error().kind, ZipFaultKind::Spanned);
    // Only the disk number is saturated, so it is the sole value in the block, 4 bytes wide. It
    // says disk 2, and the entry is refused as on another disk.
    std::string disk_field;
    put16(disk_field, 0x0001);
    put16(disk_field, 4);
    put32(disk_field, 2);
    EXPECT_EQ(parse({Header{.name = "a", .disk = 0xFFFF, .extra = disk_field}}).error().kind,
              ZipFaultKind::Spanned);

    // Data end = offset + 30 + name + compressed: 100 + 30 + 1 + 10 = 141.
    EXPECT_TRUE(parse({Header{.name = "a", .compressed = 10, .offset = 100}}, 141));
    EXPECT_EQ(parse({Header{.name = "a", .compressed = 10, .offset = 100}}, 140).error().text,
              "an entry lies outside the archive's data");
    EXPECT_EQ(parse({Header{.name = "a", .offset = 0}, Header{.name = "b", .offset = 0}}).error().text,
              "entries overlap");
    // Entry a ends at 0 + 30 + 1 + 10 = 41, one byte past the start of b.
    EXPECT_EQ(parse({Header{.name = "a", .compressed = 10, .offset = 0}, Header{.name = "b", .offset = 40}})
                  .error()
                  .text,
              "entries overlap");
    // A skipped entry takes part in the overlap check.
    EXPECT_EQ(
        parse({Header{.name = "../a", .compressed = 10, .offset = 0}, Header{.name = "b", .offset = 40}})
            .error()
            .text,
        "entries overlap");
}

TEST(RemoteZipDirectory, Zip64FieldsReplaceOnlyTheSaturatedValues) {
    std::string field;
    put16(field, 0x0001);
    // 16 bytes make two values. They stand in a fixed order with the unsaturated ones left out, so
    // the second is the offset; a reader that expected all of them would take it for the
    // compressed size.
    put16(field, 16);
    put64(field, 5000000000ULL);  // uncompressed size
    put64(field, 6000000000ULL);  // local header offset (the compressed size is not saturated)
    Header h{.name = "big", .compressed = 7, .size = 0xFFFFFFFF, .offset = 0xFFFFFFFF, .extra = field};
    // The table has to lie beyond the 6000000000 of the entry's header, or the entry would be
    // refused as outside the data.
    auto got = parse({h}, 7000000000ULL);
    ASSERT_TRUE(got) << fault_text(got.error());
    EXPECT_EQ(got->entries[0].size, 5000000000ULL);
    EXPECT_EQ(got->entries[0].compressed_size, 7U);
    EXPECT_EQ(got->entries[0].header_offset, 6000000000ULL);
}

TEST(RemoteZipDirectory, UnsafeNamesAreSkippedAndCounted) {
    // In turn: an absolute path, a step up, a drive letter, an empty part, a step up behind
    // backslashes, a control character, no name, a bare slash, and a part made of dots and spaces.
    const std::vector<std::string> unsafe = {"/etc/x",    "a/../b", "c:x", "a//b", "x\\y\\..",
                                             "tab\there", "",       "/",   ". ./x"};
    std::vector<Header> headers;
    std::uint64_t offset = 0;
    for (const auto& name : unsafe) {
        headers.push_back(Header{.name = name, .offset = offset});
        // 100 bytes apart leaves room for a 30-byte header and each of these names. Skipped
        // entries count in the overlap check, so closer offsets would damage the table.
        offset += 100;
    }
    headers.push_back(Header{.name = "x\\y", .offset = offset});
    headers.push_back(Header{.name = "a./b", .offset = offset + 100});
    auto got = parse(headers);
    ASSERT_TRUE(got) << fault_text(got.error());
    EXPECT_EQ(got->skipped, unsafe.size());
    ASSERT_EQ(got->entries.size(), 2U);
    EXPECT_EQ(got->entries[0].name, "x/y");
    // `raw_name` keeps the header's bytes; `name` is the decoded form with backslashes turned into
    // slashes.
    EXPECT_EQ(got->entries[0].raw_name, "x\\y");
    EXPECT_EQ(got->entries[1].name, "a./b");
}

TEST(RemoteZipDirectory, NamesDecodeFromCodePage437UnlessFlaggedUtf8) {
    auto dos = parse({Header{.name = "\x81.txt"}});
    ASSERT_TRUE(dos);
    // Byte 0x81 is ü in code page 437. With the UTF-8 flag the same byte is a stray continuation
    // byte and becomes the replacement character.
    EXPECT_EQ(dos->entries[0].name, "\xC3\xBC.txt");  // ü
    auto flagged = parse({Header{.name = "\x81.txt", .flags = 0x0800}});
    ASSERT_TRUE(flagged);
    EXPECT_EQ(flagged->entries[0].name, "\xEF\xBF\xBD.txt");  // U+FFFD
    // A C1 control character (U+0085) in a UTF-8 name is unsafe.
    auto control = parse({Header{.name = "a\xC2\x85", .flags = 0x0800}});
    ASSERT_TRUE(control);
    // The name is judged after decoding: the two bytes C2 85 form one control character.
    EXPECT_EQ(control->skipped, 1U);
}

TEST(RemoteZipNames, SafeNameParts) {
    // A part is what stands between slashes, so it may hold neither separator, and dots and spaces
    // alone are not enough. "...a" below passes because a letter follows the dots.
    for (std::string_view bad : {".", "..", " ", ". .", "", "a/b", "a\\b", "a\x01", "a\x7f"}) {
        EXPECT_FALSE(is_safe_name_part(bad)) << bad;
    }
    for (std::string_view good : {"a.", "a b", "...a", "\xC3\xBC"})
        EXPECT_TRUE(is_safe_name_part(good)) << good;
}

TEST(RemoteZipWriter, OurZip64ArchiveReadsThroughTheChain) {
    const std::string zip = testing::write_zip(
        {{.name = "one.txt", .data = "hello"}, {.name = "two.txt", .data = "world!"}}, {.zip64 = true});
    auto place = check_zip64_locator(zip, 0, zip.size());
    ASSERT_TRUE(place) << fault_text(place.error());
    const auto z = std::get<Zip64Place>(*place);
    // The three steps in their order: the locator gives the record's place, the record the
    // table's, and the table the entries. Each step needs the result of the one before.
    auto classic = read_zip64_end_record(std::string_view(zip).substr(z.record_offset, 56), z.locator_offset,
                                         z.record_offset);
    ASSERT_TRUE(classic) << fault_text(classic.error());
    auto listed = parse_zip_directory(std::string_view(zip).substr(classic->offset, classic->size), *classic);
    ASSERT_TRUE(listed) << fault_text(listed.error());
    ASSERT_EQ(listed->entries.size(), 2U);
    EXPECT_EQ(listed->entries[1].name, "two.txt");
    EXPECT_EQ(listed->entries[1].size, 6U);
    // The first entry may reach as far as the second one's local header.
    EXPECT_EQ(listed->entries[0].data_limit, listed->entries[1].header_offset);
}

}  // namespace
}  // namespace kzo::extract

// Damaged and random archives through the one table reader, by both rules: it never crashes or reads
// outside what it was given, a remote listing it accepts keeps every entry's data before the table, and
// an archive on disk is read or refused with one of its faults.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "extract/tests/fixtures.hpp"
#include "extract/tests/zip_writer.hpp"
#include "extract/zip_directory.hpp"
#include "testing/fuzz_input.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

// The remote chain on bytes held whole: the tail, a ZIP64 record where a locator points, the table.
std::expected<std::pair<ClassicPlace, ZipDirectoryList>, ZipFault> list_remote(std::string_view zip) {
    const std::size_t span = std::min<std::size_t>(zip.size(), kEndRecordSpan);
    auto place = check_zip64_locator(zip.substr(zip.size() - span), zip.size() - span, zip.size());
    if (!place) return std::unexpected(place.error());
    ClassicPlace classic;
    if (const auto* z = std::get_if<Zip64Place>(&*place)) {
        if (z->record_offset > zip.size()) return std::unexpected(zip_damaged("past the end"));
        auto read = read_zip64_end_record(zip.substr(z->record_offset, kZip64EndRecordBytes),
                                          z->locator_offset, z->record_offset);
        if (!read) return std::unexpected(read.error());
        classic = *read;
    } else {
        classic = std::get<ClassicPlace>(*place);
    }
    if (classic.offset > zip.size()) return std::unexpected(zip_damaged("past the end"));
    auto listed = parse_zip_directory(zip.substr(classic.offset, classic.size), classic);
    if (!listed) return std::unexpected(listed.error());
    return std::pair{classic, std::move(*listed)};
}

// A name that climbs out of the folder it is extracted to.
bool leads_out(std::string_view name) {
    if (name.starts_with("/")) return true;
    for (std::size_t start = 0; start <= name.size();) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, slash - start);
        if (part == "." || part == "..") return true;
        start = slash + 1;
    }
    return false;
}

void check_remote(std::string_view zip) {
    auto listed = list_remote(zip);
    if (!listed) {
        EXPECT_FALSE(engine::fmt_zip_fault(listed.error()).empty());
        return;
    }
    const auto& [place, list] = *listed;
    EXPECT_EQ(list.entries.size() + list.skipped, place.entries);
    for (const ZipEntry& e : list.entries) {
        EXPECT_LE(e.header_offset + kLocalHeaderBytes + e.raw_name.size() + e.compressed_size, e.data_limit)
            << e.name;
        EXPECT_LE(e.data_limit, place.offset) << e.name;
        EXPECT_FALSE(leads_out(e.name)) << e.name;
    }
}

void check_local(const std::filesystem::path& file) {
    auto stream = open_volumes({file});
    ASSERT_TRUE(stream);
    auto read = read_zip_directory(*stream);
    auto count = zip_disk_count(file);
    EXPECT_TRUE(count);
    if (!read) {
        if (const auto* fault = std::get_if<ZipFault>(&read.error())) {
            EXPECT_FALSE(engine::fmt_zip_fault(*fault).empty());
        }
        return;
    }
    EXPECT_LE(read->directory_start, read->size);
    EXPECT_LE(read->entries.size() * kCentralHeaderBytes, read->size - read->directory_start);
    for (const ZipEntry& e : read->entries) {
        auto start = zip_data_start(*stream, e);
        if (start) {
            EXPECT_GE(*start, e.header_offset + kLocalHeaderBytes);
        }
    }
}

// The good archives the damage starts from: classic and ZIP64, stored and deflated, a comment, a folder.
std::vector<std::string> seeds() {
    using testing::write_zip;
    const std::vector<testing::WriterItem> items = {
        {.name = "a.txt", .data = "first entry"},
        {.name = "sub/", .data = ""},
        {.name = "sub/b.bin", .data = std::string(300, 'b'), .deflate = true},
        {.name = "caf\xC3\xA9.txt", .data = "x", .flags = 0x0800},
    };
    return {write_zip(items), write_zip(items, {.zip64 = true}), write_zip(items, {.comment = "a comment"}),
            write_zip({items[0]}, {.zip64 = true, .comment = "PK\x05\x06"}), write_zip({})};
}

TEST(ZipDirectoryFuzz, DamagedArchivesAreReadOrRefusedByBothRules) {
    kzo::testing::TempDir dir;
    std::mt19937 rng(61);
    const std::vector<std::string> good = seeds();
    for (const std::string& zip : good) {
        ASSERT_TRUE(list_remote(zip)) << "a seed lists";
    }
    int round = 0;
    for (const std::string& zip : good) {
        for (int i = 0; i < 400; ++i, ++round) {
            std::string bytes = zip;
            switch (i % 4) {
                case 0:  // anywhere
                    bytes = kzo::testing::damaged(rng, bytes);
                    break;
                case 1: {  // the table and the end records, where the reader looks first
                    const std::size_t from = bytes.size() > 200 ? bytes.size() - 200 : 0;
                    std::string tail = kzo::testing::damaged(rng, bytes.substr(from));
                    bytes = bytes.substr(0, from) + tail;
                    break;
                }
                case 2:  // cut short
                    bytes.resize(std::uniform_int_distribution<std::size_t>(0, bytes.size())(rng));
                    break;
                default:  // something after it
                    bytes += kzo::testing::random_input(rng, 40);
                    break;
            }
            SCOPED_TRACE(round);
            check_remote(bytes);
            const std::filesystem::path file = dir.path() / "z.zip";
            std::filesystem::remove(file);  // a truncated file is flushed on close, a new one is not
            testing::write_bytes(file, bytes);
            check_local(file);
            if (HasFailure()) return;
        }
    }
}

TEST(ZipDirectoryFuzz, RandomBytesBehindAnEndRecordAreReadOrRefused) {
    kzo::testing::TempDir dir;
    std::mt19937 rng(6161);
    for (int round = 0; round < 1000; ++round) {
        // Random bytes whose end record points somewhere inside them, with a table of random headers.
        std::string bytes = kzo::testing::random_input(rng, 300);
        std::uniform_int_distribution<std::uint64_t> within(0, bytes.size());
        const std::uint64_t offset = within(rng);
        std::string end;
        testing::put32(end, 0x06054b50);
        testing::put32(end, 0);
        const std::uint64_t entries = rng() % 4;
        testing::put16(end, entries);
        testing::put16(end, entries);
        testing::put32(end, bytes.size() - offset);
        testing::put32(end, offset);
        testing::put16(end, 0);
        for (std::uint64_t at = offset; at + 4 <= bytes.size() && rng() % 2 == 0; at += 46)
            bytes.replace(at, 4, "PK\x01\x02");
        bytes += end;
        SCOPED_TRACE(round);
        check_remote(bytes);
        const std::filesystem::path file = dir.path() / "r.zip";
        std::filesystem::remove(file);
        testing::write_bytes(file, bytes);
        check_local(file);
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace kzo::extract

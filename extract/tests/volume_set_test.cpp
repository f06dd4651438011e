/*
 * Checks how file names are recognised as volumes of one archive, how the whole set is found from
 * any one of its files, and how the volumes are read as a single stream. A name gives a base, a
 * number and a scheme; the search then yields the ordered paths or the number of the first volume
 * that is absent. Most files here are a few made-up bytes, with an end block or end record where
 * the search has to learn whether more volumes follow. One test makes a real split set with 7-Zip
 * and is skipped without it.
 */
#include "extract/volume_set.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include "extract/tests/fixtures.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::write_bytes;

// Returns 12345, a number no test expects, when there is no missing volume to report. The caller's
// comparison then fails too, and `error()` is never called on a result that holds a value.
std::uint32_t missing_of(const VolumeResult<VolumeSet>& r) {
    EXPECT_FALSE(r.has_value());
    if (r.has_value()) return 12345;
    auto* m = std::get_if<MissingVolumeNumber>(&r.error());
    EXPECT_NE(m, nullptr);
    return m ? m->number : 12345;
}

// A RAR 4 end-of-archive block with the "more volumes" flag as given.
std::string rar4_end_block(bool more) {
    // Seven bytes: two for the checksum, filled in last, then the type 0x7B, two flag bytes with
    // "more volumes" in the lowest bit, and the block's own length, 7.
    std::string block;
    block.push_back('\0');
    block.push_back('\0');
    block.push_back('\x7B');
    block.push_back(more ? '\x01' : '\x00');
    block.push_back('\0');
    block.push_back('\x07');
    block.push_back('\0');
    // The checksum covers the five bytes behind it, keeps the low 16 bits of the CRC-32 and is
    // stored low byte first. It must be computed after the flag is set.
    auto crc = crc32(0, reinterpret_cast<const Bytef*>(block.data() + 2), 5) & 0xFFFF;
    block[0] = static_cast<char>(crc & 0xFF);
    block[1] = static_cast<char>(crc >> 8);
    // The length 7 is given because the signature ends in a zero byte, which a plain C string
    // would lose.
    return std::string("Rar!\x1A\x07\x00", 7) + std::string(40, 'd') + block;
}

TEST(VolumeNames, RecognisesTheThreeSchemes) {
    struct Case {
        std::string name;
        std::optional<VolumeName> volume;
    };
    // In the old RAR scheme the .rar is volume 1, so .r00 is 2 and .r99 is 99 + 2 = 101.
    // "Film.part.rar" has no digits and falls back to that scheme, while a part number too large
    // for 32 bits is refused without falling back. Split names need exactly three digits, and only
    // the last suffix is taken off.
    const Case cases[] = {
        {"Film.part01.rar", VolumeName{"Film", 1, VolumeScheme::RarPart}},
        {"Film.PART12.RAR", VolumeName{"Film", 12, VolumeScheme::RarPart}},
        {"Film.part99999999999.rar", std::nullopt},
        {"Film.part.rar", VolumeName{"Film.part", 1, VolumeScheme::RarOld}},
        {"Film.rar", VolumeName{"Film", 1, VolumeScheme::RarOld}},
        {".rar", VolumeName{"", 1, VolumeScheme::RarOld}},
        {"Film.r00", VolumeName{"Film", 2, VolumeScheme::RarOld}},
        {"Film.r99", VolumeName{"Film", 101, VolumeScheme::RarOld}},
        {"Film.r7", std::nullopt},
        {"Film.r001", std::nullopt},
        {"a.r00.bak", std::nullopt},
        {"Film.7z.001", VolumeName{"Film", 1, VolumeScheme::Split}},
        {"Film.zip.010", VolumeName{"Film", 10, VolumeScheme::Split}},
        {"Film.7z.0001", std::nullopt},
        {"x.7z.001.zip.002", VolumeName{"x.7z.001", 2, VolumeScheme::Split}},
    };
    for (const auto& c : cases) EXPECT_EQ(volume_names(c.name), c.volume) << c.name;
}

TEST(VolumeNames, KeysAndIdentitiesGroupOneSet) {
    EXPECT_EQ(volume_set_key("Film.part1.rar", *volume_names("Film.part1.rar")),
              volume_set_key("film.PART2.rar", *volume_names("film.PART2.rar")));
    // `VolumeName` holds just "Film" here, so the key takes the "7z" from the file name, in lower
    // case.
    EXPECT_EQ(volume_set_key("Film.7Z.001", *volume_names("Film.7Z.001")), "film.7z.");
    // The scheme stands in front, so sets with the same base but different schemes stay apart.
    // Film.zip gets a ZipSpan id from its name alone, whether or not numbered parts exist.
    const std::pair<std::string, std::optional<std::string>> ids[] = {
        {"Film.part3.rar", "RarPart/film"}, {"Film.r05", "RarOld/film"},  {"Film.7z.002", "Split/film.7z."},
        {"Film.z02", "ZipSpan/film"},       {"Film.zip", "ZipSpan/film"}, {"notes.txt", std::nullopt},
    };
    for (const auto& [name, id] : ids) EXPECT_EQ(volume_set_id(name), id) << name;
    // A spanned part has at least two digits, a number above 0 and a base that isn't empty.
    EXPECT_EQ(zip_span_name("a.z100"), (ZipSpanName{"a", 100}));
    for (std::string not_part : {"a.z1", "a.z00", ".z01"}) EXPECT_FALSE(zip_span_name(not_part)) << not_part;
}

TEST(FindVolumeSet, ReportsTheFirstGapOfARarSet) {
    kzo::testing::TempDir dir;
    for (std::string name : {"Film.part1.rar", "Film.part2.rar", "Film.part4.rar"})
        write_bytes(dir.path() / name, "x");
    EXPECT_EQ(missing_of(find_volume_set(dir.path() / "Film.part4.rar")), 3u);

    kzo::testing::TempDir old;
    // .r00 and .r01 are volumes 2 and 3, so the absent Film.rar is reported as 1.
    write_bytes(old.path() / "Film.r00", "x");
    write_bytes(old.path() / "Film.r01", "x");
    EXPECT_EQ(missing_of(find_volume_set(old.path() / "Film.r01")), 1u);
}

TEST(FindVolumeSet, ALastRarVolumeThatSaysMoreFollowIsNotTheEnd) {
    kzo::testing::TempDir dir;
    write_bytes(dir.path() / "Film.part1.rar", rar4_end_block(true));
    write_bytes(dir.path() / "Film.part2.rar", rar4_end_block(true));
    // Both volumes on disk say that more follow, so the number reported is one past the last, 2 +
    // 1 = 3.
    EXPECT_EQ(missing_of(find_volume_set(dir.path() / "Film.part1.rar")), 3u);
    write_bytes(dir.path() / "Film.part2.rar", rar4_end_block(false));
    auto set = find_volume_set(dir.path() / "Film.part2.rar");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->first, dir.path() / "Film.part1.rar");
    EXPECT_EQ(set->volumes.size(), 2u);
}

TEST(FindVolumeSet, ARar5EndHeaderTellsWhetherMoreVolumesFollow) {
    auto rar5_end = [](bool more) {
        // The RAR 5 end header: a size of 3 counting the bytes behind it, type 5, no header flags,
        // then the end flags with "more volumes" in the lowest bit. Its CRC-32 covers these four
        // bytes and goes in front, low byte first.
        std::string header("\x03\x05\x00", 3);
        header.push_back(more ? '\x01' : '\x00');
        auto crc = static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(header.data()), 4));
        std::string out("Rar!\x1A\x07\x01\x00", 8);
        out += std::string(30, 'p');
        for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((crc >> (8 * k)) & 0xFF));
        return out + header;
    };
    kzo::testing::TempDir dir;
    write_bytes(dir.path() / "Show.part1.rar", rar5_end(true));
    EXPECT_EQ(missing_of(find_volume_set(dir.path() / "Show.part1.rar")), 2u);
    write_bytes(dir.path() / "Show.part2.rar", rar5_end(false));
    auto set = find_volume_set(dir.path() / "Show.part1.rar");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->volumes.size(), 2u);
}

TEST(FindVolumeSet, SplitSevenZipSetIsCheckedAgainstItsHeader) {
    auto seven = testing::seven_zip_program();
    KZO_SKIP_IF_MISSING(seven.value_or("7zz"), "7-Zip");
    kzo::testing::TempDir dir;
    std::string noise;
    // Stored without compression in volumes of 10240 bytes, 40000 bytes need four volumes, which
    // the check for Film.7z.004 relies on.
    for (int i = 0; i < 40000; ++i) noise += static_cast<char>((i * 7919) % 251);
    write_bytes(dir.path() / "src" / "data.bin", noise);
    auto run = testing::run_tool(seven->string(),
                                 {"a", "-mx0", "-v10k", (dir.path() / "Film.7z").string(), "data.bin"},
                                 dir.path() / "src");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    ASSERT_TRUE(fs::exists(dir.path() / "Film.7z.004"));
    auto full = find_volume_set(dir.path() / "Film.7z.002");
    ASSERT_TRUE(full.has_value());
    EXPECT_EQ(full->first, dir.path() / "Film.7z.001");
    // Taken while the set is whole, because the name of the last volume is built from it after
    // files have been removed.
    std::size_t count = full->volumes.size();
    fs::remove(dir.path() / "Film.7z.002");
    EXPECT_EQ(missing_of(find_volume_set(dir.path() / "Film.7z.001")), 2u);
    // Losing the last volume is seen from the start header, which points beyond what is there.
    write_bytes(dir.path() / "Film.7z.002", std::string(10240, 'x'));
    // The 10240 filler bytes close the gap at volume 2, so the last volume is the one left to
    // report. The zeros pad the number to three digits: a count of 4 gives Film.7z.004.
    fs::remove(dir.path() / ("Film.7z." + std::string(count < 10 ? "00" : "0") + std::to_string(count)));
    EXPECT_EQ(missing_of(find_volume_set(dir.path() / "Film.7z.001")), static_cast<std::uint32_t>(count));
}

TEST(FindVolumeSet, PlainAndUnnamedFilesAreSetsOfOne) {
    kzo::testing::TempDir dir;
    for (std::string name : {"notes.7z", "data.bin", "Film.zip"}) {
        // None of these three files was created: a name without a set around it is returned as it
        // is, with no check that it exists.
        auto set = find_volume_set(dir.path() / name);
        ASSERT_TRUE(set.has_value()) << name;
        EXPECT_EQ(set->volumes, std::vector<fs::path>{dir.path() / name});
    }
    write_bytes(dir.path() / "single.zip", testing::make_zip({{"a.txt", "hello"}}));
    auto set = find_volume_set(dir.path() / "single.zip");
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->volumes.size(), 1u);
}

TEST(FindVolumeSet, SpannedZipNeedsEveryNumberedPart) {
    kzo::testing::TempDir dir;
    // An end record that says it is on disk 2 (the third disk).
    std::string end("PK\x05\x06\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 22);
    write_bytes(dir.path() / "Film.zip", end);
    write_bytes(dir.path() / "Film.z01", "part one");
    // Disks are numbered from 0, so disk 2 means three volumes: .z01, .z02 and the .zip itself.
    EXPECT_EQ(*zip_disk_count(dir.path() / "Film.zip"), 3u);
    EXPECT_EQ(missing_of(find_volume_set(dir.path() / "Film.zip")), 2u);
    write_bytes(dir.path() / "Film.z02", "part two");
    auto set = find_volume_set(dir.path() / "Film.z02");
    ASSERT_TRUE(set.has_value());
    // The .zip comes last, after the numbered parts, since it is the disk that holds the end
    // record.
    EXPECT_EQ(set->volumes, (std::vector<fs::path>{dir.path() / "Film.z01", dir.path() / "Film.z02",
                                                   dir.path() / "Film.zip"}));

    kzo::testing::TempDir lone;
    write_bytes(lone.path() / "Film.z01", "x");
    // The .zip has no number of its own, so its absence is reported as 0.
    EXPECT_EQ(missing_of(find_volume_set(lone.path() / "Film.z01")), 0u);
}

TEST(OpenVolumes, ReadsAcrossVolumesAndReportsAMissingOne) {
    kzo::testing::TempDir dir;
    write_bytes(dir.path() / "a", "01234567");
    write_bytes(dir.path() / "b", "abcdefghijklmnopqrst");
    auto stream = open_volumes({dir.path() / "a", dir.path() / "b"});
    ASSERT_TRUE(stream.has_value());
    EXPECT_EQ(stream->total_size(), 28u);
    char buf[10];
    stream->seek(5);
    // A read stops at the end of a volume: 10 bytes are asked for at 5, but the first file has 8,
    // so 3 come back. Callers must loop; the next read goes on in the second file.
    ASSERT_EQ(*stream->read(buf, 10), 3u);
    EXPECT_EQ(std::string(buf, 3), "567");
    ASSERT_EQ(*stream->read(buf, 10), 10u);
    EXPECT_EQ(std::string(buf, 10), "abcdefghij");
    stream->seek(28);
    // Reading at the very end gives 0 bytes and no error.
    EXPECT_EQ(*stream->read(buf, 10), 0u);

    auto gap = open_volumes({dir.path() / "a", dir.path() / "nothing", dir.path() / "b"});
    ASSERT_FALSE(gap.has_value());
    // The number is the place in the list, counted from 1.
    EXPECT_EQ(std::get<MissingVolumeNumber>(gap.error()).number, 2u);
}

}  // namespace
}  // namespace kzo::extract

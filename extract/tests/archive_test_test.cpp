#include "extract/archive_test.hpp"

#include <gtest/gtest.h>

#include "extract/tests/fixtures.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::extract {
namespace {

namespace fs = std::filesystem;
using testing::make_zip;
using testing::write_bytes;

TEST(SevenZipTestVerdict, ClassifiedByExitCodeAndOutput) {
    EXPECT_EQ(classify_7zip_test(1, "WARNING: x").kind, SevenZipVerdictKind::Passed);
    EXPECT_EQ(classify_7zip_test(1, "").exit_code, 1);
    EXPECT_EQ(classify_7zip_test(2, "ERROR: CRC Failed : a\nMissing volume : x.7z.003").kind,
              SevenZipVerdictKind::MissingVolume);

    auto crc =
        classify_7zip_test(2, "ERROR: CRC Failed : docs\\a.txt\r\nERROR: Data Error : docs\\a.txt\r\n");
    EXPECT_EQ(crc.kind, SevenZipVerdictKind::Damaged);
    EXPECT_EQ(crc.names, std::vector<std::string>{"docs/a.txt"});
    EXPECT_FALSE(crc.cut_short);

    EXPECT_EQ(classify_7zip_test(2, "ERROR: Wrong password : secret.txt").kind,
              SevenZipVerdictKind::NeedsPassword);
    auto unsupported = classify_7zip_test(2, "ERROR: Unsupported Method : x.bin");
    EXPECT_EQ(unsupported.kind, SevenZipVerdictKind::Failed);
    EXPECT_EQ(unsupported.message, "ERROR: Unsupported Method : x.bin");

    auto cut = classify_7zip_test(2, "Unexpected end of archive");
    EXPECT_EQ(cut.kind, SevenZipVerdictKind::Damaged);
    EXPECT_TRUE(cut.names.empty());
    EXPECT_TRUE(cut.cut_short);

    auto other = classify_7zip_test(7, "Command Line Error:\nUnknown switch:\n");
    EXPECT_EQ(other.kind, SevenZipVerdictKind::Failed);
    EXPECT_EQ(seven_zip_failure_text(other),
              "7-Zip ended with Some(7): Command Line Error: | Unknown switch:");
    EXPECT_EQ(seven_zip_failure_text(unsupported), "ERROR: Unsupported Method : x.bin");
}

// 7-Zip's error output of an exit with 2: the password lines win over the names they carry, a named
// damage elsewhere still says Damaged.
TEST(SevenZipTestVerdict, PasswordWordsOfEachLine) {
    struct Case {
        std::string_view output;
        SevenZipVerdictKind kind;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"ERROR: Wrong password : secret.txt", SevenZipVerdictKind::NeedsPassword, {}},
        {"ERROR: Data Error in encrypted file. Wrong password? : a.txt",
         SevenZipVerdictKind::NeedsPassword,
         {}},
        {"ERROR: CRC Failed in encrypted file. Wrong password? : a.txt\r\n",
         SevenZipVerdictKind::NeedsPassword,
         {}},
        {"ERROR: CRC Failed : encrypted.txt", SevenZipVerdictKind::NeedsPassword, {}},
        {"Cannot open encrypted archive. Wrong password?", SevenZipVerdictKind::NeedsPassword, {}},
        {"  ENCRYPTED headers  ", SevenZipVerdictKind::NeedsPassword, {}},
        {"ERROR: CRC Failed : encrypted.txt\nERROR: CRC Failed : docs\\b.txt",
         SevenZipVerdictKind::Damaged,
         {"docs/b.txt"}},
        {"ERROR: Wrong password : a.txt\nUnexpected end of archive", SevenZipVerdictKind::NeedsPassword, {}},
        {"ERROR: CRC Failed : plain.txt", SevenZipVerdictKind::Damaged, {"plain.txt"}},
        {"ERROR: Headers Error : crypt.txt", SevenZipVerdictKind::Damaged, {"crypt.txt"}},
    };
    for (const Case& c : cases) {
        SevenZipVerdict verdict = classify_7zip_test(2, c.output);
        EXPECT_EQ(verdict.kind, c.kind) << c.output;
        EXPECT_EQ(verdict.names, c.names) << c.output;
    }
}

TEST(SevenZipTestRun, RealSevenZipOnGoodAndDamagedArchives) {
    auto seven = testing::seven_zip_program();
    if (!seven) KZO_SKIP_MISSING() << "7-Zip is not installed";
    kzo::testing::TempDir dir;
    std::string noise;
    std::uint32_t seed = 12345;
    for (int i = 0; i < 60000; ++i) noise += static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    write_bytes(dir.path() / "src" / "n.bin", noise);
    ASSERT_EQ(testing::run_tool(seven->string(), {"a", "../good.7z", "n.bin"}, dir.path() / "src").exit_code,
              0);
    std::atomic<std::uint32_t> progress{0};
    auto good = parse_7zip_output(*seven, dir.path() / "good.7z", nullptr, &progress);
    ASSERT_TRUE(good) << good.error().display();
    EXPECT_EQ(good->kind, SevenZipVerdictKind::Passed);

    std::string bytes = testing::read_bytes(dir.path() / "good.7z");
    for (std::size_t i = 200; i < 600; ++i) bytes[i] = static_cast<char>(bytes[i] ^ 0x33);
    write_bytes(dir.path() / "bad.7z", bytes);
    auto bad = parse_7zip_output(*seven, dir.path() / "bad.7z", nullptr, nullptr);
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->kind, SevenZipVerdictKind::Damaged) << bad->message;
}

TEST(BuiltinZipTest, ACrcMismatchIsOneDamagedEntryWithItsWindow) {
    kzo::testing::TempDir dir;
    std::string bytes =
        make_zip({{"a.txt", "first entry"}, {"b.txt", "second entry", std::nullopt, std::nullopt, true}});
    auto b_header = bytes.find(std::string("PK\x03\x04", 4), 1);
    auto cd = bytes.find(std::string("PK\x01\x02", 4));
    bytes[b_header + 30 + 5 + 2] = static_cast<char>(bytes[b_header + 30 + 5 + 2] ^ 0x01);
    write_bytes(dir.path() / "t.zip", bytes);
    std::atomic<std::uint32_t> progress{0};
    auto report = test_archive(dir.path() / "t.zip", nullptr, &progress);
    ASSERT_TRUE(report) << report.error().display();
    EXPECT_EQ(report->damaged, (std::vector<DamagedEntry>{{"b.txt", b_header, cd}}));
    EXPECT_TRUE(report->layout_ok);
    EXPECT_EQ(progress.load(), 1000u);
    auto shown = make_test_report(*report, false);
    ASSERT_TRUE(shown && *shown);
    EXPECT_EQ((*shown)->listed, "b.txt");
    EXPECT_EQ((*shown)->ranges, (std::vector<ByteRange>{{b_header, cd}}));
    EXPECT_FALSE(make_test_report(*report, true).value()->ranges);
}

TEST(BuiltinZipTest, ACutOffZipIsDamagedAsAWhole) {
    kzo::testing::TempDir dir;
    std::string bytes = make_zip({{"a.txt", std::string(500, 'a')}});
    write_bytes(dir.path() / "cut.zip", bytes.substr(0, 300));
    auto report = test_archive(dir.path() / "cut.zip", nullptr, nullptr);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->damaged, (std::vector<DamagedEntry>{{"", 0, 300}}));
}

TEST(BuiltinZipTest, EncryptedAndUnknownMethodsAskForPasswordOrSevenZip) {
    ZipTestReport encrypted;
    encrypted.needs_password = true;
    EXPECT_EQ(make_test_report(encrypted, false).error().kind, ExtractErrorKind::NeedsPassword);
    ZipTestReport unknown;
    unknown.unsupported = true;
    EXPECT_EQ(make_test_report(unknown, false).error().kind, ExtractErrorKind::NeedsSevenZip);
    EXPECT_FALSE(make_test_report(ZipTestReport{}, false).value());

    kzo::testing::TempDir dir;
    std::string bytes = make_zip({{"a", "aaaa"}});
    bytes[8] = 14;  // LZMA in the local header
    auto cd = bytes.find(std::string("PK\x01\x02", 4));
    bytes[cd + 10] = 14;
    write_bytes(dir.path() / "m.zip", bytes);
    auto report = test_archive(dir.path() / "m.zip", nullptr, nullptr);
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->unsupported);
    EXPECT_TRUE(report->damaged.empty());
}

TEST(BuiltinZipTest, CancelAndMissingVolume) {
    kzo::testing::TempDir dir;
    write_bytes(dir.path() / "a.zip", make_zip({{"a", "a"}}));
    std::atomic<bool> cancel{true};
    EXPECT_EQ(test_archive(dir.path() / "a.zip", &cancel, nullptr).error().kind, ExtractErrorKind::Cancelled);
    write_bytes(dir.path() / "s.zip.001", "x");
    write_bytes(dir.path() / "s.zip.003", "x");
    EXPECT_EQ(test_archive(dir.path() / "s.zip.001", nullptr, nullptr).error().display(),
              "volume 2 is missing");
}

TEST(ReportHelpers, MessagesRangesAndCoveredNames) {
    ZipTestReport six;
    six.layout_ok = true;
    for (char c = 'a'; c <= 'f'; ++c) six.damaged.push_back({std::string(1, c), 0, 1});
    auto shown = make_test_report(six, false).value();
    EXPECT_EQ(shown->listed, "a, b, c, d");  // the first four
    EXPECT_EQ(shown->names.size(), 6u);

    ZipTestReport two;
    two.layout_ok = true;
    two.damaged = {{"x", 200, 350}, {"y", 100, 200}};
    EXPECT_EQ(damaged_ranges(two), (std::vector<ByteRange>{{100, 350}}));
    two.layout_ok = false;
    EXPECT_FALSE(damaged_ranges(two));

    std::vector<DamagedEntry> damaged{{"docs/", 0, 1}, {"docs/a.txt", 1, 2}};
    EXPECT_TRUE(damaged_names_covered(damaged, {"docs", "docs/a.txt"}));
    EXPECT_FALSE(damaged_names_covered(damaged, {}));
    EXPECT_FALSE(damaged_names_covered(damaged, {"Docs"}));
}

TEST(ZipEntriesOverlap, OverlappingDataIsFound) {
    kzo::testing::TempDir dir;
    std::string bytes = make_zip({{"a", std::string(100, 'a')}, {"b", std::string(30, 'b')}});
    write_bytes(dir.path() / "fine.zip", bytes);
    EXPECT_FALSE(zip_entries_overlap(dir.path() / "fine.zip", false).value());
    auto cd2 = bytes.find(std::string("PK\x01\x02", 4), bytes.find(std::string("PK\x01\x02", 4)) + 1);
    for (std::size_t k = 0; k < 4; ++k) bytes[cd2 + 42 + k] = 0;
    write_bytes(dir.path() / "overlap.zip", bytes);
    EXPECT_TRUE(zip_entries_overlap(dir.path() / "overlap.zip", false).value());
    EXPECT_EQ(entries_overlap_text(), "entries overlap");
    write_bytes(dir.path() / "junk.zip", "not a zip");
    EXPECT_FALSE(zip_entries_overlap(dir.path() / "junk.zip", false).value());
}

TEST(ReadProgressPercent, TakesTheLatestPercentage) {
    std::atomic<std::uint32_t> cell{0};
    std::string buffer;
    read_progress_percent("  45% 3 - a.txt\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b  46% 4 - b.txt", buffer, &cell);
    EXPECT_EQ(cell.load(), 460u);
    for (std::string ignored : {"\r150%", "\r7 %"}) {
        read_progress_percent(ignored, buffer, &cell);
        EXPECT_EQ(cell.load(), 460u) << ignored;
    }
    read_progress_percent(std::string(400, 'x'), buffer, &cell);
    EXPECT_LE(buffer.size(), 256u);
    read_progress_percent("\r100%", buffer, nullptr);
}

}  // namespace
}  // namespace kzo::extract

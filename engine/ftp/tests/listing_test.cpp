#include "engine/ftp/listing.hpp"

#include <gtest/gtest.h>

namespace kzo::ftp {
namespace {

struct LineCase {
    std::string line;
    bool mlsd;
    std::optional<FtpEntry> expected;  // none: the line is skipped
};

FtpEntry entry(std::string name, FtpEntryKind kind, std::optional<std::uint64_t> size,
               std::optional<std::int64_t> modified, std::string local = {}) {
    FtpEntry e;
    e.local_name = local.empty() ? name : local;
    e.name = std::move(name);
    e.kind = kind;
    e.size = size;
    e.modified = modified;
    return e;
}

TEST(FtpListingTest, ReadsUnixDosAndMlsdLines) {
    // 2024-01-02 03:04:05 UTC and friends.
    const std::vector<LineCase> cases = {
        {"-rw-r--r--    1 ftp      ftp          1234 Jan 02 03:04 file.bin", false,
         entry("file.bin", FtpEntryKind::File, 1234, 1704164640)},
        {"drwxr-xr-x    2 ftp      ftp          4096 Mar 05  2023 folder", false,
         entry("folder", FtpEntryKind::Folder, 4096, 1677974400)},
        {"-rw-r--r--    1 ftp      ftp             7 Jan 02 03:04 name with  spaces.txt", false,
         entry("name with  spaces.txt", FtpEntryKind::File, 7, 1704164640)},
        {"lrwxrwxrwx    1 ftp      ftp             9 Jan 02 03:04 latest -> file.bin", false,
         entry("latest", FtpEntryKind::Link, 9, 1704164640)},
        {"-rw-r--r--    1 owner            55 Jan 02 03:04 nogroup.txt", false,
         entry("nogroup.txt", FtpEntryKind::File, 55, 1704164640)},
        {"01-02-24  03:04PM       <DIR>          Some Folder", false,
         entry("Some Folder", FtpEntryKind::Folder, std::nullopt, 1704207840)},
        {"01-02-24  12:04AM                 1234 dos file.txt", false,
         entry("dos file.txt", FtpEntryKind::File, 1234, 1704153840)},
        {"type=file;size=12;modify=20240102030405; my file.txt", true,
         entry("my file.txt", FtpEntryKind::File, 12, 1704164645)},
        {"type=dir;modify=20240102030405.123; sub", true,
         entry("sub", FtpEntryKind::Folder, std::nullopt, 1704164645)},
        {"type=file;size=3; a:b?.txt", true,
         entry("a:b?.txt", FtpEntryKind::File, 3, std::nullopt, "a_b_.txt")},
        {"type=cdir;modify=20240102030405; .", true, std::nullopt},
        {"type=pdir; ..", true, std::nullopt},
        {"type=file;size=1; ../../etc/passwd", true, std::nullopt},
        {"type=file;size=1; a\\b", true, std::nullopt},
        {"-rw-r--r--    1 ftp      ftp             1 Jan 02 03:04 ..", false, std::nullopt},
        {"-rw-r--r--    1 ftp      ftp             1 Jan 02 03:04 sub/evil", false, std::nullopt},
        {"total 12", false, std::nullopt},
        {"garbage line", false, std::nullopt},
        {"size=1; nofacts", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = c.mlsd ? parse_mlsd_line(c.line) : parse_list_line(c.line, 2024);
        EXPECT_EQ(got, c.expected) << c.line;
    }
}

TEST(FtpListingTest, ListingBodySplitsLinesAndSkipsWhatItCannotRead) {
    const std::string body =
        "total 2\r\n-rw-r--r--    1 ftp      ftp          1234 Jan 02 03:04 a.bin\r\n"
        "weird\r\ndrwxr-xr-x    2 ftp      ftp          4096 Jan 02 03:04 b\n";
    const auto entries = parse_listing(body, false, 2024);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a.bin");
    EXPECT_EQ(entries[1].kind, FtpEntryKind::Folder);
}

TEST(FtpListingTest, ReadsFtpTimes) {
    EXPECT_EQ(parse_ftp_time("20240102030405"), 1704164645);
    EXPECT_EQ(parse_ftp_time("20240102030405.5"), 1704164645);
    EXPECT_FALSE(parse_ftp_time("2024010203040"));
    EXPECT_FALSE(parse_ftp_time("2024010203040x"));
}

}  // namespace
}  // namespace kzo::ftp

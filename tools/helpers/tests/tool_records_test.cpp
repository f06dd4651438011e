/*
 * Pins down how helper versions compare, how an installed record is written and read back, and how
 * install errors read as sentences. The record tests work on real files in a temporary folder,
 * because reading a record also looks for the program it names. Most cases sit in tables of input
 * and expected answer, so a new rule usually needs just a new row.
 */
#include "tools/helpers/tool_records.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"
#include "tools/helpers/install_error.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

// Makes the missing parent folders first, as opening a stream does not. A file already there is
// replaced.
void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

TEST(VersionNewer, ComparesTheNumberedPieces) {
    struct Case {
        const char* a;
        const char* b;
        bool newer;
    };
    // Pieces that are not plain numbers drop out before the comparison. "v7.2.0" leaves 2, 0 and
    // loses to 6, 9, 3; "1.29.7-dev" leaves 1, 29, which is shorter than 1, 29, 6. "" and "system"
    // leave nothing at all, so neither is newer. Leading zeros do not count: "01" equals "1".
    const Case cases[] = {
        {"2025.01.15", "2024.12.31", true},
        {"2025.1.15", "2025.01.15", false},
        {"7.1.1", "7.1", true},
        {"2025.10.22.1", "2025.10.22", true},
        {"v7.2.0", "6.9.3", false},
        {"1.29.7-dev", "1.29.6", false},
        {"", "system", false},
        {"1.2", "1.2", false},
        {"1.2.0", "1.2", true},
        {"+3.0", "2.9", true},
        {"18446744073709551615.0", "18446744073709551614.9", true},
        // A piece above 2^64 - 1 is dropped, so this reads as the single number 1.
        {"18446744073709551616.1", "0.2", true},
        {"18446744073709551616.1", "1.0", false},
    };
    for (const Case& c : cases) EXPECT_EQ(version_newer(c.a, c.b), c.newer) << c.a << " vs " << c.b;
}

TEST(InstalledRecord, IsWrittenAsFourLinesAndReadBack) {
    testing::TempDir dir;
    const fs::path exe = dir.path() / "2025.01.15" / "yt-dlp_linux";
    write(exe, "#!/bin/sh\n");
    auto text = serialize_installed(Installed{"2025.01.15", exe});
    ASSERT_TRUE(text);
    // The whole text is compared, so the order of the fields, the indent and the missing last line
    // break are all fixed here.
    EXPECT_EQ(*text, "{\n  \"version\": \"2025.01.15\",\n  \"exe\": \"" + exe.string() + "\"\n}");
    write(dir.path() / "current.json", *text);
    auto back = read_current(dir.path());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->version, "2025.01.15");
    EXPECT_EQ(back->exe, exe);
}

TEST(InstalledRecord, APathOrVersionThatIsNotUnicodeIsRefusedWithThePathAsItReads) {
    // The byte 0xFF never occurs in UTF-8, and the refusal shows U+FFFD in its place.
    const auto bad_path = serialize_installed(Installed{"1.0", fs::path("/t/yt-dlp/bad\xff")});
    ASSERT_FALSE(bad_path);
    EXPECT_EQ(bad_path.error(), RecordWriteFailure(RecordNotUnicode{"/t/yt-dlp/bad\uFFFD"}));
    // 0xC3 opens a two-byte character that never gets its second byte. Though the version is at
    // fault, the refusal still carries the path.
    const auto bad_version = serialize_installed(Installed{"1.\xc3", fs::path("/t/yt-dlp/prog")});
    ASSERT_FALSE(bad_version);
    EXPECT_EQ(bad_version.error(), RecordWriteFailure(RecordNotUnicode{"/t/yt-dlp/prog"}));
}

TEST(InstalledRecord, ReadsOnlyWholeRecordsOfExistingPrograms) {
    testing::TempDir dir;
    const fs::path exe = dir.path() / "prog";
    write(exe, "x");
    const std::string e = "\"" + exe.string() + "\"";
    struct Case {
        std::string text;
        bool reads;
    };
    // An unknown extra field is passed over, and an array is read in field order. Refused are a
    // missing or doubled field, a byte order mark in front, text after the record, and an exe that
    // is absent or a folder.
    const Case cases[] = {
        {"{\"version\": \"1\", \"exe\": " + e + "}", true},
        {"{\"version\": \"1\", \"exe\": " + e + ", \"extra\": 3}", true},
        {"[\"1\", " + e + "]", true},
        {"{\"exe\": " + e + "}", false},
        {"{\"version\": \"1\", \"version\": \"2\", \"exe\": " + e + "}", false},
        {"\xEF\xBB\xBF{\"version\": \"1\", \"exe\": " + e + "}", false},
        {"{\"version\": \"1\", \"exe\": \"" + (dir.path() / "gone").string() + "\"}", false},
        {"{\"version\": \"1\", \"exe\": \"" + dir.path().string() + "\"}", false},
        {"{\"version\": \"1\", \"exe\": " + e + "} x", false},
    };
    for (const Case& c : cases) {
        // Each row overwrites the same file, so a row sees its own text alone.
        write(dir.path() / "r.json", c.text);
        EXPECT_EQ(read_installed_file(dir.path() / "r.json").has_value(), c.reads) << c.text;
    }
}

TEST(InstallErrorText, NestsListErrorsAndQuotesOutsideWords) {
    EXPECT_EQ(fmt_install_error(InstallError::too_old("Node.js", "20.1.0", "22.0.0")),
              "Node.js 20.1.0 is too old: it needs 22.0.0 or newer");
    EXPECT_EQ(fmt_install_error(InstallError::plain(InstallKind::Busy, "yt-dlp")),
              "yt-dlp is being installed or updated already");
    // The two numbers are the list's own, 4, and the one seen before, 7.
    BuildsListError older{BuildsListKind::Older, {}, 4, 7, {}};
    EXPECT_EQ(fmt_install_error(InstallError::ffmpeg_list(older)),
              "KZO's list of checked ffmpeg builds: it is older than one already seen (number 4, 7 before)");
    BuildsListError unavailable{BuildsListKind::Unavailable, {}, 0, 0, {}};
    // The cause is an install error in its own right, and its full sentence, "network: refused",
    // lands in the brackets.
    unavailable.inner = std::make_shared<const InstallError>(InstallError::http("refused"));
    EXPECT_EQ(fmt_install_error(InstallError::ffmpeg_list(unavailable)),
              "KZO's list of checked ffmpeg builds: it couldn't be downloaded (network: refused)");
    EXPECT_EQ(fmt_install_error(
                  InstallError::ffmpeg_list(BuildsListError::unreadable(ReadRefusal::saying("not text")))),
              "KZO's list of checked ffmpeg builds: it can't be read: not text");
    BuildsListError wrong_build{BuildsListKind::Unreadable, {}, 0, 0, "version 7.1 for ffmpeg 7.1"};
    // builds_list_detail gives the reason alone, without the sentence that names the list.
    EXPECT_EQ(builds_list_detail(wrong_build), "version 7.1 for ffmpeg 7.1");
}

}  // namespace
}  // namespace kzo::tools

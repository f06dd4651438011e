/*
 * Feeds texts to the builds list parser and file names to the build chooser, and compares results
 * and refusal sentences with fixed expectations. The parser gets one untidy but valid list, then
 * one broken list per refusal; the chooser gets one build at a time. The last test joins both
 * steps on randomly damaged lists: parse, then pick from whatever was parsed.
 */
#include "tools/helpers/releases/builds_list.hpp"

#include <gtest/gtest.h>

#include <random>

namespace kzo::tools {
namespace {

// Sixty-four hex digits, the length of a SHA-256; the case that uses substr(1) has 63 and is
// refused.
const std::string kD(64, 'a');
// It already holds a sequence number, which is why adding "sequence 4" to it gives a second one.
const std::string kHead = "kzo-ffmpeg-builds 1\nsequence 3\n";

TEST(BuildsList, ReadsTheListAndNamesWhatBreaksIt) {
    // Everything the parser tolerates, in one text: a comment, CRLF line ends, a blank line,
    // indentation, a tab between words, a plus sign, a line of an unknown kind and a last line
    // without an end.
    auto ok = parse_builds_list(
        "# c\r\n\r\n  kzo-ffmpeg-builds \t 1\r\nsequence +7\nbuild linux x86_64 7.1.1 " + kD +
        " https://h/a/ffmpeg.tar.xz?x=1\nother words\nmesa a b 1 " + kD + " 1 https://h/m x=" + kD);
    ASSERT_TRUE(ok) << read_refusal_text(ok.error());
    EXPECT_EQ(ok->sequence, 7u);
    // The mesa line is read but not counted among the builds.
    ASSERT_EQ(ok->builds.size(), 1u);
    // The query "?x=1" is not part of the file name.
    EXPECT_EQ(ok->builds[0].file_name, "ffmpeg.tar.xz");
    struct Case {
        std::string text;
        std::string error;
    };
    // 18446744073709551616 is 2^64, one more than 64 bits hold. Quotes, backslashes and control
    // bytes come back escaped in the refusal. Two builds clash by system and architecture alone,
    // though their versions 7.1 and 7.2 differ.
    const Case cases[] = {
        {"", "not a list of ffmpeg builds this KZO reads"},
        {"kzo-ffmpeg-builds 2\nsequence 1\n", "not a list of ffmpeg builds this KZO reads"},
        {"kzo-ffmpeg-builds 1\n", "no sequence number"},
        {kHead + "sequence 4\n", "two sequence numbers"},
        {"kzo-ffmpeg-builds 1\nsequence 18446744073709551616\n", "sequence number \"18446744073709551616\""},
        {kHead + "build linux x86_64 7a " + kD + " https://h/f", "version \"7a\""},
        {kHead + "build linux x86_64 7..1 " + kD + " https://h/f", "version \"7..1\""},
        {kHead + "build linux x86_64 7\"\\\x01 " + kD + " https://h/f", "version \"7\\\"\\\\\\u{1}\""},
        {kHead + "build linux x86_64 7.1 " + kD.substr(1) + " https://h/f",
         "SHA-256 \"" + kD.substr(1) + "\""},
        {kHead + "build linux x86_64 7.1 " + kD + " ftp://h/f", "address \"ftp://h/f\""},
        {kHead + "build linux x86_64 7.1 " + kD + " https://h/", "address \"https://h/\""},
        {kHead + "build a b 7.1 " + kD + " https://h/f\nbuild a b 7.2 " + kD + " https://h/g",
         "two builds for a b"},
        {kHead + "build a b 7.1", "line \"build a b 7.1\""},
        {kHead + "mesa windows x86_64", "Mesa line \"windows x86_64\""},
    };
    for (const Case& c : cases) {
        auto got = parse_builds_list(c.text);
        ASSERT_FALSE(got) << c.text;
        EXPECT_EQ(read_refusal_text(got.error()), c.error) << c.text;
    }
}

TEST(BuildsList, ChoosesAStaticLgplBuildOfItsBranch) {
    auto build = [](std::string os, std::string arch, std::string version, std::string file) {
        return CheckedBuild{
            std::move(os), std::move(arch), std::move(version), "https://h/" + file, file, {}};
    };
    struct Case {
        CheckedBuild b;
        std::string result;  // "" when chosen
    };
    // "-3-g-" passes with no digits after the g, while "3a" is no number and "xyz" is not hex.
    // Version 7.1 is refused where 7.1.1 is taken, so the branch number alone is not enough.
    const Case cases[] = {
        {build("linux", "x86_64", "7.1.1", "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz"), ""},
        {build("linux", "x86_64", "7.1.1", "ffmpeg-n7.1.1-3-gabc123-linux64-lgpl-7.1.tar.xz"), ""},
        {build("linux", "x86_64", "7.1.1", "ffmpeg-n7.1.1-3-g-linux64-lgpl-7.1.tar.xz"), ""},
        {build("linux", "x86_64", "7.1", "ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz"),
         "it can't be read: version 7.1 for ffmpeg 7.1"},
        {build("linux", "x86_64", "7.1.1", "ffmpeg-n7.1.1-3-gabc123-linux64-gpl-7.1.tar.xz"),
         "it can't be read: ffmpeg-n7.1.1-3-gabc123-linux64-gpl-7.1.tar.xz isn't an LGPL build for linux64"},
        {build("linux", "x86_64", "7.1.1", "ffmpeg-n7.1.1-3-gabc123-linux64-lgpl-shared-7.1.tar.xz"),
         "it can't be read: ffmpeg-n7.1.1-3-gabc123-linux64-lgpl-shared-7.1.tar.xz isn't an LGPL build for "
         "linux64"},
        {build("linux", "x86_64", "7.1.1", "ffmpeg-n7.1.1-3a-gabc-linux64-lgpl-7.1.tar.xz"),
         "it can't be read: ffmpeg-n7.1.1-3a-gabc-linux64-lgpl-7.1.tar.xz isn't an LGPL build for linux64"},
        {build("linux", "x86_64", "7.1.1", "ffmpeg-n7.1.1-3-gxyz-linux64-lgpl-7.1.tar.xz"),
         "it can't be read: ffmpeg-n7.1.1-3-gxyz-linux64-lgpl-7.1.tar.xz isn't an LGPL build for linux64"},
        {build("linux", "aarch64", "7.1.1", "ffmpeg-n7.1-latest-linuxarm64-lgpl-7.1.tar.xz"),
         "it names no build for linux x86_64"},
    };
    for (const Case& c : cases) {
        auto got = pick_ffmpeg_build({c.b}, "linux", "x86_64");
        EXPECT_EQ(got ? std::string() : fmt_builds_list_error(got.error()), c.result) << c.b.file_name;
    }
    EXPECT_FALSE(pick_ffmpeg_build({}, "linux", "i686"));
    // 4294967296 is 2^32, one too many for 32 bits. The limit holds for each part by itself, so
    // 7.4294967295 passes.
    EXPECT_FALSE(is_dotted_number("4294967296"));
    EXPECT_TRUE(is_dotted_number("+7.4294967295"));
}

TEST(BuildsList, MutatedListsNeverCrash) {
    const std::string list =
        kHead + "build linux x86_64 7.1.1 " + kD + " https://h/ffmpeg-n7.1-latest-linux64-lgpl-7.1.tar.xz\n";
    // A fixed seed gives the same damaged lists on each run, so a crash can be repeated.
    std::mt19937 rng(11);
    for (int i = 0; i < 2000; ++i) {
        std::string m = list;
        for (int k = 0; k < 3; ++k) m[rng() % m.size()] = static_cast<char>(rng() % 256);
        auto got = parse_builds_list(m);
        // Some damage leaves a readable list, and then the chooser must cope with it too; what it
        // answers doesn't matter here.
        if (got) (void)pick_ffmpeg_build(got->builds, "linux", "x86_64");
    }
}

}  // namespace
}  // namespace kzo::tools

/*
 * Checks which file names count as belonging to a download called by a given stem, which name
 * parts count as a format ID, and how sizes are read for a list of paths. The first two work on
 * text alone, while the last needs real files in a temporary folder.
 */
#include "tools/video/file_names.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::tools {
namespace {

struct NameCase {
    const char* name;
    bool plain;         // accepted without results
    bool with_results;  // accepted with results
};

// The flag adds finished files to the leftovers: "talk.mp4" and "talk.en.vtt" pass only with it,
// while "talk.f137.mp4" passes either way. A fragment needs a number, so "part-frag0" passes and
// "part-frag" does not.
TEST(DownloadFileNames, BelongToTheStem) {
    const NameCase cases[] = {
        {"talk.F137.MP4", true, true},
        {"talk2.mp4", false, false},
        {"talk.mp4.bak", false, false},
        {"talk.mp4", false, true},
        {"talk.en.vtt", false, true},
        {"talk.pt-br.srt", false, true},
        {"talk.en.mp4", false, false},
        {"talk.f137.mp4.kzo.part", true, true},
        {"talk.f137.mp4.kzo.json", true, true},
        {"talk.mp4.kzo.part", false, false},
        {"talk.temp.mkv", true, true},
        {"talk.temp.txt", false, false},
        {"talk.mp4.part-frag.part", false, false},
        {"talk.mp4.part-frag0.part", true, true},
        {"talk.f137.mp4.part-frag3.part", true, true},
        {"talk.mp4.part-frag7", true, true},
        {"talk.mp4.part-frag7x", false, false},
        {"talk.mp4.part", true, true},
        {"talk.f140.m4a.ytdl", true, true},
        {"talk.txt.part", false, false},
        {"talk.fhls-audio.mp4", false, false},
        {"talk.fhls-720p.mp4", true, true},
        {"talk.fdash-video_2.webm", true, true},
        {"talk.fmp4.mp4", false, false},
        {"talk..vtt", false, false},
        {"talk.e n.vtt", false, false},
        {"talk", false, false},
        {"talk.", false, false},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(is_download_file(c.name, "Talk", false), c.plain) << c.name;
        EXPECT_EQ(is_download_file(c.name, "Talk", true), c.with_results) << c.name;
    }
    // Case is ignored beyond ASCII too, so an accented stem still finds its files.
    EXPECT_TRUE(is_download_file("ÉTÉ.mp4", "été", true));
}

// After the "f" comes a number, or a protocol with a dash and a name holding a digit: "fhls-1080p"
// passes, "fhls-audio" does not. This keeps "fmp4" from being taken for a format ID.
TEST(DownloadFileNames, FormatParts) {
    const std::pair<const char*, bool> cases[] = {
        {"f137", true},    {"f251-0", true},      {"fhls-1080p", true}, {"fdash-video_2", true},
        {"fhttp-3", true}, {"fhls-audio", false}, {"fmp4", false},      {"f", false},
        {"137", false},    {"f13.7", false},      {"fhls-", false},     {"f1 2", false},
    };
    for (const auto& [part, expected] : cases) EXPECT_EQ(is_format_part(part), expected) << part;
}

TEST(DownloadFileNames, WithSizesSkipsVanishedFiles) {
    testing::TempDir dir;
    const auto write = [&](const char* name, std::size_t bytes) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its size is read.
        std::ofstream(dir.path() / name, std::ios::binary) << std::string(bytes, 'x');
        return dir.path() / name;
    };
    const auto a = write("a.mp4", 3);
    const auto b = write("b.mp4", 5);
    const auto c = write("c.mp4", 0);
    std::filesystem::remove(b);
    // A path that is gone or never existed is dropped without an error, while the empty file stays
    // with size 0. The order of the remaining paths is that of the input.
    const auto sized = with_sizes({a, b, c, dir.path() / "never"});
    ASSERT_EQ(sized.size(), 2u);
    EXPECT_EQ(sized[0], std::make_pair(a, std::uint64_t{3}));
    EXPECT_EQ(sized[1], std::make_pair(c, std::uint64_t{0}));
}

}  // namespace
}  // namespace kzo::tools

/*
 * Follows a finished download from its file on disk to the final progress record. The file's
 * content may first correct its ending, then subtitles are looked up beside the corrected name,
 * and the outcome, sizes and file lists go into RunState, with a marker called for the saved
 * files. The helpers are tested one by one before record_saved_file is tested as a whole. A
 * separate test picks out subtitle files that a converted .srt has made superfluous.
 */
#include "tools/runs/saved_file.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/temp_dir.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Four 188-byte packets, 752 bytes in all, with the sync byte 0x47 at offsets 0, 188, 376 and 564.
std::string ts_bytes() {
    std::string bytes(188 * 4, '\0');
    for (int i = 0; i < 4; ++i) bytes[188 * i] = 0x47;
    return bytes;
}

// The tag has a 10-byte header whose size field says 5, matching "abcde", so the audio starts at
// offset 15 and is found only by skipping the tag. Lengths are passed explicitly because the
// literals contain zero bytes, and "abcde" stands apart because its letters would otherwise be
// read as part of the \x05 escape.
std::string id3_then_adts() {
    std::string tag = std::string("ID3\x04\x00\x00\x00\x00\x00\x05", 10) + "abcde";
    return tag + std::string("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + std::string(40, '\0');
}

TEST(CorrectMisnamedFile, TheContentNamesTheEndingAtAFreeName) {
    testing::TempDir dir("misnamed");
    write(dir.path() / "clip.mp4", ts_bytes());
    EXPECT_EQ(correct_misnamed_file(dir.path() / "clip.mp4"), dir.path() / "clip.ts");
    EXPECT_FALSE(fs::exists(dir.path() / "clip.mp4"));

    // clip.ts exists from the step above, so the same correction must now choose "clip (2).ts" and
    // leave the first file alone.
    write(dir.path() / "clip.mp4", ts_bytes());
    EXPECT_EQ(correct_misnamed_file(dir.path() / "clip.mp4"), dir.path() / "clip (2).ts");
    EXPECT_EQ(fs::file_size(dir.path() / "clip.ts"), ts_bytes().size()) << "the earlier file stays";

    write(dir.path() / "song.M4A", id3_then_adts());
    EXPECT_EQ(correct_misnamed_file(dir.path() / "song.M4A"), dir.path() / "song.aac");

    // A real MP4 header, a webm ending and an unreadable file stay as they are.
    write(dir.path() / "real.mp4", std::string("\0\0\0\x20"
                                               "ftypisom",
                                               12) +
                                       std::string(600, '\0'));
    EXPECT_EQ(correct_misnamed_file(dir.path() / "real.mp4"), dir.path() / "real.mp4");
    // The content is a transport stream here too, but a .webm name isn't corrected.
    write(dir.path() / "other.webm", ts_bytes());
    EXPECT_EQ(correct_misnamed_file(dir.path() / "other.webm"), dir.path() / "other.webm");
    EXPECT_EQ(correct_misnamed_file(dir.path() / "gone.mp4"), dir.path() / "gone.mp4");
}

TEST(SubtitleFilesBeside, StemDotAndASubtitleEndingOnly) {
    testing::TempDir dir("subs");
    // The stem must match in case, which rules out Clip.en.vtt, while the ending may be in upper
    // case as in clip.de.ASS. clipper.en.vtt fails because a dot has to follow the stem.
    for (const char* name : {"clip.mp4", "clip.en.vtt", "clip.srt", "Clip.en.vtt", "clip.de.ASS",
                             "clip.en.txt", "clipper.en.vtt", "clip.fr.ttml"})
        write(dir.path() / name, "x");
    // A folder with a fitting name must not be listed as a subtitle file.
    fs::create_directory(dir.path() / "clip.dir.srt");
    EXPECT_EQ(subtitle_files_beside(dir.path() / "clip.mp4"),
              (std::vector<fs::path>{dir.path() / "clip.de.ASS", dir.path() / "clip.en.vtt",
                                     dir.path() / "clip.fr.ttml", dir.path() / "clip.srt"}));
}

TEST(RecordSavedFile, TheOutcomeWithSizeSubtitlesAndMarks) {
    testing::TempDir dir("saved");
    const fs::path video = dir.path() / "clip.mp4";
    // Transport stream bytes under an .mp4 name force a rename to clip.ts, so the rest of the test
    // can show that the new name is the one recorded and marked.
    write(video, ts_bytes());
    write(dir.path() / "clip.en.srt", "1");
    RunState state;
    // Leftover values that the final record has to replace: the speed drops to 0 and the old
    // subtitle list is overwritten, not extended.
    state.update([](VideoProgress& p) {
        p.speed = 1000;
        p.subtitle_files = {"/old"};
    });
    std::vector<fs::path> marked;
    auto marker = std::make_shared<const FileMarker>([&](const fs::path& p) { marked.push_back(p); });
    // Becomes true only if the extra step runs while the outcome is still running, that is, before
    // the finished outcome is stored.
    bool also_ran = false;
    record_saved_file(state, marker, video, {dir.path() / "clip - 001 Intro.mp4"},
                      [&](VideoProgress& p) { also_ran = p.running(); });
    VideoProgress p = state.copy();
    const fs::path ts = dir.path() / "clip.ts";
    EXPECT_EQ(p.outcome, RunOutcome(RunDone{ts}));
    EXPECT_EQ(p.total, ts_bytes().size());
    EXPECT_EQ(p.bytes_done, ts_bytes().size());
    EXPECT_EQ(p.speed, 0);
    EXPECT_EQ(p.subtitle_files, std::vector<fs::path>{dir.path() / "clip.en.srt"})
        << "the subtitles of the corrected name";
    EXPECT_EQ(p.chapter_files, std::vector<fs::path>{dir.path() / "clip - 001 Intro.mp4"});
    EXPECT_TRUE(also_ran);
    // The marker gets the video under its corrected name and then the subtitle; the chapter file
    // is recorded but not marked here.
    EXPECT_EQ(marked, (std::vector<fs::path>{ts, dir.path() / "clip.en.srt"}));
}

TEST(RecordSavedFile, AStopThatCameMeanwhileStands) {
    testing::TempDir dir("saved");
    write(dir.path() / "a.mkv", "video");
    RunState state;
    state.update([](VideoProgress& p) { p.outcome = RunStopped{}; });
    // A null marker is accepted, and the stop set above isn't overwritten by a finished outcome.
    record_saved_file(state, nullptr, dir.path() / "a.mkv", {});
    EXPECT_EQ(state.copy().outcome, RunOutcome(RunStopped{}));
    EXPECT_TRUE(state.copy().subtitle_files.empty());
}

TEST(SubtitleLeftovers, ConvertedFilesBesideANonEmptySrt) {
    testing::TempDir dir("leftovers");
    const fs::path d = dir.path();
    // A subtitle is a leftover when a non-empty .srt of the same name lies beside it. clip.fr.vtt
    // stays out because its .srt is empty, clip.it.ttml because it has none, and
    // clip.en.forced.vtt although its .srt is there, as more than one part stands between stem and
    // ending. Clip.es.VTT counts, so case is ignored.
    for (const char* name : {"clip.en.vtt", "clip.de.ass", "clip.en.forced.vtt", "clip.fr.vtt",
                             "clip.it.ttml", "clip.srt", "other.en.vtt", "Clip.es.VTT"})
        write(d / name, "cue");
    write(d / "clip.en.srt", "1");
    write(d / "clip.de.srt", "1");
    write(d / "clip.en.forced.srt", "1");
    write(d / "clip.fr.srt", "");
    write(d / "Clip.es.srt", "1");
    std::vector<fs::path> listing;
    for (const auto& e : fs::directory_iterator(d)) listing.push_back(e.path());
    // A directory iterator gives no fixed order. Sorting makes the expected list stable, with the
    // capital C ahead of the small letters.
    std::sort(listing.begin(), listing.end());
    std::vector<fs::path> got = subtitle_leftovers(listing, "clip.");
    EXPECT_EQ(got, (std::vector<fs::path>{d / "Clip.es.VTT", d / "clip.de.ass", d / "clip.en.vtt"}));
}

}  // namespace
}  // namespace kzo::tools

#include "tools/runs/recordings.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "engine/request/running.hpp"
#include "i18n/active_language.hpp"
#include "testing/temp_dir.hpp"
#include "tools/runs/media_probe.hpp"
#include "tools/runs/tests/media_fixtures.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using test::av_source;
using test::make_media;
using test::with;

std::string ts_packets(std::size_t count) {
    std::string bytes(188 * count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[188 * i] = 0x47;
    return bytes;
}

std::string id3_tag(std::size_t body, bool footer) {
    std::string tag = "ID3";
    tag += '\x04';
    tag += '\0';
    tag += static_cast<char>(footer ? 0x10 : 0);
    for (int shift = 21; shift >= 0; shift -= 7) tag += static_cast<char>((body >> shift) & 0x7F);
    tag += std::string(body + (footer ? 10 : 0), 'x');
    return tag;
}

const std::string kAdts = std::string("\xFF\xF1\x50\x80\x02\x1F\xFC", 7) + std::string(20, '\0');

void write(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string test_read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::uint64_t size_of(const fs::path& p) {
    return fs::file_size(p);
}

TEST(SniffMediaKind, TransportStreamsAndAdtsSound) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<MediaKind> kind;
    };
    const Case cases[] = {
        {"three sync bytes", ts_packets(3), MediaKind::Ts},
        {"376 bytes are too few", ts_packets(3).substr(0, 376), std::nullopt},
        {"377 bytes", ts_packets(3).substr(0, 377), MediaKind::Ts},
        {"a wrong second sync byte",
         [] {
             std::string b = ts_packets(3);
             b[188] = 0;
             return b;
         }(),
         std::nullopt},
        {"adts", kAdts, MediaKind::Aac},
        {"an id3 tag before adts", id3_tag(40, false) + kAdts, MediaKind::Aac},
        {"two tags, one with a footer, before adts", id3_tag(5, true) + id3_tag(3, false) + kAdts,
         MediaKind::Aac},
        {"an id3 tag before a transport stream", id3_tag(40, false) + ts_packets(4), std::nullopt},
        {"a tag longer than the data", id3_tag(40, false).substr(0, 30), std::nullopt},
        {"nothing", "", std::nullopt},
        {"mp4 header",
         std::string("\0\0\0\x20"
                     "ftypisom",
                     12) +
             std::string(500, '\0'),
         std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(sniff_media_kind(c.bytes), c.kind) << c.name;
}

TEST(FfprobeBeside, NamedAfterFfmpegInItsFolder) {
    testing::TempDir dir("beside");
    for (const char* name : {"myffprobe.exe", "ffprobe", "ffprobe-7"}) write(dir.path() / name, "x");
    EXPECT_EQ(ffprobe_beside(dir.path() / "myffmpeg.exe"), dir.path() / "myffprobe.exe");
    EXPECT_EQ(ffprobe_beside(dir.path() / "ff"), dir.path() / "ffprobe");
    EXPECT_EQ(ffprobe_beside(dir.path() / "ffmpeg-7"), dir.path() / "ffprobe-7");
    EXPECT_EQ(ffprobe_beside(dir.path() / "ffmpeg.bin"), std::nullopt);
    fs::create_directory(dir.path() / "sub");
    fs::create_directory(dir.path() / "sub" / "ffprobe");
    EXPECT_EQ(ffprobe_beside(dir.path() / "sub" / "ffmpeg"), std::nullopt) << "a folder is no program";
}

TEST(RecordingIsWhole, DurationsFirstElseNinetyPercentOfTheBytes) {
    using D = std::vector<std::optional<double>>;
    const std::vector<RecordingPiece> one = {{"a", 1000}};
    const std::vector<RecordingPiece> two = {{"a", 500}, {"b", 500}};
    struct Case {
        std::string name;
        RecordingProbes probes;
        std::uint64_t made;
        std::vector<RecordingPiece> pieces;
        bool whole;
    };
    const Case cases[] = {
        {"59.2 of 60, shortest 59.1", {D{59.1, 59.3}, 59.2, D{60.0}}, 1, one, true},
        {"a stream of 58.9", {D{58.9, 59.3}, 59.2, D{60.0}}, 5000, one, false},
        {"two pieces", {D{89.5, 99.5}, 99.5, D{100.0, 90.0}}, 1, two, true},
        {"shorter than the longest piece", {D{98.0, 98.0}, 98.0, D{100.0, 90.0}}, 5000, two, false},
        {"a stream without duration goes by size", {D{std::nullopt, 200.0}, 200.0, D{60.0}}, 900, one, true},
        {"by size, 899 of 1000", {std::nullopt, std::nullopt, {}}, 899, one, false},
        {"by size, 900 of 1000", {std::nullopt, std::nullopt, {}}, 900, one, true},
        {"a piece without an answer", {D{60.0}, 60.0, D{60.0}}, 100, two, false},
        {"no stream", {D{}, 60.0, D{60.0}}, 100, one, false},
        {"huge sizes do not overflow", {std::nullopt, std::nullopt, {}}, ~std::uint64_t{0} / 5, one, true},
    };
    for (const Case& c : cases) EXPECT_EQ(recording_is_whole(c.probes, c.made, c.pieces), c.whole) << c.name;
}

class Recordings : public ::testing::Test {
  protected:
    void SetUp() override {
        ffmpeg_ = test::system_program("ffmpeg");
        ffprobe_ = test::system_program("ffprobe");
        if (!ffmpeg_ || !ffprobe_) GTEST_SKIP() << "ffmpeg and ffprobe are not installed";
    }
    RecordingPiece ts(const fs::path& path, int seconds) {
        EXPECT_TRUE(make_media(
            path, with(av_source(seconds), {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts"})));
        return {path, size_of(path)};
    }
    testing::TempDir dir_{"recordings"};
    std::optional<fs::path> ffmpeg_, ffprobe_;
};

TEST_F(Recordings, AnMpegTsRecordingBecomesAWholeMp4UnderAFreeName) {
    RecordingPiece piece = ts(dir_.path() / "-live.mp4", 3);
    EXPECT_TRUE(is_mpeg_ts_file(piece.path));
    // The plain name is taken by the recording itself, so the MP4 goes beside it.
    auto made = finish_recording(*ffmpeg_, {piece}, dir_.path(), "-live", "mp4");
    ASSERT_TRUE(made) << recording_failure_log_text(made.error());
    EXPECT_EQ(*made, dir_.path() / "-live (recording 1).mp4");
    EXPECT_FALSE(is_mpeg_ts_file(*made));
    auto codecs = probe_codecs(*ffprobe_, *made);
    ASSERT_TRUE(codecs);
    ASSERT_EQ(codecs->size(), 2u) << "both streams were copied";
    EXPECT_EQ(codecs->front(), "mpeg2video");
    EXPECT_TRUE(check_recording_streams(*ffprobe_, *made, {piece}));
    EXPECT_TRUE(fs::exists(piece.path)) << "the pieces are never touched";
    EXPECT_FALSE(fs::exists(dir_.path() / "-live.temp.mp4"));
}

TEST_F(Recordings, AnMp4CutShortIsNotWholeAndTwoPiecesJoin) {
    RecordingPiece video = ts(dir_.path() / "long.ts", 4);
    const fs::path cut = dir_.path() / "cut.mp4";
    ASSERT_TRUE(
        make_media(cut, {"-i", "file:" + video.path.string(), "-t", "1.5", "-c", "copy", "-f", "mp4"}));
    EXPECT_FALSE(check_recording_streams(*ffprobe_, cut, {video}));
    // Without ffprobe the sizes decide: a cut of under 90 % is short.
    EXPECT_FALSE(check_recording_streams(std::nullopt, cut, {video}));

    const fs::path sound = dir_.path() / "sound.ts";
    ASSERT_TRUE(make_media(sound, with(test::sound_source(4), {"-c:a", "mp2", "-f", "mpegts"})));
    RecordingPiece second{sound, size_of(sound)};
    auto joined = finish_recording(*ffmpeg_, {video, second}, dir_.path(), "joined", "mp4");
    ASSERT_TRUE(joined) << recording_failure_log_text(joined.error());
    EXPECT_EQ(*joined, dir_.path() / "joined.mp4");
    EXPECT_TRUE(check_recording_streams(*ffprobe_, *joined, {video, second}));
}

TEST_F(Recordings, FfmpegFailuresLeaveNoTemporaryFile) {
    const fs::path junk = dir_.path() / "junk.ts";
    write(junk, std::string(4096, 'j'));
    auto made = finish_recording(*ffmpeg_, {{junk, 4096}}, dir_.path(), "junk", "mp4");
    ASSERT_FALSE(made);
    ASSERT_TRUE(std::holds_alternative<recording_failure::HelperFailed>(made.error()));
    EXPECT_TRUE(recording_failure_text(made.error()).starts_with("ffmpeg failed: "))
        << recording_failure_text(made.error());
    EXPECT_FALSE(fs::exists(dir_.path() / "junk.temp.mp4"));
    EXPECT_FALSE(fs::exists(dir_.path() / "junk.mp4"));
    // An MP4 far below the pieces' size is refused.
    RecordingPiece piece = ts(dir_.path() / "small.ts", 1);
    piece.size *= 3;
    auto small = finish_recording(*ffmpeg_, {piece}, dir_.path(), "small", "mp4");
    ASSERT_FALSE(small);
    const auto* too_small = std::get_if<recording_failure::TooSmall>(&small.error());
    ASSERT_TRUE(too_small);
    EXPECT_EQ(too_small->total, piece.size);
    EXPECT_TRUE(recording_failure_text(small.error()).starts_with("ffmpeg's file is "))
        << recording_failure_text(small.error());
    EXPECT_FALSE(fs::exists(dir_.path() / "small.temp.mp4"));
    EXPECT_FALSE(fs::exists(dir_.path() / "small.mp4"));
}

// Made on the run's thread, worded where the run's log or failure shows it (in the interface language of
// that moment) and in English for the program log.
TEST(RecordingFailure, IsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    namespace f = recording_failure;
    struct Case {
        RecordingFailure failure;
        const char* english;
        const char* german;
    };
    const Case cases[] = {
        {f::HelperFailed{{ProcErrorKind::Failed, "ffmpeg", "Invalid data found when processing input"}},
         "ffmpeg failed: Invalid data found when processing input",
         "ffmpeg failed: Invalid data found when processing input"},
        {f::HelperFailed{{ProcErrorKind::Timeout, "ffmpeg", ""}}, "ffmpeg took too long and was stopped",
         "ffmpeg took too long and was stopped"},
        {f::NoFile{}, "ffmpeg made no file", "ffmpeg hat keine Datei erstellt"},
        {f::TooSmall{1000, 5000}, "ffmpeg's file is 1000 bytes, the recording 5000",
         "die Datei von ffmpeg hat 1000 Bytes, die Aufnahme 5000"},
        {f::RenameFailed{"/rec/a.temp.mp4", EACCES},
         "/rec/a.temp.mp4 couldn't be renamed (Permission denied)",
         "/rec/a.temp.mp4 konnte nicht umbenannt werden (Permission denied)"},
        {f::RenameFailed{"/rec/a.temp.mp4", 0}, "/rec/a.temp.mp4 couldn't be renamed (no free name)",
         "/rec/a.temp.mp4 konnte nicht umbenannt werden (no free name)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        // Inside a run's message it reads the same, worded as the message is.
        const engine::RunError inside =
            engine::RunError::within(engine::RunError::Message{"not joined ({reason})", {}}, "reason",
                                     recording_failure_error(c.failure));
        EXPECT_EQ(recording_failure_text(c.failure), c.english);
        EXPECT_EQ(recording_failure_log_text(c.failure), c.english);
        EXPECT_EQ(engine::run_error_text(inside), std::string("not joined (") + c.english + ")");
        i18n::apply_language_choice("de");
        const std::string shown = recording_failure_text(c.failure);
        const std::string logged = recording_failure_log_text(c.failure);
        const std::string shown_inside = engine::run_error_text(inside);
        const std::string logged_inside = engine::run_error_log_text(inside);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(shown, c.german);
        EXPECT_EQ(logged, c.english);
        EXPECT_EQ(shown_inside, std::string("not joined (") + c.german + ")");
        EXPECT_EQ(logged_inside, std::string("not joined (") + c.english + ")");
    }
}

TEST(RenameNoReplace, FailsWithTheSystemsCodeAndNeverReplaces) {
    testing::TempDir dir("rename");
    write(dir.path() / "a", "one");
    write(dir.path() / "b", "two");
    auto taken = rename_no_replace(dir.path() / "a", dir.path() / "b", std::chrono::milliseconds(0));
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), EEXIST);
    auto gone = rename_no_replace(dir.path() / "none", dir.path() / "c", std::chrono::milliseconds(0));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), ENOENT);
    EXPECT_TRUE(rename_no_replace(dir.path() / "a", dir.path() / "c", std::chrono::milliseconds(0)));
    EXPECT_TRUE(fs::exists(dir.path() / "c"));
    EXPECT_FALSE(fs::exists(dir.path() / "a"));
}

std::vector<std::string> log_texts(const RunState& state) {
    std::vector<std::string> texts;
    for (const RunLogLine& l : state.copy().log) texts.push_back(l.text);
    return texts;
}

// A recording not set aside says why in the language of the moment its log line is written, a file error's
// own sentence included.
TEST(SettleRemuxOutcome, WhyARecordingWasNotSetAsideReadsInTheLogLinesLanguage) {
    RunState state;
    const platform::IoError no_name =
        platform::IoError::because(platform::IoErrorKind::InvalidInput, "it has no name");
    i18n::apply_language_choice("de");
    EXPECT_EQ(settle_remux_outcome("/rec/rec.mp4", remux::NotSetAside{no_name}, state), "/rec/rec.mp4");
    i18n::set_active_language(i18n::kEnglishIndex);
    (void)settle_remux_outcome("/rec/rec.mp4", remux::NotSetAside{no_name}, state);
    EXPECT_EQ(log_texts(state),
              (std::vector<std::string>{
                  "Die Aufnahme rec.mp4 konnte nicht umbenannt werden, um daraus ein MP4 zu machen (sie "
                  "hat keinen Namen); sie bleibt, wie sie ist",
                  "The recording rec.mp4 couldn't be renamed to be made an MP4 (it has no name); it is "
                  "kept as it is"}));
}

TEST(SettleRemuxOutcome, TheNamesAndNoticesOfEachOutcome) {
    testing::TempDir dir("settle");
    RunState state;
    const fs::path recording = dir.path() / "rec.mp4";
    EXPECT_EQ(settle_remux_outcome(recording,
                                   remux::NotSetAside{platform::IoError::make(
                                       platform::IoErrorKind::InvalidInput, "it has no name")},
                                   state),
              recording);
    EXPECT_EQ(settle_remux_outcome(recording, remux::Made{dir.path() / "rec.mp4", std::nullopt}, state),
              recording);
    EXPECT_EQ(
        settle_remux_outcome(recording, remux::Made{recording, dir.path() / "rec (recording 1).mp4"}, state),
        recording);
    EXPECT_EQ(log_texts(state),
              (std::vector<std::string>{
                  "The recording rec.mp4 couldn't be renamed to be made an MP4 (it has no name); it is kept "
                  "as it is",
                  "The MP4 doesn't hold all of the recording (it plays shorter, or one of its streams starts "
                  "later or ends sooner), so the recording is kept beside it too: rec (recording 1).mp4"}));

    const fs::path aside = dir.path() / "rec (recording 2).mp4";
    write(aside, "aside");
    EXPECT_EQ(settle_remux_outcome(recording, remux::NotMade{aside}, state), dir.path() / "rec.ts");
    EXPECT_FALSE(fs::exists(aside));
    // A file under the target name stays; the aside file keeps its name.
    write(aside, "again");
    EXPECT_EQ(settle_remux_outcome(recording, remux::NotMade{aside}, state), aside);
    EXPECT_EQ(test_read(dir.path() / "rec.ts"), "aside");
    EXPECT_EQ(state.copy().log.size(), 2u);
}

}  // namespace
}  // namespace kzo::tools

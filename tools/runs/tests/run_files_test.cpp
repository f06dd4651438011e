/*
 * Exercises the helpers that tie files on disk to a yt-dlp argument list. The output template
 * given with -o yields a folder and a stem, and those two decide which files count as a run's own
 * output, its leftovers or its chapters. The live-stream tests put the pieces together: they plant
 * unfinished .part files in a temporary folder, call handle_unfinished_live, then look at the
 * folder and at the log in RunState. Depending on content, a leftover is removed, renamed to a
 * numbered recording, or makes the call fail before anything is renamed.
 */
#include "tools/runs/run_files.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "i18n/active_language.hpp"
#include "i18n/language_table.hpp"
#include "testing/temp_dir.hpp"
#include "tools/runs/live_leftovers.hpp"
#include "tools/runs/video/ytdlp_run.hpp"

namespace kzo::tools {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the next check reads it.
void write(const fs::path& path, std::string_view content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Builds the smallest data that looks like MPEG-TS: each 188-byte packet is the sync byte 0x47
// followed by 187 zeros, so ts_bytes(3) is 564 bytes long.
std::string ts_bytes(int packets) {
    std::string out;
    for (int i = 0; i < packets; ++i) out += '\x47' + std::string(187, '\0');
    return out;
}

TEST(OutputStem, FromTheFirstTemplateOnly) {
    struct Case {
        Args args;
        std::optional<OutputStem> expected;
    };
    // The first -o wins even when a second one follows. A doubled %% turns into a single %, in the
    // folder as well as in the name, and the name may be empty. No stem results from a fixed
    // ending such as .mp4, a relative path, a -o without a value, or no -o at all.
    const std::vector<Case> cases = {
        {{"-f", "b", "-o", "/v/name.%(ext)s", "-o", "/w/other.%(ext)s"}, OutputStem{"/v", "name"}},
        {{"-o", "/v/.%(ext)s"}, OutputStem{"/v", ""}},
        {{"-o", "/v/50%%.%(ext)s"}, OutputStem{"/v", "50%"}},
        {{"-o", "/v%%w/a.%(ext)s"}, OutputStem{"/v%w", "a"}},
        {{"-o", "/v/name.mp4"}, std::nullopt},
        {{"-o", "name.%(ext)s"}, std::nullopt},
        {{"-o"}, std::nullopt},
        {{"-f", "b"}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(output_stem(c.args), c.expected) << (c.args.size() > 1 ? c.args.back() : "");
}

TEST(RunFiles, StemFilesAndLeftoverParts) {
    testing::TempDir dir("stem");
    for (const char* name : {"clip.mp4", "clip.f137.mp4.part", "clip.mp4.part", "clip.en.srt",
                             "clip.mp4.kzo.part", "clip.mp4.part-Frag3.part", "clipper.mp4", "other.mp4"})
        write(dir.path() / name, "x");
    // A folder and a symbolic link also carry the stem. Both have to stay out of the result,
    // although the link leads to a regular file.
    fs::create_directories(dir.path() / "clip.webm");
    fs::create_symlink(dir.path() / "other.mp4", dir.path() / "clip.mkv");
    std::vector<fs::path> files = stem_files(dir.path(), "clip");
    EXPECT_NE(std::find(files.begin(), files.end(), dir.path() / "clip.mp4"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), dir.path() / "clipper.mp4"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), dir.path() / "clip.webm"), files.end());
    EXPECT_EQ(std::find(files.begin(), files.end(), dir.path() / "clip.mkv"), files.end());
    std::vector<PartFile> parts = leftover_part_files(dir.path(), "clip");
    // Two of the four names ending in .part qualify: clip.mp4.kzo.part and the fragment
    // clip.mp4.part-Frag3.part are passed over. The checks by index below also rely on the list
    // being in name order.
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].path, dir.path() / "clip.f137.mp4.part");
    EXPECT_EQ(parts[1].path, dir.path() / "clip.mp4.part");
    EXPECT_EQ(parts[1].size, 1u);
}

// The last argument says whether the plain name may be tried first. With false the file gets a
// number although clip.ts is free, and 1 is taken, so it becomes 2. With true it becomes clip.ts,
// and once that exists the numbering goes on at 3.
TEST(RunFiles, KeepAsideTakesTheFirstFreeNameAndNeverOverwrites) {
    testing::TempDir dir("aside");
    write(dir.path() / "rec.part", "new");
    write(dir.path() / "clip (recording 1).ts", "old");
    auto moved = keep_aside(dir.path() / "rec.part", dir.path(), "clip", "ts", false);
    ASSERT_TRUE(moved);
    EXPECT_EQ(*moved, dir.path() / "clip (recording 2).ts");
    write(dir.path() / "rec2.part", "plain");
    auto plain = keep_aside(dir.path() / "rec2.part", dir.path(), "clip", "ts", true);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, dir.path() / "clip.ts");
    write(dir.path() / "rec3.part", "third");
    auto third = keep_aside(dir.path() / "rec3.part", dir.path(), "clip", "ts", true);
    ASSERT_TRUE(third);
    EXPECT_EQ(*third, dir.path() / "clip (recording 3).ts");
    // The file that held number 1 from the start must still have its own content, which a rename
    // over it would have replaced.
    std::ifstream old(dir.path() / "clip (recording 1).ts");
    std::string text;
    old >> text;
    EXPECT_EQ(text, "old");
}

TEST(RunFiles, RemovalsAndTheMp4NamedTransportStream) {
    testing::TempDir dir("ts");
    EXPECT_FALSE(remove_if_present(dir.path() / "gone"));
    write(dir.path() / "a.MP4", ts_bytes(4));
    // Well over 400 bytes, so this file is turned down for its content and not for being too short
    // to judge.
    write(dir.path() / "b.mp4",
          "not a transport stream at all, just some text that is long enough" + std::string(400, 'x'));
    // Real packets under a .ts ending: here the name alone makes the answer false, while the
    // upper-case a.MP4 above still counts as an MP4 name.
    write(dir.path() / "c.ts", ts_bytes(4));
    fs::create_directories(dir.path() / "d.mp4");
    EXPECT_TRUE(is_mp4_named_ts(dir.path() / "a.MP4"));
    EXPECT_FALSE(is_mp4_named_ts(dir.path() / "b.mp4"));
    EXPECT_FALSE(is_mp4_named_ts(dir.path() / "c.ts"));
    EXPECT_FALSE(is_mp4_named_ts(dir.path() / "d.mp4"));
    // The extra "temp" goes in front of the last extension, or at the end when the name has none.
    EXPECT_EQ(processing_temp_name("/v/clip.mp4"), fs::path("/v/clip.temp.mp4"));
    EXPECT_EQ(processing_temp_name("/v/clip"), fs::path("/v/clip.temp"));
}

TEST(MarkerOutput, ChapterFilesOnlyInTheFolderAndUnderTheStem) {
    const Args args = {"-o", "/v/clip.%(ext)s"};
    EXPECT_EQ(
        chapter_files_of(
            R"(["/v/clip - 01 Intro.mp4","/w/clip - 02.mp4","/v/other - 03.mp4","/v/clip - 04.mp4"])", args),
        (std::vector<fs::path>{"/v/clip - 01 Intro.mp4", "/v/clip - 04.mp4"}));
    // One element that isn't a string voids the whole list, not just that element. Text after the
    // closing bracket does the same, and without a template there is no stem to compare with.
    EXPECT_TRUE(chapter_files_of(R"(["/v/clip - 01.mp4", 3])", args).empty());
    EXPECT_TRUE(chapter_files_of(R"(["/v/clip - 01.mp4"] trailing)", args).empty());
    EXPECT_TRUE(chapter_files_of(R"(["/v/clip - 01.mp4"])", {"-f", "b"}).empty());
    EXPECT_TRUE(is_output_file("/v/clip.mp4", args));
    // Paths are compared after their dots are resolved: /v/./clip.f137.mp4 lies in /v, whereas
    // /v/../etc/clip.mp4 further down lies in /etc and is turned down despite its matching name.
    EXPECT_TRUE(is_output_file("/v/./clip.f137.mp4", args));
    EXPECT_FALSE(is_output_file("/v/other.mp4", args));
    EXPECT_FALSE(is_output_file("/v/sub/clip.mp4", args));
    EXPECT_FALSE(is_output_file("/v/../etc/clip.mp4", args));
    EXPECT_FALSE(is_output_file("/home/u/.bashrc", args));
    // The ids are the first word, split at each plus sign; the resolution after it is ignored. A
    // blank text gives no value instead of an empty list.
    EXPECT_EQ(chosen_stream_ids(std::string("137+140 1280x720")), (Args{"137", "140"}));
    EXPECT_EQ(chosen_stream_ids(std::string("22 640x360")), (Args{"22"}));
    EXPECT_FALSE(chosen_stream_ids(std::string("  ")));
}

// GoogleTest builds a new fixture object for each test, so every test starts with its own folder
// and an empty log.
class LiveLeftovers : public ::testing::Test {
  protected:
    Args args() const { return {"-o", (dir.path() / "live.%(ext)s").string()}; }
    // Takes a copy of the state and returns just the texts, since the lines also hold times that
    // can't be compared with fixed values.
    std::vector<std::string> notices() const {
        std::vector<std::string> texts;
        for (const RunLogLine& l : state.copy().log) texts.push_back(l.text);
        return texts;
    }
    testing::TempDir dir{"live"};
    RunState state;
};

TEST_F(LiveLeftovers, EmptyOnesGoUnlessYtdlpCanContinueThem) {
    write(dir.path() / "live.mp4.part", "");
    write(dir.path() / "live.m4a.part", "");
    // The record belongs to live.m4a.part although its name is in upper case, so names are matched
    // without regard to case. live.mp4.part has no such companion and goes.
    write(dir.path() / "LIVE.M4A.ytdl", "{}");
    ASSERT_TRUE(handle_unfinished_live(args(), state));
    EXPECT_FALSE(fs::exists(dir.path() / "live.mp4.part"));
    EXPECT_TRUE(fs::exists(dir.path() / "live.m4a.part"));
    EXPECT_EQ(
        notices(),
        (std::vector<std::string>{"Removed the empty unfinished file live.mp4.part left by an earlier run"}));
}

TEST_F(LiveLeftovers, AnEmptyOneStaysOnlyWhileItsRecordOrItsFragmentsLieBesideIt) {
    struct Case {
        std::string beside;
        bool stays;
    };
    // The record is named after the finished file, so live.mp4.ytdl protects live.mp4.part and
    // live.mp4.part.ytdl doesn't. Fragments must continue the full .part name: live.mp4-Frag1
    // lacks it, and live.m4a.part-Frag1 belongs to a different file.
    const std::vector<Case> cases = {
        {"live.mp4.part-Frag3", true}, {"live.MP4.PART-FRAG1.part", true}, {"live.mp4.ytdl", true},
        {"live.mp4.part.ytdl", false}, {"live.m4a.part-Frag1", false},     {"live.mp4-Frag1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beside);
        // A folder for each case keeps the companion file of one case from protecting the leftover
        // of the next.
        testing::TempDir here{"frag"};
        write(here.path() / "live.mp4.part", "");
        write(here.path() / c.beside, "x");
        RunState fresh;
        ASSERT_TRUE(handle_unfinished_live({"-o", (here.path() / "live.%(ext)s").string()}, fresh));
        EXPECT_EQ(fs::exists(here.path() / "live.mp4.part"), c.stays);
        EXPECT_EQ(fresh.copy().log.size(), c.stays ? 0u : 1u);
    }
}

TEST_F(LiveLeftovers, RecordingsAreKeptAsideAndAnythingElseStopsTheRun) {
    write(dir.path() / "live.mp4.part", ts_bytes(3));
    // Number 1 is already taken by a file of other content, so the leftover has to become number
    // 2, with its 3 * 188 = 564 bytes intact.
    write(dir.path() / "live (recording 1).ts", "mine");
    ASSERT_TRUE(handle_unfinished_live(args(), state));
    EXPECT_EQ(fs::file_size(dir.path() / "live (recording 2).ts"), 3u * 188u);
    EXPECT_EQ(notices(),
              (std::vector<std::string>{"The earlier recording was kept as live (recording 2).ts"}));

    // The valid recording comes first in name order, so its survival below shows that all
    // leftovers are judged before the first one is moved.
    write(dir.path() / "live.f1.mp4.part", ts_bytes(3));
    write(dir.path() / "live.f2.mp4.part", "plain text, no transport stream");
    auto refused = handle_unfinished_live(args(), state);
    ASSERT_FALSE(refused);
    EXPECT_EQ(engine::run_error_text(refused.error()),
              "An earlier recording of this live stream wasn't finished: " +
                  (dir.path() / "live.f2.mp4.part").string() +
                  " isn't MPEG-TS, so it can't be kept aside; move or rename it, then resume");
    EXPECT_TRUE(fs::exists(dir.path() / "live.f1.mp4.part"));  // nothing is renamed then
    // A fixed output name yields no stem, so there are no leftovers to look for and the run may go
    // on.
    EXPECT_TRUE(handle_unfinished_live({"-o", "/v/live.mp4"}, state));
}

// The active language is shared by the whole process. Results are therefore stored in variables
// first, and English is set again before the checks on them, because a failing ASSERT returns at
// once and would leave French on for later tests.
TEST_F(LiveLeftovers, NoticesAndRefusalsShowInTheActiveLanguage) {
    i18n::apply_language_choice("fr");
    ASSERT_EQ(i18n::active_language_code(), "fr");
    write(dir.path() / "live.mp4.part", ts_bytes(3));
    write(dir.path() / "live.m4a.part", "");
    const bool kept = handle_unfinished_live(args(), state).has_value();
    write(dir.path() / "live.f2.mp4.part", "plain text, no transport stream");
    auto refused = handle_unfinished_live(args(), state);
    // The run's failure is worded where it is shown, in the language of that moment; the log's stays English.
    const std::string shown = refused ? std::string() : engine::run_error_text(refused.error());
    // error() may be read only if the call failed; an unexpected success gives an empty text here
    // and is reported by the ASSERT below.
    const std::string logged = refused ? std::string() : engine::run_error_log_text(refused.error());
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_TRUE(kept);
    // The notices are read after the switch back to English and are still French, so a log line
    // gets its wording when it is added. Their order, m4a before mp4, follows the file names.
    EXPECT_EQ(notices(),
              (std::vector<std::string>{
                  "Le fichier inachevé vide live.m4a.part laissé par une exécution précédente a été "
                  "supprimé",
                  "L'enregistrement précédent a été conservé sous le nom live (recording 1).ts"}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(shown, "Un enregistrement précédent de ce direct n'a pas été terminé : " +
                         (dir.path() / "live.f2.mp4.part").string() +
                         " n'est pas du MPEG-TS, il ne peut donc pas être mis de côté ; déplacez-le ou "
                         "renommez-le, puis reprenez");
    EXPECT_EQ(logged, "An earlier recording of this live stream wasn't finished: " +
                          (dir.path() / "live.f2.mp4.part").string() +
                          " isn't MPEG-TS, so it can't be kept aside; move or rename it, then resume");
}

}  // namespace
}  // namespace kzo::tools

// What the list takes from a video run: its snapshot, the tray panel's stop answer and the files a
// removal with files may take.
#include "app/core/videos/video_items.hpp"

#include <gtest/gtest.h>

#include <cerrno>

#include "i18n/active_language.hpp"
#include "tools/runs/recordings.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;

// Runs one progress record through each outcome. Only state, path and error may differ between
// rows; bytes, size, speed and log must come through the same, also for a failed or stopped run.
TEST(VideoItems, TheRecordBecomesTheListsSnapshotWithTheSavedFile) {
    struct Case {
        tools::RunOutcome outcome;
        engine::RunState state;
        std::optional<fs::path> path;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {tools::RunRunning{}, engine::RunState::Downloading, std::nullopt, std::nullopt},
        {tools::RunDone{"/d/clip.mp4"}, engine::RunState::Complete, fs::path("/d/clip.mp4"), std::nullopt},
        {tools::RunFailed{engine::RunError::Words{"yt-dlp failed: gone"}}, engine::RunState::Failed,
         std::nullopt, "yt-dlp failed: gone"},
        {tools::RunStopped{}, engine::RunState::Stopped, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        tools::VideoProgress p;
        // `left_files` stays unset here, so a failure keeps the run's own words instead of being
        // reworded as a failed join.
        p.outcome = c.outcome;
        p.bytes_done = 5000;
        p.total = 9000;
        // The fraction is cut off, not rounded: 12.9 is shown as 12.
        p.speed = 12.9;
        p.log = {{std::chrono::system_clock::from_time_t(1700000000), "Cookies read from firefox"}};
        const engine::Snapshot s = video_snapshot(p);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.path, c.path);
        EXPECT_EQ(s.error, c.error ? std::optional<engine::RunError>(engine::RunError::Words{*c.error})
                                   : std::nullopt);
        EXPECT_EQ(s.bytes_done, 5000u);
        EXPECT_EQ(s.size, std::optional<std::uint64_t>(9000));
        EXPECT_EQ(s.speed, 12u);
        ASSERT_EQ(s.log.size(), 1u);
        EXPECT_EQ(s.log[0].text, "Cookies read from firefox");
    }
}

// A stop that still finishes shows as running at speed 0: the list keeps the item Downloading.
TEST(VideoItems, AStopStillFinishingShowsAsRunningWithoutSpeed) {
    // The record itself says stopped and still holds a speed of 4000, so both the Downloading
    // state and the speed of 0 have to come from the two flags passed to progress_snapshot.
    tools::VideoProgress state;
    state.outcome = tools::RunStopped{};
    state.speed = 4000;
    // Either flag alone is enough to keep the item running; only with both off does the stop show
    // as Stopped.
    for (const auto& [transferring, finishing, shown] :
         {std::tuple{true, false, engine::RunState::Downloading},
          {false, true, engine::RunState::Downloading},
          {false, false, engine::RunState::Stopped}}) {
        const engine::Snapshot s = video_snapshot(tools::progress_snapshot(state, transferring, finishing));
        EXPECT_EQ(s.state, shown) << transferring << finishing;
        // The speed is checked for the running rows only; the stopped row makes no promise about
        // it.
        if (shown == engine::RunState::Downloading) {
            EXPECT_EQ(s.speed, 0u);
        }
    }
}

TEST(VideoItems, TheTrayPanelsAnswerFollowsTheRunsState) {
    struct Case {
        tools::VideoRunState state;
        bool known;
        std::uint8_t code;
    };
    // The code is the numeric value of the run state, so changing the order of VideoRunState
    // changes what the tray panel is sent. These rows pin the numbers 0, 1 and 2.
    for (const Case& c :
         {Case{tools::VideoRunState::Recording, false, 0}, Case{tools::VideoRunState::Saving, false, 1},
          Case{tools::VideoRunState::Other, true, 2}}) {
        const VideoStopState got = video_stop_state_of(c.state, c.known);
        EXPECT_EQ(got.code, c.code);
        EXPECT_EQ(got.outcome_known, c.known);
    }
}

// Only what the run made counts: a user's file of the same stem that was there before stays out, as do
// files outside the folder the progress record names.
TEST(VideoItems, WrittenFilesAreTheRunsOwnInsideItsFolder) {
    // Nothing has to exist at these paths: whether a file lies in the folder is decided from the
    // path text alone.
    const fs::path folder = "/d/videos";
    struct Case {
        const char* what;
        // Files of the stem that were there before the run started.
        std::set<fs::path> before;
        // Files of the stem found when the question is asked.
        std::vector<fs::path> now;
        // Files the progress record names itself. They pass the same folder and `before` tests as
        // the listed ones.
        std::vector<fs::path> subtitles;
        std::vector<fs::path> want;
    };
    // In the third row clip.en.vtt is both listed and named by the record, and comes out once, at
    // its first place. In the last row /d/videos/../clip.fr.vtt begins inside the folder as text
    // but normalizes to /d/clip.fr.vtt, so it is left out like the /etc file.
    const Case cases[] = {
        {"new stem files",
         {},
         {folder / "clip.mp4.part", folder / "clip.f137.mp4"},
         {},
         {folder / "clip.mp4.part", folder / "clip.f137.mp4"}},
        {"the user's file stays",
         {folder / "clip.txt"},
         {folder / "clip.txt", folder / "clip.mp4"},
         {},
         {folder / "clip.mp4"}},
        {"subtitles inside, once",
         {},
         {folder / "clip.en.vtt"},
         {folder / "clip.en.vtt", folder / "clip.de.vtt"},
         {folder / "clip.en.vtt", folder / "clip.de.vtt"}},
        {"nothing outside", {}, {}, {"/etc/clip.en.vtt", folder / ".." / "clip.fr.vtt"}, {}},
    };
    for (const Case& c : cases) {
        tools::VideoProgress p;
        p.subtitle_files = c.subtitles;
        // Vectors are compared, so the order counts too: listed files first, then those the record
        // names.
        EXPECT_EQ(video_written_files(folder, c.before, c.now, p), c.want) << c.what;
    }
}

TEST(VideoItems, SubtitleResultsBecomeOneNoteEach) {
    // One result for each wording: saved on a second try, refused without a reason, and failed
    // with a reason. The last has no language name, so its note falls back to the code "pt".
    const std::vector<tools::SubtitleResult> results = {
        {"de", "German", std::nullopt, true},
        {"fr", "French", std::nullopt, false},
        {"pt", "", std::string("the file was empty"), false},
    };
    EXPECT_EQ(subtitle_notes(results, "video.example"),
              (std::vector<std::string>{
                  "Subtitles in German came on a second try: they're beside the video, not in it.",
                  "Subtitles in French couldn't be downloaded: video.example refused (too many requests).",
                  "Subtitles in pt couldn't be downloaded: the file was empty"}));
    EXPECT_TRUE(subtitle_notes({}, "video.example").empty());
}

TEST(VideoItems, AJoinThatFailedNamesTheFilesItLeft) {
    struct Case {
        std::string what;
        // No list means the failure isn't about a join. A list, even one without a usable name,
        // makes it a join failure.
        std::optional<std::vector<std::filesystem::path>> left;
        std::string want;
    };
    // "/d/" ends in a separator and so has no file name. With no name left to show, the shorter
    // sentence is used, which promises nothing about files for Resume.
    const Case cases[] = {
        {"no list: the run's own text", std::nullopt, "ffmpeg exited with 1"},
        {"two parts", std::vector<std::filesystem::path>{"/d/clip.f137.mp4", "/d/clip.f140.m4a"},
         "its picture and sound couldn't be joined into one file (ffmpeg exited with 1). What was downloaded "
         "stays in the folder for Resume to join again (clip.f137.mp4, clip.f140.m4a); deleting the download "
         "with \"Also delete the file from disk\" removes it"},
        {"no names left", std::vector<std::filesystem::path>{"/d/"},
         "its picture and sound couldn't be joined into one file (ffmpeg exited with 1)"},
    };
    for (const Case& c : cases) {
        tools::VideoProgress p;
        p.outcome = tools::RunFailed{engine::RunError::Words{"ffmpeg exited with 1"}};
        p.left_files = c.left;
        const engine::Snapshot s = video_snapshot(p);
        EXPECT_EQ(s.state, engine::RunState::Failed) << c.what;
        EXPECT_EQ(engine::run_error_text(s.error), c.want) << c.what;
    }
}

// A run's failure that is a catalogue message stays one: made while English is active, as the run's thread
// makes it, it is shown in the interface language of the moment and logged in English.
TEST(VideoItems, ARunsCatalogueFailureIsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    // `german` is the text shown while German is active. `english` serves twice: as the logged
    // text under German and as the shown text once English is back.
    struct Case {
        std::string what;
        tools::RunFailed failed;
        std::optional<std::vector<std::filesystem::path>> left;
        std::string german;
        std::string english;
    };
    // Only catalogue sentences change with the language. "Permission denied" and "ffmpeg exited
    // with 1" are plain words and stay as they are inside the German text, while "no free name to
    // keep {path} under" is a catalogue message itself and is translated inside the outer one.
    const Case cases[] = {
        {"a recording that isn't MPEG-TS", tools::recording_not_ts("/d/live.mp4"), std::nullopt,
         "Die Aufnahme konnte nicht abgeschlossen werden: /d/live.mp4 ist kein MPEG-TS; sie bleibt, wie sie "
         "ist",
         "The recording couldn't be finished: /d/live.mp4 isn't MPEG-TS; it is kept as it is"},
        {"a recording that took no name",
         tools::recording_not_renamed(
             "/d/live.mp4",
             platform::IoError::because(platform::IoErrorKind::AlreadyExists,
                                        "no free name to keep {path} under", {{"path", "live.ts"}})),
         std::nullopt,
         "Die Aufnahme konnte nicht abgeschlossen werden: /d/live.mp4 konnte nicht umbenannt werden (kein "
         "freier "
         "Name, unter dem live.ts behalten werden kann); sie bleibt, wie sie ist",
         "The recording couldn't be finished: /d/live.mp4 couldn't be renamed (no free name to keep live.ts "
         "under); it is kept as it is"},
        {"a recording the system did not rename",
         tools::recording_not_renamed(
             "/d/live.mp4",
             platform::IoError{platform::IoErrorKind::PermissionDenied, "Permission denied", EACCES}),
         std::nullopt,
         "Die Aufnahme konnte nicht abgeschlossen werden: /d/live.mp4 konnte nicht umbenannt werden "
         "(Permission "
         "denied); sie bleibt, wie sie ist",
         "The recording couldn't be finished: /d/live.mp4 couldn't be renamed (Permission denied); it is "
         "kept as "
         "it is"},
        {"a join that left two parts", tools::RunFailed{engine::RunError::Words{"ffmpeg exited with 1"}},
         std::vector<std::filesystem::path>{"/d/clip.f137.mp4", "/d/clip.f140.m4a"},
         "Bild und Ton konnten nicht zu einer Datei zusammengefügt werden (ffmpeg exited with 1). Was "
         "heruntergeladen wurde, bleibt im Ordner, damit Fortsetzen es erneut zusammenfügt (clip.f137.mp4, "
         "clip.f140.m4a); wer den Download mit \"Also delete the file from disk\" löscht, entfernt es",
         "its picture and sound couldn't be joined into one file (ffmpeg exited with 1). What was downloaded "
         "stays in the folder for Resume to join again (clip.f137.mp4, clip.f140.m4a); deleting the download "
         "with \"Also delete the file from disk\" removes it"},
        {"a join that left no names", tools::RunFailed{engine::RunError::Words{"ffmpeg exited with 1"}},
         std::vector<std::filesystem::path>{"/d/"},
         "Bild und Ton konnten nicht zu einer Datei zusammengefügt werden (ffmpeg exited with 1)",
         "its picture and sound couldn't be joined into one file (ffmpeg exited with 1)"},
    };
    for (const Case& c : cases) {
        tools::VideoProgress p;
        p.outcome = c.failed;
        p.left_files = c.left;
        // Taken while English is active and before the switch, so the German text can appear only
        // if the snapshot carries the message and its values rather than a finished sentence.
        const engine::Snapshot s = video_snapshot(p);
        i18n::apply_language_choice("de");
        EXPECT_EQ(engine::run_error_text(s.error), c.german) << c.what;
        // Asked while German is still active: the log wording must not follow the interface
        // language.
        EXPECT_EQ(engine::run_error_log_text(s.error), c.english) << c.what;
        // Goes back to English so that the next row's snapshot is made under English again. The
        // checks in this loop are EXPECTs, which don't leave the loop, so this line is reached for
        // every row.
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(engine::run_error_text(s.error), c.english) << c.what;
    }
}

}  // namespace
}  // namespace kzo::app

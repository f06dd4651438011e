// Whole video runs against the scripted yt-dlp stand-in: what the user sees (outcome, notices, files) and
// what yt-dlp was told (its recorded arguments): names, retries, stops and live recordings.

#include "tools/runs/video/video_run.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "engine/request/send_request.hpp"
#include "i18n/active_language.hpp"
#include "json/reader.hpp"
#include "platform/runtime/process.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "tools/helpers/marks.hpp"
#include "tools/helpers/scratch.hpp"
#include "tools/runs/tests/media_fixtures.hpp"
#include "tools/runs/video/cut_part_step.hpp"
#include "tools/runs/video/tests/video_run_fixture.hpp"
#include "tools/runs/video_settings.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

using namespace video_run_testing;  // fs, read_file and the time literals with it

// The scripted progress lines cover two streams, so the test can check that the running total, the
// speed and the final size come from different sources: the sum over streams, the newest line and
// the file on disk.
TEST_F(VideoRunTest, SavesTheFileYtdlpNamedAndReportsItsProgress) {
    // The sleep holds the run between the last progress line and the saved file, so the polling
    // below can catch the mid-download state. The file gets 4406 bytes, which equals neither 4106
    // nor the 4396 that both streams' totals add up to, so a final count of 4406 can only come
    // from the file.
    script(
        "[when --load-info-json]\n"
        "out JQVQ 137+140 1280x720\n"
        "out JQVP 1024 NA 4096 512.5 137\n"
        "out JQVP 4096 4096 NA 100 137\n"
        "out some ordinary line\n"
        "out JQVP 10 NA 300 1 140\n"
        "sleep 1500\n"
        "write mp4 4406\n"
        "out JQVF {out:mp4}\n"
        "exit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run) << fmt_proc_error(run.error());
    // The second stream's bytes count on from the first one's.
    EXPECT_TRUE(testing::eventually([&] { return video_run_snapshot(*run).bytes_done == 4106; }, 30s));
    // The speed is the newest line's, not a sum: the last progress line gives 1 for stream 140,
    // while 137 ended at 100. The count of 4106 reached just before is 4096 from 137 plus 10 from
    // 140.
    EXPECT_EQ(video_run_snapshot(*run).speed, 1);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << notices(p).size();
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.mp4");
    EXPECT_EQ(p.bytes_done, 4406u);  // the saved file's size
    EXPECT_EQ(p.speed, 0);
    EXPECT_EQ(video_run_state(*run), VideoRunState::Other);
    stop_video_run(*run);  // a stop after the file was saved keeps it saved
    EXPECT_TRUE(std::holds_alternative<RunDone>(video_run_snapshot(*run).outcome));

    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(has(all[0], "-J"));
    EXPECT_EQ(all[0].back(), "https://video.example/v1");
    // The "--" ends option parsing, so a page address that begins with a dash would still be read
    // as an address.
    EXPECT_EQ(all[0][all[0].size() - 2], "--");
    const Args& download = all[1];
    // request() sets no ffmpeg, so the chosen format goes through format_without_ffmpeg before
    // yt-dlp is told it.
    EXPECT_EQ(after(download, "-f"), format_without_ffmpeg("bv*[height=720]+ba/b"));
    EXPECT_FALSE(has(download, "https://video.example/v1"));  // the page comes from the information file
    std::optional<std::string> info = after(download, "--load-info-json");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->find("kzo-video-") != std::string::npos);
    // The path is taken from the recorded arguments, since the information file has a name made
    // for the attempt. By now the run has ended, so the file must be gone.
    EXPECT_FALSE(fs::exists(*info));  // removed with the attempt
    // Without this option yt-dlp would read the user's own configuration files, and their settings
    // could change the names and formats the run relies on.
    EXPECT_TRUE(has(download, "--ignore-config"));
}

// A run started without the caller's lock takes its stem's itself: another process that finds the stem's
// files leaves them to it, and the lock file goes with the run.
TEST_F(VideoRunTest, ARunHoldsItsStemsLockWhileItWrites) {
    // The sleep comes before the file is written, which leaves the run holding its lock long
    // enough for the attempt below to collide with it.
    script("[when --load-info-json]\nsleep 1500\nwrite mp4 300\nout JQVF {out:mp4}\nexit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run) << fmt_proc_error(run.error());
    // A lock of its own open file: refused here as in another process.
    auto other = StemLock::try_take(folder(), "clip");
    ASSERT_FALSE(other);
    // The kind matters as much as the refusal: WouldBlock says that somebody holds the lock, where
    // another error would only say that the lock file couldn't be opened or used.
    EXPECT_EQ(other.error().kind, platform::IoErrorKind::WouldBlock);
    ASSERT_TRUE(std::holds_alternative<RunDone>(finished(*run).outcome));
    // Polled rather than checked once, so the test doesn't depend on the lock file being gone at
    // the very moment the run is seen to end.
    EXPECT_TRUE(testing::eventually([&] { return !fs::exists(folder() / "clip.kzo.lock"); }, 30s));
    EXPECT_TRUE(StemLock::try_take(folder(), "clip"));
}

// The chapter files yt-dlp names are the run's only inside the folder and under the stem: they are what
// the list shows and what a removal with files deletes.
TEST_F(VideoRunTest, ChapterFilesAreListedOnlyInsideTheFolderUnderTheStem) {
    const std::string f = folder().string();
    // Five chapter names, of which the first and the last are accepted. 002 lies in another
    // folder, 003 has another stem, and 004 begins with the folder's path as text but climbs out
    // of it through "..", so comparing the text alone would let it in. None of the chapter files
    // is written, only the video, so the list is built from the names and not from what is on
    // disk.
    script(
        "[when --load-info-json]\n"
        "write mp4 300\n"
        "out JQVC [\"" +
        f + "/clip - 001 Intro.mp4\",\"/elsewhere/clip - 002.mp4\",\"" + f + "/other - 003.mp4\",\"" + f +
        "/../clip - 004.mp4\",\"" + f +
        "/clip - 005 End.mp4\"]\n"
        "out JQVF {out:mp4}\n"
        "exit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run) << fmt_proc_error(run.error());
    const VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << notices(p).size();
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.mp4");
    EXPECT_EQ(p.chapter_files,
              (std::vector<fs::path>{folder() / "clip - 001 Intro.mp4", folder() / "clip - 005 End.mp4"}));
}

TEST_F(VideoRunTest, FilesNamedOutsideTheOutputAreNeverTouched) {
    const fs::path outside = dir.path() / "precious.txt";
    std::ofstream(outside) << "keep me";
    std::ofstream(dir.path() / "precious.temp.txt") << "keep too";
    // The outside path is given under both markers, JQVM and JQVF, so the check covers each way
    // yt-dlp can name a file here. The error and exit code 1 then make the run fail after it has
    // heard the names.
    script("[when --load-info-json]\nout JQVQ 137+140 1280x720\nout JQVM " + outside.string() +
           "\nout JQVF " + outside.string() + "\nerr ERROR: Postprocessing: Conversion failed!\nexit 1\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome));
    EXPECT_EQ(read_file(outside), "keep me");
    EXPECT_EQ(read_file(dir.path() / "precious.temp.txt"), "keep too");
}

TEST_F(VideoRunTest, AFileFoundWithoutItsMarkerLineCountsAndANamedFileThatIsMissingIsRetried) {
    // No JQVF line is printed, so the run has to find the result itself. It is looked for by the
    // stem: clip.webm is accepted although nothing announced its name or extension.
    script("[when --load-info-json]\nwrite webm 10\nexit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.webm");

    // The first half's file must go, or the second run could find clip.webm under the same stem
    // and count it as its own result. The records are emptied too, since runs() counts from run-1
    // and would otherwise include the first half's calls.
    fs::remove(folder() / "clip.webm");
    fs::remove_all(records());
    fs::create_directories(records());
    // Here the marker names clip.mkv but nothing writes it. A name without a file is a failure
    // even though yt-dlp exits with 0.
    script("[when --load-info-json]\nout JQVF {out:mkv}\nexit 0\n");
    auto missing = start_video_download(request(), threads);
    ASSERT_TRUE(missing);
    p = finished(*missing);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome));
    EXPECT_EQ(engine::run_error_log_text(std::get<RunFailed>(p.outcome).error),
              "yt-dlp said it saved the file, but it isn't there");
    EXPECT_EQ(runs().size(), 2u);  // no fallback applies: one attempt
}

// A failed run keeps why as a value: the row words it in the language active when it is shown, the log in
// the English it always had.
TEST_F(VideoRunTest, AFailureIsShownInTheLanguageActiveThenAndLoggedInEnglish) {
    const fs::path unrunnable = dir.path() / "not-a-program";
    std::ofstream(unrunnable) << "#!/bin/sh\n";
    // The file has a valid script header but no execute permission, so starting it fails in the
    // system before any program runs. That gives the first case a message which ends in the
    // system's own words.
    fs::permissions(unrunnable, fs::perms::owner_read | fs::perms::owner_write);
    const struct {
        std::string_view what;
        std::optional<fs::path> program;
        std::string rest;
        // The English starts with `english`; the German is `german` and the rest of the English (the
        // system's or yt-dlp's own words).
        std::string english;
        std::string german;
    } cases[] = {
        {"the program can't start", unrunnable, "",
         "could not start yt-dlp: ", "yt-dlp konnte nicht gestartet werden: "},
        {"yt-dlp exits with an error", std::nullopt,
         "[when --load-info-json]\nerr ERROR: [generic] v1: gone\nexit 1\n",
         "yt-dlp failed: [generic] v1: gone", "yt-dlp ist fehlgeschlagen: [generic] v1: gone"},
        {"the file named is missing", std::nullopt, "[when --load-info-json]\nout JQVF {out:mkv}\nexit 0\n",
         "yt-dlp said it saved the file, but it isn't there",
         "yt-dlp hat gemeldet, die Datei gespeichert zu haben, aber sie ist nicht da"},
    };
    // Each pass writes a new script and starts a new run in the same folder. That works because
    // none of the cases leaves a video behind for a later one to find.
    for (const auto& c : cases) {
        script(c.rest);
        VideoRequest r = request();
        if (c.program) r.ytdlp = *c.program;
        auto run = start_video_download(r, threads);
        ASSERT_TRUE(run) << c.what;
        const VideoProgress p = finished(*run);
        ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome)) << c.what << ": " << said(p);
        const engine::RunError& error = std::get<RunFailed>(p.outcome).error;
        // Taken while English is active, as the reference for both later comparisons. The same
        // error value is then worded again after the switch, which shows that it holds the reason
        // and not a finished sentence.
        const std::string english = engine::run_error_text(error);
        EXPECT_TRUE(english.starts_with(c.english)) << c.what << ": " << english;
        i18n::apply_language_choice("de");
        const std::string german = engine::run_error_text(error);
        const std::string logged = engine::run_error_log_text(error);
        // English is restored before the checks, because the active language outlives this test
        // and would change the texts that later ones compare.
        i18n::set_active_language(i18n::kEnglishIndex);
        // Only the program's own words are translated. For the program that can't start, what
        // follows "could not start yt-dlp: " is cut from the English text and must reappear
        // unchanged after the German opening.
        EXPECT_EQ(german, c.german + english.substr(c.english.size())) << c.what;
        // The log text was made while German was active, so its being equal to the English shows
        // that it ignores the active language.
        EXPECT_EQ(logged, english) << c.what;
    }
}

TEST_F(VideoRunTest, AnUnavailableFormatTakesTheNearestLowerHeightOnce) {
    // The section for the lower height stands first because that download carries --load-info-json
    // as well and would also fit the refusing section. The first download asks for [height=720],
    // doesn't fit "*height<=720" and so gets the refusal.
    script(
        "[when *height<=720]\n"
        "write mp4 5\nout JQVQ 136+140 854x480\nout JQVF {out:mp4}\nexit 0\n"
        "[when --load-info-json]\n"
        "err ERROR: [generic] v1: Requested format is not available. Use --list-formats for a list of "
        "available "
        "formats\nexit 1\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(
        std::find(texts.begin(), texts.end(),
                  "The chosen quality isn't offered by the servers this computer can reach; downloading the "
                  "nearest quality below it"),
        texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Downloaded 136+140 854x480 instead"), texts.end());
    std::vector<Args> all = runs();
    // The format is refused once, and the run then looks the page up afresh before downloading
    // again, so the second attempt doesn't reuse the first information file.
    ASSERT_EQ(all.size(), 4u);  // look-up, refused download, look-up, download
    // The exact height of 720 becomes an upper limit, which is how 854x480 can be accepted. The
    // end of the option drops the limit, so that a video with nothing at or below 720 still gives
    // something.
    EXPECT_TRUE(after(all[3], "-f")->starts_with("bv*[height<=720]+ba/b"));
    EXPECT_TRUE(after(all[3], "-f")->ends_with("/bv*+ba/bv*"));
}

TEST_F(VideoRunTest, TheLowerHeightIsTriedOnlyOnceThenTheRunFails) {
    // The one section refuses whatever format is asked for, so the fallback fails just as the
    // first attempt did. A run that kept falling back would not end within the time finished()
    // allows.
    script(
        "[when --load-info-json]\n"
        "err ERROR: [generic] v1: Requested format is not available\nexit 1\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome));
    EXPECT_EQ(engine::run_error_log_text(std::get<RunFailed>(p.outcome).error),
              "yt-dlp failed: [generic] v1: Requested format is not available");
    std::size_t downloads = 0;
    // Look-ups are left out by counting only calls with --load-info-json; each match adds 1. The
    // two are the chosen height and the single fallback.
    for (const Args& a : runs()) downloads += has(a, "--load-info-json");
    EXPECT_EQ(downloads, 2u);
}

TEST_F(VideoRunTest, ACookieRefusalIsRetriedWithoutTheBrowsersCookies) {
    // The retry is told apart by --no-cookies-from-browser. Its look-up carries that option too,
    // but script() puts the -J section ahead of these, so the look-up still gets the information
    // and not a video.
    script(
        "[when --no-cookies-from-browser]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n"
        "[when --load-info-json]\n"
        "err ERROR: [youtube] abc: Sign in to confirm you're not a bot\nexit 1\n");
    VideoRequest r = request("https://www.youtube.com/watch?v=abc");
    r.source.cookies = "SID=secret";
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(
        std::find(
            texts.begin(), texts.end(),
            "yt-dlp failed: [youtube] abc: Sign in to confirm you're not a bot; YouTube refused the video "
            "with the browser's cookies: looking it up again without them, as a private window would"),
        texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Downloaded without the browser's cookies"), texts.end());
    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 4u);
    // Calls 0 and 1 are the first look-up and the refused download, 2 and 3 the same pair without
    // cookies. Checking both downloads shows that the cookies were sent at first and then really
    // left out, not just that a notice said so.
    EXPECT_TRUE(has(all[1], "--cookies"));
    EXPECT_FALSE(has(all[3], "--cookies"));
    EXPECT_TRUE(has(all[2], "--no-cookies-from-browser"));  // the look-up goes without them too
}

TEST_F(VideoRunTest, SubtitlesRefusedAreAskedForAgainAndWhatStillFailsIsListed) {
    // The two answers differ on purpose. The download reports 429 for both languages; the second
    // request reports 404 for de and nothing for en, which therefore counts as fetched. The last
    // argument adds members to the information: kInfo stops before its closing brace, so such text
    // must begin with a comma and script() closes the object.
    script(
        "[when --skip-download]\n"
        "err WARNING: Unable to download video subtitles for 'de': HTTP Error 404: Not Found\nexit 0\n"
        "[when --load-info-json]\n"
        "err WARNING: Unable to download video subtitles for 'en': HTTP Error 429: Too Many Requests\n"
        "err WARNING: Unable to download video subtitles for 'de': HTTP Error 429: Too Many Requests\n"
        "write mp4 3\nout JQVF {out:mp4}\nexit 0\n",
        R"(,"subtitles":{"de":[{"name":"Deutsch"}]})");
    VideoRequest r = request();
    r.subs = Subs{{"en", "de"}, false, false};
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    // The whole list is compared, so order and absence count too. The wait of 0 s is the value
    // SetUp puts in KZO_SUBS_RETRY_SECS. The second failure of de adds no notice; it is found in
    // subtitle_results instead.
    const std::vector<std::string> expected = {
        "Subtitles in en couldn't be downloaded: the site refused (too many requests)",
        "Subtitles in de couldn't be downloaded: the site refused (too many requests)",
        "Asking for the subtitles again in 0 s", "Subtitles in en came on the second try"};
    EXPECT_EQ(notices(p), expected);
    // Only what still fails after the second request is listed, with that request's reason (404)
    // and not the first one's (429). "Deutsch" comes from the subtitles member given to the
    // script.
    EXPECT_EQ(p.subtitle_results,
              (std::vector<SubtitleResult>{{"de", "Deutsch", "HTTP Error 404: Not Found", false}}));
    std::vector<Args> all = runs();
    // Look-up, download and subtitle request: asking again needs no new look-up, and
    // --skip-download keeps the video from being fetched a second time.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(after(all[2], "--sub-langs"), "en,de");
    EXPECT_TRUE(has(all[2], "--skip-download"));
    EXPECT_EQ(after(all[1], "--sub-langs"), "en,de");
}

TEST_F(VideoRunTest, AStopWhileWaitingToAskForSubtitlesAgainKeepsTheSavedVideo) {
    ::setenv("KZO_SUBS_RETRY_SECS", "60", 1);
    // The video is written and announced in the same call that reports the refused subtitles, so
    // it is already saved when the wait begins. The wait of 60 s set above leaves ample time to
    // stop within it; SetUp puts the value back to 0 for the next test.
    script(
        "[when --load-info-json]\n"
        "err WARNING: Unable to download video subtitles for 'en': HTTP Error 429: Too Many Requests\n"
        "write mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    VideoRequest r = request();
    r.subs = Subs{{"en"}, false, false};
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    // The stop must fall inside the wait. An earlier one would end the download itself, and the
    // run would then have no saved video to keep.
    ASSERT_TRUE(testing::eventually([&] {
        std::vector<std::string> texts = notices(video_run_snapshot(*run));
        return std::find(texts.begin(), texts.end(), "Asking for the subtitles again in 60 s") != texts.end();
    }));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    // The outcome is Done and not Stopped, because the stop only gave up the subtitles. No
    // subtitle result is listed either, since the second request was not made.
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_TRUE(p.subtitle_results.empty());
    EXPECT_EQ(runs().size(), 2u);  // no second request
}

TEST_F(VideoRunTest, AStopEndsYtdlpAndEverythingItStarted) {
    script("[when --load-info-json]\ngrandchild 60000\nout JQVP 10 100 NA 5 137\nhang\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    // Both waits are needed before the stop: the first proves that the grandchild exists and has
    // recorded its id, the second that the run has read output from the download.
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(records() / "grandchild.pid"); }, 30s));
    ASSERT_TRUE(testing::eventually([&] { return video_run_snapshot(*run).bytes_done == 10; }, 30s));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    EXPECT_TRUE(std::holds_alternative<RunStopped>(p.outcome));
    // Call 1 was the look-up and has long ended, so the download's process id is in run-2.pid.
    int ytdlp = std::stoi(read_file(records() / "run-2.pid"));
    int grandchild = std::stoi(read_file(records() / "grandchild.pid"));
    // process_gone also counts a zombie as gone: it has ended and merely waits for its parent to
    // collect it. The polling allows for the short time between the signal and the end of the
    // processes.
    EXPECT_TRUE(testing::eventually([&] { return process_gone(ytdlp) && process_gone(grandchild); }, 10s));
}

TEST_F(VideoRunTest, AStoppedLiveRecordingIsKeptAndAnEarlierOneSetAsideWithoutOverwriting) {
    // An earlier run's unfinished recording, and a file already under the first aside name.
    {
        // Four MPEG-TS packets of 188 bytes, each the sync byte 0x47 and 187 bytes of filler, so
        // the file looks like a real recording. The enclosing block closes the stream, which puts
        // all 752 bytes on disk before the run looks at them.
        std::ofstream earlier(folder() / "clip.mp4.part", std::ios::binary);
        for (int i = 0; i < 4; ++i) earlier << '\x47' << std::string(187, 'e');
    }
    // This takes the name the earlier recording would get first. The run has to move on to number
    // 2 and leave this text as it is.
    std::ofstream(folder() / "clip (recording 1).ts") << "mine";
    script("[when --load-info-json]\nwritets mp4.part 40\nhang\n", R"(,"is_live":true)");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_state(*run) == VideoRunState::Recording; }, 30s));
    // 40 packets of 188 bytes make 7520. The size also tells the new part from the earlier one of
    // 752 bytes, which had the same name.
    ASSERT_TRUE(holds(folder() / "clip.mp4.part", 40u * 188u));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    // Without ffmpeg in the request the recording isn't turned into an MP4. It keeps its transport
    // stream content and gets the matching extension, .ts, in place of .mp4.part.
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.ts");
    EXPECT_EQ(fs::file_size(folder() / "clip.ts"), 40u * 188u);
    EXPECT_EQ(read_file(folder() / "clip (recording 1).ts"), "mine");
    EXPECT_EQ(fs::file_size(folder() / "clip (recording 2).ts"), 4u * 188u);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), "The earlier recording was kept as clip (recording 2).ts"),
        texts.end());
    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_TRUE(has(all[1], "--no-embed-subs"));
    EXPECT_EQ(after(all[1], "--fixup"), "never");
}

// A stopped recording in two parts that ffmpeg left unjoined fails with the run's own finding inside its
// message: made while English is active, it reads in the language of the moment the row is shown, and in
// English in the log.
TEST_F(VideoRunTest, PartsFfmpegDidNotJoinNameWhyInTheLanguageTheRowIsShownIn) {
    const fs::path ffmpeg = dir.path() / "ffmpeg";
    // This ffmpeg reports success and writes nothing, so the run can't rely on the exit code
    // alone: it has to notice that no joined file appeared.
    std::ofstream(ffmpeg) << "#!/bin/sh\nexit 0\n";
    fs::permissions(ffmpeg, fs::perms::owner_all);
    script("[when --load-info-json]\nwritets f137.mp4.part 40\nwritets f140.m4a.part 40\nhang\n",
           R"(,"is_live":true)");
    VideoRequest r = request();
    r.ffmpeg = ffmpeg;
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_state(*run) == VideoRunState::Recording; }, 30s));
    // Both parts are awaited separately, as they are written one after the other. A stop between
    // them would find a single part, and there would be nothing to join.
    ASSERT_TRUE(holds(folder() / "clip.f137.mp4.part", 40u * 188u));
    ASSERT_TRUE(holds(folder() / "clip.f140.m4a.part", 40u * 188u));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome)) << said(p);
    const engine::RunError& error = std::get<RunFailed>(p.outcome).error;
    // The message lists the parts with their full paths, video first and then audio, joined by a
    // comma and a space. Paths aren't translated, so the same text ends the English and the German
    // version.
    const std::string files =
        (folder() / "clip.f137.mp4.part").string() + ", " + (folder() / "clip.f140.m4a.part").string();
    const std::string english =
        "The recording's 2 parts couldn't be joined into an MP4 (ffmpeg made no file); they are kept as they "
        "are: " +
        files;
    EXPECT_EQ(engine::run_error_text(error), english);
    i18n::apply_language_choice("de");
    EXPECT_EQ(
        engine::run_error_text(error),
        "Die 2 Teile der Aufnahme konnten nicht zu einem MP4 zusammengefügt werden (ffmpeg hat keine Datei "
        "erstellt); sie bleiben, wie sie sind: " +
            files);
    EXPECT_EQ(engine::run_error_log_text(error), english);
    i18n::set_active_language(i18n::kEnglishIndex);
    // The message promises that the parts are kept, so the failed join must not have removed or
    // renamed either of them.
    EXPECT_TRUE(fs::exists(folder() / "clip.f137.mp4.part"));
    EXPECT_TRUE(fs::exists(folder() / "clip.f140.m4a.part"));
}

TEST_F(VideoRunTest, AStoppedLiveRecordingIsMadeAnMp4WithFfmpeg) {
    // Real media and a real ffmpeg are used here, because the result is checked as an MP4.
    // Machines without the tools skip the test.
    if (!test::system_program("ffmpeg") || !test::system_program("ffprobe")) GTEST_SKIP() << "no ffmpeg here";
    const fs::path source = dir.path() / "source.ts";
    ASSERT_TRUE(test::make_media(source, test::with(test::av_source(2), {"-f", "mpegts"})));
    // The recording is marked as live through live_status this time, where the other tests use
    // is_live; either is enough for the run to treat it as a recording.
    script("[when --load-info-json]\ncopy mp4.part " + source.string() + "\nhang\n",
           R"(,"live_status":"is_live")");
    VideoRequest r = request();
    r.ffmpeg = "/usr/bin/ffmpeg";
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_state(*run) == VideoRunState::Recording; }, 30s));
    ASSERT_TRUE(holds(folder() / "clip.mp4.part", fs::file_size(source)));
    stop_video_run(*run);
    stop_video_run(*run);  // a second stop while the recording is finished changes nothing
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << (p.log.empty() ? "" : p.log.back().text);
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.mp4");
    // An MP4 begins with a box whose first four bytes are its size and whose next four are its
    // type, ftyp. Finding it proves that the transport stream was repackaged and not just renamed.
    EXPECT_EQ(read_file(folder() / "clip.mp4").substr(4, 4), "ftyp");
    EXPECT_FALSE(fs::exists(folder() / "clip.mp4.part"));  // the MP4 holds all of it
    EXPECT_TRUE(has(runs()[1], "--ffmpeg-location"));
}

TEST_F(VideoRunTest, TheStreamsAreFetchedOverOurOwnConnectionsAndYtdlpOnlyJoinsThem) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    std::ofstream(server->root() / "v.mp4", std::ios::binary) << std::string(300000, 'v');
    std::ofstream(server->root() / "a.m4a", std::ios::binary) << std::string(70000, 'a');
    // This is the answer to the query for the chosen formats: the JQVJ marker followed by one JSON
    // object. It names the final file and both streams with their sizes, and the addresses lead to
    // the local server.
    const std::string chosen = "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() +
                               "\",\"ext\":\"mp4\",\"requested_formats\":[{\"format_id\":\"137\",\"url\":\"" +
                               server->url("/v.mp4") +
                               "\",\"ext\":\"mp4\",\"protocol\":\"http\",\"filesize\":300000}," +
                               "{\"format_id\":\"140\",\"url\":\"" + server->url("/a.m4a") +
                               "\",\"ext\":\"m4a\",\"protocol\":\"http\",\"filesize\":70000}]}\n";
    std::ofstream(dir.path() / "chosen.txt") << chosen;
    // The query is recognised by an argument ending in JQVJ %()j or the like, the join by
    // --load-info-json. The join's need lines name the two stream files, built from stem, format
    // id and extension: clip.f137.mp4 and clip.f140.m4a.
    script("[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() +
           "\nexit 0\n"
           "[when --load-info-json]\nneed {out:f137.mp4}\nneed {out:f140.m4a}\nout JQVQ 137+140 1280x720\n"
           "write mp4 9\nout JQVF {out:mp4}\nexit 0\n");
    // The runtime is a local, so it goes before the fixture's own threads member does. The run is
    // therefore started on a local owner declared after it: locals are destroyed in reverse order,
    // and the run's thread is joined while the runtime still exists.
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
    auto run = start_video_download(own_fetch_request(runtime), owner);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << (p.log.empty() ? "" : p.log.back().text);
    EXPECT_FALSE(p.fetch_refusal);
    ASSERT_TRUE(p.transfer);  // the detail of our own fetch, its connections ended
    EXPECT_FALSE(p.transfer->connections.empty());
    // The rows stay in the snapshot after the run has ended, so a speed left over from the last
    // moment of the transfer would still be shown.
    for (const engine::ConnectionRow& row : p.transfer->connections) EXPECT_EQ(row.speed, 0u);
    EXPECT_EQ(fs::file_size(folder() / "clip.f137.mp4"), 300000u);
    EXPECT_EQ(fs::file_size(folder() / "clip.f140.m4a"), 70000u);
    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 3u);  // look-up, the chosen formats, the join
    EXPECT_EQ(after(all[1], "-O"), "JQVJ %()j");
    EXPECT_TRUE(has(all[2], "--hls-prefer-native"));
    EXPECT_EQ(after(all[2], "--fixup"), "force");
    EXPECT_NE(server->access_log().find("/v.mp4"), std::string::npos);
}

// Our own fetch's failure ends the run as a value: the row words it, the playlist's answer inside it too, in
// the language active when it is shown, the log in the English it always had.
TEST_F(VideoRunTest, OurOwnFetchsFailureIsShownInTheLanguageActiveThenAndLoggedInEnglish) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    std::ofstream(dir.path() / "chosen.txt")
        << "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() +
               "\",\"ext\":\"mp4\",\"format_id\":\"137\",\"protocol\":\"m3u8_native\",\"url\":\"" +
               server->url("/none.m3u8") + "\"}\n";
    // The join section would write clip.mp4 if it were ever reached. That gives the check for a
    // missing file at the end its meaning: the failed fetch ended the run before yt-dlp was asked
    // to join.
    script("[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() +
           "\nexit 0\n[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
    auto run = start_video_download(own_fetch_request(runtime), owner);
    ASSERT_TRUE(run);
    const VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome)) << said(p);
    const engine::RunError& error = std::get<RunFailed>(p.outcome).error;
    // The sentence is built from two parts, the thing asked for and the server's answer. Both must
    // change in German, while the status "404 Not Found" stays as it is.
    EXPECT_EQ(engine::run_error_text(error), "the playlist: the server answered 404 Not Found");
    i18n::apply_language_choice("de");
    const std::string german = engine::run_error_text(error);
    const std::string logged = engine::run_error_log_text(error);
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(german, "die Playlist: der Server hat mit 404 Not Found geantwortet");
    EXPECT_EQ(logged, "the playlist: the server answered 404 Not Found");
    EXPECT_FALSE(fs::exists(folder() / "clip.mp4"));  // yt-dlp never joined anything
}

// A 403 our own fetch met with the browser's cookies, whether the playlist's server or a piece's answered
// it, sends the page back to be looked up and fetched without them.
TEST_F(VideoRunTest, AForbiddenAnswerToOurOwnFetchIsRetriedWithoutTheBrowsersCookies) {
    KZO_SKIP_WITHOUT_NGINX();
    struct Case {
        std::string_view walled;  // the address the first choice of formats gives
        std::string_view protocol;
        std::string_view failure;  // the English of the failure the notice starts with
    };
    // In the first case the playlist itself is behind the wall. In the second the playlist is
    // open, but its entry walled/p0.ts is resolved against /pieces.m3u8 and becomes /walled/p0.ts,
    // so only the piece is refused.
    const Case cases[] = {
        {"/walled/list.m3u8", "m3u8_native", "the playlist: the server answered 403 Forbidden"},
        {"/pieces.m3u8", "m3u8_native", "the piece: the server answered 403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walled);
        // Each case records into a folder of its own, so the calls of the case before don't mix
        // with it. The variable is set back to the fixture's folder before this one is removed at
        // the end of the pass.
        testing::TempDir here{"video-run-403"};
        ::setenv("KZO_FAKE_RECORD", (here.path() / "records").c_str(), 1);
        fs::create_directories(here.path() / "records");
        testing::NginxOptions options;
        options.extra_locations = "location /walled/ { return 403; }";
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        std::ofstream(server->root() / "v.mp4", std::ios::binary) << std::string(30000, 'v');
        std::ofstream(server->root() / "pieces.m3u8")
            << "#EXTM3U\n#EXT-X-TARGETDURATION:4\n#EXTINF:4,\nwalled/p0.ts\n#EXT-X-ENDLIST\n";
        const auto chosen = [&](std::string_view path, std::string_view protocol) {
            return "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() +
                   "\",\"ext\":\"mp4\",\"format_id\":\"137\",\"protocol\":\"" + std::string(protocol) +
                   "\",\"url\":\"" + server->url(path) + "\"}\n";
        };
        std::ofstream(here.path() / "walled.txt") << chosen(c.walled, c.protocol);
        std::ofstream(here.path() / "open.txt") << chosen("/v.mp4", "http");
        // The order carries the test: the first query for formats uses up the "once" section and
        // gets the walled address, and the query after the new look-up falls through to the open
        // one. Were the walled answer repeated, the second attempt would be refused as well.
        script("[once when *JQVJ]\ncat " + (here.path() / "walled.txt").string() + "\nexit 0\n" +
               "[when *JQVJ]\ncat " + (here.path() / "open.txt").string() + "\nexit 0\n" +
               "[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
        platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
        VideoRequest r = own_fetch_request(runtime);
        r.page = "https://www.youtube.com/watch?v=abc";
        r.source.cookies = "SID=secret";
        platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
        auto run = start_video_download(r, owner);
        ASSERT_TRUE(run);
        const VideoProgress p = finished(*run);
        ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
        const std::vector<std::string> texts = notices(p);
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            std::string(c.failure) +
                                "; YouTube refused the video with the browser's cookies: looking it up again "
                                "without them, as a private window would"),
                  texts.end());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Downloaded without the browser's cookies"),
                  texts.end());
        // Proves that the refusal came from a request the server really received, and not from a
        // failure before the fetch.
        EXPECT_NE(server->access_log().find("/walled/"), std::string::npos);
        ::setenv("KZO_FAKE_RECORD", records().c_str(), 1);
        // The next case uses the same folder and stem, so a video left here could be taken for its
        // result.
        fs::remove(folder() / "clip.mp4");
    }
}

// A stop while a helper works before yt-dlp's download (the format choice for the program's own fetch or
// for a part, ffmpeg's list of encoders for an exact cut) ends that helper too, and nothing starts after.
// The run's thread is its starter's owner's: joined after the stop, nothing of the run is left at work.
}  // namespace
}  // namespace kzo::tools

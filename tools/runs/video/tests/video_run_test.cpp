// Whole video runs against the scripted yt-dlp stand-in: what the user sees (outcome, notices, files) and
// what yt-dlp was told (its recorded arguments).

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
#include "tools/runs/video/video_settings.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Args = std::vector<std::string>;

bool process_gone(int pid) {
    if (::kill(pid, 0) != 0) return true;
    std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

constexpr std::string_view kInfo =
    R"({"id":"v1","title":"Clip","extractor":"generic","webpage_url":"https://video.example/v1","duration":60,)"
    R"("formats":[{"format_id":"137","url":"https://media.example/137.mp4","ext":"mp4","height":720,)"
    R"("vcodec":"avc1","acodec":"none","protocol":"https"},{"format_id":"140","url":"https://media.example/140.m4a",)"
    R"("ext":"m4a","vcodec":"none","acodec":"mp4a","protocol":"https"}])";

class VideoRunTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(records());
        fs::create_directories(folder());
        ::setenv("KZO_FAKE_RECORD", records().c_str(), 1);
        ::setenv("KZO_FAKE_SCRIPT", (dir.path() / "script").c_str(), 1);
        ::setenv("KZO_SUBS_RETRY_SECS", "0", 1);
    }
    fs::path records() const { return dir.path() / "records"; }
    fs::path folder() const { return dir.path() / "videos"; }

    // The look-up answers with the information (and `extra` members); the rest of the script follows.
    void script(std::string_view rest, std::string_view extra = "") {
        std::string info(kInfo);
        std::ofstream(dir.path() / "info.json") << info << extra << "}";
        std::ofstream(dir.path() / "script")
            << "[when -J]\ncat " << (dir.path() / "info.json").string() << "\nexit 0\n"
            << rest;
    }

    VideoRequest request(std::string page = "https://video.example/v1") {
        VideoRequest r;
        r.ytdlp = KZO_FAKE_YTDLP;
        r.page = std::move(page);
        r.format_option = "bv*[height=720]+ba/b";
        r.folder = folder();
        r.stem = "clip";
        return r;
    }

    // A request whose streams the program fetches itself on `runtime`.
    VideoRequest own_fetch_request(platform::Runtime& runtime) {
        VideoRequest r = request();
        r.own_fetch = OwnFetch{&runtime, engine::DownloadOptions{}};
        return r;
    }

    VideoProgress finished(const VideoRun& run) {
        EXPECT_TRUE(testing::eventually([&] { return !video_run_snapshot(run).running(); }, 60s));
        // The run's thread lets go of the records last: nothing of it outlives the test.
        EXPECT_TRUE(testing::eventually([&] { return run.state.use_count() == 1; }, 30s));
        return video_run_snapshot(run);
    }

    // The recorded arguments of every run, in order.
    std::vector<Args> runs() const {
        std::vector<Args> all;
        for (int n = 1; fs::exists(records() / ("run-" + std::to_string(n) + ".args")); ++n) {
            std::istringstream in(read_file(records() / ("run-" + std::to_string(n) + ".args")));
            Args args;
            for (std::string line; std::getline(in, line);) args.push_back(line);
            all.push_back(args);
        }
        return all;
    }
    static bool has(const Args& args, std::string_view a) {
        return std::find(args.begin(), args.end(), a) != args.end();
    }
    static std::optional<std::string> after(const Args& args, std::string_view a) {
        auto it = std::find(args.begin(), args.end(), a);
        if (it == args.end() || it + 1 == args.end()) return std::nullopt;
        return *(it + 1);
    }
    static std::string said(const VideoProgress& p) {
        if (const auto* failed = std::get_if<RunFailed>(&p.outcome))
            return "failed: " + engine::run_error_log_text(failed->error);
        return p.log.empty() ? std::string() : p.log.back().text;
    }
    static std::vector<std::string> notices(const VideoProgress& p) {
        std::vector<std::string> texts;
        for (const RunLogLine& l : p.log) texts.push_back(l.text);
        return texts;
    }

    testing::TempDir dir{"video-run"};
    // Last: every run of the test is joined before its folders go.
    platform::OwnedThreads threads;
};

TEST_F(VideoRunTest, SavesTheFileYtdlpNamedAndReportsItsProgress) {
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
    EXPECT_EQ(all[0][all[0].size() - 2], "--");
    const Args& download = all[1];
    EXPECT_EQ(after(download, "-f"), format_without_ffmpeg("bv*[height=720]+ba/b"));
    EXPECT_FALSE(has(download, "https://video.example/v1"));  // the page comes from the information file
    std::optional<std::string> info = after(download, "--load-info-json");
    ASSERT_TRUE(info);
    EXPECT_TRUE(info->find("kzo-video-") != std::string::npos);
    EXPECT_FALSE(fs::exists(*info));  // removed with the attempt
    EXPECT_TRUE(has(download, "--ignore-config"));
}

// The chapter files yt-dlp names are the run's only inside the folder and under the stem: they are what
// the list shows and what a removal with files deletes.
TEST_F(VideoRunTest, ChapterFilesAreListedOnlyInsideTheFolderUnderTheStem) {
    const std::string f = folder().string();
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
    script("[when --load-info-json]\nwrite webm 10\nexit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.webm");

    fs::remove(folder() / "clip.webm");
    fs::remove_all(records());
    fs::create_directories(records());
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
    for (const auto& c : cases) {
        script(c.rest);
        VideoRequest r = request();
        if (c.program) r.ytdlp = *c.program;
        auto run = start_video_download(r, threads);
        ASSERT_TRUE(run) << c.what;
        const VideoProgress p = finished(*run);
        ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome)) << c.what << ": " << said(p);
        const engine::RunError& error = std::get<RunFailed>(p.outcome).error;
        const std::string english = engine::run_error_text(error);
        EXPECT_TRUE(english.starts_with(c.english)) << c.what << ": " << english;
        i18n::apply_language_choice("de");
        const std::string german = engine::run_error_text(error);
        const std::string logged = engine::run_error_log_text(error);
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(german, c.german + english.substr(c.english.size())) << c.what;
        EXPECT_EQ(logged, english) << c.what;
    }
}

TEST_F(VideoRunTest, AnUnavailableFormatTakesTheNearestLowerHeightOnce) {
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
    ASSERT_EQ(all.size(), 4u);  // look-up, refused download, look-up, download
    EXPECT_TRUE(after(all[3], "-f")->starts_with("bv*[height<=720]+ba/b"));
    EXPECT_TRUE(after(all[3], "-f")->ends_with("/bv*+ba/bv*"));
}

TEST_F(VideoRunTest, TheLowerHeightIsTriedOnlyOnceThenTheRunFails) {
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
    for (const Args& a : runs()) downloads += has(a, "--load-info-json");
    EXPECT_EQ(downloads, 2u);
}

TEST_F(VideoRunTest, ACookieRefusalIsRetriedWithoutTheBrowsersCookies) {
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
    EXPECT_TRUE(has(all[1], "--cookies"));
    EXPECT_FALSE(has(all[3], "--cookies"));
    EXPECT_TRUE(has(all[2], "--no-cookies-from-browser"));  // the look-up goes without them too
}

TEST_F(VideoRunTest, SubtitlesRefusedAreAskedForAgainAndWhatStillFailsIsListed) {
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
    const std::vector<std::string> expected = {
        "Subtitles in en couldn't be downloaded: the site refused (too many requests)",
        "Subtitles in de couldn't be downloaded: the site refused (too many requests)",
        "Asking for the subtitles again in 0 s", "Subtitles in en came on the second try"};
    EXPECT_EQ(notices(p), expected);
    EXPECT_EQ(p.subtitle_results,
              (std::vector<SubtitleResult>{{"de", "Deutsch", "HTTP Error 404: Not Found", false}}));
    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(after(all[2], "--sub-langs"), "en,de");
    EXPECT_TRUE(has(all[2], "--skip-download"));
    EXPECT_EQ(after(all[1], "--sub-langs"), "en,de");
}

TEST_F(VideoRunTest, AStopWhileWaitingToAskForSubtitlesAgainKeepsTheSavedVideo) {
    ::setenv("KZO_SUBS_RETRY_SECS", "60", 1);
    script(
        "[when --load-info-json]\n"
        "err WARNING: Unable to download video subtitles for 'en': HTTP Error 429: Too Many Requests\n"
        "write mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    VideoRequest r = request();
    r.subs = Subs{{"en"}, false, false};
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] {
        std::vector<std::string> texts = notices(video_run_snapshot(*run));
        return std::find(texts.begin(), texts.end(), "Asking for the subtitles again in 60 s") != texts.end();
    }));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_TRUE(p.subtitle_results.empty());
    EXPECT_EQ(runs().size(), 2u);  // no second request
}

TEST_F(VideoRunTest, AStopEndsYtdlpAndEverythingItStarted) {
    script("[when --load-info-json]\ngrandchild 60000\nout JQVP 10 100 NA 5 137\nhang\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(records() / "grandchild.pid"); }, 30s));
    ASSERT_TRUE(testing::eventually([&] { return video_run_snapshot(*run).bytes_done == 10; }, 30s));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    EXPECT_TRUE(std::holds_alternative<RunStopped>(p.outcome));
    int ytdlp = std::stoi(read_file(records() / "run-2.pid"));
    int grandchild = std::stoi(read_file(records() / "grandchild.pid"));
    EXPECT_TRUE(testing::eventually([&] { return process_gone(ytdlp) && process_gone(grandchild); }, 10s));
}

TEST_F(VideoRunTest, AStoppedLiveRecordingIsKeptAndAnEarlierOneSetAsideWithoutOverwriting) {
    // An earlier run's unfinished recording, and a file already under the first aside name.
    {
        std::ofstream earlier(folder() / "clip.mp4.part", std::ios::binary);
        for (int i = 0; i < 4; ++i) earlier << '\x47' << std::string(187, 'e');
    }
    std::ofstream(folder() / "clip (recording 1).ts") << "mine";
    script("[when --load-info-json]\nwritets mp4.part 40\nhang\n", R"(,"is_live":true)");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_state(*run) == VideoRunState::Recording; }, 30s));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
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
    std::ofstream(ffmpeg) << "#!/bin/sh\nexit 0\n";
    fs::permissions(ffmpeg, fs::perms::owner_all);
    script("[when --load-info-json]\nwritets f137.mp4.part 40\nwritets f140.m4a.part 40\nhang\n",
           R"(,"is_live":true)");
    VideoRequest r = request();
    r.ffmpeg = ffmpeg;
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_state(*run) == VideoRunState::Recording; }, 30s));
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome)) << said(p);
    const engine::RunError& error = std::get<RunFailed>(p.outcome).error;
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
    EXPECT_TRUE(fs::exists(folder() / "clip.f137.mp4.part"));
    EXPECT_TRUE(fs::exists(folder() / "clip.f140.m4a.part"));
}

TEST_F(VideoRunTest, AStoppedLiveRecordingIsMadeAnMp4WithFfmpeg) {
    if (!test::system_program("ffmpeg") || !test::system_program("ffprobe")) GTEST_SKIP() << "no ffmpeg here";
    const fs::path source = dir.path() / "source.ts";
    ASSERT_TRUE(test::make_media(source, test::with(test::av_source(2), {"-f", "mpegts"})));
    script("[when --load-info-json]\ncopy mp4.part " + source.string() + "\nhang\n",
           R"(,"live_status":"is_live")");
    VideoRequest r = request();
    r.ffmpeg = "/usr/bin/ffmpeg";
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_state(*run) == VideoRunState::Recording; }, 30s));
    stop_video_run(*run);
    stop_video_run(*run);  // a second stop while the recording is finished changes nothing
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << (p.log.empty() ? "" : p.log.back().text);
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.mp4");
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
    const std::string chosen = "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() +
                               "\",\"ext\":\"mp4\",\"requested_formats\":[{\"format_id\":\"137\",\"url\":\"" +
                               server->url("/v.mp4") +
                               "\",\"ext\":\"mp4\",\"protocol\":\"http\",\"filesize\":300000}," +
                               "{\"format_id\":\"140\",\"url\":\"" + server->url("/a.m4a") +
                               "\",\"ext\":\"m4a\",\"protocol\":\"http\",\"filesize\":70000}]}\n";
    std::ofstream(dir.path() / "chosen.txt") << chosen;
    script("[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() +
           "\nexit 0\n"
           "[when --load-info-json]\nneed {out:f137.mp4}\nneed {out:f140.m4a}\nout JQVQ 137+140 1280x720\n"
           "write mp4 9\nout JQVF {out:mp4}\nexit 0\n");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
    auto run = start_video_download(own_fetch_request(runtime), owner);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << (p.log.empty() ? "" : p.log.back().text);
    EXPECT_FALSE(p.fetch_refusal);
    ASSERT_TRUE(p.transfer);  // the detail of our own fetch, its connections ended
    EXPECT_FALSE(p.transfer->connections.empty());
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
    script("[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() +
           "\nexit 0\n[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
    auto run = start_video_download(own_fetch_request(runtime), owner);
    ASSERT_TRUE(run);
    const VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome)) << said(p);
    const engine::RunError& error = std::get<RunFailed>(p.outcome).error;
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
    const Case cases[] = {
        {"/walled/list.m3u8", "m3u8_native", "the playlist: the server answered 403 Forbidden"},
        {"/pieces.m3u8", "m3u8_native", "the piece: the server answered 403"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.walled);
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
        EXPECT_NE(server->access_log().find("/walled/"), std::string::npos);
        ::setenv("KZO_FAKE_RECORD", records().c_str(), 1);
        fs::remove(folder() / "clip.mp4");
    }
}

// A stop while a helper works before yt-dlp's download (the format choice for the program's own fetch or
// for a part, ffmpeg's list of encoders for an exact cut) ends that helper too, and nothing starts after.
// The run's thread is its starter's owner's: joined after the stop, nothing of the run is left at work.
TEST_F(VideoRunTest, TheOwnerKeepsTheRunsThreadAndItsJoinEndsTheRun) {
    script("[when --load-info-json]\nout JQVP 10 100 NA 5 137\nhang\n");
    platform::OwnedThreads owner;
    VideoRequest r = request();
    auto run = start_video_download(r, owner);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_snapshot(*run).bytes_done == 10; }, 30s));
    EXPECT_EQ(owner.running(), 1u);
    stop_video_run(*run);
    owner.join_all();
    EXPECT_EQ(owner.running(), 0u);
    EXPECT_TRUE(std::holds_alternative<RunStopped>(video_run_snapshot(*run).outcome));
    EXPECT_EQ(run->state.use_count(), 1);  // the thread let go of its records as it ended
}

// A helper version staged while the run used it is switched to as the run lets go of it, on the run's
// thread: once the owner's join returns, the unneeded version is deleted too.
TEST_F(VideoRunTest, TheOwnersJoinReturnsOnceTheRunsHelperSwitchIsDone) {
    const fs::path helper = dir.path() / "tools" / "yt-dlp";
    auto version = [&](const std::string& name) {
        fs::create_directories(helper / name);
        const fs::path exe = helper / name / "yt-dlp_linux";
        fs::create_symlink(KZO_FAKE_YTDLP, exe);
        return Installed{name, exe};
    };
    const Installed oldest = version("2025.01.15");
    ASSERT_TRUE(place_new_version(helper, oldest));
    const Installed in_use = version("2025.02.01");
    ASSERT_TRUE(place_new_version(helper, in_use));
    script("[when --load-info-json]\nout JQVP 10 100 NA 5 137\nhang\n");
    platform::OwnedThreads owner;
    VideoRequest r = request();
    r.ytdlp = in_use.exe;
    auto run = start_video_download(r, owner);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return video_run_snapshot(*run).bytes_done == 10; }, 30s));
    const Installed next = version("2025.03.01");
    auto placed = place_new_version(helper, next);
    ASSERT_TRUE(placed);
    ASSERT_TRUE(placed->staged);  // the run holds the helper
    stop_video_run(*run);
    owner.join_all();
    EXPECT_EQ(read_current(helper), next);
    EXPECT_FALSE(fs::exists(helper / "2025.01.15"));
    EXPECT_TRUE(fs::exists(helper / "2025.02.01"));
}

TEST_F(VideoRunTest, AStopBeforeTheDownloadLeavesNoHelperRunning) {
    const fs::path ffmpeg = dir.path() / "bin" / "ffmpeg";
    fs::create_directories(ffmpeg.parent_path());
    fs::create_symlink(KZO_FAKE_YTDLP, ffmpeg);
    std::ofstream(dir.path() / "chosen.txt")
        << "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() + "\",\"ext\":\"mp4\"}\n";
    const std::string chosen = "[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() + "\nexit 0\n";
    const std::string download = "[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n";
    struct Case {
        const char* what;
        std::string script;
        std::string hanging_arg;  // an argument of the helper that hangs
        bool own_fetch;
        std::optional<Part> part;
    };
    const Case cases[] = {
        {"format choice for our own fetch", "[when *JQVJ]\nhang\n" + download, "JQVJ %()j", true,
         std::nullopt},
        {"format choice for a part", "[when *JQVJ]\nhang\n" + download, "JQVJ %()j", false,
         Part{5, 10, false}},
        {"ffmpeg's encoders for an exact cut", "[when -encoders]\nhang\n" + chosen + download, "-encoders",
         false, Part{5, 10, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(records());
        fs::create_directories(records());
        script(c.script);
        platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 1, "kzo-vrun-b", 1, {}}};
        platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
        VideoRequest r = request();
        if (c.own_fetch) r.own_fetch = OwnFetch{&runtime, engine::DownloadOptions{}};
        r.part = c.part;
        r.ffmpeg = ffmpeg;
        auto run = start_video_download(r, owner);
        ASSERT_TRUE(run);
        ASSERT_TRUE(
            testing::eventually([&] { return !runs().empty() && has(runs().back(), c.hanging_arg); }, 30s));
        const fs::path pid_file = records() / ("run-" + std::to_string(runs().size()) + ".pid");
        ASSERT_TRUE(testing::eventually([&] { return fs::exists(pid_file); }, 10s));
        const int pid = std::stoi(read_file(pid_file));
        const std::size_t started = runs().size();
        stop_video_run(*run);
        VideoProgress p = finished(*run);
        EXPECT_TRUE(std::holds_alternative<RunStopped>(p.outcome)) << said(p);
        EXPECT_TRUE(testing::eventually([&] { return process_gone(pid); }, 10s));
        EXPECT_EQ(runs().size(), started);  // nothing started after the stop
    }
}

TEST_F(VideoRunTest, ALiveStreamIsLeftToYtdlpWithTheReason) {
    std::ofstream(dir.path() / "chosen.txt") << "JQVJ {\"is_live\":true,\"filename\":\"x.mp4\"}\n";
    script("[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() +
               "\nexit 0\n[when --load-info-json]\nwrite mp4 4\nout JQVF {out:mp4}\nexit 0\n",
           R"(,"is_live":true)");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 1, "kzo-vrun-b", 1, {}}};
    platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
    VideoRequest r = request();
    r.own_fetch = OwnFetch{&runtime, engine::DownloadOptions{}};
    auto run = start_video_download(r, owner);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "yt-dlp downloads this video itself: " +
                            direct_fetch_refusal(FetchRefusal{FetchRefusal::Kind::Live, {}})),
              texts.end());
    EXPECT_EQ(video_run_fetch_refusal(*run), (FetchRefusal{FetchRefusal::Kind::Live, {}}));
    EXPECT_TRUE(has(runs().back(), "--no-embed-subs"));  // recorded as a live stream
}

TEST_F(VideoRunTest, AFailedJoinRemovesItsHalfFileAndListsTheStreamsLeft) {
    script(
        "[when --load-info-json]\nout JQVQ 137+140 1280x720\nwrite f137.mp4 7\nwrite f140.m4a 5\n"
        "write temp.mp4 3\nout JQVM {out:mp4}\nerr ERROR: Postprocessing: Conversion failed!\nexit 1\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunFailed>(p.outcome));
    EXPECT_EQ(engine::run_error_log_text(std::get<RunFailed>(p.outcome).error),
              "yt-dlp failed: Postprocessing: Conversion failed!");
    ASSERT_TRUE(p.left_files);
    EXPECT_EQ(*p.left_files, (std::vector<fs::path>{folder() / "clip.f137.mp4", folder() / "clip.f140.m4a"}));
    EXPECT_FALSE(fs::exists(folder() / "clip.temp.mp4"));
    EXPECT_EQ(runs().size(), 2u);  // no second attempt
}

TEST_F(VideoRunTest, OutputKeptOpenByAProgramYtdlpStartedIsReadForTwoSecondsMore) {
    script("[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\ngrandchild 20000\nexit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    const auto started = std::chrono::steady_clock::now();
    VideoProgress p = finished(*run);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "yt-dlp ended, but a program it started kept its output open: not waited for"),
              texts.end());
}

TEST_F(VideoRunTest, TheDialogsLookUpIsUsedWhenItStillOffersTheChoice) {
    script("[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    std::string info_text = read_file(dir.path() / "info.json");
    auto info = parse_video_info(info_text);
    ASSERT_TRUE(info) << read_refusal_text(info.error());
    std::vector<Choice> choices = add_height_choices(*info, false);
    ASSERT_FALSE(choices.empty());
    auto slot = std::make_shared<FirstLookupSlot>();
    VideoRequest r = request();
    r.format_option = choices.front().selector;
    r.first_lookup = FirstLookup{choices.front().selector, choices.front().label, false, slot};
    std::thread dialog([&] {
        std::this_thread::sleep_for(200ms);
        std::lock_guard lock(slot->mutex);
        slot->json = std::make_shared<const std::string>(info_text);
        slot->state = 1;
        slot->changed.notify_all();
    });
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    dialog.join();
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 1u);  // no look-up of its own
    EXPECT_TRUE(has(all[0], "--load-info-json"));

    // A label the choices no longer have: the run looks the page up itself.
    fs::remove(folder() / "clip.mp4");
    r.first_lookup = FirstLookup{choices.front().selector, "gone", false, slot};
    auto again = start_video_download(r, threads);
    ASSERT_TRUE(again);
    ASSERT_TRUE(std::holds_alternative<RunDone>(finished(*again).outcome));
    ASSERT_EQ(runs().size(), 3u);
    EXPECT_TRUE(has(runs()[1], "-J"));
}

TEST_F(VideoRunTest, AnEarlierRecordingUnderTheOutputNameIsKeptAsideFirst) {
    {
        std::ofstream earlier(folder() / "clip.mp4", std::ios::binary);
        for (int i = 0; i < 4; ++i) earlier << '\x47' << std::string(187, 'e');
    }
    script("[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_EQ(fs::file_size(folder() / "clip (recording 1).ts"), 4u * 188u);
    EXPECT_EQ(fs::file_size(folder() / "clip.mp4"), 3u);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(
        std::find(texts.begin(), texts.end(),
                  "The earlier recording was kept as clip (recording 1).ts, and the download starts over"),
        texts.end());
}

TEST_F(VideoRunTest, AStopDuringOurOwnFetchEndsItBeforeYtdlpJoinsAnything) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    std::ofstream(server->root() / "v.mp4", std::ios::binary) << std::string(4 << 20, 'v');
    std::ofstream(dir.path() / "chosen.txt")
        << "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() + "\",\"ext\":\"mp4\",\"url\":\"" +
               server->url("/v.mp4") +
               "\",\"format_id\":\"18\",\"protocol\":\"http\",\"filesize\":4194304}\n";
    script("[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() +
           "\nexit 0\n[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
    VideoRequest r = request();
    engine::DownloadOptions options;
    options.speed_limit = engine::SpeedLimit{true, 64 * 1024};
    r.own_fetch = OwnFetch{&runtime, options};
    auto run = start_video_download(r, owner);
    ASSERT_TRUE(run);
    // The fetch is under way (the size is known from the plan; at 64 KiB/s the file takes a minute).
    ASSERT_TRUE(testing::eventually([&] { return video_run_snapshot(*run).total == 4194304u; }, 30s));
    ASSERT_TRUE(testing::eventually([&] { return run->streams->transferring.load(); }, 30s));
    std::this_thread::sleep_for(300ms);
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    EXPECT_TRUE(std::holds_alternative<RunStopped>(p.outcome)) << said(p);
    EXPECT_EQ(runs().size(), 2u);  // the join never ran
    EXPECT_FALSE(fs::exists(folder() / "clip.mp4"));
}

TEST(CutPart, ExpectedSizeAndReadAhead) {
    auto formats = [](std::string_view text) { return *json::parse(text)->if_array(); };
    const auto whole = formats(R"([{"filesize":60000000},{"filesize_approx":40000000}])");
    EXPECT_EQ(part_expected_size(whole, 600, Part{60, 120, false}), 10000000u);
    EXPECT_EQ(part_expected_size(whole, 600, Part{100, 50, false}), 1u);
    EXPECT_EQ(
        part_expected_size(formats(R"([{"filesize":60000000},{"vcodec":"x"}])"), 600, Part{60, 120, false}),
        std::nullopt);
    EXPECT_EQ(part_expected_size(formats(R"([{"tbr":1000}])"), 60, Part{0, 60, false}), 7500000u);
    EXPECT_EQ(part_expected_size(whole, std::nullopt, Part{0, 60, false}), std::nullopt);
    EXPECT_EQ(part_estimate(60000000, 600, Part{0, 60, false}), 6000000u + 600000u + 1048576u);
}

TEST_F(VideoRunTest, APartIsReadThroughThePartServerOverOurConnections) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    std::string body;
    for (int i = 0; i < 200000; ++i) body += static_cast<char>('a' + i % 26);
    std::ofstream(server->root() / "v.mp4", std::ios::binary) << body;
    std::ofstream(dir.path() / "chosen.txt")
        << "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() +
               "\",\"duration\":60,\"ext\":\"mp4\"," +
               "\"requested_formats\":[{\"format_id\":\"137\",\"url\":\"" + server->url("/v.mp4") +
               "\",\"ext\":\"mp4\",\"protocol\":\"http\",\"filesize\":200000}]}\n";
    script("[when *JQVJ]\ncat " + (dir.path() / "chosen.txt").string() +
               "\nexit 0\n[when --load-info-json]\nsave {arg:--load-info-json} " +
               (dir.path() / "seen.json").string() +
               "\nsleep 4000\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n",
           R"(,"formats":[{"format_id":"137","url":"https://media.example/137.mp4","protocol":"http"}])");
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    platform::OwnedThreads owner;  // joins the run before the runtime it fetches on goes
    VideoRequest r = request();
    r.format_option = "137";
    r.part = Part{10, 20, false};
    r.own_fetch = OwnFetch{&runtime, engine::DownloadOptions{}};
    auto run = start_video_download(r, owner);
    ASSERT_TRUE(run);
    ASSERT_TRUE(testing::eventually([&] { return fs::exists(dir.path() / "seen.json"); }, 30s));
    std::this_thread::sleep_for(100ms);
    auto seen = json::parse(read_file(dir.path() / "seen.json"));
    ASSERT_TRUE(seen);
    const std::string local = *seen->find("formats")->if_array()->front().find("url")->if_string();
    EXPECT_TRUE(local.starts_with("http://127.0.0.1:")) << local;
    platform::ProcessSpec curl;
    curl.program = "/usr/bin/curl";
    curl.args = {"-s", "-r", "1000-1999", local};
    curl.time_limit = std::chrono::seconds(20);
    auto got = platform::run_process(curl);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->out, body.substr(1000, 1000));
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "Only the part from 0:10 to 0:20: a quick cut, at the keyframes"),
              texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "ffmpeg reads the part through KZO's connections"),
              texts.end());
    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(after(all[2], "--download-sections"), "*10-20");
    const std::string env = read_file(records() / "run-3.env");
    EXPECT_NE(env.find("no_proxy=127.0.0.1,localhost"), std::string::npos);
}

TEST_F(VideoRunTest, PercentSignsInTheFolderAndTheStemStayThemselves) {
    script("[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    const fs::path odd = dir.path() / "100% (d)";
    fs::create_directories(odd);
    VideoRequest r = request();
    r.folder = odd;
    r.stem = "50%(title)s";
    auto run = start_video_download(r, threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, odd / "50%(title)s.mp4");
    EXPECT_EQ(after(runs()[1], "-o"), (dir.path() / "100%% (d)" / "50%%(title)s.%(ext)s").string());
}

TEST_F(VideoRunTest, ALongOrBrokenOutputAndAnAddressLikeAnOptionChangeNothing) {
    // "JQVF " then a path with a byte that is no UTF-8, a 2 MiB progress line, a marker without its space.
    script(
        "[when --load-info-json]\nout JQVQ 137 640x360\nbytes 4a515646202f6e6f2fff782e6d7034\n"
        "long 2097152 JQVP 5 \nout JQVFx\nout JQVP 1 2 NA 3 137\nwrite mp4 3\nexit 0\n");
    auto run = start_video_download(request("--exec=touch /tmp/kzo-never"), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_EQ(std::get<RunDone>(p.outcome).path, folder() / "clip.mp4");  // the named file is not there
    std::vector<Args> all = runs();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0][all[0].size() - 2], "--");
    EXPECT_EQ(all[0].back(), "--exec=touch /tmp/kzo-never");
    EXPECT_FALSE(has(all[1], "--exec=touch /tmp/kzo-never"));
}

TEST_F(VideoRunTest, WithFfmpegAnEarlierRecordingUnderTheOutputNameIsMadeAnMp4) {
    if (!test::system_program("ffmpeg") || !test::system_program("ffprobe")) GTEST_SKIP() << "no ffmpeg here";
    ASSERT_TRUE(test::make_media(folder() / "clip.mp4", test::with(test::av_source(2), {"-f", "mpegts"})));
    script("[when --load-info-json]\nout JQVF {out:mp4}\nexit 0\n");
    auto run = start_video_download_simple(KZO_FAKE_YTDLP, "https://video.example/v1", "b", folder(), "clip",
                                           fs::path("/usr/bin/ffmpeg"), {}, {}, std::nullopt, RunSettings{},
                                           threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    EXPECT_EQ(read_file(folder() / "clip.mp4").substr(4, 4), "ftyp");
    EXPECT_FALSE(fs::exists(folder() / "clip (recording 1).ts"));  // the MP4 holds all of it
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "The earlier recording was made an MP4: clip.mp4"),
              texts.end());
}

TEST_F(VideoRunTest, BadRequestsAreRefusedBeforeAnythingStarts) {
    VideoRequest r = request("https://video.example/a\nb");
    auto bad = start_video_download(r, threads);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind, ProcErrorKind::BadArgument);
    r = request();
    r.stem = std::string(189, 's');
    auto longer = start_video_download(r, threads);
    ASSERT_FALSE(longer);
    EXPECT_EQ(longer.error().kind, ProcErrorKind::PathTooLong);
    EXPECT_TRUE(runs().empty());
}

// The real yt-dlp on a file served from loopback: the argument lists as a released yt-dlp reads them.
class RealYtdlpRun : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* p : {"/usr/bin/yt-dlp", "/usr/bin/ffmpeg"})
            if (!fs::exists(p)) GTEST_SKIP() << p << " is not installed";
        KZO_SKIP_WITHOUT_NGINX();
        auto started = testing::NginxServer::start();
        ASSERT_TRUE(started) << started.error();
        server.emplace(std::move(*started));
        ASSERT_TRUE(test::make_media(server->root() / "clip.mp4",
                                     test::with(test::av_source(2), {"-c:v", "libx264", "-c:a", "aac"})));
        fs::create_directories(dir.path() / "out");
    }
    // Joins the run before it returns, so the caller's runtime outlives it.
    VideoProgress run(std::optional<OwnFetch> own, std::string path = "/clip.mp4") {
        platform::OwnedThreads threads;
        auto started = start_video_download_simple("/usr/bin/yt-dlp", server->url(path), "b",
                                                   dir.path() / "out", "saved", fs::path("/usr/bin/ffmpeg"),
                                                   {}, {}, std::move(own), RunSettings{}, threads);
        EXPECT_TRUE(started) << (started ? "" : fmt_proc_error(started.error()));
        if (!started) return {};
        EXPECT_TRUE(testing::eventually([&] { return !video_run_snapshot(*started).running(); }, 120s));
        EXPECT_TRUE(testing::eventually([&] { return started->state.use_count() == 1; }, 30s));
        return video_run_snapshot(*started);
    }
    std::string outcome_text(const VideoProgress& p) const {
        if (const auto* f = std::get_if<RunFailed>(&p.outcome)) return engine::run_error_log_text(f->error);
        return p.log.empty() ? "" : p.log.back().text;
    }
    std::optional<testing::NginxServer> server;
    testing::TempDir dir{"real-ytdlp"};
};

TEST_F(RealYtdlpRun, DownloadsTheFileItself) {
    VideoProgress p = run(std::nullopt);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << outcome_text(p);
    const fs::path saved = std::get<RunDone>(p.outcome).path;
    EXPECT_EQ(saved.parent_path(), dir.path() / "out");
    EXPECT_EQ(read_file(saved), read_file(server->root() / "clip.mp4"));
}

TEST_F(RealYtdlpRun, TheProgramFetchesTheFileAndYtdlpTakesIt) {
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    VideoProgress p = run(OwnFetch{&runtime, engine::DownloadOptions{}});
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << outcome_text(p);
    EXPECT_FALSE(p.fetch_refusal) << direct_fetch_refusal(*p.fetch_refusal);
    const fs::path saved = std::get<RunDone>(p.outcome).path;
    EXPECT_EQ(read_file(saved), read_file(server->root() / "clip.mp4"));
}

TEST_F(RealYtdlpRun, AnHlsStreamIsFetchedInPiecesByTheProgramAndMadeAnMp4) {
    fs::create_directories(server->root() / "hls");
    ASSERT_TRUE(
        test::make_media(server->root() / "hls" / "index.m3u8",
                         test::with(test::av_source(4), {"-c:v", "libx264", "-c:a", "aac", "-f", "hls",
                                                         "-hls_time", "1", "-hls_playlist_type", "vod"})));
    platform::Runtime runtime{platform::RuntimeOptions{"kzo-vrun", 2, "kzo-vrun-b", 2, {}}};
    VideoProgress p = run(OwnFetch{&runtime, engine::DownloadOptions{}}, "/hls/index.m3u8");
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << outcome_text(p);
    EXPECT_FALSE(p.fetch_refusal) << direct_fetch_refusal(*p.fetch_refusal);
    const fs::path saved = std::get<RunDone>(p.outcome).path;
    EXPECT_EQ(saved.extension(), ".mp4");
    EXPECT_EQ(read_file(saved).substr(4, 4), "ftyp");
}

}  // namespace
}  // namespace kzo::tools

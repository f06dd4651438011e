// Whole video runs against the scripted yt-dlp stand-in and the real yt-dlp: the run's thread and its owner,
// the streams fetched over the program's own connections and the part server, refused requests.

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
#include "tools/runs/video/own_fetch_step.hpp"
#include "tools/runs/video/tests/video_run_fixture.hpp"
#include "tools/runs/video_settings.hpp"
#include "tools/video/choices.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

using namespace video_run_testing;  // fs, read_file and the time literals with it

TEST_F(VideoRunTest, TheOwnerKeepsTheRunsThreadAndItsJoinEndsTheRun) {
    // The scripted download reports progress once and then hangs, so the run cannot end by itself:
    // only the stop can bring it to its end.
    script("[when --load-info-json]\nout JQVP 10 100 NA 5 137\nhang\n");
    platform::OwnedThreads owner;
    VideoRequest r = request();
    auto run = start_video_download(r, owner);
    ASSERT_TRUE(run);
    // Ten bytes on record show that the download call is running and its output is being read, so
    // the stop below meets a live helper and not the start of the run.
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
    // The order matters: 2025.01.15 is placed first and 2025.02.01 replaces it, so an older
    // version lies beside the one the run uses. After the switch to 2025.03.01 the oldest must be
    // gone, while 2025.02.01, the version just replaced, stays.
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

// Each case stops the run while a helper hangs at a different step ahead of the download. The
// outcome must be a stop, the hanging process must go away and no further helper may start. The
// scripts still hold a working download section, so a run that carried on after the stop would
// show up as one more call.
TEST_F(VideoRunTest, AStopBeforeTheDownloadLeavesNoHelperRunning) {
    const fs::path ffmpeg = dir.path() / "bin" / "ffmpeg";
    fs::create_directories(ffmpeg.parent_path());
    fs::create_symlink(KZO_FAKE_YTDLP, ffmpeg);
    std::ofstream(dir.path() / "chosen.txt")
        << "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() + "\",\"ext\":\"mp4\"}\n";
    // Used by the third case only: the format choice is answered there, which leaves ffmpeg's
    // question about encoders as the one call that hangs.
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
        // The records are emptied for each case because the calls are counted from them: the
        // number of the newest call and the count at the stop must belong to this case alone.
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
        // Records are numbered from 1, so the count of calls is also the number of the newest one:
        // with two calls recorded, the hanging helper's file is run-2.pid. It is waited for
        // separately, as the arguments being recorded does not mean the pid is written yet.
        const fs::path pid_file = records() / ("run-" + std::to_string(runs().size()) + ".pid");
        ASSERT_TRUE(testing::eventually([&] { return fs::exists(pid_file); }, 10s));
        const int pid = std::stoi(read_file(pid_file));
        // Counted while the helper still hangs, to be compared with the count once the run has
        // ended.
        const std::size_t started = runs().size();
        stop_video_run(*run);
        VideoProgress p = finished(*run);
        EXPECT_TRUE(std::holds_alternative<RunStopped>(p.outcome)) << said(p);
        EXPECT_TRUE(testing::eventually([&] { return process_gone(pid); }, 10s));
        EXPECT_EQ(runs().size(), started);  // nothing started after the stop
    }
}

// A refused own fetch is not a failed run. The request asks for one, but the stream is live, so
// yt-dlp downloads it instead: the run ends as done and carries the refusal both as a notice for
// the user and as a value the caller can compare.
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
    // The reason is taken from direct_fetch_refusal and not spelled out, so this check pins the
    // sentence in front of it and the kind of refusal, not the wording of the reason.
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "yt-dlp downloads this video itself: " +
                            direct_fetch_refusal(FetchRefusal{FetchRefusal::Kind::Live, {}})),
              texts.end());
    EXPECT_EQ(video_run_fetch_refusal(*run), (FetchRefusal{FetchRefusal::Kind::Live, {}}));
    EXPECT_TRUE(has(runs().back(), "--no-embed-subs"));  // recorded as a live stream
}

// The script writes two whole streams and a half-made joined file, then fails. The streams cost a
// download, so clip.f137.mp4 and clip.f140.m4a stay and are named in left_files; clip.temp.mp4 is
// of no use and must be deleted. The two calls counted at the end are the look-up and the single
// download.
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

// The helper itself exits with 0, but a process it started still holds the output pipe, so end of
// file does not come with the exit. The run must stop reading after a short while, count the
// download as done and tell the user about it.
TEST_F(VideoRunTest, OutputKeptOpenByAProgramYtdlpStartedIsReadForTwoSecondsMore) {
    script("[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\ngrandchild 20000\nexit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    const auto started = std::chrono::steady_clock::now();
    VideoProgress p = finished(*run);
    // The bound is loose against the two seconds in the test's name: it tells a short further read
    // from a long wait for the other program without failing on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(std::find(texts.begin(), texts.end(),
                        "yt-dlp ended, but a program it started kept its output open: not waited for"),
              texts.end());
}

// The dialog and the run share a slot: the dialog's thread puts the page's JSON there, and the run
// takes it in place of a look-up, provided that the selector and label it was given are still
// among the choices built from that JSON.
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
    // The answer comes 200 ms late so that the run can reach the slot while it is still empty and
    // has to wait for it. The JSON and the state are set under one lock before the notification,
    // so a waiter that sees state 1 also sees the JSON.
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
    // The slot still holds its answer from the first run, so no second dialog thread is needed and
    // the label alone decides. The calls then add up to three: one download from the first run,
    // then a look-up at index 1 and a download from this one.
    r.first_lookup = FirstLookup{choices.front().selector, "gone", false, slot};
    auto again = start_video_download(r, threads);
    ASSERT_TRUE(again);
    ASSERT_TRUE(std::holds_alternative<RunDone>(finished(*again).outcome));
    ASSERT_EQ(runs().size(), 3u);
    EXPECT_TRUE(has(runs()[1], "-J"));
}

TEST_F(VideoRunTest, AnEarlierRecordingUnderTheOutputNameIsKeptAsideFirst) {
    {
        // Four packets of 188 bytes, each a 0x47 byte and 187 bytes of filler, have the shape of
        // an MPEG transport stream. The inner block closes the file, so all 752 bytes are on disk
        // before the run looks at the name.
        std::ofstream earlier(folder() / "clip.mp4", std::ios::binary);
        for (int i = 0; i < 4; ++i) earlier << '\x47' << std::string(187, 'e');
    }
    script("[when --load-info-json]\nwrite mp4 3\nout JQVF {out:mp4}\nexit 0\n");
    auto run = start_video_download(request(), threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    // The sizes tell the files apart: 752 bytes are the recording under its new name, 3 bytes are
    // what the script wrote as the new download.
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
    // The filesize given here is the real size of the served file, 4 << 20 = 4194304 bytes, and
    // the same number is what the wait on total looks for.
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
    // The total is known before any byte has to move, so it does not prove a transfer. Waiting for
    // transferring as well, and then a moment longer, puts the stop in the middle of the fetch.
    ASSERT_TRUE(testing::eventually([&] { return run->streams->transferring.load(); }, 30s));
    std::this_thread::sleep_for(300ms);
    stop_video_run(*run);
    VideoProgress p = finished(*run);
    EXPECT_TRUE(std::holds_alternative<RunStopped>(p.outcome)) << said(p);
    EXPECT_EQ(runs().size(), 2u);  // the join never ran
    EXPECT_FALSE(fs::exists(folder() / "clip.mp4"));
}

// An expired address is asked again for its one format, whatever the run's selector: the page looked up
// anew, yt-dlp told "-f" with the format's id, and its entry taken only from the formats yt-dlp chose.
TEST_F(VideoRunTest, AnExpiredFormatIsAskedAgainByItsIdAndTakenOnlyFromTheChosenFormats) {
    const std::string v137 = R"({"format_id":"137","protocol":"https","url":"https://cdn.example/v.mp4"})";
    struct Case {
        const char* what;
        std::string answer;  // yt-dlp's chosen formats
        bool found;
    } cases[] = {
        {"among the chosen formats", R"({"format_id":"137+140","requested_formats":[)" + v137 + "]}", true},
        {"the answer itself", v137, true},
        {"no chosen format", R"({"format_id":"137","requested_formats":[]})", false},
        {"other chosen formats",
         R"({"format_id":"137","requested_formats":[{"format_id":"136","url":"https://cdn.example/w"}]})",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(records());
        fs::create_directories(records());
        std::ofstream(dir.path() / "answer.txt") << "JQVJ " << c.answer << "\n";
        script("[when *JQVJ]\ncat " + (dir.path() / "answer.txt").string() + "\nexit 0\n");
        OwnFetchInputs in;
        in.ytdlp = KZO_FAKE_YTDLP;
        in.page = "https://video.example/v1";
        // The run's own selector is among the arguments on purpose: the second call must carry "-f
        // 137" in its place, and the checks at the end of the loop make sure that the selector is
        // not passed along as well.
        in.formats_args = {"-f", "bv*[height=720]+ba/b", "-o", (folder() / "clip.%(ext)s").string()};
        const auto entry = (*format_relookup_for(in))("137");
        if (c.found) {
            ASSERT_TRUE(entry) << relookup_failure_text(entry.error());
            EXPECT_EQ(json_str(*entry, "url"), "https://cdn.example/v.mp4");
        } else {
            ASSERT_FALSE(entry);
            EXPECT_EQ(relookup_failure_text(entry.error()), "the page no longer offers format 137");
        }
        const std::vector<Args> all = runs();
        ASSERT_EQ(all.size(), 2u);
        EXPECT_TRUE(has(all[0], "-J"));
        EXPECT_EQ(after(all[1], "-f"), "137");
        EXPECT_FALSE(has(all[1], "bv*[height=720]+ba/b"));
    }
}

TEST(CutPart, ExpectedSizeAndReadAhead) {
    // Returned by value: the parsed document is a temporary that ends with the return statement,
    // so a reference into it would dangle.
    auto formats = [](std::string_view text) { return *json::parse(text)->if_array(); };
    const auto whole = formats(R"([{"filesize":60000000},{"filesize_approx":40000000}])");
    // Exact and approximate sizes are added up and scaled by time: 60000000 + 40000000 bytes over
    // 600 s, of which 60 s are wanted, gives 100000000 * 60 / 600 = 10000000.
    EXPECT_EQ(part_expected_size(whole, 600, Part{60, 120, false}), 10000000u);
    // A part that ends before it starts gives 1, not zero and not a huge number from a negative
    // length.
    EXPECT_EQ(part_expected_size(whole, 600, Part{100, 50, false}), 1u);
    // One format without any size or bitrate makes the whole sum unknown: a figure for the first
    // stream alone would be too low.
    EXPECT_EQ(
        part_expected_size(formats(R"([{"filesize":60000000},{"vcodec":"x"}])"), 600, Part{60, 120, false}),
        std::nullopt);
    // Without a size the bitrate serves: 1000 kbit/s is 125000 bytes a second, and 60 s of it are
    // 7500000 bytes.
    EXPECT_EQ(part_expected_size(formats(R"([{"tbr":1000}])"), 60, Part{0, 60, false}), 7500000u);
    // Without the video's duration there is no share to take, so the sizes alone give no answer.
    EXPECT_EQ(part_expected_size(whole, std::nullopt, Part{0, 60, false}), std::nullopt);
    // The estimate adds a margin to the plain share: 60 of 600 s of 60000000 bytes are 6000000,
    // plus a tenth of that, plus 1 MiB.
    EXPECT_EQ(part_estimate(60000000, 600, Part{0, 60, false}), 6000000u + 600000u + 1048576u);
}

// Checks the path of the data for a part: yt-dlp is handed a loopback address in place of the
// stream's own, and a range asked for there comes back with the bytes nginx holds. curl plays the
// reader that ffmpeg would be.
TEST_F(VideoRunTest, APartIsReadThroughThePartServerOverOurConnections) {
    KZO_SKIP_WITHOUT_NGINX();
    auto server = testing::NginxServer::start();
    ASSERT_TRUE(server) << server.error();
    std::string body;
    // The letters repeat every 26 bytes, so a range served from a slightly wrong offset shows:
    // byte 1000 is an 'm', as 1000 % 26 is 12.
    for (int i = 0; i < 200000; ++i) body += static_cast<char>('a' + i % 26);
    std::ofstream(server->root() / "v.mp4", std::ios::binary) << body;
    std::ofstream(dir.path() / "chosen.txt")
        << "JQVJ {\"filename\":\"" + (folder() / "clip.mp4").string() +
               "\",\"duration\":60,\"ext\":\"mp4\"," +
               "\"requested_formats\":[{\"format_id\":\"137\",\"url\":\"" + server->url("/v.mp4") +
               "\",\"ext\":\"mp4\",\"protocol\":\"http\",\"filesize\":200000}]}\n";
    // The download section first saves the info file it was given and then sleeps before it ends.
    // The sleep keeps the run going, and with it the local address, while curl asks for its range
    // below.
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
    // The file exists as soon as the copy begins, so a short pause lets its content arrive before
    // it is parsed.
    std::this_thread::sleep_for(100ms);
    auto seen = json::parse(read_file(dir.path() / "seen.json"));
    ASSERT_TRUE(seen);
    const std::string local = *seen->find("formats")->if_array()->front().find("url")->if_string();
    EXPECT_TRUE(local.starts_with("http://127.0.0.1:")) << local;
    platform::ProcessSpec curl;
    curl.program = "/usr/bin/curl";
    // HTTP ranges include both ends: 1000-1999 is 1000 bytes, the same as substr(1000, 1000).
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
    // The third call is the download. Its environment must exempt loopback from any proxy, or a
    // proxy set on the machine would be asked for an address that means something only here.
    const std::string env = read_file(records() / "run-3.env");
    EXPECT_NE(env.find("no_proxy=127.0.0.1,localhost"), std::string::npos);
}

// yt-dlp reads its -o argument as a template in which % starts a field, so "%(title)s" in a stem
// would be replaced by the title. The run doubles each % of the folder and the stem and leaves
// only its own %(ext)s as a field; the names on disk keep their single signs.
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
    // The address has the form of an option that would run a command. The look-up must pass it
    // after "--", where yt-dlp takes it as an address, and the download must not pass it at all,
    // since it works from the saved info.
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

// The counterpart of the test that keeps a recording as a .ts file: with a working ffmpeg the
// recording is turned into an MP4 under its own name, so no renamed copy is left beside it.
TEST_F(VideoRunTest, WithFfmpegAnEarlierRecordingUnderTheOutputNameIsMadeAnMp4) {
    if (!test::system_program("ffmpeg") || !test::system_program("ffprobe")) GTEST_SKIP() << "no ffmpeg here";
    ASSERT_TRUE(test::make_media(folder() / "clip.mp4", test::with(test::av_source(2), {"-f", "mpegts"})));
    // This script names the output but writes nothing, so the MP4 found at the end can only have
    // been made from the recording.
    script("[when --load-info-json]\nout JQVF {out:mp4}\nexit 0\n");
    auto run = start_video_download_simple(KZO_FAKE_YTDLP, "https://video.example/v1", "b", folder(), "clip",
                                           fs::path("/usr/bin/ffmpeg"), {}, {}, std::nullopt, RunSettings{},
                                           threads);
    ASSERT_TRUE(run);
    VideoProgress p = finished(*run);
    ASSERT_TRUE(std::holds_alternative<RunDone>(p.outcome)) << said(p);
    // An MP4 file starts with a four-byte box size followed by the box type, so "ftyp" at offset 4
    // tells it from a transport stream, whatever the extension says.
    EXPECT_EQ(read_file(folder() / "clip.mp4").substr(4, 4), "ftyp");
    EXPECT_FALSE(fs::exists(folder() / "clip (recording 1).ts"));  // the MP4 holds all of it
    std::vector<std::string> texts = notices(p);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "The earlier recording was made an MP4: clip.mp4"),
              texts.end());
}

// Both requests are refused by start_video_download itself, through its error and not through a
// run's outcome: a line break in the address is a bad argument, and a stem of 189 characters is
// too long. The empty list of calls shows that not even the look-up was started.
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
    // A skip or a failed assertion here keeps the test body from running, so the bodies can rely
    // on both programs, a running server and clip.mp4 being there.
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
    // Text for a failed check: the error if the run failed, otherwise the last line of its log, or
    // nothing when the log is empty.
    std::string outcome_text(const VideoProgress& p) const {
        if (const auto* f = std::get_if<RunFailed>(&p.outcome)) return engine::run_error_log_text(f->error);
        return p.log.empty() ? "" : p.log.back().text;
    }
    // Optional because the server is started only after the checks for installed programs, and
    // starting it can fail.
    std::optional<testing::NginxServer> server;
    testing::TempDir dir{"real-ytdlp"};
};

// Without an own fetch, yt-dlp does the whole transfer. The result is compared byte for byte with
// the served file, so a changed or cut file would fail even if the run called itself done.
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
    // A done run with the right bytes is not enough here, because a refused fetch also ends well,
    // with yt-dlp downloading by itself. Only the missing refusal shows that the program fetched
    // the file. The text after << is evaluated only when the check fails, and then there is a
    // refusal to read.
    EXPECT_FALSE(p.fetch_refusal) << direct_fetch_refusal(*p.fetch_refusal);
    const fs::path saved = std::get<RunDone>(p.outcome).path;
    EXPECT_EQ(read_file(saved), read_file(server->root() / "clip.mp4"));
}

TEST_F(RealYtdlpRun, AnHlsStreamIsFetchedInPiecesByTheProgramAndMadeAnMp4) {
    fs::create_directories(server->root() / "hls");
    // ffmpeg writes the playlist and its pieces into the served folder. The "vod" type makes it a
    // finished list of all pieces and not a live one, which would be left to yt-dlp.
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
    // The pieces are transport streams, so merely appending them would not give this mark: "ftyp"
    // shows that they were put into a real MP4.
    EXPECT_EQ(read_file(saved).substr(4, 4), "ftyp");
}

}  // namespace
}  // namespace kzo::tools

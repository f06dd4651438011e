// Video downloads on a real headless server with Debian's yt-dlp against nginx on loopback: a video item
// of the list started over the IPC ends Complete with the served file, and one stopped while it runs
// ends Stopped with no helper left running and, deleted, takes only the files its run made.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/tests/core_fixture.hpp"
#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/video_answers.hpp"
#include "model/list_file.hpp"
#include "model/settings.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/process.hpp"
#include "testing/file_attributes.hpp"
#include "testing/headless_process.hpp"
#include "testing/nginx_server.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/server_process.hpp"
#include "testing/video_clips.hpp"
#include "tools/helpers/finders.hpp"

namespace kzo::headless {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::testing::eventually;

// The yt-dlp and ffmpeg processes the test's server started: they inherit its HOME.
std::vector<pid_t> helpers_naming(const fs::path& home, pid_t server) {
    std::vector<pid_t> out;
    std::error_code ec;
    for (fs::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid == server) continue;
        auto cmdline = platform::read_file(it->path() / "cmdline");
        auto environment = platform::read_file(it->path() / "environ");
        const std::string own_home = "HOME=" + home.string() + std::string(1, '\0');
        if (!cmdline || !environment || environment->find(own_home) == std::string::npos) continue;
        if (cmdline->find("yt-dlp") != std::string::npos || cmdline->find("ffmpeg") != std::string::npos)
            out.push_back(pid);
    }
    return out;
}

std::string described(const std::vector<pid_t>& pids) {
    std::string out;
    for (pid_t pid : pids) {
        std::string line = platform::read_file("/proc/" + std::to_string(pid) + "/cmdline").value_or("");
        std::replace(line.begin(), line.end(), '\0', ' ');
        out += std::to_string(pid) + ": " + line + "\n";
    }
    return out;
}

class VideoItems : public testing::ServerFixture {
  protected:
    VideoItems() : ServerFixture("video-items") {}

    void SetUp() override {
        KZO_SKIP_WITHOUT_VIDEO_TOOLS();
        fs::create_directories(downloads);
        fs::create_directories(data);
    }

    // The list file holds stopped video downloads of (address, file name) into the downloads folder, with
    // ids from 1; the Video category saves into `video_folder` when one is given, and `mark` is "Mark
    // downloaded files as coming from the internet".
    void write_list_with_videos(const std::vector<std::pair<std::string, std::string>>& videos,
                                const fs::path& video_folder = {}, bool mark = true) {
        std::vector<model::Item> items;
        for (const auto& [url, file_name] : videos) {
            model::Item& item = items.emplace_back();
            item.id = items.size();
            item.url = url;
            item.file_name = file_name;
            item.dest = downloads / file_name;
            item.status = model::DownloadStatus::Stopped;
            item.video = model::VideoSpec{};
            item.video->selector = "b";
        }
        model::Settings settings = model::default_settings();
        settings.automation_api = true;
        settings.mark_downloads = mark;
        if (!video_folder.empty()) settings.category_dirs.push_back({"Video", video_folder.string()});
        std::vector<const model::Item*> pointers;
        for (const model::Item& item : items) pointers.push_back(&item);
        auto written = kzo::testing::write_list_in(data, settings, pointers, items.size() + 1);
        ASSERT_TRUE(written) << written.error();
    }
    // A browser panel request as the browser host relays it to the server.
    ipc::VideoLookupAnswer panel_ask(ipc::IpcRequest request) {
        request.startup = true;
        auto line = ipc::send_cli_request(request, data / "ipc.json");
        EXPECT_TRUE(line) << (line ? "" : line.error());
        if (!line) return {};
        auto answer = ipc::read_video_lookup_answer(*line);
        EXPECT_TRUE(answer) << *line;
        return answer ? *answer : ipc::VideoLookupAnswer{};
    }

    // How many times the scripted yt-dlp was asked to look a page up.
    int page_lookups() const {
        int lookups = 0;
        for (int n = 1; fs::exists(home.path() / "records" / ("run-" + std::to_string(n) + ".args")); ++n) {
            const std::string args =
                platform::read_file(home.path() / "records" / ("run-" + std::to_string(n) + ".args"))
                    .value_or("");
            if (args.find("\n-J\n") != std::string::npos) ++lookups;
        }
        return lookups;
    }
};

// The finished file records the page it came from only while "Mark downloaded files as coming from the
// internet" is on.
TEST_F(VideoItems, AVideoStartedOverTheIpcEndsCompleteWithTheServedFile) {
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto made = kzo::testing::make_clip(nginx->root(), {"clip.mp4"},
                                        {.size = "64x48", .video_codec = "mpeg4", .sound = false});
    ASSERT_TRUE(made) << made.error();
    const auto served = platform::read_file(nginx->root() / "clip.mp4");
    ASSERT_TRUE(served);
    const std::string url = nginx->url("/clip.mp4");
    const bool attributes = kzo::testing::takes_user_attributes(downloads);
    for (bool mark : {true, false}) {
        SCOPED_TRACE(mark ? "marking on" : "marking off");
        std::error_code ec;
        fs::remove(downloads / "clip.mp4", ec);
        ASSERT_NO_FATAL_FAILURE(write_list_with_videos({{url, "clip.mp4"}}, {}, mark));

        std::optional<kzo::testing::ServerProcess> server;
        ASSERT_NO_FATAL_FAILURE(start_first_until_it_ends(server, url, 90s));
        auto done = row(url);
        ASSERT_TRUE(done);
        EXPECT_EQ(done->status, "Complete") << done->error.value_or("") << server->log();
        EXPECT_EQ(done->path, (downloads / "clip.mp4").string());
        EXPECT_EQ(done->downloaded, served->size());
        EXPECT_EQ(platform::read_file(downloads / "clip.mp4").value_or(""), *served);
        if (attributes) {
            EXPECT_EQ(kzo::testing::file_attribute(downloads / "clip.mp4", "user.xdg.origin.url"),
                      mark ? std::optional<std::string>(url) : std::nullopt);
        }

        server->stop();
        ASSERT_TRUE(server->wait_status());
        auto list = kzo::testing::read_list_in(data);
        ASSERT_TRUE(list) << list.error();
        ASSERT_EQ(list->items.size(), 1u);
        EXPECT_EQ(list->items[0].status, model::DownloadStatus::Complete);
        EXPECT_EQ(list->items[0].dest, downloads / "clip.mp4");
        bool started_line = false;
        for (const model::LogEntry& entry : list->items[0].log)
            started_line |=
                entry.second.starts_with("Started with yt-dlp ") && entry.second.ends_with(" (b)");
        EXPECT_TRUE(started_line);
    }
    if (!attributes) GTEST_SKIP() << "the origin marks unchecked: no user attributes on " << downloads;
}

// One stop while yt-dlp still reads the (slow) page, one while the program's own connections fetch the
// (slow) stream: both end Stopped with no helper left, and deleting them leaves only the user's file.
TEST_F(VideoItems, VideosStoppedWhileTheyRunEndStoppedAndTheirDeletionKeepsTheUsersFile) {
    auto slow = app::testing::slow_nginx_serving("long.mp4", 16, 'v');
    ASSERT_TRUE(slow) << slow.error();
    {
        std::ofstream page(slow->root() / "page.html", std::ios::binary);
        page << "<html><body>" << std::string(8 * 1024 * 1024, ' ') << "</body></html>";
    }
    const std::string page_url = slow->url("/page.html");
    const std::string stream_url = slow->url("/long.mp4");
    ASSERT_NO_FATAL_FAILURE(write_list_with_videos({{page_url, "page.mp4"}, {stream_url, "long.mp4"}}));
    // The user's own file of a run's stem, there before the run.
    ASSERT_TRUE(platform::write_text_file(downloads / "long.txt", "my notes"));

    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    struct Case {
        const char* id;
        std::string url;
        bool bytes_first;  // waits for bytes in the list rather than for yt-dlp
    };
    for (const Case& c : {Case{"1", page_url, false}, Case{"2", stream_url, true}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(line_of(cli({"start", c.id})), std::string(R"({"done":[)") + c.id + R"(],"skipped":[]})");
        ASSERT_TRUE(eventually(
            [&] {
                auto d = row(c.url);
                if (!d || d->status != "Downloading") return false;
                return c.bytes_first ? d->downloaded > 0
                                     : !helpers_naming(home.path(), server->pid()).empty();
            },
            90s))
            << server->log();
        EXPECT_EQ(line_of(cli({"pause", c.id})), std::string(R"({"done":[)") + c.id + R"(],"skipped":[]})");
        ASSERT_TRUE(eventually(
            [&] {
                auto d = row(c.url);
                return d && d->status == "Stopped";
            },
            60s))
            << server->log();
        EXPECT_TRUE(eventually([&] { return helpers_naming(home.path(), server->pid()).empty(); }, 15s))
            << described(helpers_naming(home.path(), server->pid()));
        EXPECT_LT(row(c.url)->downloaded, 16u * 1024 * 1024);
    }

    EXPECT_EQ(line_of(cli({"delete", "1", "2"})), R"({"done":[1,2],"skipped":[]})");
    const auto only_users_file = [&] {
        std::vector<fs::path> left;
        for (const auto& entry : fs::directory_iterator(downloads)) left.push_back(entry.path());
        return left == std::vector<fs::path>{downloads / "long.txt"};
    };
    EXPECT_TRUE(eventually(only_users_file, 60s)) << server->log();
    EXPECT_EQ(platform::read_file(downloads / "long.txt").value_or(""), "my notes");
    server->stop();
    ASSERT_TRUE(server->wait_status());
}

// The scripted stand-in as the user's yt-dlp 2023.03.04: the look-up answers with one MP4 format of
// "Picked clip" at `media`, the format choice names `saved` as its file, and the finishing run needs the
// file the program fetched there.
void install_fake_ytdlp(const fs::path& home, const fs::path& data, const std::string& media,
                        const fs::path& saved) {
    const fs::path program = home / "bin" / "yt-dlp";
    const fs::path fake = std::string(KZO_TEST_BIN_DIR) + "/fake-helpers/yt-dlp";
    ASSERT_TRUE(fs::is_regular_file(fake)) << fake;
    fs::create_directories(program.parent_path());
    fs::create_symlink(fake, program);
    fs::create_directories(home / "records");
    const std::string format =
        R"("format_id":"18","url":")" + media +
        R"(","ext":"mp4","height":360,"vcodec":"avc1","acodec":"mp4a","protocol":"http")";
    ASSERT_TRUE(platform::write_text_file(
        home / "info.json",
        R"({"id":"p1","title":"Picked clip","extractor":"generic","webpage_url":"https://video.example/p1",)"
        R"("duration":12.4,"formats":[{)" +
            format + "}]}"));
    ASSERT_TRUE(platform::write_text_file(
        home / "chosen.txt", R"(JQVJ {"filename":")" + saved.string() + "\", " + format + "}\n"));
    ASSERT_TRUE(platform::write_text_file(home / "script",
                                          "[when --version]\nout 2023.03.04\nexit 0\n"
                                          "[when *JQVJ]\ncat " +
                                              (home / "chosen.txt").string() +
                                              "\nexit 0\n"
                                              "[when -J]\ncat " +
                                              (home / "info.json").string() +
                                              "\nexit 0\n"
                                              "[when --load-info-json]\nneed " +
                                              saved.string() + "\nout JQVF " + saved.string() +
                                              "\nexit 0\n"));
    tools::Programs programs;
    programs.ytdlp = tools::InstalledText{"2023.03.04", program.string()};
    ASSERT_TRUE(tools::write_programs(tools::tools_dir_of(data), programs));
}

// The browser panel's three requests against the server: the look-up's token, its qualities once the
// stand-in answered, and the pick, which adds the video, runs it and ends Complete with the file on disk; a
// second pick of the same quality finds that download and adds nothing.
TEST_F(VideoItems, AQualityPickedInTheBrowserPanelIsDownloadedToTheEnd) {
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string served = kzo::testing::random_bytes(256 * 1024, 31);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "18.mp4", served));
    const fs::path saved = downloads / "Picked clip.mp4";
    ASSERT_NO_FATAL_FAILURE(install_fake_ytdlp(home.path(), data, nginx->url("/18.mp4"), saved));
    ASSERT_NO_FATAL_FAILURE(write_list_with_videos({}, downloads));
    auto server = start_server({}, {"KZO_FAKE_SCRIPT=" + (home.path() / "script").string(),
                                    "KZO_FAKE_RECORD=" + (home.path() / "records").string()});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    const auto ask = [&](ipc::IpcRequest request) { return panel_ask(std::move(request)); };
    const auto look_up_and_pick = [&] {
        ipc::IpcRequest lookup;
        lookup.video_lookup = ipc::VideoLookup{"https://video.example/p1", std::nullopt, std::nullopt};
        const ipc::VideoLookupAnswer pending = ask(lookup);
        EXPECT_TRUE(pending.token) << pending.state;
        ipc::VideoLookupAnswer ready;
        EXPECT_TRUE(eventually(
            [&] {
                ipc::IpcRequest poll;
                poll.video_poll = pending.token.value_or("");
                ready = ask(poll);
                return ready.state != "pending";
            },
            60s));
        EXPECT_EQ(ready.state, "ready") << ready.message.value_or("") << server->log();
        EXPECT_EQ(ready.title, "Picked clip");
        EXPECT_FALSE(ready.choices.empty());
        ipc::IpcRequest pick;
        pick.video_pick = ipc::VideoPick{ready.token.value_or(""), 0, std::nullopt};
        return ask(pick);
    };

    EXPECT_EQ(look_up_and_pick().state, "started");
    std::optional<ipc::DownloadInfo> done;
    ASSERT_TRUE(eventually(
        [&] {
            auto run = cli({"status"});
            auto list = ipc::read_list_answer(line_of(run));
            if (!list || list->downloads.size() != 1) return false;
            done = list->downloads[0];
            return done->status == "Complete" || done->status == "Error";
        },
        90s))
        << server->log();
    EXPECT_EQ(done->status, "Complete") << done->error.value_or("") << server->log();
    EXPECT_EQ(done->url, "https://video.example/p1");
    // Named by the title and the quality's container, in the Video category's folder, fetched over the
    // program's own connections.
    EXPECT_EQ(fs::path(done->path), saved);
    EXPECT_TRUE(platform::read_file(saved) == served);
    EXPECT_NE(nginx->access_log().find("/18.mp4"), std::string::npos);
    // The download started from what the panel's look-up read: the stand-in was asked for the page once.
    EXPECT_EQ(page_lookups(), 1);

    // The same video picked again is the download already in the list.
    EXPECT_EQ(look_up_and_pick().state, "sent");
    auto list = ipc::read_list_answer(line_of(cli({"status"})));
    ASSERT_TRUE(list);
    EXPECT_EQ(list->downloads.size(), 1u);
    server->stop();
    ASSERT_TRUE(server->wait_status());
}

// The panel's requests as the browser host relays them: a Drive page, or a stream of Drive's viewer from
// that page, is the window's and starts no look-up; a quality picked from a server given --downloads is
// saved there, not in the Video category's folder.
TEST_F(VideoItems, DriveVideosGoToTheWindowAndAPickedQualityGoesToTheDownloadsFolder) {
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string served = kzo::testing::random_bytes(64 * 1024, 7);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "18.mp4", served));
    const fs::path given = home.path() / "given";
    fs::create_directories(given);
    const fs::path saved = given / "Picked clip.mp4";
    ASSERT_NO_FATAL_FAILURE(install_fake_ytdlp(home.path(), data, nginx->url("/18.mp4"), saved));
    ASSERT_NO_FATAL_FAILURE(write_list_with_videos({}, downloads));
    auto server = start_server({"--downloads", given.string()},
                               {"KZO_FAKE_SCRIPT=" + (home.path() / "script").string(),
                                "KZO_FAKE_RECORD=" + (home.path() / "records").string()});
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();

    const std::string drive_page = "https://drive.google.com/file/d/1AbCdEfGhIjKlMnOpQrStUvWxYz012345/view";
    struct Case {
        const char* what;
        std::string address;
        std::optional<std::string> referer;
    };
    for (const Case& c : {Case{"the Drive page", drive_page, std::nullopt},
                          Case{"a stream of the Drive viewer",
                               "https://rr3---sn-x.googlevideo.com/videoplayback?id=9", drive_page}}) {
        SCOPED_TRACE(c.what);
        ipc::IpcRequest lookup;
        lookup.video_lookup = ipc::VideoLookup{c.address, std::nullopt, std::string("Drive clip")};
        lookup.page_url = drive_page;
        lookup.referer = c.referer;
        EXPECT_EQ(panel_ask(lookup).state, "use-window");
    }

    ipc::IpcRequest lookup;
    lookup.video_lookup = ipc::VideoLookup{"https://video.example/p1", std::nullopt, std::nullopt};
    lookup.page_url = "https://video.example/p1";
    const ipc::VideoLookupAnswer pending = panel_ask(lookup);
    ipc::VideoLookupAnswer ready;
    ASSERT_TRUE(eventually(
        [&] {
            ipc::IpcRequest poll;
            poll.video_poll = pending.token.value_or("");
            ready = panel_ask(poll);
            return ready.state != "pending";
        },
        60s));
    ASSERT_EQ(ready.state, "ready") << ready.message.value_or("") << server->log();
    ipc::IpcRequest pick;
    pick.video_pick = ipc::VideoPick{ready.token.value_or(""), 0, std::nullopt};
    EXPECT_EQ(panel_ask(pick).state, "started");
    std::optional<ipc::DownloadInfo> done;
    ASSERT_TRUE(eventually(
        [&] {
            auto list = ipc::read_list_answer(line_of(cli({"status"})));
            if (!list || list->downloads.size() != 1) return false;
            done = list->downloads[0];
            return done->status == "Complete" || done->status == "Error";
        },
        90s))
        << server->log();
    EXPECT_EQ(done->status, "Complete") << done->error.value_or("") << server->log();
    EXPECT_EQ(fs::path(done->path), saved);
    EXPECT_TRUE(platform::read_file(saved) == served);
    EXPECT_FALSE(fs::exists(downloads / "Picked clip.mp4"));
    EXPECT_EQ(page_lookups(), 1) << "a Drive link started a look-up";
    server->stop();
    ASSERT_TRUE(server->wait_status());
}

}  // namespace
}  // namespace kzo::headless

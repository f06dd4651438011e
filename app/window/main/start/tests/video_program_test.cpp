// The real window program under Xvfb downloading a video: a page address handed in as the browser hands
// one opens "Download video from a page", which Debian's yt-dlp looks up against a loopback nginx; Download
// Now's file lands in the Video category's folder whole, and ffprobe reads it as the clip it was made as.
// An RSS feed of three clips is a playlist to yt-dlp: with one entry unticked, the other two land and the
// third is never fetched.

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/nginx_server.hpp"
#include "testing/shell_output.hpp"
#include "testing/video_clips.hpp"

namespace kzo::window::start_testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kzo::testing::eventually;

constexpr const char* kFfprobe = "/usr/bin/ffprobe";

// The clip's length as ffprobe reads it, none when it reads no clip.
std::optional<double> probed_seconds(const fs::path& file) {
    const std::string out = kzo::testing::shell_output(std::string(kFfprobe) +
                                                       " -v error -show_entries format=duration -of "
                                                       "default=noprint_wrappers=1:nokey=1 '" +
                                                       file.string() + "' 2>/dev/null");
    try {
        return out.empty() ? std::nullopt : std::optional(std::stod(out));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The program with a Video category folder of its own, handed a page address as the browser hands one.
class VideoProgram : public WindowProgram {
  protected:
    void start_on_page(const std::string& address) {
        fs::create_directories(videos);
        model::Settings settings = model::default_settings();
        settings.category_dirs = {{"General", downloads.string()}, {"Video", videos.string()}};
        ASSERT_NO_FATAL_FAILURE(write_list(data, settings));
        auto started = start();
        ASSERT_TRUE(started) << started.error();
        program.emplace(std::move(*started));
        ASSERT_TRUE(wait_for_window(kTitle, true)) << program->log();
        ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
        ipc::IpcRequest page;
        page.video_page = address;
        ipc::ClientOptions options;
        options.endpoint_file = data / "ipc.json";
        auto answer = ipc::send_ipc_request(page, std::nullopt, options);
        ASSERT_TRUE(answer) << answer.error().text;
    }

    fs::path videos = downloads / "Video";
    std::optional<kzo::testing::ServerProcess> program;
};

// An RSS feed of three clips (one, two and three seconds long) beside them, at "/talks.rss".
void serve_three_talks(const kzo::testing::NginxServer& nginx) {
    const std::vector<std::pair<std::string, std::string>> talks = {
        {"first.mp4", "First talk"}, {"second.mp4", "Second talk"}, {"third.mp4", "Third talk"}};
    std::string items;
    for (std::size_t i = 0; i < talks.size(); ++i) {
        const auto& [file, title] = talks[i];
        auto made = kzo::testing::make_clip(nginx.root(), {file},
                                            {.seconds = 1 + static_cast<int>(i), .size = "64x48"});
        ASSERT_TRUE(made) << made.error();
        items += "<item><title>" + title + "</title><link>" + nginx.url("/" + file) +
                 "</link><enclosure url=\"" + nginx.url("/" + file) +
                 "\" type=\"video/mp4\" length=\"1\"/></item>";
    }
    ASSERT_TRUE(platform::write_text_file(
        nginx.root() / "talks.rss",
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Talks</title><link>" + nginx.url("/") +
            "</link><description>Three talks</description>" + items + "</channel></rss>"));
}

TEST_F(VideoProgram, AVideoPageLookedUpByYtDlpDownloadsAFileFfprobeReads) {
    if (auto missing = kzo::testing::video_tools_missing(true)) GTEST_SKIP() << *missing;
    KZO_SKIP_IF_MISSING(kFfprobe, "ffmpeg");
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    auto made = kzo::testing::make_clip(nginx->root(), {"lecture.mp4"}, {.seconds = 2, .size = "64x48"});
    ASSERT_TRUE(made) << made.error();
    const auto served = platform::read_file(nginx->root() / "lecture.mp4");
    ASSERT_TRUE(served);

    ASSERT_NO_FATAL_FAILURE(start_on_page(nginx->url("/lecture.mp4")));

    // The look-up's qualities are in; Download Now hands the chosen one to the list.
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            const auto ids = windows_titled("Download video from a page", true);
            if (!ids.empty()) id = ids.front();
            const std::string d = access("video-page");
            return !id.empty() && d.find("lecture") != std::string::npos &&
                   line_with(d, "button \"Download Now\"").find("disabled") == std::string::npos &&
                   middle_of("video-page", "button \"Download Now\"").has_value();
        },
        90s))
        << access("video-page") << log_text();
    ASSERT_TRUE(eventually(
        [&] {
            if (windows_titled("Download video from a page", true).empty()) return true;
            (void)click_node("video-page", id, "button \"Download Now\"");
            return false;
        },
        60s, 1s))
        << access("video-page") << log_text();

    fs::path file;
    EXPECT_TRUE(eventually(
        [&] {
            for (const auto& entry : fs::directory_iterator(videos))
                if (entry.path().extension() == ".mp4" &&
                    platform::read_file(entry.path()).value_or("") == *served)
                    file = entry.path();
            return !file.empty();
        },
        120s, 500ms))
        << access() << log_text();
    ASSERT_FALSE(file.empty());
    const std::optional<double> seconds = probed_seconds(file);
    ASSERT_TRUE(seconds) << file;
    EXPECT_NEAR(*seconds, 2.0, 0.3);
    exit_program(*program);
}

TEST_F(VideoProgram, AnRssPlaylistsTickedEntriesDownloadAndTheUntickedOneIsNeverFetched) {
    if (auto missing = kzo::testing::video_tools_missing(true)) GTEST_SKIP() << *missing;
    auto nginx = kzo::testing::NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    ASSERT_NO_FATAL_FAILURE(serve_three_talks(*nginx));

    ASSERT_NO_FATAL_FAILURE(start_on_page(nginx->url("/talks.rss")));

    // The feed is listed as a playlist of three, all ticked.
    std::string id;
    ASSERT_TRUE(eventually(
        [&] {
            const auto ids = windows_titled("Download video from a page", true);
            if (!ids.empty()) id = ids.front();
            return !id.empty() && access("video-page").find("3 of 3 chosen") != std::string::npos;
        },
        90s))
        << access("video-page") << log_text();
    // The third entry unticked by a click on its row; Download Now once the listing has ended.
    ASSERT_TRUE(eventually(
        [&] {
            if (access("video-page").find("2 of 3 chosen") != std::string::npos) return true;
            (void)click_node("video-page", id, "list-item \"Third talk\"");
            return false;
        },
        30s, 1s))
        << access("video-page");
    ASSERT_TRUE(eventually(
        [&] {
            const std::string d = access("video-page");
            return d.find("2 of 3 chosen") != std::string::npos &&
                   line_with(d, "button \"Download Now\"").find("disabled") == std::string::npos;
        },
        90s))
        << access("video-page") << log_text();
    ASSERT_TRUE(eventually(
        [&] {
            if (windows_titled("Download video from a page", true).empty()) return true;
            (void)click_node("video-page", id, "button \"Download Now\"");
            return false;
        },
        60s, 1s))
        << access("video-page") << log_text();

    // The two ticked clips land whole, each under its entry's title.
    const auto landed = [&](const std::string& served_name) {
        const std::string served = platform::read_file(nginx->root() / served_name).value_or("");
        for (const auto& entry : fs::directory_iterator(videos))
            if (entry.path().extension() == ".mp4" &&
                platform::read_file(entry.path()).value_or("") == served)
                return std::optional(entry.path());
        return std::optional<fs::path>();
    };
    EXPECT_TRUE(eventually([&] { return landed("first.mp4") && landed("second.mp4"); }, 120s, 500ms))
        << access() << log_text();
    if (const auto first = landed("first.mp4")) {
        EXPECT_EQ(first->stem(), "First talk");
    }
    EXPECT_FALSE(landed("third.mp4"));
    EXPECT_EQ(nginx->access_log().find("/third.mp4"), std::string::npos) << nginx->access_log();
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window::start_testing

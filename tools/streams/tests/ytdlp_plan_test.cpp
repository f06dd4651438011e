// yt-dlp's own description of HLS and DASH streams that nginx serves on loopback feeds the video reader and
// the stream plan.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "json/reader.hpp"
#include "testing/file_text.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "tools/streams/stream_plan.hpp"
#include "tools/video/info_reader.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

// Fixture that ties three outside programs together: ffmpeg writes a small stream below the nginx
// root, nginx serves it on loopback, and yt-dlp describes the served address. SetUp must finish
// first, because the helpers dereference the optionals without a check. GoogleTest skips the test
// body when SetUp skips or fails fatally, which keeps that sound.
class YtDlpStreams : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        ffmpeg_ = testing::find_program("ffmpeg");
        ytdlp_ = testing::find_program("yt-dlp");
        if (!ffmpeg_) KZO_SKIP_MISSING() << "ffmpeg is not installed";
        if (!ytdlp_) KZO_SKIP_MISSING() << "yt-dlp is not installed";
        auto server = testing::NginxServer::start();
        ASSERT_TRUE(server) << server.error();
        // The server starts only after both tools are found, so a run that will be skipped
        // launches no nginx. The optional lets the fixture exist before there is a server to hold.
        server_.emplace(std::move(*server));
    }

    void make(const std::filesystem::path& folder, std::vector<std::string> output) {
        std::filesystem::create_directories(folder);
        // At 25 frames a second, a keyframe interval of 25 puts a keyframe at every full second.
        // The muxers cut at keyframes, so the one-second segment options in the tests depend on
        // it: the four-second clip yields about four segments.
        std::vector<std::string> args{"-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=320x240:rate=25:duration=4",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=duration=4",
                                      "-c:v",
                                      "libx264",
                                      "-g",
                                      "25",
                                      "-c:a",
                                      "aac",
                                      "-b:v",
                                      "200k"};
        // ffmpeg applies options to the output named after them, so the muxer options and the file
        // name have to come last.
        args.insert(args.end(), output.begin(), output.end());
        const testing::ToolRun run = testing::run_tool(ffmpeg_->string(), args, folder);
        // A fatal assertion needs a void function and leaves only this helper, not the calling
        // test.
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }

    // yt-dlp -J on the address, read as JSON.
    std::string describe(const std::string& address) {
        const std::filesystem::path out = server_->folder() / "info.json";
        // The shell is needed for the redirection into a file. Ignoring the configuration and the
        // cache keeps the result independent of the user's own yt-dlp setup.
        const std::string command =
            "'" + ytdlp_->string() +
            "' -J --no-playlist --no-warnings --ignore-config --no-cache-dir --proxy '' '" + address +
            "' > '" + out.string() + "'";
        const testing::ToolRun run = testing::run_tool("/bin/sh", {"-c", command}, server_->folder());
        // This function returns a string, so it can't use a fatal assertion. After a failed run
        // the caller still gets the file's text, and its own parse check stops the test.
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return read_file(out);
    }

    std::optional<std::filesystem::path> ffmpeg_;
    std::optional<std::filesystem::path> ytdlp_;
    std::optional<testing::NginxServer> server_;
};

TEST_F(YtDlpStreams, HlsFormatsAreMediaPlaylists) {
    make(server_->root() / "hls", {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "index.m3u8"});
    const std::string text = describe(server_->url("/hls/index.m3u8"));
    const auto info = parse_video_info(text);
    ASSERT_TRUE(info) << read_refusal_text(info.error()) << "\n" << text.substr(0, 400);
    ASSERT_FALSE(info->formats.empty()) << text.substr(0, 400);
    EXPECT_TRUE(info->generic_page);
    EXPECT_TRUE(info->formats.front().hls);
    // The same text is parsed twice: the typed info shows what the video reader understood, while
    // stream_plan takes the raw JSON of one format.
    const auto json = json::parse(text);
    ASSERT_TRUE(json);
    const auto* formats = json->find("formats")->if_array();
    ASSERT_TRUE(formats);
    const auto plan = stream_plan(formats->front(), server_->folder() / "out.ts");
    ASSERT_TRUE(plan) << direct_fetch_refusal(plan.error());
    EXPECT_TRUE(std::holds_alternative<fetch::MediaPlaylist>(plan->fetch));
    // ffmpeg wrote a single rendition, so the address given to yt-dlp is already the media
    // playlist and the plan must keep it unchanged.
    EXPECT_EQ(plan->address, server_->url("/hls/index.m3u8"));
}

TEST_F(YtDlpStreams, DashFormatsArePieces) {
    // Mapping video and audio separately gives two representations. With templates on and the
    // timeline off, the manifest doesn't list its segments, so their number has to be worked out
    // from the durations.
    make(server_->root() / "dash", {"-map", "0:v", "-map", "1:a", "-f", "dash", "-seg_duration", "1",
                                    "-use_template", "1", "-use_timeline", "0", "manifest.mpd"});
    const std::string text = describe(server_->url("/dash/manifest.mpd"));
    const auto info = parse_video_info(text);
    ASSERT_TRUE(info) << read_refusal_text(info.error());
    const auto json = json::parse(text);
    ASSERT_TRUE(json);
    const auto* formats = json->find("formats")->if_array();
    ASSERT_TRUE(formats && formats->size() == 2u) << text.substr(0, 400);
    ASSERT_EQ(info->formats.size(), 2u);
    EXPECT_EQ(std::ranges::count_if(info->formats, [](const Format& f) { return f.video && !f.audio; }), 1);
    EXPECT_EQ(std::ranges::count_if(info->formats, [](const Format& f) { return f.audio && !f.video; }), 1);
    for (const json::Value& format : *formats) {
        const auto plan = stream_plan(format, server_->folder() / "part");
        ASSERT_TRUE(plan) << direct_fetch_refusal(plan.error());
        const auto* pieces = std::get_if<fetch::Pieces>(&plan->fetch);
        ASSERT_TRUE(pieces);
        EXPECT_GE(pieces->pieces.size(), 4u) << "an init piece and one per second";
        for (const Piece& piece : pieces->pieces) {
            // Fatal, because the next line cuts this prefix off by its length.
            ASSERT_TRUE(piece.address.starts_with(server_->url("/dash/"))) << piece.address;
            const std::string name = piece.address.substr(server_->url("/dash/").size());
            // Looking the name up on disk proves that the address was expanded to a real segment
            // and that the list doesn't run past the last one.
            EXPECT_TRUE(std::filesystem::exists(server_->root() / "dash" / name)) << piece.address;
        }
    }
}

}  // namespace
}  // namespace kzo::tools

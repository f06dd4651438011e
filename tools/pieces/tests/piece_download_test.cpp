// Streams in pieces from real servers on loopback: HLS and DASH made by ffmpeg and served by nginx,
// AES-128 pieces made by openssl, and a misbehaving server for refusals, renewals and busy answers.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "testing/file_text.hpp"
#include "testing/http_test_server.hpp"
#include "testing/in_language.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "tools/pieces/piece_download.hpp"
#include "tools/streams/playlist_fetch.hpp"

#include <fmt/format.h>

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

namespace fs = std::filesystem;

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

std::vector<fs::path> files_named(const fs::path& folder, std::string_view prefix, std::string_view suffix) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix) && name.ends_with(suffix)) out.push_back(entry.path());
    }
    std::ranges::sort(out);
    return out;
}

std::string joined(const std::vector<fs::path>& files) {
    std::string out;
    for (const auto& file : files) out += read_file(file);
    return out;
}

using kzo::testing::reply_with;

bool has_line(const std::vector<std::string>& log, std::string_view part) {
    return std::ranges::any_of(log,
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

std::string all_lines(const std::vector<std::string>& log) {
    std::string out;
    for (const auto& line : log) out += line + "\n";
    return out;
}

class PieceRuns : public ::testing::Test {
  protected:
    engine::DownloadOptions options() const {
        engine::DownloadOptions o;
        o.retry_delay = std::chrono::milliseconds(10);
        o.connections = 4;
        return o;
    }

    PiecesRequest request(std::vector<Piece> pieces, const fs::path& output, std::string stream = "137") {
        PiecesRequest r;
        r.options = options();
        r.pieces = std::move(pieces);
        r.target = target::Joined{output, std::move(stream)};
        r.state = state_ = std::make_shared<PiecesState>();
        return r;
    }

    PiecesOutcome run(PiecesRequest r) {
        auto out = runtime_.run_on_this_thread(download_pieces(runtime_, std::move(r)));
        if (!out) {
            ADD_FAILURE() << "the run threw";
            return PiecesOutcome{PiecesOutcome::Kind::Failed, 0, std::nullopt};
        }
        return *out;
    }

    std::expected<StreamPieces, MediaPlaylistFailure> playlist(const std::string& address,
                                                               HeaderList headers = {}) {
        StreamPlan plan;
        plan.address = address;
        plan.headers = std::move(headers);
        plan.fetch = fetch::MediaPlaylist{};
        auto out = runtime_.run_on_this_thread(fetch_media_playlist(plan, options()));
        if (!out) {
            ADD_FAILURE() << "the fetch threw: " << platform::describe_exception(out.error());
            return std::unexpected(playlist_failure::NotInPieces{});
        }
        return *out;
    }

    std::vector<std::string> log() const { return piece_log_from(*state_, 0); }

    platform::Runtime runtime_{platform::RuntimeOptions{"kzo-pieces", 2, "kzo-pieces-b", 2, {}}};
    testing::TempDir dir_{"pieces"};
    std::shared_ptr<PiecesState> state_;
};

// HLS and DASH that ffmpeg makes and nginx serves.
class ServedStreams : public PieceRuns {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        ffmpeg_ = testing::find_program("ffmpeg");
        openssl_ = testing::find_program("openssl");
        if (!ffmpeg_) KZO_SKIP_MISSING() << "ffmpeg is not installed";
        if (!openssl_) KZO_SKIP_MISSING() << "openssl is not installed";
    }

    void serve(testing::NginxOptions nginx = {}) {
        auto server = testing::NginxServer::start(nginx);
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
    }

    void make(const fs::path& folder, std::vector<std::string> output, int seconds = 4) {
        fs::create_directories(folder);
        std::vector<std::string> args{"-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "testsrc=size=320x240:rate=25:duration=" + std::to_string(seconds),
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "sine=duration=" + std::to_string(seconds),
                                      "-c:v",
                                      "libx264",
                                      "-g",
                                      "25",
                                      "-c:a",
                                      "aac",
                                      "-b:v",
                                      "300k"};
        args.insert(args.end(), output.begin(), output.end());
        const testing::ToolRun made = testing::run_tool(ffmpeg_->string(), args, folder);
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }

    void make_ts(const fs::path& folder, int seconds = 4) {
        make(folder,
             {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_filename",
              "seg%03d.ts", "index.m3u8"},
             seconds);
    }

    // Fetches the playlist and downloads its pieces into `output`.
    PiecesOutcome fetch(const std::string& path, const fs::path& output) {
        auto pieces = playlist(server_->url(path));
        EXPECT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
        if (!pieces) return PiecesOutcome{PiecesOutcome::Kind::Failed, 0, std::nullopt};
        return run(request(std::move(pieces->pieces), output));
    }

    std::size_t requests_for(std::string_view name) const {
        const std::string access = server_->access_log();
        std::size_t n = 0;
        for (std::size_t at = access.find(name); at != std::string::npos; at = access.find(name, at + 1)) ++n;
        return n;
    }

    std::optional<fs::path> ffmpeg_;
    std::optional<fs::path> openssl_;
    std::optional<testing::NginxServer> server_;
};

TEST_F(ServedStreams, TransportStreamPiecesJoinToTheSegments) {
    serve();
    const fs::path folder = server_->root() / "ts";
    make_ts(folder);
    const fs::path output = dir_.path() / "out.ts";
    const PiecesOutcome outcome = fetch("/ts/index.m3u8", output);
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    const std::string expected = joined(files_named(folder, "seg", ".ts"));
    ASSERT_GT(expected.size(), 10000u);
    EXPECT_EQ(outcome.bytes, expected.size());
    EXPECT_TRUE(read_file(output) == expected);
    EXPECT_FALSE(fs::exists(pieces_folder_for(output)));
    EXPECT_EQ(state_->finished_pieces.load(), files_named(folder, "seg", ".ts").size());
    EXPECT_TRUE(has_line(log(), "pieces, 4 at once, from 127.0.0.1")) << all_lines(log());
}

TEST_F(ServedStreams, FragmentedMp4PiecesStartWithTheirSection) {
    serve();
    const fs::path folder = server_->root() / "fmp4";
    make(folder,
         {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_segment_type", "fmp4",
          "-hls_fmp4_init_filename", "init.mp4", "-hls_segment_filename", "seg%03d.m4s", "index.m3u8"});
    const fs::path output = dir_.path() / "out.mp4";
    const PiecesOutcome outcome = fetch("/fmp4/index.m3u8", output);
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    std::vector<fs::path> files{folder / "init.mp4"};
    for (const auto& f : files_named(folder, "seg", ".m4s")) files.push_back(f);
    EXPECT_TRUE(read_file(output) == joined(files));
}

TEST_F(ServedStreams, ByteRangePiecesOfOneFile) {
    serve();
    const fs::path folder = server_->root() / "single";
    make(folder, {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_flags", "single_file",
                  "index.m3u8"});
    auto pieces = playlist(server_->url("/single/index.m3u8"));
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    ASSERT_GE(pieces->pieces.size(), 3u);
    ASSERT_TRUE(pieces->pieces[1].range);
    const fs::path output = dir_.path() / "out.ts";
    const PiecesOutcome outcome = run(request(pieces->pieces, output));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_TRUE(read_file(output) == read_file(folder / "index.ts"));
    EXPECT_FALSE(has_line(log(), "sends the whole file")) << "nginx honours ranges";
}

// Segments encrypted by openssl: the first with the playlist's IV, the others with their sequence numbers.
TEST_F(ServedStreams, Aes128PiecesAreDecrypted) {
    serve();
    const fs::path clear = server_->root() / "clear";
    make_ts(clear);
    const fs::path folder = server_->root() / "aes";
    fs::create_directories(folder);
    const std::string key_hex = "00112233445566778899aabbccddeeff";
    write_file(folder / "key.bin",
               std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16));
    const auto segments = files_named(clear, "seg", ".ts");
    std::string text = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:2\n#EXT-X-MEDIA-SEQUENCE:5\n";
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string iv = i == 0 ? "000102030405060708090a0b0c0d0e0f" : fmt::format("{:032x}", 5 + i);
        if (i == 0) text += "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x" + iv + "\n";
        if (i == 1) text += "#EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\"\n";
        const std::string name = fmt::format("e{}.ts", i);
        const testing::ToolRun enc =
            testing::run_tool(openssl_->string(),
                              {"enc", "-aes-128-cbc", "-K", key_hex, "-iv", iv, "-in", segments[i].string(),
                               "-out", (folder / name).string()},
                              folder);
        ASSERT_EQ(enc.exit_code, 0) << enc.err;
        text += "#EXTINF:1.0,\n" + name + "\n";
    }
    write_file(folder / "index.m3u8", text + "#EXT-X-ENDLIST\n");
    const fs::path output = dir_.path() / "out.ts";
    const PiecesOutcome outcome = fetch("/aes/index.m3u8", output);
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_TRUE(read_file(output) == joined(segments));
    EXPECT_EQ(requests_for("/aes/key.bin"), 1u) << "one key fetch for every piece that names it";
}

TEST_F(ServedStreams, FfmpegsOwnEncryptionPlaysWhole) {
    const auto ffprobe = testing::find_program("ffprobe");
    if (!ffprobe) KZO_SKIP_MISSING() << "ffprobe is not installed";
    serve();
    const fs::path folder = server_->root() / "own";
    fs::create_directories(folder);
    write_file(folder / "k.key", "0123456789abcdef");
    write_file(folder / "info", "k.key\n" + (folder / "k.key").string() + "\n");
    make(folder, {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-hls_key_info_file",
                  (folder / "info").string(), "index.m3u8"});
    const fs::path output = dir_.path() / "out.ts";
    const PiecesOutcome outcome = fetch("/own/index.m3u8", output);
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    const fs::path probed = dir_.path() / "duration";
    const testing::ToolRun probe = testing::run_tool(
        "/bin/sh",
        {"-c", "'" + ffprobe->string() + "' -v error -show_entries format=duration -of csv=p=0 '" +
                   output.string() + "' > '" + probed.string() + "'"},
        dir_.path());
    ASSERT_EQ(probe.exit_code, 0) << probe.err;
    EXPECT_NEAR(std::stod(read_file(probed)), 4.0, 0.3);
}

TEST_F(ServedStreams, DashFragmentsJoinToTheirStream) {
    serve();
    const fs::path folder = server_->root() / "dash";
    make(folder, {"-map", "0:v", "-f", "dash", "-seg_duration", "1", "-use_template", "1", "-use_timeline",
                  "0", "manifest.mpd"});
    std::vector<fs::path> files{folder / "init-stream0.m4s"};
    for (const auto& f : files_named(folder, "chunk-stream0-", ".m4s")) files.push_back(f);
    ASSERT_GE(files.size(), 4u);
    std::vector<Piece> pieces;
    for (const auto& f : files)
        pieces.push_back(Piece{{}, server_->url("/dash/" + f.filename().string()), {}, 0});
    const fs::path output = dir_.path() / "video.mp4";
    const PiecesOutcome outcome = run(request(pieces, output));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_TRUE(read_file(output) == joined(files));
}

// Stopped half-way at a slow rate, the next run takes the pieces on disk and asks only for the others.
TEST_F(ServedStreams, AStoppedRunResumesFromItsPieces) {
    testing::NginxOptions slow;
    slow.rate_limit = 100000;
    serve(slow);
    const fs::path folder = server_->root() / "slow";
    make_ts(folder, 6);
    auto pieces = playlist(server_->url("/slow/index.m3u8"));
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    const std::size_t count = pieces->pieces.size();
    const fs::path output = dir_.path() / "out.ts";
    PiecesRequest first = request(pieces->pieces, output);
    first.options.connections = 1;
    auto state = state_;
    platform::CancelToken stop = first.cancel;
    std::thread stopper([state, stop] {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (state->finished_pieces.load() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stop.cancel();
    });
    const PiecesOutcome stopped = run(std::move(first));
    stopper.join();
    ASSERT_EQ(stopped.kind, PiecesOutcome::Kind::Stopped) << outcome_failure_text(stopped);
    const std::uint64_t done = state->finished_pieces.load();
    ASSERT_GE(done, 2u);
    ASSERT_LT(done, count);
    EXPECT_FALSE(fs::exists(output));
    EXPECT_TRUE(fs::exists(piece_file_name(pieces_folder_for(output), 0)));

    const PiecesOutcome resumed = run(request(pieces->pieces, output));
    ASSERT_EQ(resumed.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(resumed) << all_lines(log());
    EXPECT_TRUE(read_file(output) == joined(files_named(folder, "seg", ".ts")));
    EXPECT_TRUE(has_line(log(), fmt::format("Resuming: {} of {} pieces on disk", done, count)))
        << all_lines(log());
    EXPECT_EQ(requests_for("/slow/seg000.ts"), 1u);
    EXPECT_EQ(requests_for("/slow/seg001.ts"), 1u);
}

TEST_F(ServedStreams, PiecesOfAnotherListAreFetchedAgain) {
    serve();
    const fs::path folder = server_->root() / "ts";
    make_ts(folder);
    auto pieces = playlist(server_->url("/ts/index.m3u8"));
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    const fs::path output = dir_.path() / "out.ts";
    const fs::path kept = pieces_folder_for(output);
    fs::create_directories(kept);
    write_file(kept / "list", "stream 22\nseg000.ts\nseg001.ts");
    write_file(piece_file_name(kept, 0), "of another quality");
    write_file(piece_file_name(kept, 1), "of another quality");
    const PiecesOutcome outcome = run(request(pieces->pieces, output, "137"));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome);
    EXPECT_TRUE(read_file(output) == joined(files_named(folder, "seg", ".ts")));
    EXPECT_TRUE(has_line(log(),
                         "2 pieces on disk were of another list (another quality, or the playlist changed): "
                         "downloaded again"))
        << all_lines(log());
}

// A server that misbehaves on request.
class FaultServer : public PieceRuns {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        server_ = std::move(*server);
    }

    std::vector<Piece> pieces(std::vector<std::string> paths, testing::HttpTestServer* on = nullptr) {
        std::vector<Piece> out;
        for (const auto& path : paths) out.push_back(Piece{{}, (on ? on : server_.get())->url(path), {}, 0});
        return out;
    }

    std::unique_ptr<testing::HttpTestServer> server_;
};

TEST_F(FaultServer, ARefusedPieceWithoutRenewalFailsTheRun) {
    server_->route("/a.ts", reply_with(200, {}, "aaaa"));
    const PiecesOutcome outcome = run(request(pieces({"/a.ts", "/gone.ts"}), dir_.path() / "o"));
    EXPECT_EQ(outcome.kind, PiecesOutcome::Kind::Failed);
    EXPECT_EQ(outcome_failure_text(outcome), "the piece: the server answered 404");
    EXPECT_TRUE(has_line(log(), "Piece 2: the piece: the server answered 404")) << all_lines(log());
    EXPECT_TRUE(fs::exists(pieces_folder_for(dir_.path() / "o")));
}

// Every connection meets the refusal; one renewal serves them all.
TEST_F(FaultServer, ExpiredAddressesAreRenewedOnce) {
    for (int i = 0; i < 3; ++i)
        server_->route("/new/" + std::to_string(i) + ".ts", reply_with(200, {}, "piece" + std::to_string(i)));
    auto renewals = std::make_shared<std::atomic<int>>(0);
    auto fresh = pieces({"/new/0.ts", "/new/1.ts", "/new/2.ts"});
    PiecesRequest r = request(pieces({"/old/0.ts", "/old/1.ts", "/old/2.ts"}), dir_.path() / "o");
    r.options.connections = 3;
    r.refresher = std::make_shared<const PiecesRefresher>(
        [renewals, fresh]() -> std::expected<std::vector<Piece>, RefreshMiss> {
            renewals->fetch_add(1);
            return fresh;
        });
    const PiecesOutcome outcome = run(std::move(r));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_EQ(read_file(dir_.path() / "o"), "piece0piece1piece2");
    EXPECT_EQ(renewals->load(), 1);
    EXPECT_TRUE(has_line(log(), "Asking yt-dlp for the pieces' new addresses"));
}

TEST_F(FaultServer, ARenewalOfAnotherLengthIsRefused) {
    auto r = request(pieces({"/old/0.ts", "/old/1.ts"}), dir_.path() / "o");
    r.options.connections = 1;
    auto longer = pieces({"/n/0.ts", "/n/1.ts", "/n/2.ts"});
    r.refresher = std::make_shared<const PiecesRefresher>(
        [longer]() -> std::expected<std::vector<Piece>, RefreshMiss> { return longer; });
    const PiecesOutcome outcome = run(std::move(r));
    EXPECT_EQ(outcome.kind, PiecesOutcome::Kind::Failed);
    EXPECT_EQ(outcome_failure_text(outcome), "the piece: the server answered 404");
    EXPECT_TRUE(has_line(log(), "The new list has 3 pieces instead of 2")) << all_lines(log());
}

// The run is stopped while the new list is asked for: the renewal answers with the stop, or with the failure
// of a look-up the stop cut short. Either way the run stops; nothing says it failed.
TEST_F(FaultServer, AStopDuringTheRenewalIsNoFailure) {
    const std::vector<std::expected<std::vector<Piece>, RefreshMiss>> answers = {
        std::unexpected(RefreshStopped{}),
        std::unexpected(RefreshFailure(refresh_failure::Lookup{relookup_failure::Lookup{
            VideoLookupFailure{ProcError{ProcErrorKind::Failed, "yt-dlp", "was stopped"}}}})),
    };
    for (const auto& answer : answers) {
        auto r = request(pieces({"/gone/0.ts", "/gone/1.ts"}), dir_.path() / "o");
        r.options.connections = 1;
        platform::CancelToken stop = r.cancel;
        r.refresher = std::make_shared<const PiecesRefresher>([stop, answer]() mutable {
            stop.cancel();
            return answer;
        });
        const PiecesOutcome outcome = run(std::move(r));
        EXPECT_EQ(outcome.kind, PiecesOutcome::Kind::Stopped)
            << outcome_failure_text(outcome) << all_lines(log());
        EXPECT_FALSE(outcome.failure.has_value());
        EXPECT_FALSE(std::ranges::any_of(log(), [](const std::string& line) { return line == "stopped"; }))
            << all_lines(log());
        EXPECT_TRUE(has_line(log(), "Asking yt-dlp for the pieces' new addresses")) << all_lines(log());
    }
}

TEST_F(FaultServer, AKeyOfTheWrongLengthIsRefused) {
    server_->route("/k", reply_with(200, {}, std::string(32, 'k')));
    server_->route("/p.ts", reply_with(200, {}, std::string(32, 'p')));
    std::vector<Piece> list = pieces({"/p.ts"});
    list[0].key = PieceKey{server_->url("/k"), {}};
    auto r = request(list, dir_.path() / "o");
    r.refresher =
        std::make_shared<const PiecesRefresher>([]() -> std::expected<std::vector<Piece>, RefreshMiss> {
            return std::unexpected(RefreshFailure(refresh_failure::NoAddress{"137"}));
        });
    const PiecesOutcome outcome = run(std::move(r));
    EXPECT_EQ(outcome.kind, PiecesOutcome::Kind::Failed);
    EXPECT_EQ(outcome_failure_text(outcome), "the key is 32 bytes, not 16");
    EXPECT_TRUE(has_line(log(), "Piece 1: the key is 32 bytes, not 16")) << all_lines(log());
    EXPECT_TRUE(has_line(log(), "no address for the stream")) << all_lines(log());
    EXPECT_EQ(state_->received_bytes.load(), 0u) << "the try's bytes are taken back";
}

TEST_F(FaultServer, SignInsStayOffAKeyOnAnotherHost) {
    auto other = testing::HttpTestServer::start();
    ASSERT_TRUE(other) << other.error();
    (*other)->route("/k", reply_with(200, {}, std::string(16, 'k')));
    server_->route("/p.ts", reply_with(200, {}, std::string(16, 'p')));
    std::vector<Piece> list = pieces({"/p.ts"});
    // Another site: "localhost" is not the stream's 127.0.0.1.
    list[0].key = PieceKey{fmt::format("http://localhost:{}/k", (*other)->port()), {}};
    auto r = request(list, dir_.path() / "o");
    r.headers = {{"Cookie", "session=1"}, {"Referer", "http://page.example/"}};
    const PiecesOutcome outcome = run(std::move(r));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    ASSERT_EQ((*other)->request_heads().size(), 1u);
    EXPECT_EQ(testing::head_header((*other)->request_heads()[0], "Cookie"), std::nullopt);
    EXPECT_EQ(testing::head_header((*other)->request_heads()[0], "Referer"), "http://page.example/");
    ASSERT_EQ(server_->request_heads().size(), 1u);
    EXPECT_EQ(testing::head_header(server_->request_heads()[0], "Cookie"), "session=1");
}

TEST_F(FaultServer, AServerIgnoringRangesIsCut) {
    std::string body;
    for (int i = 0; i < 3000; ++i) body += static_cast<char>('a' + i % 26);
    server_->route("/whole.bin", reply_with(200, {}, body));
    std::vector<Piece> list;
    for (std::uint64_t i = 0; i < 3; ++i)
        list.push_back(Piece{ByteRange{i * 1000, 1000}, server_->url("/whole.bin"), {}, 0});
    const PiecesOutcome outcome = run(request(list, dir_.path() / "o"));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_EQ(read_file(dir_.path() / "o"), body);
    EXPECT_EQ(
        std::ranges::count_if(
            log(), [](const std::string& l) { return l.find("sends the whole file") != std::string::npos; }),
        1);
    const auto ranges = server_->request_ranges("/whole.bin");
    EXPECT_EQ(std::ranges::count(ranges, std::optional<std::string>("bytes=1000-1999")), 1);
}

TEST_F(FaultServer, BusyConnectionsCloseAndTheLastOneWaits) {
    testing::TestReply slow = reply_with(200, {}, "busy piece");
    slow.head_delay = std::chrono::milliseconds(300);
    slow.max_concurrent = 1;
    server_->route("/b.ts", slow);
    auto r = request(pieces({"/b.ts", "/b.ts", "/b.ts"}), dir_.path() / "o");
    r.options.connections = 3;
    const PiecesOutcome outcome = run(std::move(r));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_EQ(read_file(dir_.path() / "o"), "busy piecebusy piecebusy piece");
    EXPECT_TRUE(has_line(log(), "the piece: the server answered 503; closed, the others go on"))
        << all_lines(log());
    EXPECT_EQ(server_->peak_concurrency("/b.ts"), 1u);
}

TEST_F(FaultServer, AnUnframedShortPieceIsAskedAgainThenTaken) {
    testing::TestReply cut = reply_with(200, {}, std::string(1000, 0x47));
    cut.chunked = true;
    server_->route("/s.ts", cut);
    auto r = request(pieces({"/s.ts"}), dir_.path() / "o");
    r.options.retry_limit = 1;
    const PiecesOutcome outcome = run(std::move(r));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_EQ(outcome.bytes, 1000u);
    EXPECT_TRUE(has_line(log(), "Connection 1: the piece came short (1000 bytes, no length said); retrying"))
        << all_lines(log());
    EXPECT_EQ(server_->hits("/s.ts"), 2u);
}

TEST_F(FaultServer, APlaylistThatRedirectsIsReadAtItsFinalAddress) {
    server_->route_redirect_chain("/pl", 3,
                                  reply_with(200, {}, "#EXTM3U\n#EXTINF:1,\nseg.ts\n#EXT-X-ENDLIST\n"));
    auto pieces = playlist(server_->url("/pl"));
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    ASSERT_EQ(pieces->pieces.size(), 1u);
    // Read at "/pl/3": from "/pl" itself the piece would be "/seg.ts".
    EXPECT_EQ(pieces->pieces[0].address, server_->url("/pl/seg.ts"));

    server_->route_redirect_chain("/far", 6, reply_with(200, {}, "#EXTM3U\nseg.ts\n#EXT-X-ENDLIST\n"));
    auto too_far = playlist(server_->url("/far"));
    ASSERT_FALSE(too_far);
    EXPECT_EQ(media_playlist_failure_text(too_far.error()), "the playlist: too many redirects");
}

TEST_F(FaultServer, PlaylistRefusalsAndFailures) {
    server_->route("/live.m3u8", reply_with(200, {}, "#EXTM3U\n#EXTINF:1,\nseg.ts\n"));
    server_->route("/down.m3u8", reply_with(404, {}, "no"));
    auto live = playlist(server_->url("/live.m3u8"));
    ASSERT_FALSE(live);
    ASSERT_TRUE(playlist_refusal(live.error()));
    EXPECT_EQ(playlist_refusal(live.error())->kind, FetchRefusal::Kind::Live);
    auto down = playlist(server_->url("/down.m3u8"));
    ASSERT_FALSE(down);
    EXPECT_EQ(media_playlist_failure_text(down.error()), "the playlist: the server answered 404 Not Found");
}

TEST_F(FaultServer, ACrossOriginRedirectDropsTheCookie) {
    auto other = testing::HttpTestServer::start();
    ASSERT_TRUE(other) << other.error();
    (*other)->route("/media.m3u8", reply_with(200, {}, "#EXTM3U\n#EXTINF:1,\nseg.ts\n#EXT-X-ENDLIST\n"));
    server_->route("/pl", reply_with(302, {{"Location", (*other)->url("/media.m3u8")}}, ""));
    auto pieces = playlist(server_->url("/pl"), {{"Cookie", "session=1"}, {"X-Kept", "yes"}});
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    EXPECT_EQ(testing::head_header(server_->request_heads()[0], "Cookie"), "session=1");
    ASSERT_EQ((*other)->request_heads().size(), 1u);
    EXPECT_EQ(testing::head_header((*other)->request_heads()[0], "Cookie"), std::nullopt);
    EXPECT_EQ(testing::head_header((*other)->request_heads()[0], "X-Kept"), "yes");
}

testing::TestReply bot_wall() {
    return reply_with(403, {{"cf-mitigated", "challenge"}}, "checking your browser");
}

// A bot check makes the download go the way a browser connects, for this piece and every later one.
TEST_F(FaultServer, ABotCheckSwitchesTheDownloadToTheBrowserWay) {
    server_->route_sequence("/1.ts", {bot_wall(), reply_with(200, {}, "one")});
    server_->route("/2.ts", reply_with(200, {}, "two"));
    auto r = request(pieces({"/1.ts", "/2.ts"}), dir_.path() / "o");
    r.options.connections = 1;
    const PiecesOutcome outcome = run(std::move(r));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_EQ(read_file(dir_.path() / "o"), "onetwo");
    EXPECT_TRUE(has_line(log(),
                         "127.0.0.1 refused the piece as a program's (403); the pieces go on the way a "
                         "browser connects"))
        << all_lines(log());
    const auto heads = server_->request_heads();
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_NE(testing::head_header(heads[0], "Sec-Fetch-Mode"),
              testing::head_header(heads[1], "Sec-Fetch-Mode"));
    EXPECT_EQ(testing::head_header(heads[1], "Sec-Fetch-Mode"),
              testing::head_header(heads[2], "Sec-Fetch-Mode"))
        << "the second piece goes the browser way at once";
}

TEST_F(FaultServer, ABotCheckOfTheBrowserWayEndsTheRun) {
    server_->route("/1.ts", bot_wall());
    const PiecesOutcome outcome = run(request(pieces({"/1.ts"}), dir_.path() / "o"));
    EXPECT_EQ(outcome.kind, PiecesOutcome::Kind::Failed);
    EXPECT_EQ(outcome_failure_text(outcome),
              "piece 1: the piece: the site's bot check refused it (403), the way a browser connects too");
}

TEST_F(FaultServer, APlaylistBehindABotCheckHandsTheBrowserWayOn) {
    server_->route_sequence("/pl.m3u8",
                            {bot_wall(), reply_with(200, {}, "#EXTM3U\n#EXTINF:1,\ns.ts\n#EXT-X-ENDLIST\n")});
    server_->route("/s.ts", reply_with(200, {}, "piece"));
    auto pieces = playlist(server_->url("/pl.m3u8"));
    ASSERT_TRUE(pieces) << media_playlist_failure_text(pieces.error());
    ASSERT_TRUE(pieces->browser_client);
    auto r = request(pieces->pieces, dir_.path() / "o");
    r.browser_client = pieces->browser_client;
    const PiecesOutcome outcome = run(std::move(r));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_TRUE(has_line(log(), "The pieces go on the way a browser connects, as the playlist did"));
    EXPECT_EQ(server_->hits("/s.ts"), 1u) << "no plain try first";

    server_->route("/walled.m3u8", bot_wall());
    auto walled = playlist(server_->url("/walled.m3u8"));
    ASSERT_FALSE(walled);
    EXPECT_EQ(media_playlist_failure_text(walled.error()), "the playlist: the server answered 403 Forbidden");
}

TEST_F(FaultServer, GalleryFilesLeaveFailuresForGalleryDl) {
    server_->route("/1.jpg", reply_with(200, {}, "one"));
    server_->route("/2.jpg", reply_with(200, {}, "two"));
    PiecesRequest r = request(pieces({"/1.jpg", "/2.jpg", "/3.jpg"}), {});
    r.options.connections = 8;
    r.target = target::Files{{dir_.path() / "1.jpg", dir_.path() / "2.jpg", dir_.path() / "3.jpg"}};
    const PiecesOutcome outcome = run(std::move(r));
    ASSERT_EQ(outcome.kind, PiecesOutcome::Kind::Done) << outcome_failure_text(outcome) << all_lines(log());
    EXPECT_EQ(read_file(dir_.path() / "1.jpg"), "one");
    EXPECT_EQ(read_file(dir_.path() / "2.jpg"), "two");
    EXPECT_FALSE(fs::exists(dir_.path() / "3.jpg"));
    EXPECT_TRUE(has_line(log(), "File 3: the file: the server answered 404; left for gallery-dl"))
        << all_lines(log());
    EXPECT_TRUE(has_line(log(), "3 files, 3 at once")) << all_lines(log());
}

// The run's lines are worded in the interface language as they are written, the failure inside them too;
// the run's own failure stays English for the program's log.
TEST_F(FaultServer, TheLinesOfARunReadInTheInterfaceLanguage) {
    testing::TestReply busy = reply_with(200, {}, "busy piece");
    busy.head_delay = std::chrono::milliseconds(300);
    busy.max_concurrent = 1;
    server_->route("/b.ts", busy);
    testing::TestReply cut = reply_with(200, {}, std::string(1000, 0x47));
    cut.chunked = true;
    server_->route("/s.ts", cut);
    server_->route("/a.ts", reply_with(200, {}, "aaaa"));
    server_->route("/k", reply_with(200, {}, std::string(32, 'k')));
    server_->route("/p.ts", reply_with(200, {}, std::string(32, 'p')));
    const fs::path output = dir_.path() / "o";
    struct Case {
        std::string name;
        std::function<PiecesRequest()> make;
        std::vector<std::string> lines;
        std::string failure;  // English; empty when the run is done
    };
    const Case cases[] = {
        {"refused",
         [&] {
             return request(pieces({"/a.ts", "/gone.ts"}), output);
         },
         {"Stück 2: das Stück: der Server hat mit 404 geantwortet", " gleichzeitig, von 127.0.0.1"},
         "the piece: the server answered 404"},
        {"busy",
         [&] {
             auto r = request(pieces({"/b.ts", "/b.ts", "/b.ts"}), output);
             r.options.connections = 3;
             return r;
         },
         {"3 Stücke, 3 gleichzeitig, von 127.0.0.1",
          ": das Stück: der Server hat mit 503 geantwortet; geschlossen, die anderen machen weiter"},
         ""},
        {"short",
         [&] {
             auto r = request(pieces({"/s.ts"}), output);
             r.options.retry_limit = 1;
             return r;
         },
         {"Verbindung 1: das Stück kam unvollständig an (1000 Bytes, ohne angegebene Länge); neuer Versuch"},
         ""},
        {"files",
         [&] {
             auto r = request(pieces({"/a.ts", "/3.jpg"}), {});
             r.target = target::Files{{dir_.path() / "1.jpg", dir_.path() / "3.jpg"}};
             return r;
         },
         {"2 Dateien, 2 gleichzeitig, von 127.0.0.1",
          "Datei 2: die Datei: der Server hat mit 404 geantwortet; bleibt gallery-dl überlassen"},
         ""},
        {"renewal",
         [&] {
             std::vector<Piece> list = pieces({"/p.ts"});
             list[0].key = PieceKey{server_->url("/k"), {}};
             auto r = request(list, output);
             r.refresher = std::make_shared<const PiecesRefresher>(
                 []() -> std::expected<std::vector<Piece>, RefreshMiss> {
                     return std::unexpected(RefreshFailure(refresh_failure::NoAddress{"137"}));
                 });
             return r;
         },
         {"Stück 1: der Schlüssel hat 32 Bytes statt 16",
          "yt-dlp wird nach den neuen Adressen der Stücke gefragt", "keine Adresse für den Stream"},
         "the key is 32 bytes, not 16"},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        fs::remove_all(pieces_folder_for(output), ec);
        fs::remove(output, ec);
        const PiecesOutcome outcome = testing::worded_in("de", [&] { return run(c.make()); });
        EXPECT_EQ(outcome_failure_text(outcome), c.failure) << c.name;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(has_line(log(), line)) << c.name << "\n" << all_lines(log());
    }
}

TEST_F(FaultServer, RunsThatCannotStart) {
    const struct {
        std::vector<Piece> pieces;
        PiecesTarget target;
        std::string message;
    } cases[] = {
        {{}, target::Joined{dir_.path() / "o", "1"}, "no pieces"},
        {pieces({"/a"}), target::Files{{dir_.path() / "a", dir_.path() / "b"}}, "a file for each piece"},
    };
    for (const auto& c : cases) {
        PiecesRequest r = request(c.pieces, {});
        r.target = c.target;
        const PiecesOutcome outcome = run(std::move(r));
        EXPECT_EQ(outcome.kind, PiecesOutcome::Kind::Failed);
        EXPECT_EQ(outcome_failure_text(outcome), c.message);
    }
    write_file(dir_.path() / "file", "x");
    const PiecesOutcome blocked = run(request(pieces({"/a"}), dir_.path() / "file" / "o"));
    EXPECT_EQ(blocked.kind, PiecesOutcome::Kind::Failed);
    EXPECT_TRUE(outcome_failure_text(blocked).starts_with("Cannot make the pieces' folder: "))
        << outcome_failure_text(blocked);
}

}  // namespace
}  // namespace kzo::tools

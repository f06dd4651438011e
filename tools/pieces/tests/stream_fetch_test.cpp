// A video's streams fetched by the program itself: the pieces of HLS playlists and DASH lists and whole
// files through the engine, from servers on loopback, with the run's record, its stop and its notices.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

#include "engine/failure/failure_texts.hpp"
#include "engine/part/limiter.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "json/reader.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/file_text.hpp"
#include "testing/http_test_server.hpp"
#include "testing/in_language.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/temp_dir.hpp"
#include "tools/pieces/stream_fetch.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

namespace fs = std::filesystem;
using engine::Segment;

// Drives the fetching of streams against local servers and checks its smaller rules on their own.
// In the fixture tests a plan names an address and a target, fetch runs it, and the outcome, the
// target file, the server's log and the notices kept by Record are compared. Record also plays the
// run's stop: its flag is set by the test or after a number of progress reports. The StreamLink
// tests need no server: they unlock a link twice, as the first unlock gives the plan's own address
// and the next one asks the relookup. Language is a global setting, so tests that change it
// directly set English again.
void write_file(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Stands in for the run. The mutex guards the notices and the last reported numbers, while the
// stop flag is atomic because run_stop_asked reads it without the lock. Tests read the plain
// fields directly only once fetch has returned.
class Record : public StreamRunRecord {
  public:
    void record_stream_progress(std::uint64_t done, bool has_total, std::uint64_t total, std::uint64_t,
                                StreamProgress progress) override {
        std::lock_guard lock(mutex_);
        ++reports;
        last_done = done;
        last_has_total = has_total;
        last_total = total;
        last_address = progress.address;
        // Reports are counted over the whole life of the record, not per fetch. A test that
        // fetches again must clear both this limit and the flag, or the next report would stop the
        // run again.
        if (stop_after_reports && reports >= *stop_after_reports) stop = true;
    }
    bool run_stop_asked() const override { return stop.load(); }
    void add_run_notice(std::string text) override {
        std::lock_guard lock(mutex_);
        notices.push_back(std::move(text));
    }
    bool noticed(std::string_view part) const {
        std::lock_guard lock(mutex_);
        return std::ranges::any_of(notices,
                                   [&](const std::string& n) { return n.find(part) != std::string::npos; });
    }
    // Gives the notices one per line, as the message of a failed check.
    std::string all() const {
        std::lock_guard lock(mutex_);
        std::string out;
        for (const auto& n : notices) out += n + "\n";
        return out;
    }

    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex_;
    std::vector<std::string> notices;
    int reports = 0;
    std::uint64_t last_done = 0, last_total = 0;
    bool last_has_total = false;
    std::string last_address;
    std::optional<int> stop_after_reports;
    std::atomic<bool> stop{false};
};

TEST(StreamSizes, SecondsUntil) {
    // The clock counts ticks of 100 ns: the first number is Unix second 0 and 1000 * 10000000
    // ticks make the 1000 seconds after it.
    const std::uint64_t now = 116444736000000000ull + 1000ull * 10000000ull;  // Unix second 1000
    EXPECT_EQ(seconds_until(1030, now), 30u);
    // A time that is already reached gives no value rather than 0, so a caller never sees a wait
    // of no length.
    EXPECT_EQ(seconds_until(1000, now), std::nullopt);
    EXPECT_EQ(seconds_until(999, now), std::nullopt);
    EXPECT_EQ(seconds_until(std::nullopt, now), std::nullopt);
    // Here the clock lies before Unix second 0, where an unsigned subtraction would wrap to a huge
    // number.
    EXPECT_EQ(seconds_until(5, 1000), std::nullopt) << "a clock before 1970";
}

// With all pieces done their own bytes count, whatever the plan said. Before that the average is
// scaled up: 3 of 10 pieces with 3000000 bytes give 10000000. With two done, a plan of 50000 is
// taken over the scaled 10000. The result never falls below what was received, as in the last row,
// where 4 pieces would give 10000 but 99999 bytes have come. With no piece done and no plan there
// is no estimate.
TEST(StreamSizes, EstimatesOfStreamsInPieces) {
    const struct {
        std::uint64_t count, done, bytes, received;
        std::optional<std::uint64_t> plan, estimate;
    } cases[] = {
        {10, 10, 9000, 9000, 5, 9000},
        {10, 3, 3000000, 3000000, std::nullopt, 10000000},
        {10, 3, 3000000, 4000000, 1, 10000000},
        {10, 2, 2000, 2500, 50000, 50000},
        {10, 1, 1000, 1200, std::nullopt, 10000},
        {10, 0, 0, 700, 400, 700},
        {10, 0, 0, 700, std::nullopt, std::nullopt},
        {10, 4, 4000, 99999, std::nullopt, 99999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pieces_size_estimate(c.count, c.done, c.bytes, c.received, c.plan), c.estimate)
            << c.count << " " << c.done << " " << c.bytes;
}

TEST(StreamSizes, SegmentsOverTheWholeVideo) {
    const std::vector<std::optional<std::uint64_t>> expected{100, std::nullopt, 50, 0};
    // Stream 1 is the running one. Stream 0 lies before it and shows as full, 0 to 100, and the
    // running stream's segments move up by those 100 bytes. Its own size is unknown and counts as
    // 0, so stream 2 starts at 100 as well and ends at 150. Stream 3 has size 0 and gets no
    // segment.
    const auto segments = run_segments(expected, 1, {Segment{0, 5, 10}, Segment{10, 10, 20}});
    const std::vector<Segment> want{{0, 100, 100}, {100, 105, 110}, {110, 110, 120}, {100, 100, 150}};
    EXPECT_EQ(segments, want);
    // Each of the four pieces gets an equal 25 of the 100 bytes, whatever its real size. 5 of 20
    // bytes fill a quarter, 25 + 6 = 31 after rounding down. A piece that has begun but has no
    // known size shows half full, 50 + 12 = 62, and one that has not begun stays at its start.
    const auto pieces = piece_segments(100, {PieceProgress{10, 10}, PieceProgress{5, 20},
                                             PieceProgress{3, std::nullopt}, PieceProgress{0, std::nullopt}});
    const std::vector<Segment> per_piece{{0, 25, 25}, {25, 31, 50}, {50, 62, 75}, {75, 75, 100}};
    EXPECT_EQ(pieces, per_piece);
    StreamPlan a, b;
    a.size = 7;
    // Each stream takes the one size that is known for it: the first from its plan, the second
    // from the other list.
    EXPECT_EQ(expected_stream_sizes({a, b}, {std::nullopt, 9}),
              (std::vector<std::optional<std::uint64_t>>{7, 9}));
}

// A refusal's number depends on its own kind, while done, stopped and failed have fixed ones. The
// live playlist further down is a refusal with the number 0.
TEST(StreamSizes, OutcomeNumbers) {
    EXPECT_EQ((FetchOutcome{FetchOutcome::Kind::Refused, FetchRefusal{FetchRefusal::Kind::Protected, {}}, {}})
                  .number(),
              3);
    EXPECT_EQ((FetchOutcome{FetchOutcome::Kind::Done, std::nullopt, {}}).number(), 5);
    EXPECT_EQ((FetchOutcome{FetchOutcome::Kind::Stopped, std::nullopt, {}}).number(), 6);
    EXPECT_EQ((FetchOutcome{FetchOutcome::Kind::Failed, std::nullopt, stream_failure::EngineLost{}}).number(),
              7);
}

// What belongs to the stream replaces what the run was given: its chunk size and rate are used,
// and the run's referer and body are left out of the stream's request. Of two agent headers the
// first one wins, and its name is matched without regard to case.
TEST(StreamOptions, TheStreamsAgentRateAndChunksWin) {
    engine::DownloadOptions run;
    run.extras.referer = "http://page/";
    run.extras.body = "posted";
    StreamPlan plan;
    plan.headers = {{"Accept", "*/*"}, {"USER-agent", "X"}, {"User-Agent", "Y"}};
    plan.fetch = fetch::OneFile{65536};
    const auto options = engine_stream_options(run, plan, 5000);
    EXPECT_EQ(options.effective_user_agent(), "X");
    EXPECT_EQ(options.chunk_size, 65536u);
    EXPECT_EQ(options.speed_limit.rate(), 5000u);
    EXPECT_FALSE(options.extras.referer);
    EXPECT_FALSE(options.extras.body);
    EXPECT_EQ(engine_stream_options(run, StreamPlan{}, std::nullopt).speed_limit.rate(), std::nullopt);
}

// The limit is kept in the control and in the limiter that the transfers use, and the two must
// agree after a change. A limit of 0 means no limit, not a standstill.
TEST(StreamControls, LimitAndStop) {
    auto control = new_stream_control();
    EXPECT_EQ(current_speed_limit(*control), std::nullopt);
    EXPECT_EQ(engine::limiter_rate(control->limiter), std::nullopt);
    set_video_speed_limit(*control, 4096);
    EXPECT_EQ(current_speed_limit(*control), 4096u);
    EXPECT_EQ(engine::limiter_rate(control->limiter), 4096u);
    set_video_speed_limit(*control, 0);
    EXPECT_EQ(current_speed_limit(*control), std::nullopt);
    platform::CancelToken pieces;
    set_pieces_cancel(*control, pieces);
    cancel_stream_tasks(*control);
    EXPECT_TRUE(pieces.is_cancelled());
    // Cancelling a second time must do no harm, as a stop may be asked for more than once.
    cancel_stream_tasks(*control);
}

// Gives each test a web server with its own root folder, a temporary target folder and one control
// and record. Both of these live through several fetches in one test, so a limit set once or a
// notice given earlier is still there for the next fetch.
class StreamFetch : public ::testing::Test {
  protected:
    // A skip here also skips the test body, so the bodies may use ffmpeg_ and server_ without
    // asking whether they are set.
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        ffmpeg_ = testing::find_program("ffmpeg");
        if (!ffmpeg_) KZO_SKIP_MISSING() << "ffmpeg is not installed";
        auto server = testing::NginxServer::start();
        ASSERT_TRUE(server) << server.error();
        server_.emplace(std::move(*server));
        // Keeps the tests with failing requests short, since retries would otherwise wait for the
        // normal delay.
        options_.retry_delay = std::chrono::milliseconds(10);
    }

    // Runs ffmpeg inside the folder, so the playlist names its segments relative to itself and can
    // be copied elsewhere. At 25 frames a second, a key frame every 25 frames lets the segments be
    // cut each second, so 4 seconds give the 4 pieces that a test counts. The vod type gives a
    // finished playlist, not a live one.
    void make_hls(const fs::path& folder, int seconds = 4) {
        fs::create_directories(folder);
        const testing::ToolRun made =
            testing::run_tool(ffmpeg_->string(),
                              {"-hide_banner",
                               "-loglevel",
                               "error",
                               "-f",
                               "lavfi",
                               "-i",
                               "testsrc=size=320x240:rate=25:duration=" + std::to_string(seconds),
                               "-c:v",
                               "libx264",
                               "-g",
                               "25",
                               "-b:v",
                               "300k",
                               "-f",
                               "hls",
                               "-hls_time",
                               "1",
                               "-hls_playlist_type",
                               "vod",
                               "-hls_segment_filename",
                               "seg%03d.ts",
                               "index.m3u8"},
                              folder);
        ASSERT_EQ(made.exit_code, 0) << made.err;
    }

    // Builds the expected output from what the server holds. A folder is listed in no fixed order,
    // so the names are sorted; their three-digit numbers make that the playing order.
    std::string segments(const fs::path& folder) const {
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".ts") files.push_back(e.path());
        std::ranges::sort(files);
        std::string out;
        for (const auto& f : files) out += read_file(f);
        return out;
    }

    // Sets no size, so the fetch has nothing to compare a file already at the target with.
    StreamPlan hls_plan(const std::string& path, const fs::path& target, std::string id = "137") {
        StreamPlan plan;
        plan.format_id = std::move(id);
        plan.path = target;
        plan.address = server_->url(path);
        plan.fetch = fetch::MediaPlaylist{};
        return plan;
    }

    // Without a relookup of its own, a test gets one that says the format is gone, so a renewal
    // then fails instead of reaching yt-dlp. The setup is built anew on each call, which lets a
    // test change options_ between two fetches.
    FetchOutcome fetch(const std::vector<StreamPlan>& plans,
                       std::shared_ptr<const FormatRelookup> relookup = nullptr) {
        StreamFetchSetup setup{runtime_, options_, control_};
        if (!relookup)
            relookup = std::make_shared<const FormatRelookup>(
                [](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
                    return std::unexpected(relookup_failure::Gone{id});
                });
        return fetch_streams(plans, setup, *net::Url::parse(server_->url("/page")), relookup, record_);
    }

    platform::Runtime runtime_{platform::RuntimeOptions{"kzo-streams", 2, "kzo-streams-b", 2, {}}};
    engine::DownloadOptions options_;
    std::shared_ptr<StreamControl> control_ = new_stream_control();
    Record record_;
    testing::TempDir dir_{"streams"};
    std::optional<fs::path> ffmpeg_;
    std::optional<testing::NginxServer> server_;
};

TEST_F(StreamFetch, APlaylistAndAWholeFileOneAfterTheOther) {
    make_hls(server_->root() / "v");
    write_file(server_->root() / "audio.m4a", std::string(300000, 'a'));
    StreamPlan audio;
    audio.format_id = "140";
    // The folder `out` does not exist yet; the fetch has to create it for both streams.
    audio.path = dir_.path() / "out" / "video.f140.m4a";
    audio.address = server_->url("/audio.m4a");
    audio.size = 300000;
    audio.size_exact = true;
    audio.fetch = fetch::OneFile{};
    const StreamPlan video = hls_plan("/v/index.m3u8", dir_.path() / "out" / "video.f137.ts");
    const FetchOutcome outcome = fetch({video, audio});
    ASSERT_EQ(outcome.kind, FetchOutcome::Kind::Done) << fetch_failure_text(outcome) << record_.all();
    // Compared inside EXPECT_TRUE so that a mismatch does not print whole video files.
    EXPECT_TRUE(read_file(video.path) == segments(server_->root() / "v"));
    EXPECT_EQ(read_file(audio.path), std::string(300000, 'a'));
    EXPECT_TRUE(record_.noticed(fmt::format("Format 137: 4 pieces joined into {}", video.path.string())))
        << record_.all();
    EXPECT_TRUE(record_.last_has_total);
    // At the end the total is the sum of both streams, including the video, whose plan gave no
    // size.
    EXPECT_EQ(record_.last_total, fs::file_size(video.path) + 300000);
    // After the fetch the control holds nothing of it: no transfer is marked as running and no
    // token of the pieces is left for a later stop to cancel.
    EXPECT_FALSE(control_->transferring.load());
    EXPECT_EQ(control_->pieces_stop, std::nullopt);
}

// An empty plan list is done at once. For the other plan a file at the target is enough, whatever
// it contains, because no exact size speaks against it. Neither the announced wait nor the
// playlist request may happen for such a stream.
TEST_F(StreamFetch, StreamsInPlaceAreNotFetchedAgain) {
    EXPECT_EQ(fetch({}).kind, FetchOutcome::Kind::Done);
    make_hls(server_->root() / "v");
    StreamPlan plan = hls_plan("/v/index.m3u8", dir_.path() / "video.ts");
    plan.available_at = 4102444800;  // far ahead: a wait would show
    write_file(plan.path, "fetched before");
    EXPECT_EQ(fetch({plan}).kind, FetchOutcome::Kind::Done);
    EXPECT_EQ(read_file(plan.path), "fetched before");
    EXPECT_EQ(server_->access_log().find("index.m3u8"), std::string::npos);
    EXPECT_TRUE(record_.notices.empty()) << record_.all();
}

// The file in place has 18 bytes and the plan says exactly 5000, so it cannot be this stream. It
// is renamed, with the addition before its extension, and not overwritten.
TEST_F(StreamFetch, AStreamOfAnotherExactSizeIsKeptAsideAndFetched) {
    write_file(server_->root() / "a.m4a", std::string(5000, 'a'));
    StreamPlan plan;
    plan.format_id = "140";
    plan.path = dir_.path() / "a.m4a";
    plan.address = server_->url("/a.m4a");
    plan.size = 5000;
    plan.size_exact = true;
    write_file(plan.path, "an older recording");
    ASSERT_EQ(fetch({plan}).kind, FetchOutcome::Kind::Done) << record_.all();
    EXPECT_EQ(read_file(plan.path), std::string(5000, 'a'));
    EXPECT_EQ(read_file(dir_.path() / "a (recording 1).m4a"), "an older recording");
}

TEST_F(StreamFetch, AStoppedStreamResumesFromItsPieces) {
    make_hls(server_->root() / "v", 8);
    const StreamPlan plan = hls_plan("/v/index.m3u8", dir_.path() / "video.ts");
    // One connection and 60000 bytes a second slow the fetch down, so that the stop at the third
    // report comes after the first piece is complete but before the last one is.
    options_.connections = 1;
    limiter_set_rate(control_->limiter, std::optional<std::uint64_t>(60000));
    record_.stop_after_reports = 3;
    EXPECT_EQ(fetch({plan}).kind, FetchOutcome::Kind::Stopped) << record_.all();
    EXPECT_FALSE(fs::exists(plan.path));
    ASSERT_TRUE(fs::exists(pieces_folder_for(plan.path) / "000000")) << record_.all();
    // Three things would hold back the second fetch: the flag, the report limit that has already
    // been reached, and the slow rate in the shared limiter.
    record_.stop = false;
    record_.stop_after_reports.reset();
    limiter_set_rate(control_->limiter, std::nullopt);
    ASSERT_EQ(fetch({plan}).kind, FetchOutcome::Kind::Done) << record_.all();
    EXPECT_TRUE(read_file(plan.path) == segments(server_->root() / "v"));
    EXPECT_TRUE(record_.noticed("Format 137: Resuming: ")) << record_.all();
}

// The list has no #EXT-X-ENDLIST, so more pieces may still be added to it: it is refused, which is
// a decision and not an error. A playlist the server does not have is a failure, worded with what
// the server answered.
TEST_F(StreamFetch, LiveAndMissingPlaylists) {
    write_file(server_->root() / "live.m3u8", "#EXTM3U\n#EXTINF:1,\nseg.ts\n");
    const FetchOutcome live = fetch({hls_plan("/live.m3u8", dir_.path() / "a.ts")});
    EXPECT_EQ(live.kind, FetchOutcome::Kind::Refused);
    EXPECT_EQ(live.number(), 0);
    const FetchOutcome missing = fetch({hls_plan("/none.m3u8", dir_.path() / "b.ts")});
    EXPECT_EQ(missing.kind, FetchOutcome::Kind::Failed);
    EXPECT_EQ(fetch_failure_text(missing), "the playlist: the server answered 404 Not Found");
}

// Pieces whose addresses expired: the run asks the format again and reads its new playlist.
TEST_F(StreamFetch, ExpiredPiecesAreRenewedThroughTheRelookup) {
    make_hls(server_->root() / "new");
    std::string old_list = read_file(server_->root() / "new" / "index.m3u8");
    fs::create_directories(server_->root() / "old");
    write_file(server_->root() / "old" / "index.m3u8", old_list);  // its pieces are not there: 404
    // Shared with the lambda and atomic, since the relookup may be called from a thread of the
    // runtime.
    auto asked = std::make_shared<std::atomic<int>>(0);
    const std::string fresh = server_->url("/new/index.m3u8");
    auto relookup = std::make_shared<const FormatRelookup>(
        [asked, fresh](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
            asked->fetch_add(1);
            // The answer has the shape of one format entry from yt-dlp, under the id that was
            // asked for. The doubled braces are fmt's way to write a single one.
            auto value = json::parse(
                fmt::format(R"({{"format_id":"{}","protocol":"m3u8_native","url":"{}"}})", id, fresh));
            if (!value) return std::unexpected(relookup_failure::Formats{});
            return std::move(*value);
        });
    const StreamPlan plan = hls_plan("/old/index.m3u8", dir_.path() / "video.ts");
    const FetchOutcome outcome = fetch({plan}, relookup);
    ASSERT_EQ(outcome.kind, FetchOutcome::Kind::Done) << fetch_failure_text(outcome) << record_.all();
    // None of the four old pieces exists, yet yt-dlp is asked once: one answer brings the new
    // addresses for all of them.
    EXPECT_EQ(asked->load(), 1);
    EXPECT_TRUE(read_file(plan.path) == segments(server_->root() / "new"));
    EXPECT_TRUE(record_.noticed("Format 137: Asking yt-dlp for the pieces' new addresses")) << record_.all();
}

// The outcome keeps the server's answer that led to the renewal. Why the renewal itself failed is
// told in a notice, so neither reason hides the other.
TEST_F(StreamFetch, AFailedRenewalEndsTheFetchWithTheRefusal) {
    make_hls(server_->root() / "new");
    fs::create_directories(server_->root() / "old");
    write_file(server_->root() / "old" / "index.m3u8", read_file(server_->root() / "new" / "index.m3u8"));
    const StreamPlan plan = hls_plan("/old/index.m3u8", dir_.path() / "video.ts");
    const FetchOutcome outcome = fetch({plan});
    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Failed);
    EXPECT_EQ(fetch_failure_text(outcome), "the piece: the server answered 404");
    EXPECT_TRUE(record_.noticed("Format 137: the page no longer offers format 137")) << record_.all();
}

TEST_F(StreamFetch, AStopDuringTheAnnouncedWaitEndsTheFetch) {
    StreamPlan plan = hls_plan("/v/index.m3u8", dir_.path() / "video.ts");
    // Whole seconds, rounded down. Another second may begin before the fetch reads the clock,
    // which is why 29 s is accepted below as well as 30 s.
    const std::uint64_t unix_now = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
    plan.available_at = unix_now + 30;
    std::thread stopper([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        record_.stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const FetchOutcome outcome = fetch({plan});
    // Joined before the checks, because destroying a thread that is still joinable would end the
    // program.
    stopper.join();
    EXPECT_EQ(outcome.kind, FetchOutcome::Kind::Stopped);
    // The stop comes after 300 ms of a 30 second wait, so the wait must look at the flag often and
    // cannot sleep through to its end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_TRUE(record_.noticed("s before the streams, as the site requires (yt-dlp waits as long)"))
        << record_.all();
    EXPECT_TRUE(record_.noticed("Waiting 30 s") || record_.noticed("Waiting 29 s")) << record_.all();
    // The wait comes before the first request, so not even the playlist may have been asked for.
    EXPECT_EQ(server_->access_log().find("index.m3u8"), std::string::npos);
}

// A renewal is held to the same rule as a first playlist: a list without an end is refused. The
// error is one of several types, and this one must be a real failure, not RefreshStopped.
TEST_F(StreamFetch, ARenewedPlaylistStillRecordingIsRefused) {
    write_file(server_->root() / "live.m3u8", "#EXTM3U\n#EXTINF:1,\nseg.ts\n");
    const std::string live = server_->url("/live.m3u8");
    auto relookup = std::make_shared<const FormatRelookup>(
        [live](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
            auto value =
                json::parse(fmt::format(R"({{"format_id":"{}","protocol":"m3u8","url":"{}"}})", id, live));
            return std::move(*value);
        });
    PiecesRefresh refresh{runtime_, options_, "137", relookup, platform::CancelToken()};
    const auto renewed = refresh_pieces(refresh);
    ASSERT_FALSE(renewed);
    ASSERT_TRUE(std::holds_alternative<RefreshFailure>(renewed.error()));
    EXPECT_EQ(refresh_failure_text(std::get<RefreshFailure>(renewed.error())),
              "a live stream still being recorded");
}

// Answers with an address that becomes available only far in the future, so whoever uses it has to
// wait and only a stop can end the test. The address is captured by value because the function
// lives longer than this call.
std::shared_ptr<const FormatRelookup> relookup_for_later(std::string address) {
    return std::make_shared<const FormatRelookup>(
        [address](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
            auto value = json::parse(fmt::format(
                R"({{"format_id":"{}","protocol":"m3u8_native","url":"{}","available_at":4102444800}})", id,
                address));
            return std::move(*value);
        });
}

// yt-dlp's new list is only for later, and the run stops while the renewal waits: a stop, no failure.
TEST(StreamRenewals, AStopWhileTheRenewalWaitsIsNoFailure) {
    platform::Runtime runtime(platform::RuntimeOptions{"kzo-renew", 1, "kzo-renew-b", 1, {}});
    platform::CancelToken stop;
    // Cancelled before the renewal starts, so the wait must notice a stop that is already there
    // and the test needs no second thread.
    stop.cancel();
    PiecesRefresh refresh{runtime, {}, "137", relookup_for_later("http://127.0.0.1:9/pl.m3u8"), stop};
    const auto renewed = refresh_pieces(refresh);
    ASSERT_FALSE(renewed);
    EXPECT_TRUE(std::holds_alternative<RefreshStopped>(renewed.error()));
}

// The same for a stream fetched as one file: the engine's download stops, it does not fail.
TEST(StreamLinks, AStopWhileTheNewAddressWaitsStopsTheDownload) {
    platform::Runtime runtime(platform::RuntimeOptions{"kzo-link", 1, "kzo-link-b", 1, {}});
    const auto first = stream_link_for(*net::Url::parse("http://old.example/v.mp4"), {}, 5);
    auto link =
        std::make_shared<StreamLink>(runtime, 5, "22", relookup_for_later("http://new.example/v.mp4"), first);
    platform::CancelToken cancel;
    // Goes through the engine's own unlock_link, so the check covers what the engine makes of a
    // stopped renewal and not just what the link returns.
    auto unlock = [&] {
        auto out = runtime.run_on_this_thread(engine::unlock_link(link, first.address, nullptr, cancel, 5));
        return std::move(*out);
    };
    ASSERT_TRUE(unlock()) << "the plan's own address first";
    // The copied token shares its state with the one given to the engine, so cancelling it here
    // ends the wait there. The 200 ms let the second unlock get as far as waiting.
    std::thread stopper([cancel]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        cancel.cancel();
    });
    const auto renewed = unlock();
    stopper.join();
    ASSERT_FALSE(renewed);
    // Must be Cancelled: a service fault here would show the user a failure where he asked for a
    // stop.
    EXPECT_TRUE(renewed.error().get<net::fail::Cancelled>()) << engine::failure_log_text(renewed.error());
}

// The address expires half-way and yt-dlp's new one serves a file of another exact size: the stream starts
// over.
TEST_F(StreamFetch, ARenewedAddressOfAnotherFileStartsTheStreamOver) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    testing::TestReply first;
    // The server sends 20000 of the 50000 bytes and drops the connection. The next request to this
    // address gets a 404, which is how an expired address looks in the middle of a transfer.
    first.body = std::string(50000, '1');
    first.ranges = true;
    first.drop_after = 20000;
    (*server)->route("/v1.bin", first);
    testing::TestReply gone;
    gone.status = 404;
    (*server)->route_change_after("/v1.bin", 1, gone);
    testing::TestReply second;
    second.body = std::string(60000, '2');
    second.ranges = true;
    (*server)->route("/v2.bin", second);
    const std::string fresh = (*server)->url("/v2.bin");
    auto relookup = std::make_shared<const FormatRelookup>(
        [fresh](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
            // The size is given as exact, 60000 against the plan's 50000, which is what tells the
            // fetch that this is another file.
            auto value =
                json::parse(fmt::format(R"({{"format_id":"{}","url":"{}","filesize":60000}})", id, fresh));
            return std::move(*value);
        });
    StreamPlan plan;
    plan.format_id = "22";
    plan.path = dir_.path() / "v.mp4";
    plan.address = (*server)->url("/v1.bin");
    plan.size = 50000;
    plan.size_exact = true;
    plan.fetch = fetch::OneFile{};
    // With one connection the requests come one after the other, so the first gets the data and
    // the second the 404. The gap of 0 lets the renewal follow without a pause.
    options_.connections = 1;
    options_.reunlock.gap = std::chrono::milliseconds(0);
    const FetchOutcome outcome = fetch({plan}, relookup);
    ASSERT_EQ(outcome.kind, FetchOutcome::Kind::Done) << fetch_failure_text(outcome) << record_.all();
    // Not one '1' may be left: going on from byte 20000 would have mixed two different files.
    EXPECT_EQ(read_file(plan.path), std::string(60000, '2'));
    EXPECT_TRUE(record_.noticed("Format 22: its new address gives a file of another size; starting it again"))
        << record_.all();
}

// A stream link's second unlock, the renewal that asks `relookup` (the first gives the plan's own address);
// none when the first was not that address.
std::optional<engine::UnlockOutcome> renewal_outcome(platform::Runtime& runtime,
                                                     std::shared_ptr<const FormatRelookup> relookup) {
    const auto first = stream_link_for(*net::Url::parse("http://old.example/v.mp4"), {}, 5);
    auto link = std::make_shared<StreamLink>(runtime, 5, "22", std::move(relookup), first);
    auto unlock = [&] {
        return runtime.run_on_this_thread(link->unlock(first.address, nullptr, platform::CancelToken()));
    };
    const auto own = unlock();
    // If the first unlock were to ask the relookup already, the second would not be the renewal
    // the tests mean to check, so no result is given.
    if (!own || !std::holds_alternative<engine::UnlockedLink>(*own)) return std::nullopt;
    auto renewed = unlock();
    if (!renewed) return std::nullopt;
    return std::move(*renewed);
}

// A renewal whose look-up ended without an answer is yt-dlp's stop for the engine: the log keeps its English,
// and where it is shown it follows the interface language.
TEST(StreamLinks, ARenewalThatEndedWithoutAnAnswerIsWordedWhereItIsShown) {
    platform::Runtime runtime(platform::RuntimeOptions{"kzo-link", 1, "kzo-link-b", 1, {}});
    auto relookup = std::make_shared<const FormatRelookup>(
        [](const std::string&) -> std::expected<json::Value, RelookupFailure> {
            // An exception in the relookup must not leave the link; it has to come back as a fault
            // of kind HelperStopped.
            throw std::runtime_error("gone");
        });
    auto out = renewal_outcome(runtime, relookup);
    ASSERT_TRUE(out) << "the plan's own address first, then the renewal";
    const auto* fault = std::get_if<engine::ServiceFault>(&*out);
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->kind, engine::ServiceFaultKind::HelperStopped);
    i18n::set_active_language(i18n::kEnglishIndex);
    // fmt_service_fault gives the log's wording and service_fault_text the one that is shown. The
    // fault itself holds no text in either language, so one and the same value can be worded again
    // after the language changes.
    EXPECT_EQ(engine::fmt_service_fault(*fault), "yt-dlp stopped");
    EXPECT_EQ(i18n::strip_isolates(engine::service_fault_text("yt-dlp", *fault)), "yt-dlp: yt-dlp stopped");
    i18n::apply_language_choice("de");
    EXPECT_EQ(i18n::strip_isolates(engine::service_fault_text("yt-dlp", *fault)),
              "yt-dlp: yt-dlp wurde beendet");
    EXPECT_EQ(engine::fmt_service_fault(*fault), "yt-dlp stopped") << "the log stays English";
    i18n::set_active_language(i18n::kEnglishIndex);
}

// yt-dlp's other refusals of a renewal are values too: the download's failure is worded in the interface
// language where it is shown, the log keeps the English it always had, and outside words stay as they came.
TEST(StreamLinks, ARenewalsRefusalIsWordedWhereTheDownloadsFailureIsShown) {
    using Answer = std::expected<json::Value, RelookupFailure>;
    // Each row is one way a renewal can be refused, with the wording expected in both languages.
    // An address that cannot be parsed is told in the same words as a missing one.
    const struct {
        std::function<Answer()> answer;
        std::string english;
        std::string german;
    } cases[] = {
        {[] { return Answer(std::unexpected(relookup_failure::Gone{"22"})); },
         "the page no longer offers format 22", "die Seite bietet das Format 22 nicht mehr an"},
        {[] { return Answer(*json::parse(R"({"format_id":"22","protocol":"https"})")); },
         "no address for the stream", "keine Adresse für den Stream"},
        {[] { return Answer(*json::parse(R"({"format_id":"22","protocol":"https","url":"no address"})")); },
         "no address for the stream", "keine Adresse für den Stream"},
        {[] {
             // The reason AdapterDown is a value, so the sentence is translated and only the
             // adapter's name is put into it.
             return Answer(std::unexpected(relookup_failure::Lookup{VideoLookupFailure{
                 ProcError{ProcErrorKind::Adapter, {}, "wlan9", ProcReason::AdapterDown}}}));
         },
         "the network adapter wlan9 is not connected", "der Netzwerkadapter wlan9 ist nicht verbunden"},
        {[] { return Answer(std::unexpected(relookup_failure::NoFolder{})); },
         "Cannot write the video information: no private folder",
         "Die Videoinformationen können nicht geschrieben werden: kein privater Ordner"},
        {[] {
             // No reason is given here, so the text itself is the message and reads the same in
             // both languages.
             return Answer(std::unexpected(relookup_failure::Lookup{
                 VideoLookupFailure{ProcError{ProcErrorKind::Adapter, "yt-dlp", "wlan9 is gone"}}}));
         },
         "wlan9 is gone", "wlan9 is gone"},
    };
    platform::Runtime runtime(platform::RuntimeOptions{"kzo-link", 1, "kzo-link-b", 1, {}});
    for (const auto& c : cases) {
        // The lambda holds the table row by reference, which is enough because the link it goes
        // into ends with this call.
        auto out = renewal_outcome(
            runtime, std::make_shared<const FormatRelookup>([&c](const std::string&) { return c.answer(); }));
        ASSERT_TRUE(out) << "the plan's own address first, then the renewal";
        const auto* fault = std::get_if<engine::ServiceFault>(&*out);
        ASSERT_NE(fault, nullptr) << c.english;
        // Wraps the fault as a failure of the download, to check that the wording survives the way
        // from the link to the text that is shown.
        const engine::DownloadFailure failure =
            engine::fail::Refused{engine::SiteError{engine::SiteErrorKind::Service, "yt-dlp", *fault}};
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_EQ(engine::failure_log_text(failure), "yt-dlp: " + c.english);
        EXPECT_EQ(i18n::strip_isolates(engine::failure_text(failure)), "yt-dlp: " + c.english);
        i18n::apply_language_choice("de");
        EXPECT_EQ(i18n::strip_isolates(engine::failure_text(failure)), "yt-dlp: " + c.german);
        // Checked while German is active: a log that followed the language would pass the English
        // check above and fail here.
        EXPECT_EQ(engine::failure_log_text(failure), "yt-dlp: " + c.english) << "the log stays English";
        i18n::set_active_language(i18n::kEnglishIndex);
    }
}

TEST(StreamLinks, TheFirstUnlockIsThePlansOwnAddress) {
    platform::Runtime runtime(platform::RuntimeOptions{"kzo-link", 1, "kzo-link-b", 1, {}});
    auto asked = std::make_shared<std::atomic<int>>(0);
    auto relookup = std::make_shared<const FormatRelookup>(
        [asked](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
            // The first answer gives 9 as an estimate and the later ones give it as the exact
            // size. The address is the same, so any difference between the second and third unlock
            // comes from the size.
            const char* size = asked->fetch_add(1) == 0 ? "filesize_approx" : "filesize";
            auto value = json::parse(
                fmt::format(R"({{"format_id":"{}","url":"http://new.example/v.mp4","{}":9}})", id, size));
            return std::move(*value);
        });
    // A header name with a space is not valid in HTTP, so that pair is dropped and the other one
    // stays.
    const auto first =
        stream_link_for(*net::Url::parse("http://old.example/v.mp4"), {{"X-A", "1"}, {"bad name", "x"}}, 5);
    EXPECT_EQ(first.headers, (net::HeaderPairs{{"X-A", "1"}}));
    auto link = std::make_shared<StreamLink>(runtime, 5, "22", relookup, first);
    EXPECT_EQ(link->debug_text(), "StreamLink(22)");
    auto unlock = [&] {
        auto out = runtime.run_on_this_thread(link->unlock(first.address, nullptr, platform::CancelToken()));
        return std::move(*out);
    };
    auto one = unlock();
    ASSERT_TRUE(std::holds_alternative<engine::UnlockedLink>(one));
    EXPECT_EQ(std::get<engine::UnlockedLink>(one).address.serialize(), "http://old.example/v.mp4");
    // The plan's address is still fresh at the start, so yt-dlp must not be asked for it.
    EXPECT_EQ(asked->load(), 0);
    auto two = unlock();
    ASSERT_TRUE(std::holds_alternative<engine::UnlockedLink>(two));
    EXPECT_EQ(std::get<engine::UnlockedLink>(two).address.serialize(), "http://new.example/v.mp4");
    EXPECT_EQ(std::get<engine::UnlockedLink>(two).size, 5u)
        << "an estimate leaves the size known at the start";
    // The note names the host only, not the full address.
    EXPECT_EQ(engine::catalogue_message_log_text(link->unlocked_note(std::get<engine::UnlockedLink>(two))),
              "yt-dlp's address for format 22: from new.example");
    EXPECT_EQ(asked->load(), 1);
    EXPECT_EQ(link->renewed_other_file(), std::nullopt);
    auto three = unlock();
    ASSERT_TRUE(std::holds_alternative<engine::UnlockedLink>(three));
    EXPECT_EQ(std::get<engine::UnlockedLink>(three).size, 9u) << "another exact size: another file";
    // 9 is now exact and differs from the 5 known at the start, so the link remembers the answer
    // as another file. That is what lets a fetch start the stream over.
    ASSERT_TRUE(link->renewed_other_file());
    EXPECT_EQ(link->renewed_other_file()->address.serialize(), "http://new.example/v.mp4");
}

// What a renewal tells while it runs.
struct SaidStatus final : engine::UnlockStatus {
    std::vector<std::string> said;
    // Keeps the texts in the order they came; the progress value does not matter here.
    void report(std::string text, std::optional<float>) override { said.push_back(std::move(text)); }
};

TEST(StreamLinks, ARenewalsStatusAndNoteReadInTheInterfaceLanguage) {
    platform::Runtime runtime(platform::RuntimeOptions{"kzo-link", 1, "kzo-link-b", 1, {}});
    auto relookup = std::make_shared<const FormatRelookup>(
        [](const std::string& id) -> std::expected<json::Value, RelookupFailure> {
            auto value =
                json::parse(fmt::format(R"({{"format_id":"{}","url":"http://new.example/v.mp4"}})", id));
            return std::move(*value);
        });
    const auto first = stream_link_for(*net::Url::parse("http://old.example/v.mp4"), {}, 5);
    struct Case {
        std::string_view language;
        std::string asking;
        std::string note;
    };
    const Case cases[] = {
        {"en", "Asking yt-dlp for a new address for format 22",
         "yt-dlp's address for format 22: from new.example"},
        {"de", "Frage yt-dlp nach einer neuen Adresse für das Format 22",
         "Adresse von yt-dlp für das Format 22: von new.example"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        // A new link for each language, because a link gives the plan's own address just once and
        // the renewal must be its second unlock.
        auto link = std::make_shared<StreamLink>(runtime, 5, "22", relookup, first);
        auto status = std::make_shared<SaidStatus>();
        (void)runtime.run_on_this_thread(link->unlock(first.address, status, platform::CancelToken()));
        // The status text is worded when it is reported, so the renewal has to run while the
        // language is active. The first unlock ran before that with the same status object and
        // must have reported nothing, as exactly one text is expected.
        const auto [said, note] = kzo::testing::worded_in(c.language, [&] {
            auto renewed =
                runtime.run_on_this_thread(link->unlock(first.address, status, platform::CancelToken()));
            EXPECT_TRUE(renewed && std::holds_alternative<engine::UnlockedLink>(*renewed));
            // If the renewal failed the note stays empty, so the comparison below fails instead of
            // std::get throwing.
            const std::string worded =
                renewed && std::holds_alternative<engine::UnlockedLink>(*renewed)
                    ? i18n::strip_isolates(engine::catalogue_message_text(
                          link->unlocked_note(std::get<engine::UnlockedLink>(*renewed))))
                    : std::string();
            return std::pair{status->said, worded};
        });
        EXPECT_EQ(said, std::vector<std::string>{c.asking});
        EXPECT_EQ(note, c.note);
    }
}

}  // namespace
}  // namespace kzo::tools

// The running part server: ranges and whole files from nginx with read-ahead, its refusals, one address
// refresh per root source, playlists rewritten for ffmpeg, ffmpeg cutting a part, clients that stall and a
// stop in the middle of an answer.

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/runtime/runtime.hpp"
#include "testing/eventually.hpp"
#include "testing/file_text.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/nginx_server.hpp"
#include "testing/ports.hpp"
#include "testing/raw_http.hpp"
#include "tools/partserve/part_request.hpp"
#include "tools/partserve/part_server.hpp"
#include "tools/partserve/range_fetch.hpp"
#include "tools/streams/playlist_fetch.hpp"

namespace kzo::tools {
namespace {

using kzo::testing::read_file;

using namespace std::chrono_literals;

// What the peer sends until it closes or `limit` passes; `closed` tells which.
std::string receive(int fd, std::chrono::milliseconds limit, bool* closed) {
    // Waits in steps of at most 50 ms, so the limit is noticed even when nothing arrives.
    std::string got;
    const auto end = std::chrono::steady_clock::now() + limit;
    *closed = false;
    while (std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 is an orderly close and -1 an error such as a reset; both count as closed.
        if (n <= 0) {
            *closed = true;
            break;
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

// "/{token}/{index}/{name}" of a local address.
std::string target_of(const std::string& local) {
    return local.substr(local.find('/', 7));
}

std::uint16_t port_of(const PartServer& server) {
    return server.state()->listen_address.port();
}

// Runs nginx as the source server with one file of known bytes, file.bin, in its root. Tests make
// their part servers as locals through start(), so these are gone before the fixture's nginx and
// runtime.
class PartServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NGINX();
        start_nginx({});
        // 3158073 bytes: not a multiple of 256 KiB, so the last chunk is a short one.
        body_.resize(3 * 1024 * 1024 + 12345);
        std::uint32_t x = 12345;
        // A fixed seed gives the same bytes on each run, with no short cycle, so a chunk that is
        // lost, doubled or out of place shows in a comparison. The multiplication wraps at 32
        // bits, which unsigned types define.
        for (char& c : body_) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a request can ask for it.
        std::ofstream(nginx_->root() / "file.bin", std::ios::binary) << body_;
    }

    void start_nginx(testing::NginxOptions options) {
        // Ends the old nginx before a new one starts. A restart means a new root, so a test that
        // calls this must write file.bin again.
        nginx_.reset();
        auto server = testing::NginxServer::start(options);
        ASSERT_TRUE(server) << server.error();
        nginx_.emplace(std::move(*server));
    }

    PartServer start(std::vector<RootSource> roots, AddressRefresher refresher = {}) {
        engine::DownloadOptions options;
        // A limit of 2 means up to three requests for a failing part, and the short delay keeps
        // such tests quick.
        options.retry_delay = 10ms;
        options.retry_limit = 2;
        auto server = start_part_server(runtime_, options, nullptr, std::move(roots), std::move(refresher));
        EXPECT_TRUE(server) << server.error().text;
        return std::move(*server);
    }

    RootSource root(const std::string& path, bool playlist = false) {
        RootSource source;
        source.address = nginx_->url(path);
        // The refresher is handed this key, so a test recognises the source by it: "/gone.bin" has
        // the key "f/gone.bin".
        source.key = "f" + path;
        source.is_playlist = playlist;
        return source;
    }

    testing::HttpReply get(const PartServer& server, const std::string& target,
                           std::vector<std::string> extra = {}) {
        auto reply = testing::http_get(port_of(server), target, extra, 60s);
        EXPECT_TRUE(reply) << reply.error();
        return reply ? *reply : testing::HttpReply{};
    }

    std::optional<std::filesystem::path> tool(std::string_view name) { return testing::find_program(name); }

    platform::Runtime runtime_{"kzo-part-test", 2};
    std::optional<testing::NginxServer> nginx_;
    std::string body_;
};

TEST_F(PartServerTest, ServesRangesAndWholeFilesWithReadAhead) {
    PartServer server = start({root("/file.bin")});
    const std::string target = target_of(server.local_address(0));
    EXPECT_TRUE(target.ends_with("/0/file.bin")) << target;
    const std::string size = std::to_string(body_.size());

    testing::HttpReply open = get(server, target, {"Range: bytes=0-"});
    EXPECT_EQ(open.status, 206);
    EXPECT_EQ(open.header("Content-Range"), "bytes 0-" + std::to_string(body_.size() - 1) + "/" + size);
    EXPECT_EQ(open.header("Content-Length"), size);
    EXPECT_TRUE(open.body == body_) << open.body.size();

    testing::HttpReply whole = get(server, target);
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole.header("Content-Length"), size);
    EXPECT_TRUE(whole.body == body_);

    // Also covers a lower-case name and no blank after the colon. Both ends count: 2500000 -
    // 1000000 + 1 is 1500001 bytes.
    testing::HttpReply middle = get(server, target, {"range:bytes=1000000-2500000"});
    EXPECT_EQ(middle.status, 206);
    EXPECT_TRUE(middle.body == body_.substr(1000000, 1500001));

    // The size is known now: a start at the end is refused without asking nginx.
    std::string before;
    // nginx logs a request when it is done, so the log may still grow. Two equal readings in a
    // row, 100 ms apart, are taken as settled; otherwise the comparison after the 416 could fail
    // on a late line.
    testing::eventually(
        [&] {
            std::string now = nginx_->access_log();
            const bool settled = now == before;
            before = std::move(now);
            return settled;
        },
        5s, 100ms);
    EXPECT_EQ(get(server, target, {"Range: bytes=" + size + "-"}).status, 416);
    EXPECT_EQ(nginx_->access_log(), before);

    auto head = testing::http_exchange(port_of(server), "HEAD " + target + " HTTP/1.1\r\n\r\n", 30s);
    ASSERT_TRUE(head);
    // Nothing may follow the blank line: a HEAD answer has the length but no body.
    EXPECT_TRUE(head->ends_with("Content-Length: " + size + "\r\nConnection: close\r\n\r\n")) << *head;
    // The two whole bodies and the middle range, 2 * 3158073 + 1500001 = 7816147; heads, the 416
    // and the HEAD add nothing.
    EXPECT_EQ(server.bytes_sent(), 2 * body_.size() + 1500001);
    EXPECT_GE(server.bytes_fetched(), server.bytes_sent());
    EXPECT_FALSE(server.first_failure());
}

TEST_F(PartServerTest, PastTheReadAheadBoundChunksComeOneAtATime) {
    // Each chunk is one GET to nginx, so the log tells how the file was cut up.
    auto count_gets = [this] {
        const std::string log = nginx_->access_log();
        std::size_t n = 0;
        for (std::size_t at = log.find("GET /file.bin"); at != std::string::npos;
             at = log.find("GET /file.bin", at + 1))
            ++n;
        return n;
    };
    RootSource bounded = root("/file.bin");
    bounded.readahead_bound = 0;
    // The same file twice: index 0 with the default bound, index 1 with a bound of 0, which keeps
    // its chunks at 256 KiB.
    PartServer server = start({root("/file.bin"), bounded});
    ASSERT_TRUE(get(server, target_of(server.local_address(1))).body == body_);
    // nginx notes a request once it has sent it: wait for the last line.
    const std::size_t small = (body_.size() + 262143) / 262144;
    // 3158073 bytes in chunks of 262144 are 12 full ones and a rest of 12345, so 13 requests.
    EXPECT_TRUE(testing::eventually([&] { return count_gets() == small; })) << count_gets();
    // Within the bound the chunks grow to 512 KiB and then 1 MiB.
    ASSERT_TRUE(get(server, target_of(server.local_address(0))).body == body_);
    // One chunk of 256 KiB, one of 512 KiB, then the other 2371641 bytes in three chunks of up to
    // 1 MiB: 5 requests, 18 with those before. Adding 1048575 before the division rounds it up.
    const std::size_t grown = 1 + 1 + (body_.size() - 262144 - 524288 + 1048575) / 1048576;
    EXPECT_TRUE(testing::eventually([&] { return count_gets() == small + grown; })) << count_gets();
}

TEST_F(PartServerTest, RefusesBadRequests) {
    PartServer server = start({root("/file.bin")});
    const std::string token = server.state()->token;
    const std::pair<std::string, std::string_view> cases[] = {
        {"GET /" + token + "/0/x HTTP/1.1\r\nRange: bytes=20-10\r\n\r\n", "400 Bad Request"},
        {"GET /" + token + "/0/x HTTP/1.1\r\nRange: bytes=-10\r\n\r\n", "400 Bad Request"},
        {"GET /" + token + "/0/x HTTP/1.1\r\nRange: items=0-10\r\n\r\n", "400 Bad Request"},
        {"GET /" + token + "/0/x HTTP/1.1\r\nRange: bytes=0-1,5-9\r\n\r\n", "400 Bad Request"},
        {"get /" + token + "/0/x HTTP/1.1\r\n\r\n", "400 Bad Request"},
        {"POST /" + token + "/0/x HTTP/1.1\r\n\r\n", "400 Bad Request"},
        {"GET /" + std::string(32, 'a') + "/0/x HTTP/1.1\r\n\r\n", "404 Not Found"},
        {"GET /" + token + "/1/x HTTP/1.1\r\n\r\n", "404 Not Found"},
        {"GET /" + token + "/0?x HTTP/1.1\r\n\r\n", "404 Not Found"},
    };
    for (const auto& [request, status] : cases) {
        auto answer = testing::http_exchange(port_of(server), request, 10s);
        ASSERT_TRUE(answer) << request;
        EXPECT_EQ(*answer, status_answer(status)) << request;
    }
    // Refused requests must not reach the source server.
    EXPECT_EQ(nginx_->access_log().find("file.bin"), std::string::npos);
}

TEST_F(PartServerTest, RefusedRootIsRefreshedOnceAndDerivedNever) {
    // The refresher runs through the runtime, not on the test's thread, hence the atomic. Both
    // captured locals stand before the server and so outlive it.
    std::atomic<int> calls{0};
    std::string fresh = nginx_->url("/file.bin");
    PartServer server = start({root("/gone.bin"), root("/gone2.bin")}, [&](const std::string& key) {
        ++calls;
        using Fresh = std::expected<FreshAddress, std::string>;
        if (key == "f/gone.bin") return Fresh(FreshAddress{fresh, {{"X-Fresh", "1"}}});
        // The second key gets an address that is gone as well, so its refresh succeeds but the
        // next answer is a 404 again.
        return Fresh(FreshAddress{nginx_->url("/still-gone.bin"), {}});
    });
    testing::HttpReply renewed = get(server, target_of(server.local_address(0)), {"Range: bytes=0-99"});
    EXPECT_EQ(renewed.status, 206);
    EXPECT_EQ(renewed.body, body_.substr(0, 100));
    EXPECT_EQ(calls.load(), 1);

    EXPECT_EQ(get(server, target_of(server.local_address(1))).status, 502);
    EXPECT_EQ(calls.load(), 2);
    // The count stays at 2: the source has used up its one refresh, so the refusal stands without
    // another question.
    EXPECT_EQ(get(server, target_of(server.local_address(1))).status, 502);
    EXPECT_EQ(calls.load(), 2);
    EXPECT_EQ(server.first_failure(), "the server refused the stream (404)");
}

TEST_F(PartServerTest, RewritesPlaylistAddressesIntoItsOwn) {
    PartServer server = start({root("/hls/master.m3u8", true)});
    PartServerState& state = *server.state();
    const std::string text =
        "#EXTM3U\r\n"
        "#EXT-X-STREAM-INF:BANDWIDTH=800000\r\n"
        "low/index.m3u8\r\n"
        "\n"
        "  #EXT-X-KEY:METHOD=AES-128,URI=\"key.bin\",IV=0x1  \n"
        "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n"
        "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",INSTREAM-ID=\"CC1\"\n"
        "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"part.mp4\"\n"
        "seg.ts\n"
        "ftp://elsewhere/seg.ts\n"
        "seg.ts";
    const std::string out = rewrite_playlist_lines(state, text, nginx_->url("/hls/master.m3u8"), {}, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(port_of(server)) + "/" + state.token;
    // Rewritten addresses get an index in order of appearance: 1 for the variant playlist, 2 for
    // the key, 3 for seg.ts, which keeps 3 when it comes again. The skd key and the preload hint
    // stay as they are, the ftp line is dropped, and each line ends in a plain newline.
    EXPECT_EQ(out,
              "#EXTM3U\n"
              "#EXT-X-STREAM-INF:BANDWIDTH=800000\n" +
                  base + "/1/index.m3u8\n\n#EXT-X-KEY:METHOD=AES-128,URI=\"" + base +
                  "/2/key.bin\",IV=0x1\n"
                  "#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"skd://k\"\n"
                  "#EXT-X-MEDIA:TYPE=CLOSED-CAPTIONS,GROUP-ID=\"cc\",INSTREAM-ID=\"CC1\"\n"
                  "#EXT-X-PRELOAD-HINT:TYPE=PART,URI=\"part.mp4\"\n" +
                  base + "/3/seg.ts\n" + base + "/3/seg.ts\n");
    // Taken after the rewriting, which changes this list; the lock is declared after the server,
    // so it is released before the server ends.
    std::lock_guard lock(state.sources_mutex);
    ASSERT_EQ(state.sources.size(), 4u);
    EXPECT_TRUE(state.sources[1].is_playlist);
    EXPECT_EQ(state.sources[1].address, nginx_->url("/hls/low/index.m3u8"));
    EXPECT_FALSE(state.sources[2].is_playlist);
    EXPECT_FALSE(state.sources[3].is_playlist);
    // The segment's root is source 0, not itself, which is why refresh_source turns it down.
    EXPECT_EQ(state.sources[3].root, 0u);
}

TEST_F(PartServerTest, AddressesNamesAndHeaders) {
    PartServer one = start({root("/a/")});
    PartServer two = start({root("/" + std::string(121, 'n'))});
    EXPECT_NE(one.state()->token, two.state()->token);
    EXPECT_EQ(one.state()->token.size(), 32u);
    // A path ending in a slash has no name to show, and 121 characters are too many; both fall
    // back to "media".
    EXPECT_TRUE(one.local_address(0).ends_with("/0/media"));
    EXPECT_TRUE(two.local_address(0).ends_with("/0/media"));
    EXPECT_EQ(local_address_for(*one.state(), {}, 0, "ftp://x/y", false), std::nullopt);
    const net::HeaderPairs headers =
        headers_from_pairs({{"A", "1"}, {"bad name", "x"}, {"B", "a\nb"}, {"a", "2"}});
    // Of four pairs one is left: a name with a blank and a value with a newline are dropped, and
    // "a" replaces "A", as names ignore case.
    ASSERT_EQ(headers.size(), 1u);
    EXPECT_EQ(headers[0].second, "2");
    // The stop comes first and must leave no trace, otherwise "first" could not become the
    // recorded failure. The later refusal doesn't replace it.
    record_part_failure(*one.state(), PartFailure::stopped());
    record_part_request(*one.state(), "first");
    record_part_failure(*one.state(), PartFailure::refused("second"));
    EXPECT_EQ(one.first_failure(), "first");
}

TEST_F(PartServerTest, ClosesStalledAndOversizedHeadsWithoutAnAnswer) {
    PartServer server = start({root("/file.bin")});
    // Set so that the silent client is cut off well inside the 3 seconds that receive waits.
    server.state()->head_time = 300ms;
    const int quiet = testing::connect_loopback(port_of(server));
    ASSERT_GE(quiet, 0);
    bool closed = false;
    EXPECT_EQ(receive(quiet, 3s, &closed), "");
    EXPECT_TRUE(closed);
    ::close(quiet);
    const int large = testing::connect_loopback(port_of(server));
    ASSERT_GE(large, 0);
    // 20000 bytes without a line end, more than a request head may have. MSG_NOSIGNAL keeps a send
    // to an already closed socket from killing the test with SIGPIPE.
    const std::string junk(20000, 'a');
    (void)::send(large, junk.data(), junk.size(), MSG_NOSIGNAL);
    EXPECT_EQ(receive(large, 3s, &closed), "");
    EXPECT_TRUE(closed);
    ::close(large);
}

TEST_F(PartServerTest, StopEndsAnAnswerMidway) {
    testing::NginxOptions slow;
    // The body is about twelve times this limit, so the answer is still under way when the first
    // receive ends after 1.5 seconds.
    slow.rate_limit = 256 * 1024;
    start_nginx(slow);
    std::ofstream(nginx_->root() / "file.bin", std::ios::binary) << body_;
    std::optional<PartServer> server = start({root("/file.bin")});
    const int fd = testing::connect_loopback(port_of(*server));
    ASSERT_GE(fd, 0);
    const std::string request = "GET " + target_of(server->local_address(0)) + " HTTP/1.1\r\n\r\n";
    ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    bool closed = false;
    const std::string first = receive(fd, 1500ms, &closed);
    EXPECT_TRUE(first.starts_with("HTTP/1.1 200 OK")) << first.substr(0, 100);
    EXPECT_FALSE(closed);
    const auto began = std::chrono::steady_clock::now();
    server.reset();
    const std::string rest = receive(fd, 10s, &closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 3s);
    // Less than the body even with the answer head counted in, so the answer was cut off and not
    // just finished quickly.
    EXPECT_LT(first.size() + rest.size(), body_.size());
    ::close(fd);
}

// Source servers that misbehave: no ranges, no total, busy answers and redirects.
class PartServerFaults : public ::testing::Test {
  protected:
    void SetUp() override {
        auto server = testing::HttpTestServer::start();
        ASSERT_TRUE(server) << server.error();
        source_ = std::move(*server);
    }

    PartServer start(const std::string& path) {
        engine::DownloadOptions options;
        options.retry_delay = 10ms;
        options.retry_limit = 2;
        RootSource root;
        root.address = source_->url(path);
        auto server = start_part_server(runtime_, options, nullptr, {root}, {});
        EXPECT_TRUE(server) << server.error().text;
        return std::move(*server);
    }

    testing::HttpReply get(const PartServer& server, std::vector<std::string> extra = {}) {
        auto reply = testing::http_get(port_of(server), target_of(server.local_address(0)), extra, 30s);
        EXPECT_TRUE(reply) << reply.error();
        return reply ? *reply : testing::HttpReply{};
    }

    platform::Runtime runtime_{"kzo-part-test", 2};
    std::unique_ptr<testing::HttpTestServer> source_;
};

TEST_F(PartServerFaults, ServerWithoutRangesIsPassedThroughFromTheStartOnly) {
    const std::string body(400000, 'w');
    source_->route("/plain.bin",
                   testing::TestReply{200, {{"Content-Type", "video/mp4"}}, body, false, {}, {}});
    PartServer server = start("/plain.bin");
    // The range starts at 0, so the whole 200 can be passed on: the client gets 400000 bytes
    // instead of 100, without Accept-Ranges.
    testing::HttpReply whole = get(server, {"Range: bytes=0-99"});
    EXPECT_EQ(whole.status, 200);
    EXPECT_EQ(whole.header("Accept-Ranges"), std::nullopt);
    EXPECT_EQ(whole.header("Content-Type"), "video/mp4");
    EXPECT_EQ(whole.header("Content-Length"), "400000");
    EXPECT_TRUE(whole.body == body);
    // From byte 10 a 200 is of no use; it counts as a failure and is retried twice before the 502.
    EXPECT_EQ(get(server, {"Range: bytes=10-"}).status, 502);
    EXPECT_EQ(source_->hits("/plain.bin"), 1u + 3u);  // the retries: the smaller of 2 and 10
    EXPECT_EQ(server.first_failure(), "the server doesn't send parts of the file");
}

TEST_F(PartServerFaults, UnknownTotalGivesAnOpenContentRange) {
    source_->route(
        "/star.bin",
        testing::TestReply{206, {{"Content-Range", "bytes 0-99/*"}}, std::string(100, 's'), false, {}, {}});
    PartServer server = start("/star.bin");
    testing::HttpReply part = get(server, {"Range: bytes=0-99"});
    EXPECT_EQ(part.status, 206);
    // range_total finds no number in "*", so the star is passed on to the client. The 100 bytes
    // fill the range exactly, as a short answer without a total would be a failure.
    EXPECT_EQ(part.header("Content-Range"), "bytes 0-99/*");
    EXPECT_EQ(part.body, std::string(100, 's'));
}

TEST_F(PartServerFaults, BusyServerIsRetriedThenRecorded) {
    source_->route("/busy.bin", testing::TestReply{503, {}, "busy", false, {}, {}});
    PartServer server = start("/busy.bin");
    EXPECT_EQ(get(server).status, 502);
    EXPECT_EQ(source_->hits("/busy.bin"), 3u);
    EXPECT_EQ(server.first_failure(), "the server answered 503");
}

// A playlist the server refuses is never retried as it is: its address is asked for once more, and without
// a fresh one the refusal's own words are the part's failure.
TEST_F(PartServerFaults, RefusedPlaylistIsRenewedOnceOrRecordedInItsOwnWords) {
    source_->route("/gone.m3u8", testing::TestReply{403, {}, "no", false, {}, {}});
    source_->route("/fresh.m3u8", testing::TestReply{200, {}, "#EXTM3U\n", false, {}, {}});
    struct Case {
        const char* what;
        bool fresh;
        int status;
        std::optional<std::string> failure;
    } cases[] = {
        {"no fresh address", false, 502, "the server refused the playlist (403)"},
        {"a fresh address", true, 200, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::DownloadOptions options;
        options.retry_delay = 10ms;
        options.retry_limit = 2;
        RootSource root;
        root.address = source_->url("/gone.m3u8");
        root.key = "f";
        root.is_playlist = true;
        std::atomic<int> asked{0};
        AddressRefresher refresher = [&](const std::string&) {
            ++asked;
            using Fresh = std::expected<FreshAddress, std::string>;
            // This reason goes to the log only; the failure expected above is the refusal's own.
            if (!c.fresh) return Fresh(std::unexpected(std::string("the page no longer offers format f")));
            return Fresh(FreshAddress{source_->url("/fresh.m3u8"), {}});
        };
        auto server = start_part_server(runtime_, options, nullptr, {root}, refresher);
        ASSERT_TRUE(server) << server.error().text;
        // Both cases share one source server, whose count runs on, so the difference is checked:
        // one hit means the refused address wasn't tried again.
        const std::size_t before = source_->hits("/gone.m3u8");
        testing::HttpReply reply = get(*server);
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(source_->hits("/gone.m3u8"), before + 1);
        EXPECT_EQ(asked.load(), 1);
        EXPECT_EQ(server->first_failure(), c.failure);
        if (c.fresh) {
            EXPECT_EQ(reply.body, "#EXTM3U\n");
        }
    }
}

TEST_F(PartServerFaults, FollowsRedirectsToTheSource) {
    testing::TestReply file{200, {}, std::string(300000, 'r'), true, {}, {}};
    source_->route_redirect_chain("/moved", 3, file);
    PartServer server = start("/moved");
    testing::HttpReply part = get(server, {"Range: bytes=5-299999"});
    // The 206 shows that the Range header came through the redirects; 5 to 299999 inclusive is
    // 299995 bytes.
    EXPECT_EQ(part.status, 206);
    EXPECT_EQ(part.header("Content-Range"), "bytes 5-299999/300000");
    EXPECT_EQ(part.body.size(), 299995u);
}

class PartServerMedia : public PartServerTest {
  protected:
    void SetUp() override {
        PartServerTest::SetUp();
        // A skip in the base SetUp only returns from that function, so it must be asked about
        // here; without nginx the rest has nothing to run on.
        if (IsSkipped()) return;
        ffmpeg_ = tool("ffmpeg");
        ffprobe_ = tool("ffprobe");
        if (!ffmpeg_ || !ffprobe_) KZO_SKIP_MISSING() << "ffmpeg is not installed";
    }

    void ffmpeg(std::vector<std::string> args, const std::filesystem::path& cwd) {
        args.insert(args.begin(), {"-hide_banner", "-loglevel", "error", "-nostdin", "-y"});
        const testing::ToolRun run = testing::run_tool(ffmpeg_->string(), args, cwd);
        ASSERT_EQ(run.exit_code, 0) << run.err;
    }

    void make(const std::filesystem::path& folder, std::vector<std::string> output) {
        std::filesystem::create_directories(folder);
        // 6 seconds at 25 frames are 150 pictures, and a group of 25 puts a key frame at least at
        // each second, where segments and cuts can begin.
        std::vector<std::string> args{"-f",   "lavfi",   "-i",   "testsrc=size=320x240:rate=25:duration=6",
                                      "-f",   "lavfi",   "-i",   "sine=duration=6",
                                      "-c:v", "libx264", "-g",   "25",
                                      "-c:a", "aac",     "-b:v", "200k"};
        args.insert(args.end(), output.begin(), output.end());
        ffmpeg(args, folder);
    }

    // The packets' checksums ffmpeg reads from an address, one line each.
    std::string packets(const std::string& address, const std::string& name) {
        const std::filesystem::path out = nginx_->folder() / name;
        // Copies the streams without decoding, so equal texts mean the same packets with the same
        // times.
        ffmpeg({"-i", address, "-map", "0", "-c", "copy", "-f", "framemd5", out.string()}, nginx_->folder());
        return read_file(out);
    }

    double duration(const std::filesystem::path& file) {
        const std::filesystem::path out = file.string() + ".txt";
        const std::string command = "'" + ffprobe_->string() +
                                    "' -v error -show_entries format=duration -of default=nw=1:nk=1 '" +
                                    file.string() + "' > '" + out.string() + "'";
        const testing::ToolRun run = testing::run_tool("/bin/sh", {"-c", command}, nginx_->folder());
        EXPECT_EQ(run.exit_code, 0) << run.err;
        // atof gives 0 for text that is no number, which then fails the test's lower bound.
        return std::atof(read_file(out).c_str());
    }

    std::optional<std::filesystem::path> ffmpeg_;
    std::optional<std::filesystem::path> ffprobe_;
};

TEST_F(PartServerMedia, FfmpegReadsARewrittenMasterPlaylist) {
    const std::filesystem::path folder = nginx_->root() / "hls";
    make(folder, {"-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod", "-master_pl_name",
                  "master.m3u8", "-hls_segment_filename", "seg%03d.ts", "index.m3u8"});
    PartServer server = start({root("/hls/master.m3u8", true)});
    const std::string direct = packets(nginx_->url("/hls/master.m3u8"), "direct.md5");
    const std::string relayed = packets(server.local_address(0), "relayed.md5");
    // More than the 150 video packets alone; it rules out that two empty lists are found equal.
    EXPECT_GT(std::count(direct.begin(), direct.end(), '\n'), 150);
    EXPECT_EQ(relayed, direct);
    EXPECT_FALSE(server.first_failure()) << *server.first_failure();
    EXPECT_GT(server.bytes_sent(), 100000u);
}

TEST_F(PartServerMedia, FfmpegCutsTwoSecondsOfAnMp4) {
    make(nginx_->root(), {"-movflags", "+faststart", "video.mp4"});
    RootSource source = root("/video.mp4");
    source.total_length = std::filesystem::file_size(nginx_->root() / "video.mp4");
    PartServer server = start({source});
    const std::filesystem::path cut = nginx_->folder() / "cut.mp4";
    // With -ss before -i ffmpeg seeks in the input, which asks the server for ranges in the middle
    // of the file.
    ffmpeg({"-ss", "2", "-i", server.local_address(0), "-t", "2", "-c", "copy", cut.string()},
           nginx_->folder());
    const double seconds = duration(cut);
    // Copied packets are not cut exactly, so the length may be a little off 2 seconds.
    EXPECT_GT(seconds, 1.8);
    EXPECT_LT(seconds, 2.3);
    EXPECT_FALSE(server.first_failure()) << *server.first_failure();
}

}  // namespace
}  // namespace kzo::tools

/*
 * Runs real nginx instances and checks over loopback HTTP what their options do: files and ranges,
 * limits, extra locations, both process modes and a start that must fail. Each test skips itself
 * first when nginx is missing, then starts an instance of its own. Files are put under root()
 * while the server runs and fetched back through http_get. Where a start or a reply can fail, it
 * is asserted before its value is used.
 */
#include "testing/nginx_server.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>

#include "testing/ports.hpp"
#include "testing/raw_http.hpp"

using namespace kzo::testing;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// The i / 251 term shifts the pattern, which would otherwise repeat every 256 bytes: out[0] is 0
// but out[256] is 1. A range served from an offset wrong by 256 therefore shows up as different
// bytes.
std::string pattern_bytes(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return out;
}

void put(const fs::path& p, std::string_view bytes) {
    fs::create_directories(p.parent_path());
    // The unnamed stream is closed at the end of this statement, so the bytes are written out
    // before the next request asks for them.
    std::ofstream(p, std::ios::binary) << bytes;
}

}  // namespace

TEST(NginxServer, ServesFilesAndRanges) {
    KZO_SKIP_WITHOUT_NGINX();
    auto nginx = NginxServer::start();
    ASSERT_TRUE(nginx) << nginx.error();
    std::string bytes = pattern_bytes(1000);
    // Filled after the start: nginx reads the folder at each request. The folders stay 0700.
    put(nginx->root() / "files" / "data.bin", bytes);
    EXPECT_EQ(nginx->base_url(), "http://127.0.0.1:" + std::to_string(nginx->port()));
    EXPECT_EQ(nginx->url("/files/data.bin"), nginx->base_url() + "/files/data.bin");

    auto whole = http_get(nginx->port(), "/files/data.bin");
    ASSERT_TRUE(whole) << whole.error();
    EXPECT_EQ(whole->status, 200) << nginx->error_log();
    EXPECT_EQ(whole->body, bytes);
    EXPECT_EQ(whole->header("accept-ranges"), "bytes");

    // Both ends of a range count, so 100-199 is 100 bytes.
    auto part = http_get(nginx->port(), "/files/data.bin", {"Range: bytes=100-199"});
    ASSERT_TRUE(part) << part.error();
    EXPECT_EQ(part->status, 206);
    EXPECT_EQ(part->header("Content-Range"), "bytes 100-199/1000");
    EXPECT_EQ(part->body, bytes.substr(100, 100));

    // A range without a start counts from the end: the last 10 of 1000 bytes begin at offset 990.
    auto tail = http_get(nginx->port(), "/files/data.bin", {"Range: bytes=-10"});
    ASSERT_TRUE(tail) << tail.error();
    EXPECT_EQ(tail->status, 206);
    EXPECT_EQ(tail->body, bytes.substr(990));

    // The range begins past the last byte, 999, so nothing can be served and the answer is 416,
    // not an empty 206.
    auto beyond = http_get(nginx->port(), "/files/data.bin", {"Range: bytes=5000-"});
    ASSERT_TRUE(beyond) << beyond.error();
    EXPECT_EQ(beyond->status, 416);

    auto missing = http_get(nginx->port(), "/files/none.bin");
    ASSERT_TRUE(missing) << missing.error();
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(nginx->access_log().find("\"GET /files/data.bin HTTP/1.1\" 206"), std::string::npos)
        << nginx->access_log();
}

TEST(NginxServer, RateLimitSlowsEachConnection) {
    KZO_SKIP_WITHOUT_NGINX();
    NginxOptions options;
    options.rate_limit = 50 * 1024;
    auto nginx = NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    std::string bytes = pattern_bytes(200 * 1024);
    put(nginx->root() / "big.bin", bytes);
    auto began = std::chrono::steady_clock::now();
    auto reply = http_get(nginx->port(), "/big.bin");
    auto took = std::chrono::steady_clock::now() - began;
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->body, bytes);
    // 200 KiB at 50 KiB/s is about 4 s; an unlimited transfer on loopback is over in milliseconds. A coarse
    // check that the configuration took effect, not a measurement.
    EXPECT_GT(took, 1s);
}

TEST(NginxServer, ConnectionLimitAndExtraLocations) {
    KZO_SKIP_WITHOUT_NGINX();
    NginxOptions options;
    // At 20 KiB/s the 100 KiB file takes about 5 s, which keeps the first download open while the
    // second is tried.
    options.rate_limit = 20 * 1024;
    options.connections_per_address = 1;
    options.extra_locations = "        location = /hello { return 200 \"extra location\\n\"; }";
    auto nginx = NginxServer::start(options);
    ASSERT_TRUE(nginx) << nginx.error();
    put(nginx->root() / "slow.bin", pattern_bytes(100 * 1024));

    // Asked while no other connection is open, so the limit of one cannot get in its way.
    auto hello = http_get(nginx->port(), "/hello");
    ASSERT_TRUE(hello) << hello.error();
    EXPECT_EQ(hello->status, 200);
    EXPECT_EQ(hello->body, "extra location\n");

    // One slow download holds the address's only connection; a second one at the same time is refused.
    int holder = connect_loopback(nginx->port());
    ASSERT_GE(holder, 0);
    std::string request = "GET /slow.bin HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(::send(holder, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    char first[1];
    // nginx counts a connection only once it has read the request's header. One received byte
    // proves that this has happened; without the wait the second request could take the place and
    // the holder be refused.
    ASSERT_EQ(::recv(holder, first, 1, 0), 1) << "the slow download has begun";
    auto refused = http_get(nginx->port(), "/slow.bin");
    ::close(holder);
    // Checked only after the holder is closed, because a failing ASSERT leaves the function at
    // once.
    ASSERT_TRUE(refused) << refused.error();
    EXPECT_EQ(refused->status, 503);
}

TEST(NginxServer, StopLeavesNoProcessBehind) {
    KZO_SKIP_WITHOUT_NGINX();
    // With a master process nginx runs a worker beside it, so stop() has more than one process to
    // end; without it there is a single one.
    for (bool master : {true, false}) {
        NginxOptions options;
        options.master_process = master;
        auto nginx = NginxServer::start(options);
        ASSERT_TRUE(nginx) << nginx.error();
        put(nginx->root() / "index.html", "<p>hi</p>");
        auto reply = http_get(nginx->port(), "/");
        ASSERT_TRUE(reply) << reply.error();
        EXPECT_EQ(reply->body, "<p>hi</p>");
        // Pid and port are noted before stop(), for the checks on what remains after it.
        pid_t group = nginx->process().pid();
        std::uint16_t port = nginx->port();
        nginx->stop();
        // Signal 0 is not delivered; it only asks whether the group still has a member. ESRCH
        // means that none is left, and errno must be read before another call can change it.
        EXPECT_NE(::kill(-group, 0), 0) << "master_process " << master;
        EXPECT_EQ(errno, ESRCH);
        EXPECT_FALSE(port_answers(port));
    }
}

TEST(NginxServer, ABrokenConfigurationFailsWithNginxsWords) {
    KZO_SKIP_WITHOUT_NGINX();
    NginxOptions options;
    options.extra_locations = "        no_such_directive on;";
    auto nginx = NginxServer::start(options);
    // ASSERT, since error() may be read only when no server was returned.
    ASSERT_FALSE(nginx);
    EXPECT_NE(nginx.error().find("unknown directive \"no_such_directive\""), std::string::npos)
        << nginx.error();
}

// The end game of a whole download: a connection that has nothing left to split races a slow one for its
// tail, and the first to the end wins.

#include <gtest/gtest.h>

#include "engine/task/tests/download_fixture.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::TestReply;

using EndGameDownload = ServedDownloadTest;

TEST_F(EndGameDownload, AFastConnectionFetchesTheSlowOnesTailAndWins) {
    const std::string data = random_bytes(2 * 1024 * 1024, 61);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.headers = {{"ETag", "\"v1\""}};
    reply.throttle_bytes_per_sec = 2 * 1024 * 1024;
    reply.slow_connection = testing::SlowConnection{2, 8 * 1024};
    server->route("/tail", reply);
    const fs::path dest = dir.path() / "tail.bin";
    auto options = quick_options();
    options.connections = 2;
    options.min_split = 600 * 1024;  // the slow half cannot be halved again: only the end game helps
    options.tuning.tick = std::chrono::milliseconds(20);
    options.tuning.slow_after = std::chrono::hours(1);  // keep the slow-connection rule out of it
    auto handle = spawn_download(runtime, target_for(server->url("/tail"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);

    // The tail was asked for twice: by the slow connection and by the racer, each guarded by If-Range.
    const std::string last = "-" + std::to_string(data.size() - 1);
    std::size_t tail_requests = 0;
    for (const auto& request : server->requests()) {
        if (request.path != "/tail" || !request.range || !request.range->ends_with(last)) continue;
        ++tail_requests;
        EXPECT_EQ(request.if_range, std::optional<std::string>("\"v1\""));
    }
    EXPECT_EQ(tail_requests, 2u);
    // The loser was stopped, not failed.
    for (const auto& row : download_snapshot(handle).rows) EXPECT_NE(row.state, net::ConnectionState::Failed);
}

}  // namespace
}  // namespace kzo::engine

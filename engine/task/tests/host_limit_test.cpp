// The memory of limited hosts across downloads: the next download from a host that allowed n connections
// starts at n.

#include <gtest/gtest.h>

#include "engine/plan/host_limits.hpp"
#include "engine/task/tests/download_fixture.hpp"

namespace kzo::engine {
namespace {

using namespace test;
using testing::TestReply;

std::size_t limited_rows(const DownloadHandle& handle) {
    std::size_t n = 0;
    for (const auto& row : download_snapshot(handle).rows) n += row.state == net::ConnectionState::Limited;
    return n;
}

using HostLimitMemory = ServedDownloadTest;

TEST_F(HostLimitMemory, TheNextDownloadFromALimitedHostStartsAtItsLimit) {
    const std::string data = random_bytes(3 * 1024 * 1024, 51);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    reply.throttle_bytes_per_sec = 1024 * 1024;
    reply.max_concurrent = 2;
    server->route("/a", reply);
    server->route("/b", reply);
    auto options = quick_options();
    options.connections = 6;
    options.tuning.tick = std::chrono::milliseconds(20);

    auto first = spawn_download(runtime, target_for(server->url("/a"), dir.path() / "a.bin"), options);
    auto first_result = wait_for(runtime, first);
    ASSERT_TRUE(first_result) << first_result.error();
    ASSERT_GE(limited_rows(first), 1u);
    EXPECT_EQ(remembered_host_limit("127.0.0.1", server->port()), 2u);

    auto second = spawn_download(runtime, target_for(server->url("/b"), dir.path() / "b.bin"), options);
    auto second_result = wait_for(runtime, second);
    ASSERT_TRUE(second_result) << second_result.error();
    EXPECT_TRUE(read_file(dir.path() / "b.bin") == data);
    // Never refused: it did not ask for more than the host allows.
    EXPECT_EQ(limited_rows(second), 0u);
    EXPECT_EQ(server->peak_concurrency("/b"), 2u);
    forget_host_limits();
}

}  // namespace
}  // namespace kzo::engine

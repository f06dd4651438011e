// "Stop and keep": a body of unknown size read on one connection ends at once as a complete file of exactly
// the bytes received; a download whose size is known is not cut by it and ends whole.

#include <gtest/gtest.h>

#include "engine/naming/suffixes.hpp"
#include "engine/task/tests/download_fixture.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::TestReply;

class FinishNow : public ServedDownloadTest {};

TEST_F(FinishNow, AChunkedBodyEndsAsACompleteFileOfTheBytesReceived) {
    const std::string data = random_bytes(4 * 1024 * 1024, 41);
    TestReply reply;
    reply.body = data;
    reply.chunked = true;
    reply.throttle_bytes_per_sec = 256 * 1024;
    server->route("/live", reply);
    const fs::path dest = dir.path() / "live.bin";
    auto options = quick_options();
    options.connections = 1;
    auto handle = spawn_download(runtime, target_for(server->url("/live"), dest), options);
    wait_until_written(handle, 64 * 1024);
    finish_download_now(handle);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    const std::string kept = read_file(dest);
    EXPECT_EQ(result->size, kept.size());
    EXPECT_GE(kept.size(), 64u * 1024);
    EXPECT_LT(kept.size(), data.size()) << "it stopped before the end";
    EXPECT_TRUE(kept == data.substr(0, kept.size())) << "exactly the bytes received, in order";
    EXPECT_FALSE(fs::exists(part_file_path(dest)));
    EXPECT_EQ(download_snapshot(handle).state, RunState::Complete);
    EXPECT_EQ(download_snapshot(handle).size, kept.size());
}

TEST_F(FinishNow, ADownloadOfKnownSizeIsNotCutByIt) {
    const std::string data = random_bytes(600 * 1024, 43);
    TestReply reply;
    reply.body = data;
    reply.throttle_bytes_per_sec = 1024 * 1024;
    server->route("/sized", reply);
    const fs::path dest = dir.path() / "sized.bin";
    auto options = quick_options();
    options.connections = 1;
    auto handle = spawn_download(runtime, target_for(server->url("/sized"), dest), options);
    wait_until_written(handle, 32 * 1024);
    finish_download_now(handle);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
}

}  // namespace
}  // namespace kzo::engine

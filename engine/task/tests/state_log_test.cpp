// The debug log of a download's states: one line per change, each starting where the last one ended.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "engine/part/checksum.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "platform/runtime/log.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using testing::HttpTestServer;
using testing::TestReply;
using namespace test;

using StateLogTest = DownloadFixture;

// Turns the debug log of a real download into from/to pairs and checks that they form one unbroken
// chain. The tests fetch from a local HTTP server, one to a verified finish and one cancelled half
// way. The log capture has to exist before the download is spawned, and the records are read only
// after the download was waited for; otherwise changes at either end could be missed. The
// destination path ties a log line to its download, so records of other work are skipped.
struct Change {
    std::string from;
    std::string to;
};

// The changes logged for the download into `dest`, in order; a line that is not a change fails the test.
std::vector<Change> changes_of(const log::Capture& capture, const fs::path& dest) {
    const std::string prefix = "job " + dest.string() + ": ";
    // The arrow is longer in UTF-8 bytes than in characters, so the cut below goes by
    // arrow.size(). For example "verifying → finishing" after the prefix gives the pair
    // "verifying" and "finishing", without blanks.
    const std::string arrow = " → ";
    std::vector<Change> changes;
    for (const auto& record : capture.records()) {
        if (!record.message.starts_with(prefix)) continue;
        EXPECT_EQ(record.level, log::Level::Debug) << record.message;
        EXPECT_EQ(record.target, "kzo_engine::task");
        const std::string rest = record.message.substr(prefix.size());
        const auto at = rest.find(arrow);
        if (at == std::string::npos) {
            ADD_FAILURE() << record.message;
            continue;
        }
        changes.push_back({rest.substr(0, at), rest.substr(at + arrow.size())});
    }
    return changes;
}

// From the first state on, every change leaves the state the one before entered, and none stays put.
void expect_chain(const std::vector<Change>& changes) {
    // ASSERT leaves only this helper, not the test that called it, so a caller that indexes into
    // the changes has to check their number itself.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().from, "starting");
    for (std::size_t i = 0; i < changes.size(); ++i) {
        EXPECT_NE(changes[i].from, changes[i].to) << i;
        if (i > 0) {
            EXPECT_EQ(changes[i].from, changes[i - 1].to) << i;
        }
    }
}

TEST_F(StateLogTest, AVerifiedDownloadLogsEachStateItPassesOnce) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    TestReply reply;
    reply.body = "abc";
    (*server)->route("/abc", reply);
    const fs::path dest = dir.path() / "abc.txt";
    auto options = quick_options();
    // The checksum goes with the fixed body above: change one and the other must follow, or the
    // download no longer succeeds.
    options.checksum = parse_checksum("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ASSERT_TRUE(options.checksum);
    const log::Capture capture;
    auto handle = spawn_download(runtime, target_for((*server)->url("/abc"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << engine::failure_log_text(result.error());
    const auto changes = changes_of(capture, dest);
    expect_chain(changes);
    // Guards the indexing below: with fewer than three changes, n - 3 would wrap around, as the
    // size is unsigned.
    ASSERT_GE(changes.size(), 3u);
    const auto n = changes.size();
    EXPECT_EQ(changes[n - 3].to, "verifying");
    EXPECT_EQ(changes[n - 2].to, "finishing");
    EXPECT_EQ(changes[n - 1].to, "complete");
}

TEST_F(StateLogTest, AStoppedDownloadLogsStoppingThenStopped) {
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    TestReply slow;
    slow.body = random_bytes(200 * 1024);
    slow.ranges = true;
    // The reply stalls after 50 KiB of 200 KiB, so the download cannot complete before it is
    // cancelled.
    slow.stall_after = 50 * 1024;
    (*server)->route("/s", slow);
    const fs::path dest = dir.path() / "s.bin";
    const log::Capture capture;
    auto handle = spawn_download(runtime, target_for((*server)->url("/s"), dest), quick_options());
    // Cancelling only once the bytes before the stall are written makes this a stop in
    // mid-transfer, not one before the first request.
    wait_until_written(handle, 50 * 1024);
    handle.cancel.cancel();
    (void)wait_for(runtime, handle);
    const auto changes = changes_of(capture, dest);
    expect_chain(changes);
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(changes[changes.size() - 2].to, "stopping");
    EXPECT_EQ(changes.back().to, "stopped");
}

}  // namespace
}  // namespace kzo::engine

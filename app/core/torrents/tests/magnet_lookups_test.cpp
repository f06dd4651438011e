// Magnets whose file lists never come, through the console against the headless server: their look-ups wait
// apart, so an http download added next runs at once and every further magnet is looked up too; and a
// magnet is a list item from the "ok" of its add on, kept through a kill and when its look-up fails.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "app/core/torrents/tests/lab_names.hpp"
#include "app/core/torrents/tests/silent_tracker.hpp"
#include "ipc/answers.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"
#include "testing/lab_server_fixture.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;
using testing::SilentTracker;

KZO_IN_FRESH_NETWORK_NAMESPACE();

class MagnetLookUps : public kzo::testing::LabServerFixture {
  protected:
    MagnetLookUps() : LabServerFixture("magnets") {}

    void SetUp() override {
        LabServerFixture::SetUp();
        if (set_up_stopped()) return;
        // On the lab's address, which is there from now on.
        tracker_ = std::make_unique<SilentTracker>();
        other_ = std::make_unique<SilentTracker>();
        ASSERT_NE(tracker_->port(), 0);
        ASSERT_NE(other_->port(), 0);
    }

    // A torrent nobody has, announced to `to`.
    static std::string magnet(int n, SilentTracker& to) { return unseeded_magnet("dead", n, to.port()); }

    void start() { ASSERT_NO_FATAL_FAILURE(start_with_api()); }

    void add(const std::string& address) {
        auto added = cli({"add", address, "-o", downloads.string()});
        ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    }

    std::unique_ptr<SilentTracker> tracker_;
    std::unique_ptr<SilentTracker> other_;
    SilentTracker& tracker() { return *tracker_; }
    SilentTracker& other_tracker() { return *other_; }
};

// Four look-ups waiting minutes for peers took every blocking worker: the download added next stayed at 0
// bytes and the fifth magnet was not looked up until one of them gave up.
TEST_F(MagnetLookUps, FourDeadMagnetsLeaveAnHttpDownloadAndAFifthMagnetTheirWork) {
    auto web = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(web) << web.error();
    const std::string payload = kzo::testing::random_bytes(1 << 20, 5);
    kzo::testing::TestReply file;
    file.headers = {{"Content-Type", "application/octet-stream"}};
    file.body = payload;
    file.ranges = true;
    (*web)->route("/file.bin", file);
    ASSERT_NO_FATAL_FAILURE(start());
    for (int n = 1; n <= 4; ++n) ASSERT_NO_FATAL_FAILURE(add(magnet(n, tracker())));
    ASSERT_TRUE(eventually([&] { return tracker().connections() >= 4; }, 60s)) << shown();

    ASSERT_NO_FATAL_FAILURE(add(magnet(5, other_tracker())));
    const std::string url = (*web)->url("/file.bin");
    ASSERT_NO_FATAL_FAILURE(add(url));
    EXPECT_TRUE(eventually(
        [&] {
            auto d = row(url);
            return d && d->status == "Complete";
        },
        60s))
        << shown();
    EXPECT_EQ(platform::read_file(downloads / "file.bin").value_or(""), payload);
    EXPECT_TRUE(eventually([&] { return other_tracker().connections() >= 1; }, 60s)) << shown();
    // All five wait for their file lists, each listed.
    for (int n = 1; n <= 4; ++n) {
        auto waiting = row(magnet(n, tracker()));
        ASSERT_TRUE(waiting) << shown();
        EXPECT_EQ(waiting->status, "Queued");
    }
    EXPECT_TRUE(row(magnet(5, other_tracker()))) << shown();
}

// The "ok" of a magnet's add means it is listed and saved: a kill right after it keeps it, and the next
// start lists it and looks it up again.
TEST_F(MagnetLookUps, AMagnetIsListedFromItsOkAndAKillRightAfterItKeepsIt) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string link = magnet(1, tracker());
    ASSERT_NO_FATAL_FAILURE(add(link));
    auto listed = row(link);
    ASSERT_TRUE(listed) << shown();
    EXPECT_EQ(listed->status, "Queued");
    EXPECT_EQ(listed->file, "nowhere1");
    ASSERT_EQ(::kill(server->pid(), SIGKILL), 0);
    ASSERT_TRUE(eventually([&] { return !server->running(); }, 10s));
    server.reset();
    const std::size_t asked = tracker().connections();

    auto again = start_server();
    ASSERT_TRUE(again) << again.error();
    server.emplace(std::move(*again));
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    auto kept = row(link);
    ASSERT_TRUE(kept) << shown();
    EXPECT_EQ(kept->status, "Queued");
    EXPECT_EQ(kept->id, listed->id);
    EXPECT_TRUE(eventually([&] { return tracker().connections() > asked; }, 60s)) << "not looked up again\n"
                                                                                  << shown();
}

// A look-up that fails leaves the magnet in the list saying why, also after a restart.
TEST_F(MagnetLookUps, AMagnetWhoseLookUpFailsStaysListedSayingWhy) {
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string link = "magnet:?xt=urn:btih:nothex&dn=broken";
    ASSERT_NO_FATAL_FAILURE(add(link));
    std::optional<ipc::DownloadInfo> failed;
    ASSERT_TRUE(eventually(
        [&] {
            failed = row(link);
            return failed && failed->status == "Error";
        },
        60s))
        << shown();
    EXPECT_EQ(failed->error.value_or(""), "this is not a magnet link or a .torrent file");
    server->stop();
    server.reset();

    ASSERT_NO_FATAL_FAILURE(start());
    auto kept = row(link);
    ASSERT_TRUE(kept) << shown();
    EXPECT_EQ(kept->status, "Error");
    EXPECT_EQ(kept->error.value_or(""), "this is not a magnet link or a .torrent file");
}

}  // namespace
}  // namespace kzo::app

// Magnets whose file lists never come, through the console against the headless server: their look-ups wait
// apart, so an http download added next runs at once and every further magnet is looked up too; a magnet
// is a list item from the "ok" of its add on, kept through a kill and when its look-up fails; and deleted
// while it waits, it takes none of the files it found at its name.
#include <gtest/gtest.h>
#include <signal.h>

#include <functional>
#include <string>
#include <vector>

#include "app/core/torrents/tests/lab_names.hpp"
#include "app/core/torrents/tests/silent_tracker.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "ipc/answers.hpp"
#include "ipc/client.hpp"
#include "ipc/request.hpp"
#include "json/writer.hpp"
#include "model/rss_store.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/http_test_server.hpp"
#include "testing/lab_server_fixture.hpp"
#include "torrent/torrent_maker.hpp"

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

    // The console's add sent from this process: sixty-four of them through the console took more than the
    // held feed's 30 s under the sanitizers, and the feed then failed for a reason of the test's own.
    void add_directly(const std::string& address) {
        ipc::IpcRequest request;
        request.url = address;
        request.dir = downloads.string();
        request.client = std::string(ipc::kConsoleClient);
        auto answer = ipc::send_cli_request(request, data / "ipc.json");
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(*answer, "ok");
    }

    // The deleter's requests carried out so far, each logged once done.
    std::size_t deleter_runs() const {
        const std::string log = log_text();
        std::size_t count = 0;
        for (auto at = log.find("deleted download(s)' files took"); at != std::string::npos;
             at = log.find("deleted download(s)' files took", at + 1))
            ++count;
        return count;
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

// A feed's look-up has threads of its own: with every magnet look-up waiting for peers, the article a rule
// takes is fetched and listed at once, not after a magnet gives up.
TEST_F(MagnetLookUps, EveryMagnetWaitingForPeersLeavesAFeedsArticleItsLookUp) {
    auto web = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(web) << web.error();
    const fs::path show = home.path() / "show.bin";
    ASSERT_TRUE(platform::write_text_file(show, kzo::testing::random_bytes(4096, 7)));
    auto made = torrent::make_torrent_of(show);
    ASSERT_TRUE(made) << made.error();
    kzo::testing::TestReply torrent_reply;
    torrent_reply.body = made->bytes;
    torrent_reply.headers = {{"Content-Type", "application/x-bittorrent"}};
    (*web)->route("/show.torrent", torrent_reply);
    kzo::testing::TestReply feed_reply;
    feed_reply.body =
        "<rss version=\"2.0\"><channel><title>Shows</title><item><guid>new</guid><title>Show S01E02"
        "</title><enclosure url=\"" +
        (*web)->url("/show.torrent") + "\" type=\"application/x-bittorrent\"/></item></channel></rss>";
    (*web)->route("/shows.xml", feed_reply);
    // The feed answers once every magnet's look-up is waiting.
    (*web)->hold("/shows.xml");
    model::RssStore store = model::default_rss_store();
    model::Feed feed;
    feed.id = 1;
    feed.url = (*web)->url("/shows.xml");
    feed.good = true;
    feed.seen = {"old"};
    store.feeds.push_back(feed);
    model::RssRule rule;
    rule.id = 2;
    rule.name = "Shows";
    rule.enabled = true;
    rule.must = "show";
    rule.folder = downloads.string();
    store.rules.push_back(rule);
    store.next_id = 3;
    fs::create_directories(data);
    ASSERT_TRUE(platform::write_text_file(data / "rss.json", model::write_rss_store(store).value()));

    ASSERT_NO_FATAL_FAILURE(start());
    const int magnets = static_cast<int>(kLookUpThreads);
    // Each add's look-up has its thread from the add's "ok" on.
    for (int n = 1; n <= magnets; ++n) ASSERT_NO_FATAL_FAILURE(add_directly(magnet(n, tracker())));
    (*web)->release("/shows.xml");
    EXPECT_TRUE(eventually(
        [&] {
            auto answer = status();
            return answer && answer->downloads.size() == static_cast<std::size_t>(magnets) + 1;
        },
        60s))
        << shown();
    EXPECT_GE((*web)->hits("/show.torrent"), 1u) << shown();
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

// An unfinished download taken off the list with its files kept left "half.iso.kzo.part" and its side file;
// a magnet of that name added to the folder finds no peer and is deleted with its files: both were deleted
// though the magnet never made them. Through each door that adds a magnet for later.
TEST_F(MagnetLookUps, AWaitingMagnetDeletedWithItsFilesLeavesTheFilesAtItsNameAndTookTheNextFreeName) {
    ASSERT_NO_FATAL_FAILURE(start_with_api({"--downloads", downloads.string()}));
    struct Door {
        std::string name;
        std::function<void(const std::string& link, const fs::path& folder)> add;
        std::function<void(std::uint64_t id)> delete_with_files;
    };
    auto mcp = [&](const std::string& tool, const std::string& arguments) {
        const kzo::testing::McpToolAnswer answer = call_mcp_tool(tool, arguments);
        EXPECT_FALSE(answer.error) << tool << ": " << answer.text;
    };
    const std::vector<Door> doors = {
        {"console",
         [&](const std::string& link, const fs::path& folder) {
             auto added = cli({"add", "--later", link, "-o", folder.string()});
             ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
         },
         [&](std::uint64_t id) {
             EXPECT_EQ(line_of(cli({"delete", std::to_string(id)})),
                       R"({"done":[)" + std::to_string(id) + R"(],"skipped":[]})");
         }},
        {"assistant",
         [&](const std::string& link, const fs::path& folder) {
             json::Writer w;
             w.begin_object();
             w.key("url");
             w.string_value(link);
             w.key("folder");
             w.string_value(folder.string());
             w.key("later");
             w.bool_value(true);
             w.end_object();
             mcp("add_download", w.take_text());
         },
         [&](std::uint64_t id) {
             mcp("remove_downloads", R"({"ids":[)" + std::to_string(id) + R"(],"delete_files":true})");
         }},
    };
    int n = 0;
    for (const Door& door : doors) {
        SCOPED_TRACE(door.name);
        const fs::path folder = downloads / door.name;
        fs::create_directories(folder);
        const std::string part = "left part " + door.name;
        const std::string side = R"({"url":"https://example.invalid/half.iso"})";
        ASSERT_TRUE(platform::write_text_file(folder / "half.iso.kzo.part", part));
        ASSERT_TRUE(platform::write_text_file(folder / "half.iso.kzo.json", side));
        const std::string link = "magnet:?xt=urn:btih:dead" + std::string(34, '0') +
                                 std::to_string(60 + ++n) + "&dn=half.iso&tr=http://" +
                                 kzo::testing::kLabGateway + ":" + std::to_string(tracker().port()) +
                                 "/announce";
        ASSERT_NO_FATAL_FAILURE(door.add(link, folder));
        auto listed = row(link);
        ASSERT_TRUE(listed) << shown();
        EXPECT_EQ(listed->status, "Queued");
        EXPECT_EQ(listed->file, "half (1).iso");
        // Made after its add at its own name, by someone else: a magnet without its file list made nothing.
        ASSERT_TRUE(platform::write_text_file(folder / "half (1).iso.kzo.part", part));
        const std::size_t deletions = deleter_runs();
        ASSERT_NO_FATAL_FAILURE(door.delete_with_files(listed->id));
        ASSERT_TRUE(eventually([&] { return !row(link) && deleter_runs() > deletions; }, 30s)) << shown();
        EXPECT_EQ(platform::read_file(folder / "half.iso.kzo.part").value_or(""), part);
        EXPECT_EQ(platform::read_file(folder / "half.iso.kzo.json").value_or(""), side);
        EXPECT_EQ(platform::read_file(folder / "half (1).iso.kzo.part").value_or(""), part);
    }
}

}  // namespace
}  // namespace kzo::app

// Torrents of other kinds in the headless server: a hybrid torrent added by its version 1 magnet is known to
// its version 2 one, hybrid and version 2 torrents download whole, and a magnet that cannot be looked up is
// told in the notice a window would show.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <thread>

#include "app/core/torrents/tests/lab_names.hpp"
#include "i18n/message_format.hpp"
#include "ipc/answers.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/headless_process.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/places.hpp"
#include "testing/program_settings/written_list.hpp"
#include "testing/torrent_lab.hpp"
#include "testing/xvfb_display.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"
#include "torrent/trackers.hpp"

namespace kzo::app {
namespace {

using namespace lab_names;

// The torrent tests here share one path: make a torrent with the engine, start a lab tracker that
// knows its hashes, start a seed, then start the server and drive it with command line calls.
// Results are read back from `status` answers, the log and the files on disk. The tracker has to
// be given the hashes before a seed or the server asks it for peers, so the hashes are worked out
// first. The magnet failure test needs neither tracker nor seed.
KZO_IN_FRESH_NETWORK_NAMESPACE();

// A hybrid torrent (what current clients make) added by its version 1 magnet is found again when a magnet
// of its version 2 hash alone ("btmh") asks for it: the list keeps both its hashes.
class HeadlessHybrid : public kzo::testing::ServerFixture {
  protected:
    HeadlessHybrid() : ServerFixture("hybrid") {}
};

// The first magnet carries the version 1 hash alone and the second the version 2 hash alone, so
// the two links have no hash in common. Only what the server learned from the looked up torrent
// can join them.
TEST_F(HeadlessHybrid, ATorrentAddedByItsV1MagnetIsKnownToItsBtmhMagnet) {
    KZO_SKIP_WITHOUT_SWARM();
    const fs::path share = home.path() / "seed" / "share";
    fs::create_directories(share);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", kzo::testing::random_bytes(100000, 3)));
    ASSERT_TRUE(platform::write_text_file(share / "b.bin", kzo::testing::random_bytes(1000, 4)));
    const fs::path file = home.path() / "hybrid.torrent";
    auto made = kzo::testing::make_engine_torrent(share, file, kzo::testing::TorrentVersion::Hybrid,
                                                  {torrent::testing::kLabAnnounce});
    ASSERT_TRUE(made) << made.error();
    // A failed read or parse becomes an empty string here, and the search for the btmh part below
    // then stops the test.
    const std::string bytes = platform::read_file(file).value_or("");
    const std::string v1 = torrent::info_hash_hex(bytes).value_or("");
    const std::string magnet = torrent::magnet_link_of_torrent(bytes).value_or("");
    // The searched text is 16 characters long, hence the `at + 16` below. It ends in 1220, the
    // multihash prefix for a SHA-256 digest of 32 bytes, so the hash itself is the next 64 hex
    // digits.
    const std::size_t at = magnet.find("xt=urn:btmh:1220");
    ASSERT_NE(at, std::string::npos) << magnet;
    const std::string v2 = magnet.substr(at + 16, 64);
    const std::string tracker = std::string("&tr=") + torrent::testing::kLabAnnounce;
    auto lab = kzo::testing::NetLab::create();
    ASSERT_TRUE(lab) << lab.error();
    // Trackers are asked with 20 byte hashes, so a version 2 hash is cut to its first 40 hex
    // digits there. The magnet further down keeps all 64.
    auto tracking = kzo::testing::start_tracker(**lab, torrent::testing::kLabTracker, home.path() / "tracker",
                                                {v1, v2.substr(0, 40)});
    ASSERT_TRUE(tracking) << tracking.error();
    kzo::testing::PeerSpec spec;
    spec.address = "198.51.100.10/24";
    spec.torrent = file;
    // The save folder is the parent of `share`, because the torrent's own paths begin with the
    // folder's name.
    spec.save = share.parent_path();
    auto seed = kzo::testing::start_peer(**lab, spec, true);
    ASSERT_TRUE(seed) << seed.error();
    fs::create_directories(downloads);
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_EQ(line_of(cli({"api", "on"})), R"({"api":true})");
    // The torrents listed with their file lists: a magnet still waiting has no size yet.
    auto torrents = [&] {
        // An answer that cannot be read counts as -1, so it can pass neither for an empty list nor
        // for the one torrent expected.
        auto list = ipc::read_list_answer(line_of(cli({"status"})));
        return list ? std::ranges::count_if(
                          list->downloads,
                          [](const ipc::DownloadInfo& d) { return d.kind == "torrent" && d.size; })
                    : -1;
    };
    ASSERT_EQ(cli({"add", "magnet:?xt=urn:btih:" + v1 + tracker, "-o", downloads.string()}).exit_code, 0);
    // The second magnet must wait for this: until the file list has come, the row has no size and
    // the server knows only the version 1 hash.
    ASSERT_TRUE(eventually([&] { return torrents() == 1; }, 90s)) << log_text();
    ASSERT_EQ(cli({"add", "magnet:?xt=urn:btmh:1220" + v2 + tracker, "-o", downloads.string()}).exit_code, 0);
    EXPECT_TRUE(eventually(
        [&] { return log_text().find("share: this torrent is in the list already") != std::string::npos; },
        90s))
        << log_text();
    // A second entry for the same torrent would make this 2.
    EXPECT_EQ(torrents(), 1);
    EXPECT_EQ(log_text().find("the session answered with another torrent"), std::string::npos) << log_text();
    server->stop();
}

// Torrents with version 2 hashes, hybrid (the engine's default) and version 2 alone, of two files (so the
// hybrid holds padding), added from their magnets and downloaded byte for byte from a lab seed.
TEST_F(HeadlessHybrid, HybridAndVersionTwoTorrentsDownloadWhole) {
    KZO_SKIP_WITHOUT_SWARM();
    const struct {
        const char* what;
        kzo::testing::TorrentVersion version;
    } cases[] = {{"hybrid", kzo::testing::TorrentVersion::Hybrid},
                 {"version 2", kzo::testing::TorrentVersion::V2}};
    auto lab = kzo::testing::NetLab::create();
    ASSERT_TRUE(lab) << lab.error();
    // One flat list for the single tracker: the hybrid torrent puts in two hashes and the version
    // 2 one a single hash, three in all.
    std::vector<std::string> hashes, magnets;
    std::vector<std::pair<std::string, std::string>> contents;
    int n = 0;
    for (const auto& c : cases) {
        // Both torrents land in the same downloads folder, so each needs its own name, share0 or
        // share1. The rows are also told apart by that name.
        const fs::path share = home.path() / "seed" / std::to_string(n) / ("share" + std::to_string(n));
        fs::create_directories(share);
        contents.emplace_back(kzo::testing::random_bytes(300001, 10 + n),
                              kzo::testing::random_bytes(5000, 20 + n));
        ASSERT_TRUE(platform::write_text_file(share / "a.bin", contents.back().first));
        ASSERT_TRUE(platform::write_text_file(share / "b.bin", contents.back().second));
        const fs::path file = home.path() / (std::to_string(n) + ".torrent");
        auto made =
            kzo::testing::make_engine_torrent(share, file, c.version, {torrent::testing::kLabAnnounce});
        ASSERT_TRUE(made) << c.what << ": " << made.error();
        const std::string bytes = platform::read_file(file).value_or("");
        magnets.push_back(torrent::magnet_link_of_torrent(bytes).value_or(""));
        const std::size_t at = magnets.back().find("xt=urn:btmh:1220");
        ASSERT_NE(at, std::string::npos) << magnets.back();
        hashes.push_back(magnets.back().substr(at + 16, 40));
        // A torrent of version 2 alone has no version 1 hash to announce.
        if (c.version == kzo::testing::TorrentVersion::Hybrid)
            hashes.push_back(torrent::info_hash_hex(bytes).value_or(""));
        // After the loop `n` is the number of torrents made, and the loops below use it to reach
        // the same files, seeds and contents by index.
        ++n;
    }
    auto tracking =
        kzo::testing::start_tracker(**lab, torrent::testing::kLabTracker, home.path() / "tracker", hashes);
    ASSERT_TRUE(tracking) << tracking.error();
    // The seeds are kept here so that they outlive the loop that starts them and are still there
    // for the downloads.
    std::vector<kzo::testing::ServerProcess> seeds;
    for (int i = 0; i < n; ++i) {
        kzo::testing::PeerSpec spec;
        spec.address = "198.51.100." + std::to_string(10 + i) + "/24";
        spec.torrent = home.path() / (std::to_string(i) + ".torrent");
        spec.save = home.path() / "seed" / std::to_string(i);
        auto seed = kzo::testing::start_peer(**lab, spec, true);
        ASSERT_TRUE(seed) << seed.error();
        seeds.push_back(std::move(*seed));
    }
    fs::create_directories(downloads);
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    ASSERT_EQ(line_of(cli({"api", "on"})), R"({"api":true})");
    // Both magnets are added before either is waited for, so the session handles the two kinds
    // side by side.
    for (const std::string& magnet : magnets)
        ASSERT_EQ(cli({"add", magnet, "-o", downloads.string()}).exit_code, 0) << magnet;
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(cases[i].what);
        const std::string name = "share" + std::to_string(i);
        // A miss here does not end the test, so the other kind is still checked and the trace
        // names the one that failed.
        EXPECT_TRUE(eventually(
            [&] {
                auto row = row_where(
                    [&](const ipc::DownloadInfo& d) { return d.kind == "torrent" && d.file == name; });
                return row && row->status == "Complete";
            },
            90s))
            << log_text();
        // Compared inside EXPECT_TRUE, so a mismatch does not print 300001 random bytes.
        EXPECT_TRUE(platform::read_file(downloads / name / "a.bin").value_or("") == contents[i].first);
        EXPECT_TRUE(platform::read_file(downloads / name / "b.bin").value_or("") == contents[i].second);
    }
    server->stop();
}

class HeadlessMagnetFailure : public kzo::testing::ServerFixture {
  protected:
    HeadlessMagnetFailure() : ServerFixture("magnet-failure") {}
};

// A magnet whose files cannot be looked up is logged and told in the notice a window would show; with
// nobody to see it, the server logs that notice.
TEST_F(HeadlessMagnetFailure, AMagnetThatCannotBeLookedUpIsToldInTheLinkGrabberNotice) {
    fs::create_directories(downloads);
    auto server = start_server();
    ASSERT_TRUE(server) << server.error();
    ASSERT_TRUE(wait_for_endpoint(server->pid())) << server->log();
    auto added = cli({"add", "magnet:?xt=urn:btih:not-a-hash", "-o", downloads.string()});
    // The command succeeds although the hash is malformed: adding only hands the link over, and
    // the failure shows up later in the log.
    ASSERT_EQ(added.exit_code, 0) << added.out << added.err;
    const std::string notice =
        "headless: notice: Link grabber: A magnet link's files could not be looked up: ";
    ASSERT_TRUE(eventually([&] { return log_text().find(notice) != std::string::npos; }, 60s)) << log_text();
    // One copy of the log serves both searches, so the positions found stay valid while the server
    // goes on writing.
    const std::string log = log_text();
    const std::string logged = "remote control: a torrent could not be read: ";
    const std::size_t read = log.find(logged);
    ASSERT_NE(read, std::string::npos) << log;
    // The notice carries the error the log line gives.
    const std::size_t from = read + logged.size();
    // The error runs to the end of its line. Without a newline the length is still huge, and
    // substr takes all that is left.
    const std::string error = log.substr(from, log.find('\n', from) - from);
    EXPECT_NE(log.find(notice + error), std::string::npos) << log;
    server->stop();
}

}  // namespace
}  // namespace kzo::app

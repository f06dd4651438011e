// No torrent traffic to this computer or a refused range: trackers there (also behind a redirect) get no
// request, such peers and blocklisted ones get no connection, and the proxy on the loopback still works.
#include <gtest/gtest.h>

#include <thread>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/session.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/tests/session_options.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using kzo::testing::PeerSpec;
using kzo::testing::ServerProcess;

KZO_IN_FRESH_NETWORK_NAMESPACE();

class Refusals : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        auto made = kzo::testing::NetLab::create();
        ASSERT_TRUE(made) << made.error();
        lab = std::move(*made);
        ASSERT_TRUE(lab->route_to("198.18.0.0/15"));
        fs::create_directories(dir.path() / "seed");
        std::string bytes(2097153, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 >> 5);
        ASSERT_TRUE(platform::write_text_file(dir.path() / "seed" / "c.bin", bytes));
    }
    std::string torrent_with(const std::vector<std::string>& trackers) {
        auto made = make_torrent_of(dir.path() / "seed" / "c.bin");
        EXPECT_TRUE(made);
        hash = made ? made->info_hash : "";
        return add_trackers_to_torrent(made ? made->bytes : "", trackers).value_or("");
    }
    TorrentOptions options(const std::string& name) {
        TorrentOptions o = testing::test_session_options(dir.path() / name);
        return o;
    }
    PeerSpec seed_at(const std::string& address, const std::string& bytes) {
        const fs::path file = dir.path() / ("seed-" + kzo::testing::host_of(address) + ".torrent");
        EXPECT_TRUE(platform::write_text_file(file, bytes));
        PeerSpec spec;
        spec.address = address;
        spec.torrent = file;
        spec.save = dir.path() / "seed";
        return spec;
    }
    std::unique_ptr<kzo::testing::NetLab> lab;
    kzo::testing::TempDir dir;
    std::string hash;
};

TEST_F(Refusals, TrackersOnRefusedAddressesGetNoRequestNotEvenThroughARedirect) {
    auto loopback = kzo::testing::start_logging_tracker("", "127.0.0.1", 8401);
    ASSERT_TRUE(loopback) << loopback.error();
    auto reserved_host = lab->add_host({"198.18.0.10/15"});
    ASSERT_TRUE(reserved_host) << reserved_host.error();
    auto reserved = kzo::testing::start_logging_tracker(*reserved_host, "198.18.0.10", 8402);
    ASSERT_TRUE(reserved) << reserved.error();
    auto public_host = lab->add_host({"192.0.2.6/24"});
    ASSERT_TRUE(public_host) << public_host.error();
    auto redirector = kzo::testing::start_logging_tracker(*public_host, "192.0.2.6", 8403);
    ASSERT_TRUE(redirector) << redirector.error();
    const std::string bytes = torrent_with({"http://192.0.2.6:8403/to?http://127.0.0.1:8401/announce",
                                            "http://192.0.2.6:8403/to?http://198.18.0.10:8402/announce",
                                            "http://192.0.2.6:8403/announce"});
    auto session = start_session(options("torrents"));
    ASSERT_TRUE(session) << describe(session.error());
    auto key = add_torrent(**session, bytes, (dir.path() / "out").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    EXPECT_TRUE(kzo::testing::wait_for_output(*redirector, "request /announce", std::chrono::seconds(20)))
        << redirector->log();
    EXPECT_NE(redirector->log().find("request /to?http://127.0.0.1"), std::string::npos) << redirector->log();
    EXPECT_NE(redirector->log().find("request /to?http://198.18.0.10"), std::string::npos)
        << redirector->log();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(loopback->log().find("request"), std::string::npos) << loopback->log();
    EXPECT_EQ(reserved->log().find("request"), std::string::npos) << reserved->log();
    shutdown_torrent_session(**session);
}

TEST_F(Refusals, PeersInRefusedRangesAndOnTheBlocklistGetNoConnection) {
    const std::string bytes = torrent_with({testing::kLabAnnounce});
    auto tracker = kzo::testing::start_tracker(*lab, testing::kLabTracker, dir.path() / "tracker", {hash});
    ASSERT_TRUE(tracker) << tracker.error();
    auto reserved = kzo::testing::start_peer(*lab, seed_at("198.18.0.20/15", bytes), true);
    ASSERT_TRUE(reserved) << reserved.error();
    auto blocked = kzo::testing::start_peer(*lab, seed_at("203.0.113.40/24", bytes), true);
    ASSERT_TRUE(blocked) << blocked.error();
    TorrentOptions o = options("torrents");
    o.blocklist_file = dir.path() / "blocklist.p2p";
    ASSERT_TRUE(platform::write_text_file(*o.blocklist_file, "a test peer:203.0.113.40-203.0.113.40\n"));
    auto session = start_session(o);
    ASSERT_TRUE(session) << describe(session.error());
    auto key = add_torrent(**session, bytes, (dir.path() / "out").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    std::this_thread::sleep_for(std::chrono::seconds(4));
    auto early = engine_figures(**session, *key);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->done, 0u);
    EXPECT_EQ(early->live_peers, 0u);
    // A seed the rules allow is used at once: the two above were there to be found.
    auto allowed = kzo::testing::start_peer(*lab, seed_at("198.51.100.40/24", bytes), true);
    ASSERT_TRUE(allowed) << allowed.error();
    TorrentFigures f;
    for (int i = 0; i < 300 && f.state != TorrentPhase::Finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        f = engine_figures(**session, *key).value_or(f);
        if (auto details = torrent_details(**session, *key))
            for (const auto& peer : details->peers) {
                EXPECT_FALSE(peer.address.starts_with("198.18.")) << peer.address;
                EXPECT_FALSE(peer.address.starts_with("203.0.113.40")) << peer.address;
            }
    }
    EXPECT_EQ(f.state, TorrentPhase::Finished);
    shutdown_torrent_session(**session);
}

TEST_F(Refusals, TheSocksProxyOnTheLoopbackStillCarriesTheTorrent) {
    KZO_SKIP_IF_MISSING("/usr/bin/microsocks", "microsocks");
    const std::string bytes = torrent_with({testing::kLabAnnounce});
    auto tracker = kzo::testing::start_tracker(*lab, testing::kLabTracker, dir.path() / "tracker", {hash});
    ASSERT_TRUE(tracker) << tracker.error();
    auto seed = kzo::testing::start_peer(*lab, seed_at("198.51.100.41/24", bytes), true);
    ASSERT_TRUE(seed) << seed.error();
    kzo::testing::ServerSpec spec;
    spec.argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", "18080"};
    spec.port = 18080;
    auto proxy = ServerProcess::start(spec);
    ASSERT_TRUE(proxy) << proxy.error();
    TorrentOptions o = options("torrents");
    o.proxy_url = "socks5://127.0.0.1:18080";
    auto session = start_session(o);
    ASSERT_TRUE(session) << describe(session.error());
    EXPECT_FALSE(session_runs_dht(**session));
    auto key = add_torrent(**session, bytes, (dir.path() / "out").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    TorrentFigures f;
    for (int i = 0; i < 300 && f.state != TorrentPhase::Finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        f = engine_figures(**session, *key).value_or(f);
    }
    EXPECT_EQ(f.state, TorrentPhase::Finished);
    EXPECT_EQ(f.done, 2097153u);
    shutdown_torrent_session(**session);
}

}  // namespace
}  // namespace kzo::torrent

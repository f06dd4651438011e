// No torrent traffic to this computer or a refused range: trackers there (also behind a redirect) get no
// request, such peers and blocklisted ones get no connection, and the proxy on the loopback still works.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <thread>
#include <tuple>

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

// A network namespace has a loopback and routes of its own, so the fixed ports and addresses used
// below do not collide with those of the machine.
KZO_IN_FRESH_NETWORK_NAMESPACE();

// Runs `body` on a thread of its own whose mount namespace shows `extra` added to /etc/hosts: a session
// started there resolves names by that file, while the rest of the binary keeps the machine's.
void with_hosts(const fs::path& file, const std::string& extra, const std::function<void()>& body) {
    // unshare changes the calling thread alone, and threads started from it afterwards inherit its
    // mount namespace. That is how the engine's threads come to see the altered file, and why the
    // session has to be started inside `body`. A failed ASSERT returns from this lambda, so `body`
    // does not run on a half-made set-up.
    std::thread runner([&] {
        auto old = platform::read_regular_file("/etc/hosts", 1 << 20);
        // The old content is kept, or a localhost line put in its place, because a case with a
        // proxy named localhost depends on that entry.
        ASSERT_TRUE(platform::write_text_file(file, old.value_or("127.0.0.1 localhost\n") + "\n" + extra));
        ASSERT_EQ(unshare(CLONE_NEWNS), 0) << std::strerror(errno);
        // Slave first, so the hosts mount below never reaches the machine's own namespace.
        ASSERT_EQ(mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr), 0) << std::strerror(errno);
        // The bind mount covers /etc/hosts without changing the file beneath it, and it goes away
        // with the namespace.
        ASSERT_EQ(mount(file.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
        body();
    });
    // The lambda holds references to the caller's arguments, so the thread must end before this
    // function returns.
    runner.join();
}

// The logging trackers of the announce cases, in this order: on the loopback, two public ones (the first
// also redirects), and one in the local network that only a name leads to.
enum AnnouncePeer { Loopback, Redirector, Target, LanOnly };

// One log must show a text and another must lack one. The shown text matters for the silent side
// too: once it appears, the engine has worked through the earlier trackers, so a missing request
// was refused and not merely late.
struct AnnounceCase {
    const char* name;
    // Runs through the SOCKS proxy, and is passed over when the proxy program is not installed.
    bool proxied;
    std::vector<std::string> trackers;  // one tier each, tried in order
    AnnouncePeer shown;                 // whose log shows the engine got that far
    std::string shown_text;
    AnnouncePeer silent;  // who must have had no request of the case
    // The trackers and their logs last for all the cases, so each case has a path of its own, such
    // as "/a/" or "/c5/", and earlier requests cannot be mistaken for its own.
    std::string silent_text;
};

std::vector<AnnounceCase> announce_cases() {
    const std::string r = "http://192.0.2.6:8413/";
    auto chain = [&](int redirects, const std::string& path) {
        std::string url = "http://198.51.100.7:8414" + path;
        for (int i = 0; i < redirects; ++i) url = r + "to?" + url;
        return url;
    };
    // The name is known only from the hosts text the test supplies, which leads it to
    // 192.168.77.10.
    const std::string lan = "http://tracker.lan-only.example:8415";
    // Where the first tracker must be refused, a second one on the redirector follows as a marker:
    // its request shows that the engine gave up on the first and moved on.
    return {
        {"redirect to the loopback",
         false,
         {r + "to?http://127.0.0.1:8411/a/announce", r + "a/announce"},
         Redirector,
         "request /a/announce",
         Loopback,
         "/a/"},
        {"redirect to another public tracker",
         false,
         {r + "to?http://198.51.100.7:8414/b/announce"},
         Target,
         "request /b/announce",
         LanOnly,
         "/b/"},
        {"5 redirects", false, {chain(5, "/c5/announce")}, Target, "request /c5/announce", LanOnly, "/c5/"},
        // The sixth request reaches the redirector; its redirect is not followed.
        {"6 redirects",
         false,
         {chain(6, "/c6/announce")},
         Redirector,
         "request /to?http://198.51.100.7:8414/c6/announce",
         Target,
         "/c6/"},
        {"a name that leads to a public address",
         false,
         {"http://tracker.public.example:8414/n/announce"},
         Target,
         "request /n/announce",
         LanOnly,
         "/n/"},
        {"a name that leads only to the local network",
         false,
         {lan + "/d/announce", r + "d/announce"},
         Redirector,
         "request /d/announce",
         LanOnly,
         "/d/"},
        {"through a proxy named localhost",
         true,
         {lan + "/e/announce", r + "e/announce"},
         Redirector,
         "request /e/announce",
         LanOnly,
         "/e/"},
    };
}

// Gives each test a fresh network lab, a temporary folder and a 2 MiB file to seed. Tests build
// their torrent with torrent_with first, since that also sets the hash a tracker is started with.
class Refusals : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_SWARM();
        auto made = kzo::testing::NetLab::create();
        // A fatal failure in SetUp keeps the test body from running, so the tests use `lab`
        // without checking it.
        ASSERT_TRUE(made) << made.error();
        lab = std::move(*made);
        // Makes the reserved range reachable. Without a route, the silence of a host there would
        // say nothing about the engine's refusal.
        ASSERT_TRUE(lab->route_to("198.18.0.0/15"));
        fs::create_directories(dir.path() / "seed");
        // One byte more than 2 MiB (2097152 + 1). The proxy test compares the finished byte count
        // with this same number.
        std::string bytes(2097153, '\0');
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 >> 5);
        ASSERT_TRUE(platform::write_text_file(dir.path() / "seed" / "c.bin", bytes));
    }
    // Also stores the info-hash in `hash`, so it has to run before a tracker is started with that
    // value. The trackers are added afterwards without making the hash stale, because they lie
    // outside the info dictionary it is computed from. A failure is recorded and an empty string
    // returned, as ASSERT cannot be used in a function that returns a value.
    std::string torrent_with(const std::vector<std::string>& trackers) {
        auto made = make_torrent_of(dir.path() / "seed" / "c.bin");
        EXPECT_TRUE(made);
        hash = made ? made->info_hash : "";
        return add_trackers_to_torrent(made ? made->bytes : "", trackers).value_or("");
    }
    // The name picks the session's folder, so sessions with different names within one test do not
    // share saved state.
    TorrentOptions options(const std::string& name) {
        TorrentOptions o = testing::test_session_options(dir.path() / name);
        return o;
    }
    PeerSpec seed_at(const std::string& address, const std::string& bytes) {
        // Named after the host, so that two seeds in one test do not write to the same torrent
        // file.
        const fs::path file = dir.path() / ("seed-" + kzo::testing::host_of(address) + ".torrent");
        EXPECT_TRUE(platform::write_text_file(file, bytes));
        PeerSpec spec;
        spec.address = address;
        spec.torrent = file;
        // The folder that already holds c.bin, so the peer has the complete content to offer.
        spec.save = dir.path() / "seed";
        return spec;
    }
    // The four logging trackers of `AnnouncePeer`, each answering on its own address.
    void start_announce_peers(std::vector<ServerProcess>& peers) {
        // The order has to match AnnouncePeer, whose values index `peers`. An empty first field
        // means no host of its own: that tracker runs beside the engine, on the loopback the
        // engine itself sees.
        for (const auto& [ns_address, host, port] : std::vector<std::tuple<std::string, std::string, int>>{
                 {"", "127.0.0.1", 8411},
                 {"192.0.2.6/24", "192.0.2.6", 8413},
                 {"198.51.100.7/24", "198.51.100.7", 8414},
                 {"192.168.77.10/16", "192.168.77.10", 8415}}) {
            std::string ns;
            if (!ns_address.empty()) {
                auto made = lab->add_host({ns_address});
                ASSERT_TRUE(made) << made.error();
                ns = *made;
            }
            auto started = kzo::testing::start_logging_tracker(ns, host, static_cast<std::uint16_t>(port));
            ASSERT_TRUE(started) << started.error();
            peers.push_back(std::move(*started));
        }
    }
    std::unique_ptr<kzo::testing::NetLab> lab;
    kzo::testing::TempDir dir;
    // The info-hash of the torrent last made by torrent_with; empty before that or when making it
    // failed.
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
    // Each address is a tier of its own. The two redirects to refused places come first, and the
    // plain announce is reached once they have failed.
    const std::string bytes = torrent_with({"http://192.0.2.6:8403/to?http://127.0.0.1:8401/announce",
                                            "http://192.0.2.6:8403/to?http://198.18.0.10:8402/announce",
                                            "http://192.0.2.6:8403/announce"});
    auto session = start_session(options("torrents"));
    ASSERT_TRUE(session) << describe(session.error());
    auto key = add_torrent(**session, bytes, (dir.path() / "out").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    // The plain announce is the end marker. The earlier requests are logged as "request /to?..."
    // and do not match this text.
    EXPECT_TRUE(kzo::testing::wait_for_output(*redirector, "request /announce", std::chrono::seconds(20)))
        << redirector->log();
    // Shows that both redirects were really asked for. Otherwise the silent logs below could just
    // mean the engine had skipped those tiers.
    EXPECT_NE(redirector->log().find("request /to?http://127.0.0.1"), std::string::npos) << redirector->log();
    EXPECT_NE(redirector->log().find("request /to?http://198.18.0.10"), std::string::npos)
        << redirector->log();
    // Leaves time for a late request to reach the logs before their silence is taken as the
    // result.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(loopback->log().find("request"), std::string::npos) << loopback->log();
    EXPECT_EQ(reserved->log().find("request"), std::string::npos) << reserved->log();
    shutdown_torrent_session(**session);
}

// Where the engine's announces end up: only at public trackers, through at most 5 redirects, never at this
// computer or the local network (also not by a name that leads there), while a proxy named by a local name
// still carries them.
TEST_F(Refusals, AnnouncesFollowRedirectsAndNamesOnlyToPublicTrackers) {
    // Without the program just the proxied case is left out; the others still run.
    const bool socks = fs::exists("/usr/bin/microsocks");
    // The local tracker must be reachable, so that its silence comes from the engine's refusal and
    // not from a missing route.
    ASSERT_TRUE(lab->route_to("192.168.0.0/16"));
    std::vector<ServerProcess> peers;
    start_announce_peers(peers);
    // A failed ASSERT in start_announce_peers returns from that function alone, so the count is
    // checked here before `peers` is indexed.
    ASSERT_EQ(peers.size(), 4u);
    std::optional<ServerProcess> proxy;
    if (socks) {
        kzo::testing::ServerSpec spec;
        spec.argv = {"/usr/bin/microsocks", "-i", "127.0.0.1", "-p", "18081"};
        spec.port = 18081;
        auto started = ServerProcess::start(spec);
        ASSERT_TRUE(started) << started.error();
        proxy.emplace(std::move(*started));
    }
    const std::vector<AnnounceCase> cases = announce_cases();
    // One name leads to the public target and the other to the local network. The engine can tell
    // them apart only after resolving them.
    const std::string names = "198.51.100.7 tracker.public.example\n192.168.77.10 tracker.lan-only.example\n";
    // A failed ASSERT inside this lambda ends the remaining cases, as it returns from the lambda
    // and not just from one round of the loop.
    with_hosts(dir.path() / "hosts", names, [&] {
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const AnnounceCase& c = cases[i];
            SCOPED_TRACE(c.name);
            if (c.proxied && !socks) continue;
            // The torrents of all cases share one content and so one info-hash; a folder for each
            // session keeps them apart.
            TorrentOptions o = options("session-" + std::to_string(i));
            // The proxy is given by a name that resolves to the loopback, an address refused to
            // trackers. It has to work nevertheless, while the local tracker's name must stay
            // without a request even through it.
            if (c.proxied) o.proxy_url = "socks5://localhost:18081";
            auto session = start_session(o);
            ASSERT_TRUE(session) << describe(session.error());
            auto key = add_torrent(**session, torrent_with(c.trackers), (dir.path() / "out").string(),
                                   std::nullopt, {}, false);
            ASSERT_TRUE(key) << describe(key.error());
            ServerProcess& shown = peers[c.shown];
            EXPECT_TRUE(kzo::testing::wait_for_output(shown, c.shown_text, std::chrono::seconds(20)))
                << shown.log();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            EXPECT_EQ(peers[c.silent].log().find(c.silent_text), std::string::npos) << peers[c.silent].log();
            shutdown_torrent_session(**session);
        }
    });
}

TEST_F(Refusals, PeersInRefusedRangesAndOnTheBlocklistGetNoConnection) {
    const std::string bytes = torrent_with({testing::kLabAnnounce});
    // The tracker is given `hash`, which the call to torrent_with above has just set.
    auto tracker = kzo::testing::start_tracker(*lab, testing::kLabTracker, dir.path() / "tracker", {hash});
    ASSERT_TRUE(tracker) << tracker.error();
    // Both seeds have the whole file. The first sits in a reserved range, while the second has an
    // otherwise acceptable address and is ruled out by the blocklist alone.
    auto reserved = kzo::testing::start_peer(*lab, seed_at("198.18.0.20/15", bytes), true);
    ASSERT_TRUE(reserved) << reserved.error();
    auto blocked = kzo::testing::start_peer(*lab, seed_at("203.0.113.40/24", bytes), true);
    ASSERT_TRUE(blocked) << blocked.error();
    TorrentOptions o = options("torrents");
    o.blocklist_file = dir.path() / "blocklist.p2p";
    // The line reads as a label, then the first and last address of a range, here a single
    // address. It is written before the session starts, so the rule is in force from the first
    // connection.
    ASSERT_TRUE(platform::write_text_file(*o.blocklist_file, "a test peer:203.0.113.40-203.0.113.40\n"));
    auto session = start_session(o);
    ASSERT_TRUE(session) << describe(session.error());
    auto key = add_torrent(**session, bytes, (dir.path() / "out").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    // Time in which the engine could find and use the two seeds. No bytes and no live peers
    // afterwards mean that neither was used.
    std::this_thread::sleep_for(std::chrono::seconds(4));
    auto early = engine_figures(**session, *key);
    ASSERT_TRUE(early);
    EXPECT_EQ(early->done, 0u);
    EXPECT_EQ(early->live_peers, 0u);
    // A seed the rules allow is used at once: the two above were there to be found.
    auto allowed = kzo::testing::start_peer(*lab, seed_at("198.51.100.40/24", bytes), true);
    ASSERT_TRUE(allowed) << allowed.error();
    TorrentFigures f;
    // At most 300 rounds of 100 ms, about 30 seconds, and less once the torrent has finished.
    for (int i = 0; i < 300 && f.state != TorrentPhase::Finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Keeps the last known figures when a round yields none, so the state checked after the
        // loop is not lost.
        f = engine_figures(**session, *key).value_or(f);
        // Looks at the peer list in each round, since a forbidden connection might be gone again
        // by the time the download ends.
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
    // Comes before the tracker is started because it fills in `hash`.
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
    // The loopback is refused for trackers and peers, but the configured proxy has to remain
    // reachable there.
    o.proxy_url = "socks5://127.0.0.1:18080";
    auto session = start_session(o);
    ASSERT_TRUE(session) << describe(session.error());
    // A session with a proxy must not run the DHT.
    EXPECT_FALSE(session_runs_dht(**session));
    auto key = add_torrent(**session, bytes, (dir.path() / "out").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    TorrentFigures f;
    for (int i = 0; i < 300 && f.state != TorrentPhase::Finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        f = engine_figures(**session, *key).value_or(f);
    }
    EXPECT_EQ(f.state, TorrentPhase::Finished);
    // The full size of c.bin as written in SetUp, so the state and the byte count have to agree.
    EXPECT_EQ(f.done, 2097153u);
    shutdown_torrent_session(**session);
}

}  // namespace
}  // namespace kzo::torrent

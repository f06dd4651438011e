// A seed that drops the connection midway, or keeps it open and falls silent, is called again within seconds,
// and the torrent completes; a seed that sends slowly keeps its connection.
#include <gtest/gtest.h>

#include <expected>
#include <optional>
#include <string>

#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/session.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/tests/session_options.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

KZO_IN_FRESH_NETWORK_NAMESPACE();

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

// How many connections the engine opened to the seed ("peer IP:PORT" once for each).
std::size_t connections_met(kzo::testing::ServerProcess& seed) {
    const std::string log = seed.log();
    std::size_t count = 0;
    for (std::size_t at = log.find("\npeer "); at != std::string::npos; at = log.find("\npeer ", at + 1))
        ++count;
    return count + (log.starts_with("peer ") ? 1 : 0);
}

bool finished(TorrentSession& session, const std::string& key) {
    auto f = engine_figures(session, key);
    return f && f->state == TorrentPhase::Finished;
}

// The seed's folder `share` holding one file, "a.bin", of `size` pattern bytes; nothing when it cannot be
// written.
std::optional<std::string> share_one_file(const fs::path& share, std::size_t size) {
    fs::create_directories(share);
    std::string bytes = pattern(size);
    if (!platform::write_text_file(share / "a.bin", bytes)) return std::nullopt;
    return bytes;
}

// A session of `options` fetching the swarm's torrent into `out`.
struct Fetch {
    SessionPtr session;
    std::string key;
};

std::expected<Fetch, std::string> fetch(const TorrentOptions& options, const testing::SeededSwarm& swarm,
                                        const fs::path& out) {
    auto session = start_session(options);
    if (!session) return std::unexpected(describe(session.error()));
    auto key = add_torrent(**session, swarm.torrent_bytes, out.string(), std::nullopt, {}, false);
    if (!key) return std::unexpected(describe(key.error()));
    return Fetch{std::move(*session), std::move(*key)};
}

TEST(Reconnect, ASeedThatDroppedTheConnectionMidwayIsCalledAgainSoonAndTheTorrentCompletes) {
    KZO_SKIP_WITHOUT_SWARM();
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "seed" / "one";
    const auto shared = share_one_file(share, 3 << 20);
    ASSERT_TRUE(shared);
    const std::string& bytes = *shared;
    // Held to 1 MiB/s, it drops the engine a quarter of the way; the tracker is asked again only in half
    // an hour and the seed never calls, so only the engine's own call brings the rest.
    testing::SeededSwarm swarm;
    auto opened = testing::open_swarm(swarm, share, dir.path() / "one.torrent", dir.path() / "tracker",
                                      1 << 20, 768 << 10);
    ASSERT_TRUE(opened) << opened.error();

    const fs::path out = dir.path() / "out";
    auto run = fetch(testing::test_session_options(dir.path() / "torrents"), swarm, out);
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(kzo::testing::wait_for_output(*swarm.seed, "dropped", 60s)) << swarm.seed->log();
    // The engine's own wait before it calls a peer again is a minute: far past this.
    EXPECT_TRUE(kzo::testing::eventually([&] { return finished(*run->session, run->key); }, 40s))
        << swarm.seed->log();
    EXPECT_TRUE(platform::read_file(out / "a.bin").value_or("") == bytes);
    shutdown_torrent_session(*run->session);
}

TEST(Reconnect, ASeedThatFellSilentWithTheConnectionOpenIsLeftAndCalledAgainAndTheTorrentCompletes) {
    KZO_SKIP_WITHOUT_SWARM();
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "seed" / "one";
    const auto shared = share_one_file(share, 3 << 20);
    ASSERT_TRUE(shared);
    const std::string& bytes = *shared;
    // A quarter of the way the seed stops sending but keeps the connection: over TCP its kernel still
    // acknowledges our requests, so nothing but our own watch tells the engine the connection is dead.
    testing::SeededSwarm swarm;
    auto opened = testing::open_swarm(swarm, share, dir.path() / "one.torrent", dir.path() / "tracker",
                                      1 << 20, 0, 768 << 10);
    ASSERT_TRUE(opened) << opened.error();

    auto options = testing::test_session_options(dir.path() / "torrents");
    options.utp = false;
    const fs::path out = dir.path() / "out";
    auto run = fetch(options, swarm, out);
    ASSERT_TRUE(run) << run.error();
    ASSERT_TRUE(kzo::testing::wait_for_output(*swarm.seed, "silent 1", 60s)) << swarm.seed->log();
    // The engine alone would wait two minutes for any sign of life before it closed the connection.
    EXPECT_TRUE(kzo::testing::eventually([&] { return finished(*run->session, run->key); }, 40s))
        << swarm.seed->log();
    EXPECT_TRUE(platform::read_file(out / "a.bin").value_or("") == bytes);
    // The seed held its side open until the engine closed it, and was called again.
    EXPECT_NE(swarm.seed->log().find("closed by the peer"), std::string::npos) << swarm.seed->log();
    // The seed tells of a connection when it next reads its alerts, which may come after the torrent ended;
    // the second one may have lasted only the instant it took to send the rest.
    (void)kzo::testing::eventually([&] { return connections_met(*swarm.seed) >= 2; }, 10s);
    EXPECT_EQ(connections_met(*swarm.seed), 2u) << swarm.seed->log();
    shutdown_torrent_session(*run->session);
}

TEST(Reconnect, ASeedThatSendsABlockSlowerThanTheSilenceLimitKeepsItsConnection) {
    KZO_SKIP_WITHOUT_SWARM();
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "seed" / "one";
    const auto shared = share_one_file(share, 32 << 10);
    ASSERT_TRUE(shared);
    const std::string& bytes = *shared;
    // At 1 KiB/s each 16 KiB block takes longer than the silence limit, yet a part of it comes every second.
    testing::SeededSwarm swarm;
    auto opened =
        testing::open_swarm(swarm, share, dir.path() / "one.torrent", dir.path() / "tracker", 1 << 10);
    ASSERT_TRUE(opened) << opened.error();

    auto options = testing::test_session_options(dir.path() / "torrents");
    options.utp = false;
    const fs::path out = dir.path() / "out";
    auto run = fetch(options, swarm, out);
    ASSERT_TRUE(run) << run.error();
    EXPECT_TRUE(kzo::testing::eventually([&] { return finished(*run->session, run->key); }, 120s))
        << swarm.seed->log();
    EXPECT_TRUE(platform::read_file(out / "a.bin").value_or("") == bytes);
    EXPECT_EQ(connections_met(*swarm.seed), 1u) << swarm.seed->log();
    shutdown_torrent_session(*run->session);
}

}  // namespace
}  // namespace kzo::torrent

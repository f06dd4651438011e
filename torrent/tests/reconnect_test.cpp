// A seed that drops the connection midway is called again within seconds, and the torrent completes.
#include <gtest/gtest.h>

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

TEST(Reconnect, ASeedThatDroppedTheConnectionMidwayIsCalledAgainSoonAndTheTorrentCompletes) {
    KZO_SKIP_WITHOUT_SWARM();
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "seed" / "one";
    fs::create_directories(share);
    std::string bytes(3 << 20, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", bytes));
    // Held to 1 MiB/s, it drops the engine a quarter of the way; the tracker is asked again only in half
    // an hour and the seed never calls, so only the engine's own call brings the rest.
    testing::SeededSwarm swarm;
    auto opened = testing::open_swarm(swarm, share, dir.path() / "one.torrent", dir.path() / "tracker",
                                      1 << 20, 768 << 10);
    ASSERT_TRUE(opened) << opened.error();

    auto session = start_session(testing::test_session_options(dir.path() / "torrents"));
    ASSERT_TRUE(session) << describe(session.error());
    const fs::path out = dir.path() / "out";
    auto key = add_torrent(**session, swarm.torrent_bytes, out.string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    ASSERT_TRUE(kzo::testing::wait_for_output(*swarm.seed, "dropped", 60s)) << swarm.seed->log();
    // The engine's own wait before it calls a peer again is a minute: far past this.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            auto f = engine_figures(**session, *key);
            return f && f->state == TorrentPhase::Finished;
        },
        40s))
        << swarm.seed->log();
    EXPECT_TRUE(platform::read_file(out / "a.bin").value_or("") == bytes);
    shutdown_torrent_session(**session);
}

}  // namespace
}  // namespace kzo::torrent

// A torrent started while a magnet of it is being listed: the start waits for the listing, whose own handle
// goes when it ends, and the started torrent stays in the session. The session's stop ends the listings under
// way instead of waiting out their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/session.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

KZO_IN_FRESH_NETWORK_NAMESPACE();

TEST(MagnetListing, ATorrentStartedWhileItsMagnetIsListedStaysInTheSession) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "set");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "set" / "a.bin", std::string(100000, 'a')));
    ASSERT_TRUE(platform::write_text_file(dir.path() / "set" / "b.bin", "b"));
    auto made = make_torrent_of(dir.path() / "set");
    ASSERT_TRUE(made) << made.error();
    TorrentOptions o = testing::test_session_options(dir.path() / "torrents");
    auto session = start_session(o);
    ASSERT_TRUE(session) << describe(session.error());

    // No peer has it: the listing waits for metadata until its limit.
    std::optional<TorrentResult<ListedTorrent>> listed;
    std::thread listing([&] {
        listed = list_torrent(**session, MagnetSource{"magnet:?xt=urn:btih:" + made->info_hash}, 3s);
    });
    ASSERT_TRUE(kzo::testing::eventually(
        [&] { return engine_figures(**session, made->info_hash).has_value(); }, 10s));
    fs::create_directories(dir.path() / "out");
    auto added = add_torrent(**session, made->bytes, (dir.path() / "out").string(), std::nullopt, {}, true);
    listing.join();
    ASSERT_TRUE(listed);
    EXPECT_FALSE(*listed);
    ASSERT_TRUE(added) << describe(added.error());
    EXPECT_TRUE(session_has_torrent(**session, made->info_hash));
    EXPECT_TRUE(engine_figures(**session, made->info_hash).has_value());
    shutdown_torrent_session(**session);
}

// Each listing held the stop for its whole limit (three minutes for every caller), one after the other.
TEST(MagnetListing, TheStopEndsTheListingsUnderWay) {
    KZO_SKIP_WITHOUT_NETNS();
    kzo::testing::TempDir dir;
    auto session = start_session(testing::test_session_options(dir.path() / "torrents"));
    ASSERT_TRUE(session) << describe(session.error());
    const std::vector<std::string> hashes = {"5eed000000000000000000000000000000000001",
                                             "5eed000000000000000000000000000000000002"};
    std::vector<std::optional<TorrentResult<ListedTorrent>>> listed(hashes.size());
    std::vector<std::thread> listings;
    for (std::size_t i = 0; i < hashes.size(); ++i)
        listings.emplace_back([&, i] {
            listed[i] =
                list_torrent(**session, MagnetSource{"magnet:?xt=urn:btih:" + hashes[i]}, kListingLimit);
        });
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            return std::ranges::all_of(
                hashes, [&](const std::string& h) { return engine_figures(**session, h).has_value(); });
        },
        10s));
    std::atomic<bool> stopped = false;
    std::thread stop([&] {
        shutdown_torrent_session(**session);
        stopped = true;
    });
    EXPECT_TRUE(kzo::testing::eventually([&] { return stopped.load(); }, 10s));
    stop.join();
    for (auto& listing : listings) listing.join();
    for (const auto& result : listed) {
        ASSERT_TRUE(result);
        ASSERT_FALSE(*result);
        EXPECT_EQ(result->error(), TorrentError(SessionStopped{}));
        EXPECT_EQ(describe(result->error()), "the torrent session was stopped");
    }
}

}  // namespace
}  // namespace kzo::torrent

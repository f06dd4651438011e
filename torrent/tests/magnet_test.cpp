// A magnet link listed through the DHT alone: the only ways to the metadata are a DHT node and a seed in
// namespaces of their own.
#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/session.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;

KZO_IN_FRESH_NETWORK_NAMESPACE();

// Order matters here: the DHT node starts first, the seed joins through its address, and the
// session then bootstraps from the same node. The seed's address is given to the session nowhere,
// so it has to be learnt.
TEST(MagnetThroughTheDht, TheMetadataComesFromTheSeedTheDhtNames) {
    KZO_SKIP_IF_MISSING("/usr/bin/python3", "python3-libtorrent");
    KZO_SKIP_WITHOUT_NETNS();
    auto lab = kzo::testing::NetLab::create();
    ASSERT_TRUE(lab) << lab.error();
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "seed" / "set" / "sub");
    // Together with the one-byte file in a subfolder, this gives the listing a tree of two files
    // to report.
    ASSERT_TRUE(platform::write_text_file(dir.path() / "seed" / "set" / "a.bin", std::string(300000, 'a')));
    ASSERT_TRUE(platform::write_text_file(dir.path() / "seed" / "set" / "sub" / "b.bin", "b"));
    auto made = make_torrent_of(dir.path() / "seed" / "set");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(platform::write_text_file(dir.path() / "set.torrent", made->bytes));

    kzo::testing::PeerSpec node;
    node.address = "203.0.113.10/24";
    // This peer gets an empty text and no torrent, while the seed below gets this peer's address
    // and port: the node is the meeting point, not a source of the files.
    node.dht = "";
    node.save = dir.path();
    auto dht = kzo::testing::start_peer(**lab, node, false);
    ASSERT_TRUE(dht) << dht.error();
    kzo::testing::PeerSpec seed;
    seed.address = "198.51.100.70/24";
    seed.torrent = dir.path() / "set.torrent";
    seed.save = dir.path() / "seed";
    seed.dht = "203.0.113.10:6881";
    auto seeding = kzo::testing::start_peer(**lab, seed, true);
    ASSERT_TRUE(seeding) << seeding.error();

    TorrentOptions o;
    o.folder = dir.path() / "torrents";
    o.upnp = false;
    o.app_files = false;
    // The one bootstrap node is the lab's own.
    o.dht_bootstrap_nodes = {"203.0.113.10:6881"};
    auto session = start_session(o);
    ASSERT_TRUE(session) << describe(session.error());
    EXPECT_TRUE(session_runs_dht(**session));
    LookupProgress progress;
    // The link carries a hash and a name but no "tr" parameter, which is why the tracker counts
    // below must be zero. The progress object is filled through the pointer and read after the
    // call.
    auto listed = list_torrent(**session, MagnetSource{"magnet:?xt=urn:btih:" + made->info_hash + "&dn=set"},
                               std::chrono::seconds(60), &progress);
    ASSERT_TRUE(listed) << describe(listed.error()) << " nodes " << dht_node_count(**session);
    EXPECT_EQ(listed->info_hash, made->info_hash);
    EXPECT_EQ(listed->name, "set");
    ASSERT_EQ(listed->files.size(), 2u);
    // Hashing the returned bytes again shows that they form a torrent whose info section is the
    // one the link named.
    EXPECT_EQ(info_hash_hex(listed->bytes).value_or(""), made->info_hash);
    EXPECT_FALSE(listed->seen_peers.empty());
    EXPECT_GT(dht_node_count(**session), 0u);
    // What the window's peer lines read: the engine's own counts, the seed learnt from the DHT.
    EXPECT_TRUE(progress.dht_on.load());
    EXPECT_EQ(progress.trackers.load(), 0u);
    EXPECT_GT(progress.dht_nodes.load(), 0u);
    // At least one and not exactly one, as the count may include more than the seed.
    EXPECT_GE(progress.counters->from_dht.load(), 1u);
    EXPECT_EQ(progress.counters->from_trackers.load(), 0u);
    EXPECT_GE(progress.counters->found.load(), 1u);
    // Listed, not started: nothing of it stays in the session.
    EXPECT_FALSE(session_has_torrent(**session, made->info_hash));
    // Stops the session while the temporary folder it works in still exists.
    shutdown_torrent_session(**session);
}

}  // namespace
}  // namespace kzo::torrent

// Files chosen after a torrent finished the ones chosen first come from the swarm it already met.
#include <gtest/gtest.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/session.hpp"
#include "torrent/tests/seeded_swarm.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/torrent_data.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

KZO_IN_FRESH_NETWORK_NAMESPACE();

// The same size and seed give the same bytes, so the downloads can be compared with the strings in
// memory.
std::string content_of(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>((i * 2654435761u + seed) >> 11);
    return bytes;
}

TEST(WantedFiles, AFileChosenOnceTheFirstChoiceFinishedIsFetchedFromTheSeedAlreadyMet) {
    KZO_SKIP_WITHOUT_SWARM();
    kzo::testing::TempDir dir;
    const fs::path share = dir.path() / "seed" / "pair";
    fs::create_directories(share);
    const std::string first = content_of(1500000, 1), second = content_of(1200000, 2);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", first));
    ASSERT_TRUE(platform::write_text_file(share / "b.bin", second));
    testing::SeededSwarm swarm;
    auto opened = testing::open_swarm(swarm, share, dir.path() / "pair.torrent", dir.path() / "tracker");
    ASSERT_TRUE(opened) << opened.error();

    auto session = start_session(testing::test_session_options(dir.path() / "torrents"));
    ASSERT_TRUE(session) << describe(session.error());
    const fs::path out = dir.path() / "out";
    std::optional<std::vector<std::uint64_t>> only;  // a.bin alone, then every file
    std::vector<std::uint64_t> both;
    {
        auto files = metadata_files(swarm.torrent_bytes);
        ASSERT_TRUE(files);
        // i counts padding entries too, since files are chosen by their index in the torrent;
        // padding is only left out of the lists.
        for (std::uint64_t i = 0; i < files->size(); ++i) {
            if ((*files)[i].padding) continue;
            if ((*files)[i].path.ends_with("a.bin")) only = std::vector<std::uint64_t>{i};
            both.push_back(i);
        }
        // Without a value the session would be given no choice at all, as where other tests pass
        // nullopt for the whole torrent. b.bin could then arrive in the first round and the second
        // step would show nothing.
        ASSERT_TRUE(only);
    }
    auto key = add_torrent(**session, swarm.torrent_bytes, out.string(), only, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    // Both conditions are needed: with a peer still connected, b.bin could come over the old
    // connection, and the test is about finding a known seed again. Missing figures count as not
    // yet.
    auto finished_with_no_peers = [&] {
        auto f = engine_figures(**session, *key);
        return f && f->state == TorrentPhase::Finished && f->live_peers == 0;
    };
    // Finished, the engine and the seed let each other go as of no more use to each other.
    ASSERT_TRUE(kzo::testing::eventually(finished_with_no_peers, 60s)) << swarm.seed->log();
    EXPECT_EQ(platform::read_file(out / "a.bin").value_or(""), first);

    // The new list names a.bin as well as b.bin, although a.bin is already complete.
    ASSERT_TRUE(update_wanted_files(**session, *key, both));
    // Waits for the full content; a missing or partly written b.bin compares as different and is
    // read again.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] { return platform::read_file(out / "b.bin").value_or("") == second; }, 30s))
        << swarm.seed->log();
    shutdown_torrent_session(**session);
}

}  // namespace
}  // namespace kzo::torrent

// The session and another BitTorrent program share a torrent both ways through a tracker in the lab.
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
using kzo::testing::ServerProcess;

KZO_IN_FRESH_NETWORK_NAMESPACE();

// Gives each test its own lab, tracker, content and torrent. The tests differ in which side has
// the content before it starts: that side seeds and the other fetches.
class WithTransmission : public ::testing::Test {
  protected:
    // The skips come before anything is created; after a skip or a failed assertion here, gtest
    // doesn't run the test body.
    void SetUp() override {
        KZO_SKIP_IF_MISSING("/usr/bin/transmission-cli", "transmission-cli");
        KZO_SKIP_WITHOUT_SWARM();
        auto made = kzo::testing::NetLab::create();
        ASSERT_TRUE(made) << made.error();
        lab = std::move(*made);
        // 2 MiB and one byte, so with any power-of-two piece size up to 2 MiB the last piece is a
        // single byte.
        content.resize(2097153);
        for (std::size_t i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 2654435761u) >> 13);
        fs::create_directories(dir.path() / "theirs");
        fs::create_directories(dir.path() / "ours");
        ASSERT_TRUE(platform::write_text_file(dir.path() / "ours" / "c.bin", content));
        auto made_torrent = make_torrent_of(dir.path() / "ours" / "c.bin");
        ASSERT_TRUE(made_torrent) << made_torrent.error();
        hash = made_torrent->info_hash;
        // The tracker goes in outside the info section, so the hash taken above still holds. Both
        // sides get these same bytes, transmission from the file and the session from memory.
        bytes = add_trackers_to_torrent(made_torrent->bytes, {testing::kLabAnnounce}).value_or("");
        ASSERT_TRUE(platform::write_text_file(dir.path() / "c.torrent", bytes));
        auto t = kzo::testing::start_tracker(*lab, testing::kLabTracker, dir.path() / "tracker", {hash});
        ASSERT_TRUE(t) << t.error();
        tracker = std::move(*t);
    }
    // Starts transmission-cli on a lab host of its own. It works in "theirs": if c.bin is already
    // there it seeds, otherwise it downloads. The configuration directory is inside the temporary
    // one, so a user's own settings stay out of the run.
    std::expected<ServerProcess, std::string> transmission(const std::string& address) {
        auto ns = lab->add_host({address});
        if (!ns) return std::unexpected(ns.error());
        kzo::testing::ServerSpec spec;
        spec.argv = kzo::testing::NetLab::in_host(
            *ns, {"/usr/bin/transmission-cli", "-g", (dir.path() / "config").string(), "-M", "-p", "51413",
                  "-w", (dir.path() / "theirs").string(), (dir.path() / "c.torrent").string()});
        spec.stop_grace = std::chrono::milliseconds(1000);
        return ServerProcess::start(spec);
    }
    TorrentOptions options() {
        TorrentOptions o = testing::test_session_options(dir.path() / "torrents");
        return o;
    }
    // Members are destroyed in reverse order, so the tracker process is let go before the
    // directory and the lab it runs in.
    std::unique_ptr<kzo::testing::NetLab> lab;
    kzo::testing::TempDir dir;
    ServerProcess tracker;
    std::string content, bytes, hash;
};

TEST_F(WithTransmission, ItFetchesWhatTheSessionSeeds) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    // "ours" already holds c.bin, so the session has all the content from the start.
    ASSERT_TRUE(add_torrent(**session, bytes, (dir.path() / "ours").string(), std::nullopt, {}, false));
    auto them = transmission("198.51.100.80/24");
    ASSERT_TRUE(them) << them.error();
    bool same = false;
    // At most 1200 waits of 100 ms, two minutes in all; the loop ends as soon as the files match.
    for (int i = 0; i < 1200 && !same; ++i) {  // transmission takes about 27 s here; a loaded run longer
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Compares the whole content because the file may exist before it is complete. A file that
        // can't be read counts as empty and so as different.
        same = platform::read_file(dir.path() / "theirs" / "c.bin").value_or("") == content;
    }
    EXPECT_TRUE(same) << them->log().substr(0, 2000);
    shutdown_torrent_session(**session);
}

TEST_F(WithTransmission, TheSessionFetchesWhatItSeeds) {
    // Has to be written before transmission starts, so that it finds the content complete and
    // seeds it.
    ASSERT_TRUE(platform::write_text_file(dir.path() / "theirs" / "c.bin", content));
    auto them = transmission("198.51.100.81/24");
    ASSERT_TRUE(them) << them.error();
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    auto key = add_torrent(**session, bytes, (dir.path() / "mine").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    TorrentFigures f;
    for (int i = 0; i < 1200 && f.state != TorrentPhase::Finished; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // If no figures can be had this round, the last ones are kept and the loop goes on.
        f = engine_figures(**session, *key).value_or(f);
    }
    EXPECT_EQ(f.state, TorrentPhase::Finished) << them->log().substr(0, 2000);
    shutdown_torrent_session(**session);
    // Read after the session has shut down, so this judges what was left on disk, not only the
    // state the engine reported.
    EXPECT_TRUE(platform::read_file(dir.path() / "mine" / "c.bin").value_or("") == content);
}

}  // namespace
}  // namespace kzo::torrent

// A session process killed mid-download: every piece its piece map claims is really on the disk, as a full
// recheck by a fresh engine finds.
#include <gtest/gtest.h>

#include <libtorrent/alert_types.hpp>
#include <libtorrent/session.hpp>
#include <libtorrent/settings_pack.hpp>
#include <libtorrent/torrent_info.hpp>
#include <libtorrent/torrent_status.hpp>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <thread>

#include "platform/files/fs_helpers.hpp"
#include "testing/installed.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/session.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

KZO_IN_FRESH_NETWORK_NAMESPACE();

// 2 MiB pieces. The size below comes to 12583912 bytes: six full pieces and a seventh of 1000
// bytes.
constexpr std::uint64_t kPiece = 2097152;
constexpr std::uint64_t kSize = 6 * kPiece + 1000;

// Byte i is bits 13 to 20 of i times the constant: byte 0 is 0x00, byte 1 is 0xbb. The content is
// the same on every run, and a block still left as zeros on the disk does not match it.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

// The forked session: downloads slowly from the seed, pauses once it holds two pieces (the piece map is
// written), resumes, says so through `resumed`, and goes on until it is killed.
[[noreturn]] void run_session(const fs::path& root, const MadeTorrent& torrent, const std::string& seed) {
    // The engine starts here, after the fork, because a fork carries over only the calling thread.
    // Each failing step leaves with its own code through _exit, which skips the exit handlers
    // inherited from the test process; the parent prints the raw wait status, so code 2 shows as
    // 512.
    TorrentOptions o = testing::test_session_options(root / "torrents");
    auto session = start_session(o);
    if (!session) _exit(2);
    auto key = add_torrent(**session, torrent.bytes, (root / "got").string(), std::nullopt, {seed}, false);
    if (!key) _exit(3);
    // The limit keeps the download from finishing before the kill, which the parent checks at its
    // end.
    if (!set_torrent_limits(**session, *key, true, 2 * kPiece, false, 0)) _exit(4);
    // Waits up to 15 seconds for 4194304 bytes, then pauses with whatever is there; the parent's
    // lower bound on claimed pieces catches a pause that came too early.
    for (int i = 0; i < 300; ++i) {
        auto f = engine_figures(**session, *key);
        if (f && f->done >= 2 * kPiece) break;
        std::this_thread::sleep_for(50ms);
    }
    if (!pause_torrent(**session, *key)) _exit(5);
    if (!resume_torrent(**session, *key)) _exit(6);
    (void)platform::write_text_file(root / "resumed", "");
    while (true) std::this_thread::sleep_for(1s);
}

// A fresh engine of its own, no peers: adds the torrent, rechecks it by force and gives the pieces it found.
std::vector<bool> recheck(const MadeTorrent& torrent, const fs::path& save) {
    lt::settings_pack pack;
    pack.set_str(lt::settings_pack::listen_interfaces, "127.0.0.1:0");
    pack.set_bool(lt::settings_pack::enable_dht, false);
    pack.set_bool(lt::settings_pack::enable_lsd, false);
    pack.set_bool(lt::settings_pack::enable_upnp, false);
    pack.set_bool(lt::settings_pack::enable_natpmp, false);
    // torrent_checked_alert belongs to the status category; with that masked out, the loop below
    // would see none and run to its deadline.
    pack.set_int(lt::settings_pack::alert_mask, lt::alert_category::status);
    lt::session engine(pack);
    lt::add_torrent_params params;
    params.ti = std::make_shared<lt::torrent_info>(
        lt::span<const char>(torrent.bytes.data(), static_cast<long>(torrent.bytes.size())), lt::from_span);
    params.save_path = save.string();
    // Both flags are on by default. A paused torrent does not check its files, and an auto-managed
    // one may be paused by the engine's queue.
    params.flags &= ~(lt::torrent_flags::auto_managed | lt::torrent_flags::paused);
    lt::torrent_handle h = engine.add_torrent(params);
    int checked = 0;
    const auto until = std::chrono::steady_clock::now() + 20s;
    // Two checks are awaited: the one that adding the torrent starts, and the forced one asked for
    // when the first ends. The count keeps the second alert from starting a third.
    while (checked < 2 && std::chrono::steady_clock::now() < until) {
        engine.wait_for_alert(100ms);
        std::vector<lt::alert*> alerts;
        engine.pop_alerts(&alerts);
        for (lt::alert* a : alerts) {
            if (lt::alert_cast<lt::torrent_checked_alert>(a) && ++checked == 1) h.force_recheck();
        }
    }
    EXPECT_EQ(checked, 2) << "the recheck did not end";
    // The piece bitfield is filled in only when query_pieces is asked for.
    const auto status = h.status(lt::torrent_handle::query_pieces);
    std::vector<bool> have;
    for (int i = 0; i < status.pieces.size(); ++i) have.push_back(status.pieces[lt::piece_index_t(i)]);
    return have;
}

TEST(KilledSession, EveryPieceThePieceMapClaimsPassesARecheck) {
    KZO_SKIP_IF_MISSING("/usr/bin/python3", "python3-libtorrent");
    KZO_SKIP_WITHOUT_NETNS();
    auto lab = kzo::testing::NetLab::create();
    ASSERT_TRUE(lab) << lab.error();
    kzo::testing::TempDir dir;
    fs::create_directories(dir.path() / "seed");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "seed" / "k.bin", pattern(kSize)));
    auto made = make_torrent_of(dir.path() / "seed" / "k.bin");
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(platform::write_text_file(dir.path() / "k.torrent", made->bytes));
    kzo::testing::PeerSpec seed;
    seed.address = "198.51.100.80/24";
    seed.torrent = dir.path() / "k.torrent";
    seed.save = dir.path() / "seed";
    auto seeding = kzo::testing::start_peer(**lab, seed, true);
    ASSERT_TRUE(seeding) << seeding.error();

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) run_session(dir.path(), *made, "198.51.100.80:6881");
    // With WNOHANG, waitpid gives 0 while the child still runs; its process id here means that the
    // session has already ended.
    for (int i = 0; i < 300 && !platform::path_present(dir.path() / "resumed"); ++i) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WNOHANG), 0) << "the session ended early: " << status;
        std::this_thread::sleep_for(50ms);
    }
    // Remembered instead of asserted at once: a failed ASSERT returns from the test, and the child
    // must be killed and reaped first.
    const bool resumed = platform::path_present(dir.path() / "resumed");
    // Killed while blocks of later pieces are still being written.
    std::this_thread::sleep_for(1500ms);
    kill(child, SIGKILL);
    int status = 0;
    // Blocks until the child is gone, so nothing writes to the map or the download while they are
    // read below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(resumed) << "the session never paused and resumed";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const auto map =
        platform::read_file(piece_map_path(dir.path() / "torrents" / "session", made->info_hash));
    ASSERT_TRUE(map) << "no piece map after the pause";
    const std::vector<bool> have = recheck(*made, dir.path() / "got");
    // Also confirms that the torrent was made with pieces of kPiece bytes, on which the sizes
    // above rest.
    ASSERT_EQ(have.size(), 7u);
    std::size_t claimed = 0;
    for (std::size_t i = 0; i < have.size(); ++i) {
        // The highest bit of each byte is the lowest piece: a first byte of 0xC0 claims pieces 0
        // and 1. A piece beyond the end of the map counts as not claimed.
        const bool claim =
            i / 8 < map->size() && ((static_cast<unsigned char>((*map)[i / 8]) >> (7 - i % 8)) & 1);
        // Only one direction is checked: a piece that is on the disk but missing from the map is
        // no failure.
        if (!claim) continue;
        ++claimed;
        EXPECT_TRUE(have[i]) << "piece " << i << " is claimed but fails the recheck";
    }
    // The two bounds keep the test meaningful: a map with no claims would pass the loop unchecked,
    // and a complete one would mean that the kill interrupted nothing.
    EXPECT_GE(claimed, 2u) << "the pause wrote no pieces";
    EXPECT_LT(claimed, have.size()) << "the download ended before the kill";
}

}  // namespace
}  // namespace kzo::torrent

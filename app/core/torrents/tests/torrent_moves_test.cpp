// A finished torrent moved or renamed while it is shared: it leaves the session before its files change,
// its ownership record follows a file that became a new file on another file system, and a peer then
// fetches the whole torrent from the new place. Finished torrents follow the sharing setting.
#include "app/core/torrents/torrent_moves.hpp"
#include <fstream>

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/core/app_core.hpp"
#include "app/core/commands/move_rename.hpp"
#include "app/core/intake/upkeep/worker_notices.hpp"
#include "app/core/jobs/rename_check.hpp"
#include "app/core/torrents/ownership/delete_owned.hpp"
#include "app/core/torrents/share_finished.hpp"
#include "app/core/torrents/torrent_actions.hpp"
#include "app/core/torrents/torrent_claims.hpp"
#include "app/core/torrents/torrent_services.hpp"
#include "app/core/view/list/live_row.hpp"
#include "i18n/active_language.hpp"
#include "i18n/size_text.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/headless_process.hpp"
#include "testing/netns.hpp"
#include "testing/small_tmpfs.hpp"
#include "testing/temp_dir.hpp"
#include "testing/torrent_lab.hpp"
#include "torrent/torrent_data.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs real engine sessions over files in a temporary folder and lets lab peers fetch from them,
// so moves, renames, actions and sharing limits are checked on the disk, in the session and at a
// peer. The helpers build on each other: finished_torrent fills key, spec and dest, start_sharing
// starts the torrent from these and stores the session, and move and fetched_by_a_peer use both. A
// second fixture adds the torrent services and a core on a fake clock, stepped by hand. The tests
// without a fixture work on plain values.
KZO_IN_FRESH_NETWORK_NAMESPACE();

std::string read(const fs::path& path) {
    return platform::read_file(path).value_or("<none>");
}

// Holds one torrent at a time: bytes, key, spec and dest describe the one made last, and another
// call of finished_torrent replaces them. A test that still needs the earlier torrent has to save
// its key first, as the claims test does with `first`.
class TorrentMoves : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_IF_MISSING("/usr/bin/python3", "python3-libtorrent");
        KZO_SKIP_WITHOUT_NETNS();
        auto made = kzo::testing::NetLab::create();
        ASSERT_TRUE(made) << made.error();
        lab = std::move(*made);
        // The path is copied into the function rather than read through the fixture, because the
        // context is shared and can be held by others after the fixture object is gone.
        context->torrents_folder = [folder = torrents] { return std::optional<fs::path>(folder); };
        model::Settings s = model::default_settings();
        // Peer discovery and port mapping are switched off so that no result depends on them. The
        // tests bring peers together by explicit addresses instead, in peer.connect or in the
        // start's peers.
        s.torrent_dht = false;
        s.torrent_upnp = false;
        store_torrent_options(*context, build_torrent_options(s, torrents, engine::NetworkOptions{}));
    }
    // Many tests start a session through run_torrent_start without any services object. A
    // temporary one over the same context, with no runtime, is enough to shut that session down
    // before the members and the temporary folder are destroyed.
    void TearDown() override { TorrentServices(nullptr, context).shutdown(); }

    // A torrent of `data` as the program finished it: its kept .torrent, and a record of files it made.
    void finished_torrent(const fs::path& data, const fs::path& where) {
        // Nothing is downloaded: the torrent is made from data already on the disk, and then the
        // traces a finished download leaves are written by hand, namely the kept .torrent file and
        // the ownership record. The data must therefore exist before this is called.
        auto made = torrent::make_torrent_of(data);
        ASSERT_TRUE(made) << made.error();
        bytes = made->bytes;
        key = made->info_hash;
        auto files = torrent::read_torrent_files(bytes);
        ASSERT_TRUE(files);
        spec.hash = key;
        // For a folder, spec.folder is the torrent's own folder; for a single file it is the
        // folder around it. So data at share gives folder share with create_subfolder set, while
        // single/keep.bin gives folder single with it unset.
        spec.folder = fs::is_directory(data) ? data : data.parent_path();
        spec.create_subfolder = fs::is_directory(data);
        spec.ownership = new_ownership(*files);
        fs::create_directories(kept_torrent_path(torrents, key).parent_path());
        ASSERT_TRUE(platform::write_text_file(kept_torrent_path(torrents, key), bytes));
        Ledger ledger;
        // The record is found by this token, as ownership_record_path shows, so it has to be the
        // one in spec. With another token, the start would not find the files recorded as the
        // program's own.
        ledger.token = spec.ownership->token;
        PrepareRequest request{*spec.ownership, torrents,     spec.folder,
                               std::nullopt,    std::nullopt, std::nullopt};
        // A torrent of one file names its file outright; with several files this is left empty and
        // the claims are resolved from the request's folder.
        if (spec.ownership->files.size() == 1) request.single_file = where;
        for (const model::Claim& claim : spec.ownership->files) {
            // The identity is taken from the file as it is on the disk now. It marks this very
            // file as the program's own, so a missing file ends the helper here instead of leaving
            // a record without it.
            auto identity = platform::file_identity(claim_full_path(request, claim));
            ASSERT_TRUE(identity) << identity.error().text;
            ledger.files.push_back({claim.path.generic_string(), claim.index, *identity});
        }
        ASSERT_TRUE(write_ownership(ledger, torrents));
        dest = where;
    }

    // `content` written to `file`, finished as a torrent of that one file.
    void finished_file(const fs::path& file, const std::string& content) {
        fs::create_directories(file.parent_path());
        ASSERT_TRUE(platform::write_text_file(file, content));
        finished_torrent(file, file);
    }

    // The list's item of the torrent made last, at `file`.
    model::Item item_of(std::uint64_t id, model::DownloadStatus status, const fs::path& file) const {
        model::Item item;
        item.id = id;
        item.status = status;
        item.dest = file;
        item.torrent = spec;
        return item;
    }

    // A sharing run as a change of the sharing choice starts it, for the finished download at `file`.
    ShareRun share_run_of(std::uint64_t id, const fs::path& file, std::uint64_t size) const {
        model::Item item = item_of(id, model::DownloadStatus::Complete, file);
        item.downloaded = size;
        model::Settings settings = model::default_settings();
        // Sharing is switched on in this local copy, since the selection below works from the
        // settings it is given. The core's settings in the derived fixture are not touched.
        settings.torrent_keep_sharing = true;
        ShareRun run;
        // The run goes through the real selection rather than naming the torrent directly. An item
        // that does not qualify gives an empty list, which is why callers assert a size of 1
        // before they use the run.
        run.torrents = finished_torrents_to_share({item}, settings);
        run.share = true;
        return run;
    }

    // Started as the program starts it, and seeding.
    void start_sharing() {
        // The input takes copies of key, spec and dest, so whatever a test wants the engine to
        // get, such as an upload limit, must be in spec before this call. The session is stored
        // afterwards for the other helpers.
        TorrentStartInput input;
        input.key = key;
        input.spec = spec;
        input.dest = dest;
        TorrentStartState state;
        run_torrent_start(*context, writes, std::move(input), state);
        ASSERT_EQ(state.phase, TorrentStartState::Phase::Started)
            << engine::run_error_log_text(state.failure);
        session = state.session;
        ASSERT_TRUE(seeding());
    }
    // A successful start does not mean the torrent is shared yet, as the engine may still be
    // checking its pieces. This polls for up to 30 seconds; figures that are not there yet count
    // as not finished, and a timeout gives false.
    bool seeding() {
        return kzo::testing::eventually(
            [&] {
                auto f = torrent::copy_torrent_stats(*session, key);
                return f && f->state == torrent::TorrentPhase::Finished;
            },
            30s);
    }

    // The files are changed by `how`, which run_torrent_move calls at the right moment, so a test
    // can look at the session from inside it. The source is `dest`, which is not updated
    // afterwards: before a second move the test must set spec.folder and dest itself.
    TorrentMoveResult move(const fs::path& to, const FileMove& how, FileChange change = FileChange::Move) {
        TorrentMoveInput input;
        input.change = change;
        input.key = key;
        input.spec = spec;
        input.from = dest;
        input.to = to;
        input.keep_sharing = true;
        return run_torrent_move(*context, writes, std::move(input), how);
    }

    // A lab peer fetches the torrent from the app's session into a folder of its own.
    void fetched_by_a_peer(const std::string& address, const std::function<void(const fs::path&)>& check) {
        // The address carries a prefix length after a slash, which cannot be part of a file name,
        // so the part before it names the peer's files. Two peers in one test need different
        // addresses, or they would share a save folder.
        const fs::path torrent_file = dir.path() / (address.substr(0, address.find('/')) + ".torrent");
        ASSERT_TRUE(platform::write_text_file(torrent_file, bytes));
        auto port = torrent::listening_port(*session);
        ASSERT_TRUE(port);
        kzo::testing::PeerSpec peer;
        peer.address = address;
        peer.torrent = torrent_file;
        peer.save = dir.path() / ("peer-" + address.substr(0, address.find('/')));
        // The save folder starts out empty, so whatever the check finds in it has come over the
        // network from the app's session.
        fs::create_directories(peer.save);
        peer.connect = {std::string(kzo::testing::kLabGateway) + ":" + std::to_string(*port)};
        // The last argument is false for this peer, which has to fetch the data, and true in the
        // test whose peer already has the files in its save folder.
        auto started = kzo::testing::start_peer(*lab, peer, false);
        ASSERT_TRUE(started) << started.error();
        EXPECT_TRUE(kzo::testing::wait_for_output(*started, "complete", 60s)) << started->log();
        // The check also runs when the wait timed out, because the expectation above does not end
        // the helper. The peer's log and the missing content are then reported together.
        check(peer.save);
    }

    // Declared first on purpose: `torrents` is initialised from it, and members are destroyed in
    // reverse order, so the folder goes after the session and the context that use files in it.
    kzo::testing::TempDir dir{"tmoves"};
    fs::path torrents = dir.path() / "torrents";
    std::unique_ptr<kzo::testing::NetLab> lab;
    std::shared_ptr<TorrentContext> context = std::make_shared<TorrentContext>();
    KeptWrites writes;
    // A reference of the test's own keeps the session object alive even after the context has let
    // go of it. Tests that wait for the release therefore compare use_count with 1, not with 0.
    torrent::SessionPtr session;
    std::string bytes, key;
    model::TorrentSpec spec;
    fs::path dest;
};

TEST_F(TorrentMoves, ARenamedFolderIsSharedAgainFromItsNewPlaceAndATakenNameIsNumbered) {
    const fs::path share = dir.path() / "share";
    fs::create_directories(share / "sub");
    // 2097153 bytes is 2 MiB and one byte, so with pieces of at most 2 MiB this file does not fit
    // into a single one and the peer has to assemble it from several.
    const std::string a = kzo::testing::random_bytes(2097153, 1);
    const std::string b = kzo::testing::random_bytes(1000, 2);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", a));
    ASSERT_TRUE(platform::write_text_file(share / "sub" / "b.bin", b));
    finished_torrent(share, share);
    start_sharing();
    fs::create_directories(dir.path() / "Renamed");  // the name is taken

    TorrentMoveResult result = move(
        dir.path() / "Renamed",
        [&]() -> MovedFiles {
            // The engine no longer has it while its files change.
            EXPECT_FALSE(torrent::session_has_torrent(*session, key));
            return rename_beside(engine::PathTables{}, share, dir.path() / "Renamed", std::nullopt, true);
        },
        FileChange::RenameFolder);
    ASSERT_TRUE(result.path) << move_failure_log_text(result.path.error());
    // The result carries the path the rename really made, not the one that was asked for:
    // "Renamed" exists, so the folder becomes "Renamed (1)". A caller has to store result.path, as
    // the requested name belongs to another folder.
    EXPECT_EQ(*result.path, dir.path() / "Renamed (1)");
    EXPECT_FALSE(result.sharing_error) << engine::run_error_log_text(result.sharing_error);
    EXPECT_FALSE(fs::exists(share));
    EXPECT_TRUE(torrent::session_has_torrent(*session, key));
    ASSERT_TRUE(seeding());
    // The peer still gets a folder called share. That name is part of the torrent itself, and
    // renaming the local folder changes where the app reads the data, not what the torrent says.
    fetched_by_a_peer("198.51.100.20/24", [&](const fs::path& got) {
        EXPECT_EQ(read(got / "share" / "a.bin"), a);
        EXPECT_EQ(read(got / "share" / "sub" / "b.bin"), b);
    });
}

TEST_F(TorrentMoves, ARenamedSingleFileStaysOutOfTheSessionWithoutASharingError) {
    const fs::path file = dir.path() / "single" / "keep.bin";
    const std::string content = kzo::testing::random_bytes(500000, 5);
    // A failed ASSERT inside a helper returns from that helper alone. This macro turns it into a
    // stop of the test, so the following steps do not run on a torrent that was not made.
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    const fs::path renamed = dir.path() / "single" / "kept.bin";
    TorrentMoveResult result = move(
        renamed,
        [&]() -> MovedFiles {
            return rename_beside(engine::PathTables{}, file, renamed, std::nullopt, false);
        },
        FileChange::RenameFile);
    ASSERT_TRUE(result.path) << move_failure_log_text(result.path.error());
    EXPECT_EQ(*result.path, renamed);
    EXPECT_FALSE(result.sharing_error) << engine::run_error_log_text(result.sharing_error);
    EXPECT_EQ(read(renamed), content);
    // The torrent still calls its file keep.bin while the disk now has kept.bin. Unlike a renamed
    // folder, a renamed single file is not taken up again, and staying out is the expected end
    // rather than a failure, so no sharing error is set.
    EXPECT_FALSE(torrent::session_has_torrent(*session, key));
}

TEST_F(TorrentMoves, AFolderRenamedWithNoSessionStartsOneAndIsSharedFromTheNewFolderOrSaysWhyNot) {
    const fs::path share = dir.path() / "share";
    fs::create_directories(share);
    const std::string a = kzo::testing::random_bytes(300000, 6);
    ASSERT_TRUE(platform::write_text_file(share / "a.bin", a));
    ASSERT_TRUE(platform::write_text_file(share / "b.bin", "b"));
    finished_torrent(share, share);
    // This test must begin without a session, since it is about the move starting one itself. That
    // is why start_sharing is not called here, unlike in the other rename tests.
    ASSERT_FALSE(borrow_torrent_session(*context->slot)) << "no session runs";

    // A session that cannot start: the rename is done, and sharing stopped says why.
    const auto wanted = context->options->get();
    // Without options no session can be started. The wanted ones were saved just above, so the
    // same context can be given them back for the second half.
    context->options->set(std::nullopt);
    const fs::path first = dir.path() / "First";
    TorrentMoveResult refused = move(
        first,
        [&]() -> MovedFiles { return rename_beside(engine::PathTables{}, share, first, std::nullopt, true); },
        FileChange::RenameFolder);
    ASSERT_TRUE(refused.path) << move_failure_log_text(refused.path.error());
    EXPECT_EQ(*refused.path, first);
    // The rename and the sharing are reported apart: the path is set because the folder has its
    // new name, while this error says why the torrent is not shared. A caller that looks at the
    // path alone would miss that sharing stopped.
    ASSERT_TRUE(refused.sharing_error);
    EXPECT_EQ(engine::run_error_log_text(refused.sharing_error),
              "Torrent settings say to use the proxy, but Proxy / Socks has no SOCKS5 proxy");
    EXPECT_FALSE(borrow_torrent_session(*context->slot));

    // With options, the rename starts the session and the torrent seeds from the new folder.
    context->options->set(wanted);
    // The first rename did move the folder, so the next one has to start from there. The move
    // helper reads its source from dest and the torrent's folder from spec, and neither follows a
    // move by itself.
    spec.folder = first;
    dest = first;
    const fs::path second = dir.path() / "Second";
    TorrentMoveResult result = move(
        second,
        [&]() -> MovedFiles {
            return rename_beside(engine::PathTables{}, first, second, std::nullopt, true);
        },
        FileChange::RenameFolder);
    ASSERT_TRUE(result.path) << move_failure_log_text(result.path.error());
    EXPECT_FALSE(result.sharing_error) << engine::run_error_log_text(result.sharing_error);
    // The session was started inside the move, so the fixture has no reference to it yet; seeding
    // and fetched_by_a_peer need one.
    session = borrow_torrent_session(*context->slot);
    ASSERT_TRUE(session);
    EXPECT_TRUE(torrent::session_has_torrent(*session, key));
    ASSERT_TRUE(seeding());
    fetched_by_a_peer("198.51.100.21/24",
                      [&](const fs::path& got) { EXPECT_EQ(read(got / "share" / "a.bin"), a); });
}

TEST_F(TorrentMoves, AFileMovedToAnotherFileSystemGetsItsNewIdentityInTheRecordAndIsSharedFromThere) {
    // A rename cannot cross file systems, so on this separate mount the move has to write a new
    // file and remove the old one. That gives the file a new identity, which a move inside the
    // temporary folder would not show. The mount has 256 MiB, far more than the 3000000 bytes
    // moved.
    kzo::testing::SmallTmpfs other(256ull << 20);
    KZO_SKIP_UNLESS_MOUNTED(other);
    const fs::path file = dir.path() / "single" / "film.bin";
    const std::string content = kzo::testing::random_bytes(3000000, 3);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    // Read before the move so the two records can be compared: the identity must differ from this
    // one and match the file at the target.
    auto before = read_ownership(*spec.ownership, torrents);
    ASSERT_TRUE(before);

    const fs::path target = other.path() / "film.bin";
    TorrentMoveResult result = move(target, [&]() -> MovedFiles {
        MoveOutcome moved = move_finished_file(file, target);
        // move_finished_file reports through a MoveOutcome, but the callback has to return the
        // path or an error as one expected value, so a failure is passed on here.
        if (moved.error) return std::unexpected(*moved.error);
        return target;
    });
    ASSERT_TRUE(result.path) << move_failure_log_text(result.path.error());
    EXPECT_FALSE(result.sharing_error) << engine::run_error_log_text(result.sharing_error);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(read(target), content);
    auto after = read_ownership(*spec.ownership, torrents);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->files.size(), 1u);
    EXPECT_NE(after->files[0].identity, before->files[0].identity);
    // If the record kept the old identity, the program would no longer recognise the moved file as
    // its own. The identity is therefore compared with the one read from the disk, not merely
    // checked for having changed.
    EXPECT_EQ(after->files[0].identity, *platform::file_identity(target));
    ASSERT_TRUE(seeding());
    fetched_by_a_peer("198.51.100.21/24",
                      [&](const fs::path& got) { EXPECT_EQ(read(got / "film.bin"), content); });
}

TEST_F(TorrentMoves, AFailedMoveSharesTheTorrentAgainFromWhereItWas) {
    const fs::path file = dir.path() / "single" / "keep.bin";
    const std::string content = kzo::testing::random_bytes(500000, 4);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    // A plain file where the folder would be made.
    ASSERT_TRUE(platform::write_text_file(dir.path() / "nowhere", "in the way"));
    // No folder can be made at "nowhere", because a plain file has that name. The move thus fails
    // after the torrent has left the session, which is the point at which sharing has to be
    // restored.
    TorrentMoveResult result = move(dir.path() / "nowhere" / "keep.bin", [&]() -> MovedFiles {
        MoveOutcome moved = move_finished_file(file, dir.path() / "nowhere" / "keep.bin");
        if (moved.error) return std::unexpected(*moved.error);
        return *moved.path;
    });
    ASSERT_FALSE(result.path);
    // A failed move is not a sharing failure: the path holds the error, while sharing_error stays
    // empty because the torrent went back into the session from its old place.
    EXPECT_FALSE(result.sharing_error);
    EXPECT_EQ(read(file), content);
    EXPECT_TRUE(seeding());
}

TEST_F(TorrentMoves, FinishedTorrentsAreSharedAgainOnceAndLeaveWhenSharingGoesOff) {
    const fs::path file = dir.path() / "single" / "old.bin";
    const std::string content = kzo::testing::random_bytes(700000, 5);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    StartingTorrents starting;
    ShareRun run = share_run_of(7, file, content.size());
    ASSERT_EQ(run.torrents.size(), 1u);
    // No session is running at this point, so the sharing run has to start one as well as add the
    // torrent. The session is borrowed from the context afterwards.
    share_finished_torrents(*context, writes, starting, run);
    session = borrow_torrent_session(*context->slot);
    ASSERT_TRUE(session);
    ASSERT_TRUE(seeding());
    fetched_by_a_peer("198.51.100.22/24",
                      [&](const fs::path& got) { EXPECT_EQ(read(got / "old.bin"), content); });
    // The run must leave no key behind here: a torrent still listed as starting after its start is
    // over would look like one that other work is busy with.
    EXPECT_TRUE(starting.keys.empty());

    // The same run is used again with share turned off, so the torrents named in it are taken out
    // instead of added.
    run.share = false;
    share_finished_torrents(*context, writes, starting, run);
    EXPECT_FALSE(torrent::session_has_torrent(*session, key));
    EXPECT_EQ(read(file), content);  // taken out, never deleted

    // A foreign file where its file should be: nobody is asked, it stays unshared and untouched.
    fs::remove(file);
    // The foreign file has the same name and the same length of 700000 bytes, so neither can tell
    // it from the torrent's own. Its content is checked at the end to show that the run did not
    // overwrite it either.
    ASSERT_TRUE(platform::write_text_file(file, std::string(content.size(), 'x')));
    run.share = true;
    share_finished_torrents(*context, writes, starting, run);
    EXPECT_FALSE(torrent::session_has_torrent(*session, key));
    EXPECT_EQ(read(file), std::string(content.size(), 'x'));
}

// A sharing run right after the session let the torrent go, before a pass dropped its claim: the claim of
// a start that is through does not keep it out; one of a start under way does.
TEST_F(TorrentMoves, ATorrentStoppedAMomentAgoIsSharedAgainWhileAStartUnderWayIsLeftToIt) {
    const fs::path file = dir.path() / "single" / "again.bin";
    const std::string content = kzo::testing::random_bytes(400000, 25);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    StartingTorrents starting;
    const ShareRun run = share_run_of(8, file, content.size());
    ASSERT_EQ(run.torrents.size(), 1u);
    struct Case {
        const char* what;
        bool start_under_way;
        bool shared;
    };
    // The order matters: each round starts by stopping the torrent, so the one before must leave
    // it in the session. The first does so because the run shares it, the second because it shares
    // it again after dropping the claim.
    for (const Case c : {Case{"stopped a moment ago", false, true}, Case{"a start under way", true, false}}) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(torrent::stop_torrent(*session, key));
        {
            // The lock covers just this block. It is released before share_finished_torrents works
            // with the same claims below.
            std::lock_guard hold(context->session_claims->mutex);
            auto claim = context->session_claims->table.find(key);
            ASSERT_NE(claim, context->session_claims->table.end()) << "the stop alone drops no claim";
            // The flag is what separates the two cases. The claim exists in both, left over from
            // start_sharing; with false it belongs to a start that is through and is no obstacle,
            // with true it stands for a start still at work.
            claim->second.starting = c.start_under_way;
        }
        share_finished_torrents(*context, writes, starting, run);
        EXPECT_EQ(torrent::session_has_torrent(*session, key), c.shared);
        if (c.shared) {
            EXPECT_TRUE(seeding());
        } else {
            // Stands for the other start letting go of the torrent. The same run then succeeds,
            // which shows that the claim alone had kept the torrent out.
            drop_session_claim(*context->session_claims, key);
            share_finished_torrents(*context, writes, starting, run);
            EXPECT_TRUE(torrent::session_has_torrent(*session, key)) << "shared once the start let go";
        }
    }
    EXPECT_EQ(read(file), content);
}

TEST_F(TorrentMoves, StoppingASharedRunTakesItOutOnceAndStoppingAFetchingOnePausesIt) {
    const fs::path file = dir.path() / "single" / "done.bin";
    ASSERT_NO_FATAL_FAILURE(finished_file(file, kzo::testing::random_bytes(300000, 6)));
    start_sharing();
    auto runtime = std::make_shared<platform::Runtime>("tmoves", 2);
    auto state = std::make_shared<TorrentStartState>();
    // The state is filled in by hand as a completed start would leave it, with the phase and the
    // session, so the run can be tested on a torrent that start_sharing has already put there.
    state->phase = TorrentStartState::Phase::Started;
    state->session = session;
    TorrentRun run(key, state, true, runtime, context->gate, spec.folder, dest);
    // Asking for the snapshot is not a plain read: on a finished torrent it also sets off the
    // completion step, whose mark on the file is waited for below.
    ASSERT_TRUE(run.run_snapshot());  // the completion step marks the file
    EXPECT_TRUE(kzo::testing::eventually([&] {
        char buf[64];
        // getxattr returns the number of bytes and adds no terminating zero, so the string is
        // built from that length. A result of -1 for a missing attribute, or 0 for an empty one,
        // counts as not marked yet.
        const ssize_t n = ::getxattr(file.c_str(), "user.xdg.origin.url", buf, sizeof buf);
        return n > 0 && std::string(buf, static_cast<std::size_t>(n)) == "about:internet";
    }));
    run.stop();
    // The second stop is deliberate: a run may be asked to stop again while the first request is
    // still being carried out, and this must change nothing.
    run.stop();
    EXPECT_TRUE(kzo::testing::eventually([&] { return !torrent::session_has_torrent(*session, key); }));
    EXPECT_TRUE(run.ended());

    // A run whose start has not found the session yet starts no engine work: the start pauses it.
    auto starting = std::make_shared<TorrentStartState>();
    // The state here has neither a session nor the Started phase. The run can therefore do no more
    // than leave a request in stop_asked, which the start reads when it gets that far.
    TorrentRun early(key, starting, true, runtime, context->gate);
    early.stop();
    EXPECT_TRUE(starting->stop_asked.load());
}

// A torrent taken out of the session behind its run's back: one that had not finished fails with why, one
// that had finished is complete; neither waits as a start for ever.
TEST_F(TorrentMoves, ATorrentTakenOutOfTheSessionFailsUnlessItHadFinished) {
    auto runtime = std::make_shared<platform::Runtime>("tmoves", 2);
    const fs::path file = dir.path() / "single" / "half.bin";
    // The file is made whole first, so that the kept torrent and the record match it. It is then
    // overwritten in place: opening for both reading and writing neither truncates nor replaces
    // it, so the 300000 zero bytes change the content but not the length.
    ASSERT_NO_FATAL_FAILURE(finished_file(file, kzo::testing::random_bytes(300000, 7)));
    {
        // The same file, its bytes spoilt: the engine's check finds nothing of it, and no peer has it.
        std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << std::string(300000, '\0');
    }
    TorrentStartInput input;
    input.key = key;
    input.spec = spec;
    input.dest = dest;
    auto state = std::make_shared<TorrentStartState>();
    run_torrent_start(*context, writes, std::move(input), *state);
    ASSERT_EQ(state->phase, TorrentStartState::Phase::Started) << engine::run_error_log_text(state->failure);
    session = state->session;
    TorrentRun fetching(key, state, true, runtime, context->gate, spec.folder, dest);
    // The run needs figures to show a state from the engine, and they appear some time after the
    // start, so the snapshots below are taken once they exist.
    ASSERT_TRUE(
        kzo::testing::eventually([&] { return torrent::copy_torrent_stats(*session, key).has_value(); }));
    ASSERT_TRUE(fetching.run_snapshot());
    EXPECT_EQ(fetching.run_snapshot()->state, engine::RunState::Downloading);
    EXPECT_FALSE(fetching.ended());
    ASSERT_TRUE(torrent::remove_torrent(*session, key, false));
    // The removal reaches the run through figures that change a little later, hence the polling.
    // The snapshot has to end as Failed, since a torrent without figures could otherwise be taken
    // for one that is still starting.
    EXPECT_TRUE(
        kzo::testing::eventually([&] { return fetching.run_snapshot()->state == engine::RunState::Failed; }));
    EXPECT_EQ(engine::run_error_text(fetching.run_snapshot()->error), "the torrent is no longer there");
    i18n::apply_language_choice("de");
    // The snapshot keeps the error as a value that is worded when it is read. The same failure
    // therefore reads in German now, while run_error_log_text still gives the English words.
    EXPECT_EQ(engine::run_error_text(fetching.run_snapshot()->error), "der Torrent ist nicht mehr da");
    EXPECT_EQ(engine::run_error_log_text(fetching.run_snapshot()->error), "the torrent is no longer there");
    // The active language is shared by the whole process, so it is set back before the second half
    // and the tests that follow.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_TRUE(fetching.ended());

    const fs::path done = dir.path() / "single" / "done.bin";
    // This replaces key, spec and dest with those of a second torrent; the checks of `fetching`
    // are finished by then. start_sharing below adds the new torrent to the session.
    ASSERT_NO_FATAL_FAILURE(finished_file(done, kzo::testing::random_bytes(300000, 8)));
    start_sharing();
    auto shared = std::make_shared<TorrentStartState>();
    shared->phase = TorrentStartState::Phase::Started;
    shared->session = session;
    TorrentRun sharing(key, shared, true, runtime, context->gate, spec.folder, dest);
    // The run has to see the torrent complete while it is still in the session. After the removal
    // there are no figures left to tell a finished torrent from an unfinished one.
    EXPECT_EQ(sharing.run_snapshot()->state, engine::RunState::Complete);
    ASSERT_TRUE(torrent::remove_torrent(*session, key, false));
    EXPECT_TRUE(kzo::testing::eventually([&] { return !torrent::session_has_torrent(*session, key); }));
    // Waits until the figures are gone as well. With figures still there, the Complete below could
    // be read from them and would not show that the run remembers its end.
    EXPECT_TRUE(
        kzo::testing::eventually([&] { return !torrent::copy_torrent_stats(*session, key).has_value(); }));
    EXPECT_EQ(sharing.run_snapshot()->state, engine::RunState::Complete);
}

TEST_F(TorrentMoves, AStartGivesTheEngineTheDownloadsOwnUploadLimit) {
    const fs::path file = dir.path() / "single" / "limited.bin";
    ASSERT_NO_FATAL_FAILURE(finished_file(file, kzo::testing::random_bytes(300000, 7)));
    // Set between making the torrent and starting it, because the start works on a copy of spec.
    spec.upload_limit = 40000;
    start_sharing();
    auto limits = torrent::torrent_limits(*session, key);
    ASSERT_TRUE(limits);
    EXPECT_EQ(limits->upload, 40000u);
    // The spec sets no download limit, and 0 is what the engine reports for that, so the upload
    // limit has not been applied to both directions.
    EXPECT_EQ(limits->download, 0u);
}

TEST_F(TorrentMoves, ActionsCheckAgainAskAgainAndAddTrackersToTheKeptTorrent) {
    const fs::path file = dir.path() / "single" / "acted.bin";
    ASSERT_NO_FATAL_FAILURE(finished_file(file, kzo::testing::random_bytes(600000, 7)));
    // Builds a fresh input for each call, since run_torrent_action takes it by move. The default
    // for the trackers lets the kinds that need none be called with the kind alone.
    auto act = [&](TorrentAction::Kind kind, std::vector<std::string> trackers = {}) {
        TorrentActionInput input;
        input.key = key;
        input.spec = spec;
        input.dest = dest;
        input.action.kind = kind;
        input.action.trackers = std::move(trackers);
        return run_torrent_action(*context, writes, std::move(input));
    };
    // No session yet: asking the trackers again is nothing to do.
    EXPECT_TRUE(std::holds_alternative<Reannounced>(act(TorrentAction::Kind::Reannounce)));
    start_sharing();
    EXPECT_TRUE(std::holds_alternative<Reannounced>(act(TorrentAction::Kind::Reannounce)));

    auto added = act(TorrentAction::Kind::AddTrackers, {"http://b.example.org/announce"});
    ASSERT_TRUE(std::holds_alternative<TrackersAdded>(added));
    EXPECT_EQ(std::get<TrackersAdded>(added).count, 1u);
    // The kept file's bytes are saved after the first addition. Adding the same tracker again must
    // count 0 and leave the file identical, so a repeated request neither lists a tracker twice
    // nor rewrites the file differently.
    const std::string kept = read(kept_torrent_path(torrents, key));
    EXPECT_NE(kept.find("http://b.example.org/announce"), std::string::npos);
    added = act(TorrentAction::Kind::AddTrackers, {"http://b.example.org/announce"});
    ASSERT_TRUE(std::holds_alternative<TrackersAdded>(added));
    EXPECT_EQ(std::get<TrackersAdded>(added).count, 0u);
    EXPECT_EQ(read(kept_torrent_path(torrents, key)), kept);
    ASSERT_TRUE(seeding());  // taken up again by the engine without fetching

    EXPECT_TRUE(std::holds_alternative<RecheckStarted>(act(TorrentAction::Kind::Recheck)));
    EXPECT_TRUE(seeding());
    // Out of the session, a recheck brings it back paused, its saved pieces forgotten; resumed, the check
    // finds every piece on the disk and it shares without fetching.
    ASSERT_TRUE(torrent::stop_torrent(*session, key));
    // The outcome is the same as for a torrent in the session, but the way there differs: the
    // recheck first has to put the torrent back, which the next line confirms.
    EXPECT_TRUE(std::holds_alternative<RecheckStarted>(act(TorrentAction::Kind::Recheck)));
    ASSERT_TRUE(torrent::session_has_torrent(*session, key));
    auto state = torrent::torrent_state(*session, key);
    ASSERT_TRUE(state);
    // However quick its check, it never reads as live before its pause is made.
    for (int look = 0; look < 3000 && *state != torrent::EngineState::Paused; ++look) {
        ASSERT_NE(*state, torrent::EngineState::Live) << "look " << look;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        state = torrent::torrent_state(*session, key);
        ASSERT_TRUE(state);
    }
    EXPECT_EQ(*state, torrent::EngineState::Paused);
    ASSERT_TRUE(torrent::resume_torrent(*session, key));
    EXPECT_TRUE(seeding());

    // With the kept file gone there is nothing the trackers could be added to, even though the
    // torrent is still running in the session. The action has to fail with that reason rather than
    // change the session alone.
    fs::remove(kept_torrent_path(torrents, key));
    auto gone = act(TorrentAction::Kind::AddTrackers, {"http://c.example.org/announce"});
    ASSERT_TRUE(std::holds_alternative<ActionFailed>(gone));
    EXPECT_EQ(engine::run_error_text(std::get<ActionFailed>(gone).error), std::string(kKeptTorrentMissing));
}

// An assistant's finished torrent is held to the download folders at each step that touches its files, not
// only at its start: once its folder is swapped for a link to outside, a recheck fails with why, a sharing
// run leaves it out of the session, and a share from where a move took it refuses a folder that leads
// outside. Nothing is made outside.
TEST_F(TorrentMoves, AnAssistantsTorrentWhoseFolderLeadsOutsideIsNotCheckedSharedOrMovedThere) {
    const fs::path downloads = dir.path() / "downloads";
    const fs::path outside = dir.path() / "outside";
    const fs::path folder = downloads / "single";
    const fs::path file = folder / "held.bin";
    const std::string content = kzo::testing::random_bytes(500000, 30);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    fs::create_directories(outside);
    // The folders the torrent may write to. They are handed to the start, the recheck, the sharing
    // run and the move one by one, because each of these steps checks them anew.
    const std::vector<fs::path> roots{downloads};
    {
        TorrentStartInput input;
        input.key = key;
        input.spec = spec;
        input.dest = dest;
        input.write_roots = roots;
        TorrentStartState state;
        run_torrent_start(*context, writes, std::move(input), state);
        ASSERT_EQ(state.phase, TorrentStartState::Phase::Started)
            << engine::run_error_log_text(state.failure);
        session = state.session;
        ASSERT_TRUE(seeding());
    }
    auto refused = [](const fs::path& where) {
        return "the folder " + where.string() +
               " leads outside the app's download folders now: nothing was written there";
    };
    // Returns the failure's log text, or the marker "<started>" when the action did not fail, so
    // an unexpected success shows up as a readable difference from the refusal.
    auto recheck = [&] {
        TorrentActionInput input;
        input.key = key;
        input.spec = spec;
        input.dest = dest;
        input.action.kind = TorrentAction::Kind::Recheck;
        input.write_roots = roots;
        const ActionOutcome outcome = run_torrent_action(*context, writes, std::move(input));
        const auto* failed = std::get_if<ActionFailed>(&outcome);
        return failed ? engine::run_error_log_text(failed->error) : std::string("<started>");
    };
    StartingTorrents starting;
    ShareRun run = share_run_of(9, file, content.size());
    ASSERT_EQ(run.torrents.size(), 1u);
    // The item made by share_run_of knows of no such folders, so the limit has to be put on the
    // run's torrent by hand. Without it the run would not be held to the download folder.
    run.torrents[0].write_roots = roots;
    auto nothing_outside = [&] { return fs::is_empty(outside); };

    // The real folder is set aside and a link takes over its name. The stored path stays the same
    // text, so the change can be noticed only by looking at where the path leads now.
    fs::rename(folder, downloads / "single-aside");
    fs::create_directory_symlink(outside, folder);
    // The two rounds depend on each other: the first finds the torrent in the session, and its
    // sharing run takes it out, which is the state the second round begins with. The recheck must
    // refuse in both.
    for (const bool in_session : {true, false}) {
        SCOPED_TRACE(in_session ? "in the session" : "out of the session");
        EXPECT_EQ(torrent::session_has_torrent(*session, key), in_session);
        EXPECT_EQ(recheck(), refused(folder));
        EXPECT_TRUE(nothing_outside());
        share_finished_torrents(*context, writes, starting, run);
        EXPECT_FALSE(torrent::session_has_torrent(*session, key)) << "not shared from outside";
        EXPECT_TRUE(nothing_outside());
    }

    // Its folder back, it is shared again; moved to a folder that is a link to outside, it is not.
    fs::remove(folder);
    // The remove before this takes away the link and not the folder it points to, so the name is
    // free for the real folder, which comes back with its files unchanged.
    fs::rename(downloads / "single-aside", folder);
    share_finished_torrents(*context, writes, starting, run);
    ASSERT_TRUE(torrent::session_has_torrent(*session, key));
    ASSERT_TRUE(seeding());
    fs::create_directory_symlink(outside, downloads / "linked");
    const fs::path target = downloads / "linked" / "held.bin";
    TorrentMoveInput input;
    input.key = key;
    input.spec = spec;
    input.from = file;
    input.to = target;
    input.keep_sharing = true;
    input.write_roots = roots;
    TorrentMoveResult result = run_torrent_move(*context, writes, std::move(input), [&]() -> MovedFiles {
        MoveOutcome moved = move_finished_file(file, target);
        if (moved.error) return std::unexpected(*moved.error);
        return target;
    });
    ASSERT_TRUE(result.path) << move_failure_log_text(result.path.error());
    // The move's path and the sharing's result are separate: the path is set, while the error
    // names the linked folder inside the downloads, as that is the path the torrent would be
    // shared from.
    EXPECT_EQ(engine::run_error_log_text(result.sharing_error), refused(downloads / "linked"));
    EXPECT_FALSE(torrent::session_has_torrent(*session, key));
}

TEST_F(TorrentMoves, ATorrentInTheSessionHoldsItsFilesAgainstOtherDownloadsAndTorrents) {
    const fs::path file = dir.path() / "single" / "held.bin";
    ASSERT_NO_FATAL_FAILURE(finished_file(file, kzo::testing::random_bytes(400000, 8)));
    start_sharing();
    // Making the second torrent below overwrites key, and this first one has to be stopped by its
    // key at the end.
    const std::string first = key;
    // No other download can take the name while it shares.
    EXPECT_TRUE(engine::is_file_name_claimed(*context->session_claims->paths, file));
    // Checks the same rule from the side of another download: asking whether the name is taken and
    // trying to take it must agree, or a download could start writing to a file that is being
    // shared.
    EXPECT_FALSE(engine::claim_file_name(*context->session_claims->paths, file));

    const fs::path other = dir.path() / "second" / "held.bin";
    ASSERT_NO_FATAL_FAILURE(finished_file(other, kzo::testing::random_bytes(300000, 9)));
    // The same path apart from the case of its letters. Claims have to treat the two as one name,
    // since on a file system that ignores case they would be the same file.
    const fs::path upper = dir.path() / "single" / "HELD.bin";
    struct Case {
        fs::path dest;
        std::vector<fs::path> list;  // what the list's other downloads take
        bool refused;
    };
    // The two refused cases come first and must leave nothing behind, as the third one starts the
    // same torrent with the same key. It differs from the second only in the empty list of names
    // taken by other downloads.
    const Case cases[] = {
        {upper, {}, true},       // the shared torrent's file, in other letters
        {other, {other}, true},  // a download of the list has that name
        {other, {}, false},
    };
    for (const Case& c : cases) {
        TorrentStartInput input;
        input.key = key;
        input.spec = spec;
        input.dest = c.dest;
        input.claims = c.list;
        TorrentStartState state;
        run_torrent_start(*context, writes, std::move(input), state);
        if (c.refused) {
            EXPECT_EQ(state.phase, TorrentStartState::Phase::Failed) << c.dest;
            EXPECT_EQ(engine::run_error_text(state.failure), kDestinationClaimed);
            EXPECT_FALSE(torrent::session_has_torrent(*session, key));
        } else {
            EXPECT_EQ(state.phase, TorrentStartState::Phase::Started)
                << engine::run_error_log_text(state.failure);
        }
    }
    EXPECT_FALSE(fs::exists(upper));  // refused before any file was made

    // Out of the session, its name is free again after the next pass.
    ASSERT_TRUE(torrent::stop_torrent(*session, first));
    // Stopping a torrent leaves its claim in place; it goes when a pass compares the claims with
    // the keys the session still has. `first` is no longer among these, so its file becomes free,
    // while the second torrent keeps its own.
    std::vector<std::string> live = torrent::torrent_keys(*session);
    std::ranges::sort(live);
    follow_session_claims(*context->session_claims, &live);
    EXPECT_FALSE(engine::is_file_name_claimed(*context->session_claims->paths, file));
    EXPECT_TRUE(engine::is_file_name_claimed(*context->session_claims->paths, other));
    follow_session_claims(*context->session_claims, nullptr);  // no session: nothing is held
    EXPECT_FALSE(engine::is_file_name_claimed(*context->session_claims->paths, other));
}

TEST_F(TorrentMoves, ASharedTorrentsRowShowsItsPeersUploadSpeedAndRatioWhileAPeerFetchesIt) {
    const fs::path file = dir.path() / "single" / "watched.bin";
    const std::string content = kzo::testing::random_bytes(3000000, 10);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    // 3000000 bytes at 600000 a second take about 5 seconds. The watcher looks every 50 ms, which
    // gives it around a hundred chances to see the peer and a speed; without the limit the
    // transfer could be over between two looks.
    torrent::set_session_upload_limit(*session, true, 600000);  // a few seconds of sending to watch
    std::vector<model::Item> items(1);
    items[0].id = 1;
    items[0].status = model::DownloadStatus::Complete;
    items[0].dest = file;
    items[0].size = content.size();
    items[0].downloaded = content.size();
    items[0].torrent = spec;
    const model::Settings settings = model::default_settings();
    SharingState state;
    LiveSide live;
    // One pass as the program would make it over the list. The stops it may report are collected
    // and dropped, because this test is about the figures.
    auto pass = [&] {
        std::vector<SharingStop> stops;
        update_torrent_figures(items, live, *session, settings, state, 0, std::chrono::steady_clock::now(), 0,
                               stops);
    };
    std::atomic<bool> done{false};
    std::uint64_t most_peers = 0;
    double fastest = 0;
    // While this thread runs, it alone touches items, live, state and the two maxima. The test
    // reads them after the join, so `done` is the one value that has to be atomic.
    std::thread watcher([&] {
        while (!done.load()) {
            pass();
            most_peers = std::max(most_peers, torrent_peers(live.of(1), nullptr));
            fastest = std::max(fastest, torrent_upload_speed(live.of(1), nullptr));
            std::this_thread::sleep_for(50ms);
        }
    });
    fetched_by_a_peer("198.51.100.23/24",
                      [&](const fs::path& got) { EXPECT_EQ(read(got / "watched.bin"), content); });
    // This point is reached even if the peer could not be started, because a fatal assertion in
    // fetched_by_a_peer leaves that helper alone. The thread must be joined on the way out:
    // destroying a running std::thread ends the process.
    done.store(true);
    watcher.join();
    EXPECT_GE(most_peers, 1u);
    EXPECT_GT(fastest, 0.0);
    // Every byte sent counts in its saved total: a share ratio of at least 1.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        pass();
        return items[0].torrent->uploaded >= content.size();
    })) << "saved "
        << items[0].torrent->uploaded << ", table "
        << torrent::copy_torrent_stats(*session, key).value_or(torrent::TorrentFigures{}).uploaded
        << ", engine " << torrent::engine_figures(*session, key).value_or(torrent::TorrentFigures{}).uploaded;
    // The peer is gone: the row's speed goes back to nothing, though the engine reports no more changes.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        pass();
        return torrent_upload_speed(live.of(1), nullptr) == 0.0;
    })) << torrent_upload_speed(live.of(1), nullptr);

    clear_live_figures(live, state);  // no session: the row shows none
    EXPECT_EQ(torrent_peers(live.of(1), nullptr), 0u);
    EXPECT_EQ(torrent_upload_speed(live.of(1), nullptr), 0.0);
}

TEST_F(TorrentMoves, AnAdapterChangeStopsTheSessionAndTheNextStartSharesFromANewOne) {
    const fs::path file = dir.path() / "single" / "moved.bin";
    const std::string content = kzo::testing::random_bytes(500000, 11);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    // Moves the reference out of the fixture, so `old` is the test's single one. With a copy left
    // in session, the count waited for below could not fall to 1.
    torrent::SessionPtr old = std::exchange(session, nullptr);
    auto runtime = std::make_shared<platform::Runtime>("tadapter", 2);
    TorrentServices services(runtime, context);
    services.torrent_adapter_changed();
    // Both are checked without waiting: the session must be out of the context when the call
    // returns, although shutting it down goes on behind it. Otherwise a start made right away
    // could still pick up the old one.
    EXPECT_FALSE(borrow_torrent_session(*context->slot));
    EXPECT_FALSE(context->running_options->get());
    // The stop task lets go of the old session once it is shut down.
    ASSERT_TRUE(kzo::testing::eventually([&] { return old.use_count() == 1; }, 30s));
    // The object still exists because `old` holds it, but the engine behind it is gone. Calls from
    // work that kept a reference have to fail quietly, as these two do.
    EXPECT_FALSE(torrent::listening_port(*old));
    EXPECT_FALSE(torrent::pause_torrent(*old, key));  // late work reaches no engine

    start_sharing();
    // Comparing the pointers means something because `old` is still held, so the new session
    // cannot have been given the same address in memory.
    EXPECT_NE(session, old);
    fetched_by_a_peer("198.51.100.24/24",
                      [&](const fs::path& got) { EXPECT_EQ(read(got / "moved.bin"), content); });
}

TEST_F(TorrentMoves, ChoosingALeftOutFileOfARunningTorrentFetchesItWithItsStoredPieces) {
    const fs::path seeded = dir.path() / "seeded" / "trio";
    fs::create_directories(seeded);
    const std::string a = kzo::testing::random_bytes(2097153, 12);
    const std::string b = kzo::testing::random_bytes(1000, 13);
    // The three files differ in size and content, and the last is the one left out at first. Files
    // that are small against the piece size may share a piece with their neighbours, so leaving
    // one out is not simply a matter of whole pieces.
    const std::string c = kzo::testing::random_bytes(300000, 14);
    ASSERT_TRUE(platform::write_text_file(seeded / "a.bin", a));
    ASSERT_TRUE(platform::write_text_file(seeded / "b.bin", b));
    ASSERT_TRUE(platform::write_text_file(seeded / "c.bin", c));
    auto made = torrent::make_torrent_of(seeded);
    ASSERT_TRUE(made) << made.error();
    key = made->info_hash;
    auto files = torrent::read_torrent_files(made->bytes);
    ASSERT_TRUE(files);
    ASSERT_EQ(files->size(), 3u);
    const fs::path torrent_file = dir.path() / "trio.torrent";
    ASSERT_TRUE(platform::write_text_file(torrent_file, made->bytes));
    kzo::testing::PeerSpec seed;
    seed.address = "198.51.100.30/24";
    seed.torrent = torrent_file;
    // The peer is given the parent folder, because the torrent's name, trio, is the folder below
    // it in which the peer looks for the files.
    seed.save = dir.path() / "seeded";
    auto seeding_peer = kzo::testing::start_peer(*lab, seed, true);
    ASSERT_TRUE(seeding_peer) << seeding_peer.error();

    // Downloaded as the program adds it: its kept .torrent, an empty record, two of its three files.
    spec.hash = key;
    spec.folder = dir.path() / "dl" / "trio";
    // The numbers are positions in the torrent's own file list, so 0 and 1 choose a.bin and b.bin
    // and leave out c.bin, as the checks after the download confirm.
    spec.files = std::vector<std::uint64_t>{0, 1};
    spec.ownership = new_ownership(*files);
    fs::create_directories(kept_torrent_path(torrents, key).parent_path());
    ASSERT_TRUE(platform::write_text_file(kept_torrent_path(torrents, key), made->bytes));
    // The record has the token but no files yet: nothing has been made for this download. The
    // start adds the files it creates, unlike in finished_torrent, where they are recorded
    // beforehand.
    Ledger ledger;
    ledger.token = spec.ownership->token;
    ASSERT_TRUE(write_ownership(ledger, torrents));
    TorrentStartInput input;
    input.key = key;
    input.spec = spec;
    input.dest = spec.folder;
    // The seeding peer is named directly, since discovery is off and the torrent brings no other
    // way to find it.
    input.peers = {"198.51.100.30:6881"};
    TorrentStartState state;
    run_torrent_start(*context, writes, std::move(input), state);
    ASSERT_EQ(state.phase, TorrentStartState::Phase::Started) << engine::run_error_log_text(state.failure);
    session = state.session;
    ASSERT_TRUE(kzo::testing::eventually(
        [&] { return read(spec.folder / "a.bin") == a && read(spec.folder / "b.bin") == b; }, 60s));
    // Finished here means that the chosen files are whole. The torrent reaches this state with two
    // of its three files, which the missing c.bin on the next line confirms.
    ASSERT_TRUE(seeding());
    EXPECT_FALSE(fs::exists(spec.folder / "c.bin"));

    TorrentActionInput choose;
    choose.key = key;
    choose.spec = spec;
    choose.dest = spec.folder;
    choose.action.kind = TorrentAction::Kind::ChooseFiles;
    // The whole new choice is passed, not just the file to add. A list of {2} alone would leave
    // out the two files that are already there.
    choose.action.files = {0, 1, 2};
    ActionOutcome outcome = run_torrent_action(*context, writes, std::move(choose));
    ASSERT_TRUE(std::holds_alternative<FilesChosen>(outcome)) << *action_log_text(outcome);
    EXPECT_EQ(std::get<FilesChosen>(outcome).files, (std::vector<std::uint64_t>{0, 1, 2}));
    EXPECT_TRUE(kzo::testing::eventually([&] { return read(spec.folder / "c.bin") == c; }, 60s));
    // The files fetched earlier must be the same after the change: choosing another file is no
    // reason to empty them or to lose their pieces.
    EXPECT_EQ(read(spec.folder / "a.bin"), a);
    EXPECT_EQ(read(spec.folder / "b.bin"), b);
    // What the session shows of it follows: every file is fetched now.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        auto list = torrent::torrent_file_list(*session, key);
        return list && !list->chosen;
    }));

    // An index the torrent does not have is the engine's refusal, logged on the download.
    TorrentActionInput wrong;
    wrong.key = key;
    wrong.spec = spec;
    wrong.dest = spec.folder;
    wrong.action.kind = TorrentAction::Kind::ChooseFiles;
    // The torrent has three files, so the valid indexes are 0 to 2 and 7 is refused. As one of the
    // two is valid, this also covers a list that is only partly wrong, which has to be refused as
    // a whole.
    wrong.action.files = {0, 7};
    outcome = run_torrent_action(*context, writes, std::move(wrong));
    ASSERT_TRUE(std::holds_alternative<ActionFailed>(outcome));
    EXPECT_EQ(action_log_text(outcome), "The files could not be chosen: only_files contains invalid value 7");
    // Nothing changed: the torrent still shares all three.
    EXPECT_EQ(read(spec.folder / "c.bin"), c);
    EXPECT_TRUE(seeding());
}

TEST(TorrentActionLog, EachOutcomeHasItsLine) {
    using K = TorrentAction::Kind;
    using Words = engine::RunError::Words;
    // An empty line means that the outcome is not logged at all, as when a public list had nothing
    // new or files were chosen. A count of 1 has its own wording, and counts are wrapped in U+2066
    // and U+2069, which keep the number in left-to-right order.
    const std::pair<ActionOutcome, std::optional<std::string>> cases[] = {
        {RecheckStarted{}, "Checking every piece again"},
        {Reannounced{}, "Asked the trackers for peers again"},
        {TrackersAdded{0}, "No tracker added: it has them already"},
        {TrackersAdded{1}, "\u20661\u2069 tracker added"},
        {TrackersAdded{3}, "\u20663\u2069 trackers added"},
        {PublicListApplied{false, 0}, "A private torrent: the public tracker list isn't added"},
        {PublicListApplied{true, 0}, std::nullopt},
        {PublicListApplied{true, 2}, "\u20662\u2069 trackers added from the public list"},
        {ActionFailed{Words{"gone"}, K::Recheck}, "Recheck failed: gone"},
        {ActionFailed{Words{"gone"}, K::Reannounce}, "Reannounce failed: gone"},
        {ActionFailed{Words{"gone"}, K::AddTrackers}, "The trackers could not be added: gone"},
        {ActionFailed{Words{"gone"}, K::AddPublicTrackers}, "The trackers could not be added: gone"},
        {FilesChosen{{0, 2}}, std::nullopt},
        {ActionFailed{Words{"gone"}, K::ChooseFiles}, "The files could not be chosen: gone"},
    };
    for (const auto& [outcome, line] : cases) EXPECT_EQ(action_log_text(outcome), line);
}

// An action that fails on its worker while English is active says why in the language the download's log
// line is written in.
TEST(TorrentActionLog, AFailureIsWordedWhenItsLineIsWritten) {
    TorrentContext context;
    // With no folder for torrents the action fails early, so a failure can be had here without a
    // session or a kept file.
    context.torrents_folder = [] { return std::optional<fs::path>(); };
    KeptWrites writes;
    TorrentActionInput input;
    input.key = std::string(40, 'f');
    input.action.kind = TorrentAction::Kind::Recheck;
    const ActionOutcome outcome = run_torrent_action(context, writes, std::move(input));
    ASSERT_TRUE(std::holds_alternative<ActionFailed>(outcome));
    i18n::apply_language_choice("de");
    // The failure happened while English was active, yet its reason is worded by this call and
    // therefore comes out in German.
    const std::optional<std::string> line = action_log_text(outcome);
    // Set back before the checks, so the language of the process is restored whatever they find.
    // The last check also shows that the log text of the error is English in any case.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(line, "Recheck failed: kein Datenordner f\u00fcr Torrents");
    EXPECT_EQ(engine::run_error_log_text(std::get<ActionFailed>(outcome).error),
              "no data folder for torrents");
}

TEST(ShareFinished, OnlyCompleteTorrentsBelowTheirLimitsAndOnlyWhenTheChoiceChanged) {
    model::Settings s = model::default_settings();
    s.torrent_keep_sharing = true;
    s.torrent_stop_ratio_on = true;
    s.torrent_stop_ratio = 150;
    s.torrent_stop_minutes_on = true;
    s.torrent_stop_minutes = 10;
    // The torrents all have the same hash, which does no harm here: the selection is checked by
    // the ids alone.
    auto torrent_item = [](std::uint64_t id, model::DownloadStatus status, std::uint64_t downloaded,
                           std::uint64_t uploaded, std::uint64_t seeded) {
        model::Item item;
        item.id = id;
        item.status = status;
        item.downloaded = downloaded;
        item.torrent = model::TorrentSpec{};
        item.torrent->hash = std::string(40, 'a');
        item.torrent->uploaded = uploaded;
        item.torrent->seeded_secs = seeded;
        return item;
    };
    // A limit counts as reached when it is met exactly. 149 bytes sent for 100 held make a ratio
    // figure of 149, below 150, and 599 seconds are below 10 minutes, so the first is shared; 150
    // bytes and 600 seconds each put a torrent out.
    std::vector<model::Item> items = {
        torrent_item(1, model::DownloadStatus::Complete, 100, 149, 599),  // below both
        torrent_item(2, model::DownloadStatus::Complete, 100, 150, 0),    // ratio reached
        torrent_item(3, model::DownloadStatus::Complete, 100, 0, 600),    // time reached
        torrent_item(4, model::DownloadStatus::Stopped, 100, 0, 0),       // not finished
        torrent_item(5, model::DownloadStatus::Complete, 0, 1000, 0),     // nothing present: no ratio
    };
    // An ordinary finished download without a torrent spec; the selection has to pass over it
    // instead of reading sharing figures it does not have.
    model::Item plain;
    plain.id = 6;
    plain.status = model::DownloadStatus::Complete;
    items.push_back(plain);
    std::vector<std::uint64_t> ids;
    for (const FinishedTorrent& t : finished_torrents_to_share(items, s)) ids.push_back(t.id);
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 5}));

    const SharingChoice on = sharing_choice(s);
    SharingChoice off = on;
    off.keep_sharing = false;
    SharingChoice other_ratio = on;
    other_ratio.ratio = 300;
    SharingChoice ratio_off_changed = on;
    ratio_off_changed.ratio_on = false;
    // Differs from ratio_off_changed in the value of a limit that is switched off. Changing 150 to
    // 900 has no effect on what is shared, so no run is due.
    SharingChoice unused_value = ratio_off_changed;
    unused_value.ratio = 900;
    // The first value is the choice last acted on, empty at the start of the program. Then sharing
    // that is on needs a run, but sharing that is off does not, because nothing has been put into
    // a session yet.
    const std::tuple<std::optional<SharingChoice>, SharingChoice, bool> cases[] = {
        {std::nullopt, on, true},
        {std::nullopt, off, false},
        {on, on, false},
        {on, off, true},
        {off, on, true},
        {on, other_ratio, true},
        {on, ratio_off_changed, true},
        {ratio_off_changed, unused_value, false},
        {off, other_ratio, true},
    };
    for (const auto& [before, now, due] : cases) EXPECT_EQ(sharing_needs_run(before, now), due);
}

// The torrent services' pass over a sharing torrent on the fake clock: a recheck holds the engine until its
// end is logged, and an idle engine stops a minute after it was first seen idle.
class TorrentPass : public TorrentMoves {
  protected:
    void SetUp() override {
        TorrentMoves::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here. Otherwise the rest would be set up for a test that is not going to run.
        if (IsSkipped()) return;
        services.attach(core.core_parts());
        core.clock = &clock;
        // These have to match the options the base fixture stored in the context. A pass compares
        // the running session with the options from the core's settings, and a difference would
        // make it stop the session, as the test with changed options shows.
        settings.torrent_dht = false;
        settings.torrent_upnp = false;
        core.settings = std::make_shared<const model::Settings>(settings);
    }
    void TearDown() override {
        // The services were attached to parts of the core, which is declared after them and so
        // destroyed before them. Shutting them down here ends their work while the core still
        // exists; the base then clears the shared context.
        services.shutdown();
        TorrentMoves::TearDown();
    }
    void use(model::Settings changed) {
        // The core holds its settings as a shared constant object. A change replaces the object
        // instead of editing it, so whoever still holds the earlier one goes on reading unchanged
        // values.
        settings = std::move(changed);
        core.settings = std::make_shared<const model::Settings>(settings);
    }
    bool running() { return borrow_torrent_session(*context->slot) != nullptr; }
    // Seen idle in the next pass, the engine stays for 59 s and stops at the minute.
    void expect_idle_stop_a_minute_on() {
        // The minute starts with the first pass that finds the engine idle, not with the end of
        // the work. This pass notes the time, the one 59 s later must keep the engine and the one
        // at 60 s must stop it.
        services.run_torrent_tick();
        clock.advance(59s);
        services.run_torrent_tick();
        EXPECT_TRUE(running());
        clock.advance(1s);
        services.run_torrent_tick();
        EXPECT_FALSE(running());
    }
    std::vector<std::string> log_lines() const {
        std::vector<std::string> lines;
        // Reads the first item of the list, so a test has to add its item before it asks for the
        // log.
        for (const auto& [at, text] : core.items()[0].log) lines.push_back(text);
        return lines;
    }
    // A torrent of one file named x.bin, made in its own folder `where`: two such torrents claim one path.
    std::optional<torrent::MadeTorrent> torrent_named_x(const char* where, std::string_view content) {
        fs::create_directories(dir.path() / where);
        if (!platform::write_text_file(dir.path() / where / "x.bin", content)) return std::nullopt;
        auto made = torrent::make_torrent_of(dir.path() / where / "x.bin");
        if (!made) return std::nullopt;
        return std::move(*made);
    }
    // The add window's answer for `made` into `folder`, added without starting.
    auto add_stopped(const torrent::MadeTorrent& made, const fs::path& folder) {
        AddTorrentResult result;
        result.listing = {"x.bin", made.info_hash, {{"x.bin", 5, false}}, made.bytes, {}, 0, std::nullopt};
        result.folder = folder;
        result.create_folder = false;
        // The item is added without being started, so these tests can look at the record and the
        // refusals without a running session.
        result.start_now = false;
        return services.finish_add_torrent(core.core_parts(), result);
    }

    // A run that does not end and ignores a stop. Placed among the core's tasks, it stands for a
    // download that is still under way, without any engine work behind it.
    struct Held final : OtherRun {
        void stop() override {}
        bool ended() const override { return false; }
    };
    std::shared_ptr<platform::Runtime> runtime = std::make_shared<platform::Runtime>("tpass", 2);
    TorrentServices services{runtime, context};
    platform::FakeClock clock;
    AppCore core;
    model::Settings settings = model::default_settings();
};

TEST_F(TorrentPass, ANewDownloadsRecordProtectsItsFileThatWasThereAndAllowsWhatTheAddWindowFound) {
    const std::string content = kzo::testing::random_bytes(200000, 25);
    fs::create_directories(dir.path() / "made");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "made" / "there.bin", content));
    auto made = torrent::make_torrent_of(dir.path() / "made" / "there.bin");
    ASSERT_TRUE(made) << made.error();
    // The two rounds differ in whether a file already lies at the torrent's path. The first one
    // shows that an ordinary add leaves all three lists of the record empty.
    for (const bool was_there : {false, true}) {
        const fs::path folder = dir.path() / (was_there ? "dl-there" : "dl-new");
        fs::create_directories(folder);
        AddTorrentResult result;
        result.listing = {
            "there.bin", made->info_hash, {{"there.bin", content.size(), false}}, made->bytes, {}, 0, {}};
        result.folder = folder;
        result.create_folder = false;
        result.start_now = false;
        std::optional<platform::FileIdentity> identity;
        if (was_there) {
            ASSERT_TRUE(platform::write_text_file(folder / "there.bin", content));
            identity = platform::file_identity(folder / "there.bin").value();
            // What the add window would have found: the path in its canonical form with the
            // identity of the file there. The add uses this to record that the user agreed to this
            // very file being used.
            result.existing = {{canonical_path_key(folder / "there.bin"), identity}};
        }
        // Empties the list for this round while keeping the queues and the next id. The download
        // of the round before would otherwise be in the way of adding the same torrent.
        core.load({}, core.queues(), core.next_id());
        const std::optional<std::uint64_t> id = services.finish_add_torrent(core.core_parts(), result);
        ASSERT_TRUE(id);
        const model::Ownership ownership = *core.find_item(*id)->torrent->ownership;
        const fs::path record = ownership_record_path(torrents, ownership.token);
        // The add returns before the record is on the disk, as a worker writes it. Reading it
        // straight away could find nothing.
        ASSERT_TRUE(kzo::testing::eventually([&] { return fs::exists(record); }));
        auto ledger = read_ownership(ownership, torrents);
        ASSERT_TRUE(ledger) << engine::run_error_log_text(record_failure(ledger.error()));
        EXPECT_TRUE(ledger->files.empty());
        if (!was_there) {
            EXPECT_TRUE(ledger->protected_files.empty());
            EXPECT_TRUE(ledger->consented.empty());
            continue;
        }
        // The number is the file's index in the torrent. The file is protected because it was
        // there before the download, and consented to because its identity matches what the window
        // found: it may be used, but it does not become the program's to delete.
        EXPECT_EQ(ledger->protected_files, std::vector<std::uint64_t>{0});
        EXPECT_EQ(ledger->consented, (std::vector<Receipt>{{"there.bin", 0, *identity}}));
        // The start reads it: the allowed file is used as it is, and a deletion keeps it.
        PrepareRequest request{ownership,    torrents,     folder, folder / "there.bin",
                               std::nullopt, std::nullopt, nullptr};
        ASSERT_TRUE(prepare_torrent_files(request));
        (void)delete_owned_files(request, {});
        // Both steps have run by now: preparing must not have replaced the file, and deleting must
        // have spared it.
        EXPECT_EQ(read(folder / "there.bin"), content);
    }
}

TEST_F(TorrentPass, ANewDownloadsAddressNamesItsTorrentKeepsTheTrackersItMayAskAndMarksFilesWithoutAFolder) {
    const fs::path pair = dir.path() / "made" / "pair";
    fs::create_directories(pair);
    ASSERT_TRUE(platform::write_text_file(pair / "a.bin", kzo::testing::random_bytes(3000, 26)));
    ASSERT_TRUE(platform::write_text_file(pair / "b.bin", kzo::testing::random_bytes(4000, 27)));
    auto made = torrent::make_torrent_of(pair);
    ASSERT_TRUE(made) << made.error();
    // Trackers on this computer and the local network are never asked, so the address does not keep them.
    auto text = [](std::string_view t) { return std::to_string(t.size()) + ":" + std::string(t); };
    // Written in bencode, where a string is its length, a colon and the text, so "abc" is 3:abc.
    // "ll" opens the outer list and its first tier, "el" ends that tier and opens the second, and
    // "ee" closes both.
    const std::string announce = text("announce-list") + "ll" + text("http://127.0.0.1:6969/announce") +
                                 text("http://tracker.example.com/announce") + "el" +
                                 text("http://192.168.1.9:80/announce") +
                                 text("udp://tracker.example.org:1337") + "ee";
    // The new key goes in right after the opening "d", which is cut from the original bytes so
    // that it is not there twice. The info dictionary is left as it was, so the torrent keeps its
    // info hash.
    const std::string with_trackers = "d" + announce + made->bytes.substr(1);
    auto entries = torrent::read_torrent_files(with_trackers);
    ASSERT_TRUE(entries);
    // Two of the four trackers remain, in their order in the list. Their addresses are
    // percent-encoded, a colon as %3A and a slash as %2F, so that they can stand inside another
    // address.
    const std::string trackers =
        "&tr=http%3A%2F%2Ftracker.example.com%2Fannounce"
        "&tr=udp%3A%2F%2Ftracker.example.org%3A1337";
    for (const bool folder_of_its_own : {true, false}) {
        AddTorrentResult result;
        result.listing = {"pair", made->info_hash, {}, with_trackers, {}, 0, std::nullopt};
        for (const auto& entry : *entries) result.listing.files.push_back({entry.path, entry.length, false});
        result.folder = dir.path() / (folder_of_its_own ? "dl-own" : "dl-direct");
        result.create_folder = folder_of_its_own;
        result.start_now = false;
        core.load({}, core.queues(), core.next_id());
        const std::optional<std::uint64_t> id = services.finish_add_torrent(core.core_parts(), result);
        ASSERT_TRUE(id);
        const model::Item& item = *core.find_item(*id);
        // The extra mark at the end is added when the files go straight into the save folder.
        // is_magnet_direct reads the same fact back from the address, so the stored address is
        // enough to tell the two layouts apart.
        EXPECT_EQ(item.url, "magnet:?xt=urn:btih:" + made->info_hash + "&dn=pair" + trackers +
                                (folder_of_its_own ? "" : "&x.kzo=direct"));
        EXPECT_EQ(model::is_magnet_direct(item.url), !folder_of_its_own);
        EXPECT_EQ(item.torrent->create_subfolder, folder_of_its_own);
        EXPECT_EQ(item.dest, folder_of_its_own ? result.folder / "pair" : result.folder);
        // Straight into the save folder, the list shows the torrent's name, not the folder's.
        EXPECT_EQ(item.file_name, "pair");
    }
}

TEST_F(TorrentPass, ARemovalWaitsForTheRecordAndTellsWhatStayedOrWhyNothingWasDeleted) {
    const std::string content = kzo::testing::random_bytes(100000, 28);
    fs::create_directories(dir.path() / "made");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "made" / "kept.bin", content));
    ASSERT_TRUE(platform::write_text_file(dir.path() / "made" / "other.bin", "another torrent"));
    auto made = torrent::make_torrent_of(dir.path() / "made" / "kept.bin");
    auto other = torrent::make_torrent_of(dir.path() / "made" / "other.bin");
    ASSERT_TRUE(made && other);
    (void)take_worker_notices();
    // In the first case the removal succeeds but keeps a file that is not the program's. In the
    // other two it must not delete anything, because the ownership record could not be written or
    // because the kept .torrent file is another torrent's.
    enum class Case { Kept, WriteFailed, OtherKeptCopy };
    for (const Case c : {Case::Kept, Case::WriteFailed, Case::OtherKeptCopy}) {
        const fs::path folder = dir.path() / ("dl" + std::to_string(static_cast<int>(c)));
        fs::create_directories(folder);
        // Theirs, there before the add: it stays whatever the removal asks.
        ASSERT_TRUE(platform::write_text_file(folder / "kept.bin", content));
        AddTorrentResult result;
        result.listing = {"kept.bin", made->info_hash, {{"kept.bin", content.size(), false}}, made->bytes, {},
                          0,          std::nullopt};
        result.folder = folder;
        result.create_folder = false;
        result.start_now = false;
        core.load({}, core.queues(), core.next_id());
        // The removal of the case before may still hold the torrent busy for a moment.
        std::optional<std::uint64_t> id;
        ASSERT_TRUE(kzo::testing::eventually([&] {
            id = services.finish_add_torrent(core.core_parts(), result);
            return id.has_value();
        }));
        const model::Item item = *core.find_item(*id);
        const std::string& token = item.torrent->ownership->token;
        const fs::path kept_copy = kept_torrent_path(torrents, made->info_hash);
        // Waits until the add's own writes are through. A late write could otherwise replace the
        // failed state or the foreign kept file that the next lines put in place, and the case
        // would test something else.
        ASSERT_TRUE(kzo::testing::eventually([&] {
            std::lock_guard hold(context->ownership_writes->mutex);
            return !context->ownership_writes->pending.contains(token) && fs::exists(kept_copy);
        }));
        // Registers a write under the same token and ends it at once as failed. The removal waits
        // for that write and has to take its failure as the reason to leave everything alone.
        if (c == Case::WriteFailed)
            register_ownership_write(*context->ownership_writes, token)
                ->set({OwnershipWrite::State::Failed, engine::RunError::Words{"the disk is full"}});
        if (c == Case::OtherKeptCopy) {
            ASSERT_TRUE(platform::write_text_file(kept_copy, other->bytes));
        }
        // The flag asks for the files to be deleted as well; the test of the busy torrent passes
        // false. The item is a copy, so it does not depend on the core's list.
        services.remove_torrent(item, true, {});
        std::vector<WorkerNotice> notices;
        ASSERT_TRUE(kzo::testing::eventually([&] {
            // Taking the notices also empties their store, so each poll adds what it gets to the
            // collection. This way a second notice would be kept too, and the count below would
            // show it.
            for (WorkerNotice& n : take_worker_notices()) notices.push_back(std::move(n));
            return !notices.empty();
        }));
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].title, "Delete");
        EXPECT_EQ(read(folder / "kept.bin"), content);
        const std::string failed = "\u2068kept.bin\u2069 could not be deleted from the disk: ";
        if (c == Case::Kept) {
            EXPECT_EQ(
                notices[0].text,
                "\u2068kept.bin\u2069: these files stayed on the disk, because KZO didn't create them or "
                "another download uses them:\n\n\u2068" +
                    (folder / "kept.bin").string() + "\u2069\n");
            // The user's file stays, but what the program kept for the download goes: the kept
            // .torrent file and the record. This happens on a worker, possibly after the notice,
            // so it is waited for.
            EXPECT_TRUE(kzo::testing::eventually([&] {
                return !fs::exists(kept_copy) && !fs::exists(ownership_record_path(torrents, token));
            }));
            continue;
        }
        EXPECT_EQ(notices[0].text,
                  failed + "\u2068" +
                      (c == Case::WriteFailed ? "the disk is full"
                                              : "The saved .torrent file does not match this download") +
                      "\u2069");  // with the name isolated, so is the reason
        // Nothing of what the program kept for it goes either.
        EXPECT_TRUE(fs::exists(kept_copy));
        EXPECT_TRUE(fs::exists(ownership_record_path(torrents, token)));
        // Clears the failed write and the kept file of this case. The next round adds the same
        // torrent, and its wait for fs::exists(kept_copy) would be met at once by the old file.
        forget_ownership_write(*context->ownership_writes, token);
        fs::remove(kept_copy);
    }
}

// A removal that fails on its worker tells the user why in the interface language; its log line says it in
// English.
TEST_F(TorrentPass, ARemovalsFailureIsToldInTheInterfaceLanguageAndLoggedInEnglish) {
    model::Item item;
    item.id = 7;
    item.file_name = "gone.bin";
    item.torrent = model::TorrentSpec{};
    item.torrent->hash = std::string(40, 'e');
    // Takes away the folder the fixture set up, so the removal fails on its worker before it can
    // read a record.
    context->torrents_folder = [] { return std::optional<fs::path>(); };
    (void)take_worker_notices();
    std::vector<WorkerNotice> notices;
    std::string logged;
    std::string shown;
    {
        const log::Capture capture;
        i18n::apply_language_choice("de");
        services.remove_torrent(item, true, {});
        const bool told = kzo::testing::eventually([&] {
            for (WorkerNotice& n : take_worker_notices()) notices.push_back(std::move(n));
            return !notices.empty();
        });
        // The text is read while German is still active, because shown() is what the user would
        // see now. It is copied out so that it can be compared after the language has been set
        // back.
        if (told) shown = notices[0].text.shown();
        // Comes before the assertion, which would leave the function on failure and carry German
        // into the tests that follow.
        i18n::set_active_language(i18n::kEnglishIndex);
        ASSERT_TRUE(told);
        logged = capture.text();
    }
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(shown,
              "\u2068gone.bin\u2069 konnte nicht von der Festplatte gel\u00f6scht werden: \u2068kein "
              "Datenordner\u2069");
    EXPECT_NE(logged.find("gone.bin: no data folder\n"), std::string::npos) << logged;
    // Looks for the German reason in the log as well: finding the English line would not rule out
    // a second one in the other language.
    EXPECT_EQ(logged.find("kein Datenordner"), std::string::npos) << logged;
}

// A request whose torrent cannot be read keeps why as a value until the core takes the answer: its notice is
// worded then, in the language active then, and its log line in English.
TEST_F(TorrentPass, ARequestThatIsNoTorrentIsToldInTheLanguageActiveWhenTheCoreTakesIt) {
    const fs::path junk = dir.path() / "junk.torrent";
    ASSERT_TRUE(platform::write_text_file(junk, "not bencode"));
    struct Case {
        TorrentRequest request;
        std::string title;
        std::string text;
    };
    TorrentRequest file;
    file.torrent_file = junk;
    file.show_failure = true;
    TorrentRequest magnet;
    magnet.magnet = "magnet:?xt=urn:btih:not-a-hash";
    magnet.show_failure = true;
    const Case cases[] = {
        {file, "Open torrent file",
         "Der Torrent konnte nicht gelesen werden: das ist weder ein Magnet-Link noch eine .torrent-Datei"},
        {magnet, "Link grabber",
         "Die Dateien eines Magnet-Links konnten nicht ermittelt werden: das ist weder ein Magnet-Link noch "
         "eine .torrent-Datei"},
    };
    for (const Case& c : cases) {
        // Depending on the request, the answer's notice can turn up in either of two places. Both
        // are emptied first, so one left from the case before is not taken for this one's.
        core.tick.pending_notice.reset();
        core.intake.current_notice.reset();
        std::optional<std::pair<std::string, std::string>> told;
        std::string logged;
        {
            const log::Capture capture;
            // The request is made while English is active and the language changes right after it.
            // A German notice therefore shows that the reason was worded when the core collected
            // the answer and not when the reading failed.
            ASSERT_TRUE(services.add_torrent_request(c.request));
            i18n::apply_language_choice("de");
            kzo::testing::eventually([&] {
                services.collect_remote_torrents();
                if (core.tick.pending_notice)
                    told = {core.tick.pending_notice->title, core.tick.pending_notice->text.shown()};
                if (core.intake.current_notice)
                    told = {core.intake.current_notice->title, core.intake.current_notice->text.shown()};
                return told.has_value();
            });
            i18n::set_active_language(i18n::kEnglishIndex);
            logged = capture.text();
        }
        // The result of the polling was not looked at there, so that the language is set back
        // first in any case. A missing notice is reported here, with the captured log.
        ASSERT_TRUE(told) << logged;
        EXPECT_EQ(told->first, c.title);
        EXPECT_EQ(told->second, c.text);
        EXPECT_NE(logged.find("remote control: a torrent could not be read: this is not a magnet link or a "
                              ".torrent file\n"),
                  std::string::npos)
            << logged;
    }
}

TEST_F(TorrentPass, ATorrentWhosePathsAnotherDownloadTakesOrThatIsStillBeingRemovedIsNotAdded) {
    const fs::path folder = dir.path() / "dl";
    // The two torrents differ in content and so in their hash, but both consist of a file x.bin.
    // In one folder they would write to the same path, which is the conflict to be refused.
    auto first = torrent_named_x("one", "first");
    auto second = torrent_named_x("two", "second, another torrent");
    ASSERT_TRUE(first && second);
    auto add = [&](const torrent::MadeTorrent& made) { return add_stopped(made, folder); };
    core.load({}, core.queues(), core.next_id());
    const std::optional<std::uint64_t> id = add(*first);
    ASSERT_TRUE(id);
    core.tick.pending_notice.reset();
    EXPECT_FALSE(add(*second));
    ASSERT_TRUE(core.tick.pending_notice);
    EXPECT_EQ(core.tick.pending_notice->title, "Add torrent");
    EXPECT_EQ(core.tick.pending_notice->text.shown(), "Another download already claims \u2068" +
                                                          (folder / "x.bin").string() +
                                                          "\u2069. Choose a different destination.");
    // The refused torrent must not have been added halfway: the list still holds the first
    // download alone.
    EXPECT_EQ(core.items().size(), 1u);

    // While its removal waits for its record, the torrent is busy: adding it again is refused.
    const model::Item item = *core.find_item(*id);
    // The add's own write has to be over before a new one is registered under the same token, so
    // that the removal waits for the write the test controls.
    ASSERT_TRUE(kzo::testing::eventually([&] {
        std::lock_guard hold(context->ownership_writes->mutex);
        return context->ownership_writes->pending.empty();
    }));
    // This write stays open until the test ends it with set. The removal cannot go on before then,
    // which keeps the torrent busy for as long as the check needs.
    auto held = register_ownership_write(*context->ownership_writes, item.torrent->ownership->token);
    services.remove_torrent(item, false, {});
    // Takes the download off the list, so the refusal below cannot come from the claim on its
    // path. What is left to refuse it is the removal still waiting.
    core.load({}, core.queues(), core.next_id());
    core.tick.pending_notice.reset();
    EXPECT_FALSE(add(*first));
    ASSERT_TRUE(core.tick.pending_notice);
    EXPECT_EQ(core.tick.pending_notice->text.shown(),
              "This torrent is busy. Wait for its current operation to finish before adding it again.");
    held->set({OwnershipWrite::State::Written, {}});
    // Ending the write lets the removal finish on its worker some time later, so the add is tried
    // until it is accepted.
    EXPECT_TRUE(kzo::testing::eventually([&] { return add(*first).has_value(); }));
}

// The refusal's notice is in the interface language; the log line stays English.
TEST_F(TorrentPass, ARefusedAddIsShownInTheInterfaceLanguageAndLoggedInEnglish) {
    const fs::path folder = dir.path() / "dl";
    auto first = torrent_named_x("one", "first");
    auto second = torrent_named_x("two", "second, another torrent");
    ASSERT_TRUE(first && second);
    auto add = [&](const torrent::MadeTorrent& made) { return add_stopped(made, folder); };
    core.load({}, core.queues(), core.next_id());
    ASSERT_TRUE(add(*first));
    core.tick.pending_notice.reset();
    std::string logged;
    std::string shown;
    {
        const log::Capture capture;
        i18n::set_active_language(i18n::kPseudoIndex);
        // The result and the text are kept in locals and checked after the switch back to English,
        // so a failing check does not leave the pseudo language active.
        const bool added = add(*second).has_value();
        if (core.tick.pending_notice) shown = core.tick.pending_notice->text.shown();
        i18n::set_active_language(i18n::kEnglishIndex);
        EXPECT_FALSE(added);
        logged = capture.text();
    }
    const std::string path = (folder / "x.bin").string();
    ASSERT_TRUE(core.tick.pending_notice);
    // The pseudo language wraps a translated text in U+27E6 and U+27E7. Their presence shows that
    // the notice went through the translation, and their absence from the log that the logged line
    // did not.
    EXPECT_EQ(shown, "\u27e6Another download already claims \u2068" + path +
                         "\u2069. Choose a different destination.\u27e7");
    EXPECT_NE(logged.find("x.bin: not added: Another download already claims " + path +
                          ". Choose a different destination.\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(logged.find("\u27e6"), std::string::npos) << logged;
}

TEST_F(TorrentPass, ADamagedFileFoundByARecheckIsLoggedStoppedAndTheIdleEngineStopsAMinuteLater) {
    const fs::path file = dir.path() / "single" / "checked.bin";
    std::string content = kzo::testing::random_bytes(5000000, 21);  // three pieces of 2 MiB at most
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    model::Item item = item_of(1, model::DownloadStatus::Complete, file);
    item.size = content.size();
    item.downloaded = content.size();
    core.add_item(item);
    // XOR with a value other than zero is certain to change the byte, and the length stays the
    // same. One byte is enough to spoil its whole piece, and being the first byte it touches no
    // other.
    content[0] ^= 0x5a;
    ASSERT_TRUE(platform::write_text_file(file, content));

    services.rerun_torrent(1, TorrentAction{});  // a recheck
    // Two minutes between passes: the engine counts as busy until the check's end is logged.
    const auto checked = [&] {
        const auto lines = log_lines();
        return std::ranges::any_of(lines, [](const std::string& l) { return l.starts_with("Checked: "); });
    };
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            clock.advance(2min);
            services.run_torrent_tick();
            // Each turn moves the clock by two minutes, more than the idle minute, so the engine
            // would be stopped here if a recheck under way did not count as work.
            EXPECT_TRUE(running());
            return checked();
        },
        30s));
    const model::Item& seen = core.items()[0];
    EXPECT_EQ(seen.status, model::DownloadStatus::Stopped);
    EXPECT_EQ(seen.size, content.size());
    // 5000000 bytes make two pieces of 2097152 and a last one of 805696. Without the first,
    // 2902848 bytes are there, and the item must say so although it was complete before.
    EXPECT_EQ(seen.downloaded, content.size() - 2097152);  // all but the damaged first piece
    const auto lines = log_lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "Checking every piece again");
    EXPECT_EQ(lines.back(), "Checked: " + i18n::format_size(seen.downloaded) + " of " +
                                i18n::format_size(content.size()) + " there");
    // Not complete: it is paused in the session, never taken out.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        auto state = torrent::torrent_state(*session, key);
        return state && *state == torrent::EngineState::Paused;
    }));

    // Idle now: seen idle in this pass, stopped once a minute has passed.
    expect_idle_stop_a_minute_on();
    EXPECT_FALSE(context->running_options->get());
    // The fixture's own reference remains; when the count is 1, the stop task and the services
    // have let go of the session. It can then be asked for its port to show that it is shut down.
    EXPECT_TRUE(kzo::testing::eventually([&] { return session.use_count() == 1; }, 30s));
    EXPECT_FALSE(torrent::listening_port(*session));
}

// A finished torrent the session does not hold is taken up again to be checked: its pieces are read, and the
// check's end counts what is on disk, not the nothing a torrent held paused before its check would show.
TEST_F(TorrentPass, ARecheckOfAFinishedTorrentOutOfTheSessionCountsThePiecesOnDisk) {
    model::Settings quiet = settings;
    // With sharing on, a pass could put the finished torrent into the session by itself. Switched
    // off, the recheck is what brings it in, which is the path this test is about.
    quiet.torrent_keep_sharing = false;
    use(quiet);
    struct Case {
        const char* name;
        bool damaged;
        model::DownloadStatus status;
    };
    const std::vector<Case> cases = {
        {"whole.bin", false, model::DownloadStatus::Complete},
        {"damaged.bin", true, model::DownloadStatus::Stopped},
    };
    int seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path() / "out" / c.name;
        // Another seed for each case gives other content and so another info hash, so the second
        // torrent is not mistaken for the first one in the same session.
        std::string content = kzo::testing::random_bytes(5000000, ++seed);  // three pieces of 2 MiB at most
        ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
        core.load({}, core.queues(), core.next_id());
        model::Item item = item_of(1, model::DownloadStatus::Complete, file);
        item.size = content.size();
        item.downloaded = content.size();
        core.add_item(item);
        if (c.damaged) {
            content[0] ^= 0x5a;
            ASSERT_TRUE(platform::write_text_file(file, content));
        }
        services.rerun_torrent(1, TorrentAction{});  // a recheck
        ASSERT_TRUE(kzo::testing::eventually(
            [&] {
                services.run_torrent_tick();
                const auto lines = log_lines();
                return !lines.empty() && lines.back().starts_with("Checked: ");
            },
            30s));
        // For the damaged file this is 5000000 less the first piece of 2097152, which is 2902848;
        // for the whole one it is the full size. A count of 0 would mean that the figures were
        // read before the check had run.
        const std::uint64_t there = c.damaged ? content.size() - 2097152 : content.size();
        const model::Item& seen = core.items()[0];
        // The status follows the check: a whole file stays Complete, a damaged one becomes
        // Stopped, since a part of it has to be fetched again.
        EXPECT_EQ(seen.status, c.status);
        EXPECT_EQ(seen.size, content.size());
        EXPECT_EQ(seen.downloaded, there);
        EXPECT_EQ(log_lines().back(), "Checked: " + i18n::format_size(there) + " of " +
                                          i18n::format_size(content.size()) + " there");
    }
}

// A window nobody touches draws no frame of its own: while a session runs the torrent work asks for its next
// pass within a second, so sharing limits, figures and the idle stop go on; without a session it asks none.
TEST_F(TorrentPass, WhileASessionRunsTheTorrentWorkAsksForItsNextPassWithinASecond) {
    model::Settings quiet = settings;
    quiet.torrent_keep_sharing = false;
    use(quiet);
    services.run_torrent_tick();
    // An empty answer means that no pass is asked for, so a window at rest is not woken for
    // torrents when no session runs.
    EXPECT_FALSE(services.torrent_tick_due_in());
    const fs::path file = dir.path() / "single" / "shared.bin";
    const std::string content = kzo::testing::random_bytes(300000, 23);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    model::Item item = item_of(1, model::DownloadStatus::Complete, file);
    item.size = content.size();
    item.downloaded = content.size();
    core.add_item(item);
    // A recheck's task starts the session and leaves its result: the passes go on from its start.
    services.rerun_torrent(1, TorrentAction{});
    // Asked for before any pass has run after the recheck. The session may still be starting on
    // its worker, so the work under way has to count as well, or nobody would come back to collect
    // its result.
    EXPECT_EQ(services.torrent_tick_due_in(), std::chrono::milliseconds(1000));
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            services.run_torrent_tick();
            EXPECT_EQ(services.torrent_tick_due_in(), std::chrono::milliseconds(1000));
            const auto lines = log_lines();
            return !lines.empty() && lines.back().starts_with("Checked: ");
        },
        30s));
    expect_idle_stop_a_minute_on();
    // The idle stop above ended the session, so the request for further passes has to end with it.
    EXPECT_FALSE(services.torrent_tick_due_in());
}

TEST_F(TorrentPass, ARunningDownloadKeepsTheEngineAndWithoutTheIdleStopOnlyNewOptionsStopIt) {
    const fs::path file = dir.path() / "single" / "kept.bin";
    ASSERT_NO_FATAL_FAILURE(finished_file(file, kzo::testing::random_bytes(300000, 22)));
    start_sharing();
    model::Item item = item_of(1, model::DownloadStatus::Downloading, file);
    core.add_item(item);
    // Makes item 1 look like a download with a live run. That, together with its status, must keep
    // the engine for the ten minutes that follow, though nothing is being transferred.
    core.jobs.tasks[1].other = std::make_shared<Held>();
    services.run_torrent_tick();
    clock.advance(10min);
    services.run_torrent_tick();
    EXPECT_TRUE(running());
    // The run ends: a minute from the first idle pass.
    core.jobs.tasks.erase(1);
    // The status is changed along with removing the task, since an item still marked as
    // downloading would not describe a run that has ended.
    core.set_status(core.items()[0].id, model::DownloadStatus::Stopped, "");
    expect_idle_stop_a_minute_on();

    // Without the idle stop the engine stays while its options are the wanted ones.
    model::Settings kept = settings;
    kept.torrent_stop_idle = false;
    use(kept);
    // Lets the services take in the new settings before a session is started, so that the session
    // and the wanted options agree from the beginning.
    services.run_torrent_tick();
    start_sharing();
    clock.advance(10min);
    services.run_torrent_tick();
    EXPECT_TRUE(running());
    // Changes an option the session was started with. It has to be stopped for the new options to
    // take effect, and this holds even though the idle stop is off.
    kept.torrent_utp = false;
    use(kept);
    services.run_torrent_tick();
    EXPECT_FALSE(running());
}

TEST_F(TorrentPass, SharingStopsAtTheRatioALeechingPeerReachesAndAtTheTimeLimitOnTheClock) {
    const fs::path file = dir.path() / "single" / "leeched.bin";
    const std::string content = kzo::testing::random_bytes(2000000, 23);
    ASSERT_NO_FATAL_FAILURE(finished_file(file, content));
    start_sharing();
    model::Settings limits = settings;
    limits.torrent_keep_sharing = true;
    limits.torrent_stop_ratio = 100;
    use(limits);
    model::Item item = item_of(1, model::DownloadStatus::Complete, file);
    item.size = content.size();
    item.downloaded = content.size();
    core.add_item(item);
    const auto stopped_line = [&](std::string_view start) {
        const auto lines = log_lines();
        return std::ranges::any_of(lines, [&](const std::string& l) { return l.starts_with(start); });
    };
    // The passes run while a peer fetches the whole file: one copy sent is a ratio of 1. The limit goes on
    // once the peer has its copy: on a loaded machine a stalled peer asks for blocks again, and those count
    // as sent too, so a limit on from the start could stop the sharing before the peer has it all.
    std::atomic<bool> done{false};
    // While this thread runs, the passes change the core, so the test does not touch the core or
    // its log until the join. The lambda stopped_line reads that log and is first used after it.
    std::thread passes([&] {
        while (!done.load()) {
            services.run_torrent_tick();
            std::this_thread::sleep_for(20ms);
        }
    });
    fetched_by_a_peer("198.51.100.25/24",
                      [&](const fs::path& got) { EXPECT_EQ(read(got / "leeched.bin"), content); });
    done.store(true);
    passes.join();
    EXPECT_FALSE(stopped_line("Sharing stopped"));
    limits.torrent_stop_ratio_on = true;
    use(limits);
    EXPECT_TRUE(kzo::testing::eventually([&] {
        services.run_torrent_tick();
        // Only the start of the line is compared, up to the decimal point. Blocks that were sent
        // twice count as well, so the ratio may be a little above 1 when the limit is noticed.
        return stopped_line("Sharing stopped: the share ratio reached 1.");
    })) << ::testing::PrintToString(log_lines());
    EXPECT_GE(core.items()[0].torrent->uploaded, content.size());
    // The log line comes before the torrent has left the session, as the removal is carried out on
    // a worker. Further passes are made while waiting, as the program would.
    EXPECT_TRUE(kzo::testing::eventually([&] {
        services.run_torrent_tick();
        return !torrent::session_has_torrent(*session, key);
    }));
    EXPECT_EQ(core.items()[0].status, model::DownloadStatus::Complete);  // a stop changes no status
    EXPECT_EQ(read(file), content);

    // Shared again with a time limit instead: a minute of sharing on the clock stops it.
    limits.torrent_stop_ratio_on = false;
    limits.torrent_stop_minutes_on = true;
    limits.torrent_stop_minutes = 1;
    use(limits);
    // The earlier passes may already have counted some time. Starting from 0 makes the seconds
    // below exact.
    core.edit(core.items()[0].id, [&](model::Item& held) { held.torrent->seeded_secs = 0; });
    // The changed limit puts the finished torrent back into the session.
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            services.run_torrent_tick();
            return torrent::session_has_torrent(*session, key);
        },
        30s));
    ASSERT_TRUE(seeding());
    // This pass sets the point from which sharing time is counted. Advancing the clock by 59 s
    // then gives 59 seconds, still below the limit, and one more second makes the 60 that end the
    // sharing.
    services.run_torrent_tick();
    clock.advance(59s);
    services.run_torrent_tick();
    EXPECT_FALSE(stopped_line("Sharing stopped after"));
    EXPECT_EQ(core.items()[0].torrent->seeded_secs, 59u);
    clock.advance(1s);
    services.run_torrent_tick();
    EXPECT_EQ(log_lines().back(), "Sharing stopped after sharing for 1 min");
    EXPECT_TRUE(kzo::testing::eventually([&] {
        services.run_torrent_tick();
        return !torrent::session_has_torrent(*session, key);
    }));
    EXPECT_TRUE(running());  // sharing was asked for: the engine stays for the next torrent
}

TEST_F(TorrentMoves, AStartRightAfterTheAddWaitsForTheFirstRecordAndItsReceiptsStay) {
    fs::create_directories(dir.path() / "made");
    const fs::path source = dir.path() / "made" / "fresh.bin";
    ASSERT_TRUE(platform::write_text_file(source, kzo::testing::random_bytes(300000, 24)));
    auto made = torrent::make_torrent_of(source);
    ASSERT_TRUE(made) << made.error();
    key = made->info_hash;
    auto files = torrent::read_torrent_files(made->bytes);
    ASSERT_TRUE(files);
    // As an add leaves it: the kept .torrent and the first record are written beside the loop, later.
    spec.hash = key;
    spec.folder = dir.path() / "dl";
    // Creates the token and the claims without writing a record, so at this point spec speaks of a
    // record that is not on the disk yet.
    spec.ownership = new_ownership(*files);
    fs::create_directories(spec.folder);
    std::promise<std::optional<platform::IoError>> written;
    {
        std::lock_guard hold(writes.mutex);
        // Puts a write under way in the table, under the torrent's key, where the start looks for
        // it. The start waits on this future, so the test decides when the write counts as done.
        writes.pending[key] = written.get_future().share();
    }
    TorrentStartInput input;
    input.key = key;
    input.spec = spec;
    input.dest = spec.folder / "fresh.bin";
    TorrentStartState state;
    std::thread start([&] { run_torrent_start(*context, writes, std::move(input), state); });
    // Gives the start time to do something wrong. If it did not wait, the file would probably be
    // there by the check that follows.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(fs::exists(spec.folder / "fresh.bin"));  // nothing is made before the record is there
    fs::create_directories(kept_torrent_path(torrents, key).parent_path());
    ASSERT_TRUE(platform::write_text_file(kept_torrent_path(torrents, key), made->bytes));
    Ledger first;
    first.token = spec.ownership->token;
    ASSERT_TRUE(write_ownership(first, torrents));
    // Comes after both files have been written, because the start goes on as soon as the value is
    // set. The empty value means that the write ended without an error.
    written.set_value(std::nullopt);
    start.join();
    ASSERT_EQ(state.phase, TorrentStartState::Phase::Started) << engine::run_error_log_text(state.failure);
    session = state.session;
    // The start's receipt of the file it made is in the record, not overwritten by the first write.
    EXPECT_TRUE(fs::exists(spec.folder / "fresh.bin"));
    // The record written above listed no files, so finding the name in it shows that the start
    // read that record and then added its own entry.
    const std::string record = read(ownership_record_path(torrents, spec.ownership->token));
    EXPECT_NE(record.find("fresh.bin"), std::string::npos) << record;
}

}  // namespace
}  // namespace kzo::app

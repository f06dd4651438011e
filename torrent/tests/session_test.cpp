// The torrent session in a network of its own: adding, the live figures, pause, stop and remove, limits, and
// the saved list that brings torrents back at the next start.
#include "torrent/session.hpp"

#include <gtest/gtest.h>

#include <libtorrent/torrent_status.hpp>

#include <algorithm>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "i18n/active_language.hpp"
#include "json/reader.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/listening.hpp"
#include "torrent/session_state.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/tests/worded.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;

// Before any thread: the sessions of this binary listen in a network of their own.
KZO_IN_FRESH_NETWORK_NAMESPACE();

// The cases fix which sign wins when several are set. An error beats everything, so a checking
// torrent with an error and a pending pause is Error. A pending pause beats the check it waits
// for, and the paused flag beats whatever the engine is doing.
TEST(TorrentStates, TheEngineStatusMapsToTheFiveStates) {
    using S = lt::torrent_status;
    const struct {
        S::state_t state;
        bool paused;
        bool error;
        bool pending;
        EngineState want;
    } cases[] = {
        {S::checking_files, false, false, false, EngineState::Initializing},
        {S::checking_resume_data, false, false, false, EngineState::Initializing},
        {S::checking_files, false, false, true, EngineState::PausePending},
        {S::checking_files, true, false, false, EngineState::Paused},
        {S::downloading, false, false, false, EngineState::Live},
        {S::downloading_metadata, false, false, false, EngineState::Live},
        {S::seeding, false, false, false, EngineState::Live},
        {S::downloading, true, false, false, EngineState::Paused},
        {S::downloading, true, true, false, EngineState::Error},
        {S::checking_files, false, true, true, EngineState::Error},
    };
    // This session is never started: the status and the pending set are all that the cases vary.
    TorrentSession session;
    const std::string key(40, 'a');
    for (const auto& c : cases) {
        lt::torrent_status s;
        s.state = c.state;
        if (c.paused) s.flags |= lt::torrent_flags::paused;
        if (c.error) s.errc = lt::errors::make_error_code(lt::errors::file_too_short);
        // All cases share one session and one key, so a key left over from a pending case would
        // change the result of the next.
        session.pending->clear();
        if (c.pending) session.pending->insert(key);
        EXPECT_EQ(engine_state(session, key, s), c.want) << static_cast<int>(c.state) << c.paused << c.error;
    }
}

// Gives the same bytes on every run: byte i is the low eight bits of (i * 7919) >> 3, so byte 1 is
// 989 & 255 = 221. The sequence repeats every 2048 bytes, which means that full pieces of a larger
// file are equal. It serves to check that data is there, not which piece lies where.
std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7919) >> 3);
    return bytes;
}

// Each test gets a folder of its own with data/c.bin, the .torrent made from that file, and the
// place where its sessions keep their state. Adding the torrent with data as its folder finds the
// content already there, so it finishes without a peer.
class SessionLab : public ::testing::Test {
  protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so the tests need no check of
        // their own.
        KZO_SKIP_WITHOUT_NETNS();
        fs::create_directories(dir.path() / "data");
        // 2 MiB and one byte, which is cut into two pieces. The tests that read a piece map count
        // on exactly two.
        ASSERT_TRUE(platform::write_text_file(dir.path() / "data" / "c.bin", pattern(2097153)));
        auto made = make_torrent_of(dir.path() / "data" / "c.bin");
        ASSERT_TRUE(made) << made.error();
        torrent = *made;
    }
    // Every session of one test gets the same state folder, which is how a second one finds the
    // list, the piece maps and the port the first one left.
    TorrentOptions options() {
        TorrentOptions o = testing::test_session_options(dir.path() / "torrents");
        return o;
    }
    // Polls the engine until the state is reached; the last figures.
    TorrentFigures wait_for(TorrentSession& s, TorrentPhase phase) {
        // Looks up to 100 times, 100 ms apart, so it gives up after about ten seconds. It does not
        // fail the test by itself: after a timeout it returns the last figures it saw, and the
        // caller has to compare the state.
        TorrentFigures f;
        for (int i = 0; i < 100; ++i) {
            // A look that gives no figures keeps those of the look before.
            if (auto now = engine_figures(s, torrent.info_hash)) f = *now;
            if (f.state == phase) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return f;
    }
    kzo::testing::TempDir dir;
    MadeTorrent torrent;
};

TEST_F(SessionLab, AFinishedTorrentComesBackPausedFromTheSavedListWithItsPieces) {
    {
        // The first session lives in this block only, so it is gone before another one opens the
        // same folder.
        auto session = start_session(options());
        ASSERT_TRUE(session) << describe(session.error());
        // The last argument says whether the torrent is added paused. With false it starts at
        // once, beginning with the check of the files.
        auto key =
            add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), std::nullopt, {}, false);
        ASSERT_TRUE(key) << describe(key.error());
        EXPECT_EQ(*key, torrent.info_hash);
        const TorrentFigures f = wait_for(**session, TorrentPhase::Finished);
        EXPECT_EQ(f.state, TorrentPhase::Finished);
        EXPECT_EQ(f.done, 2097153u);
        EXPECT_EQ(f.total, 2097153u);
        // The table knows it by key, in either case.
        std::string upper = torrent.info_hash;
        // A hex digit is plain ASCII, so no char here is negative, which std::toupper may not be
        // given.
        for (char& c : upper) c = static_cast<char>(std::toupper(c));
        EXPECT_TRUE(lookup_torrent_entry(**session, upper));
        // Paused before the shutdown, because this is the state the saved list has to carry into
        // the next start.
        ASSERT_TRUE(pause_torrent(**session, torrent.info_hash));
        EXPECT_TRUE(pause_torrent(**session, torrent.info_hash)) << "a paused torrent pauses again quietly";
        shutdown_torrent_session(**session);
    }
    const fs::path folder = dir.path() / "torrents" / "session";
    // Two pieces, both there: the first two bits of one byte.
    EXPECT_EQ(platform::read_file(piece_map_path(folder, torrent.info_hash)).value_or(""), "\xc0");
    auto list = json::parse(platform::read_file(folder / "session.json").value_or(""));
    ASSERT_TRUE(list);
    // The entry is found by the info hash, the key the list is written with.
    const json::Value* entry = list->find("torrents")->find(torrent.info_hash);
    ASSERT_TRUE(entry);
    EXPECT_EQ(*entry->find("is_paused")->if_bool(), true);
    EXPECT_EQ(*entry->find("output_folder")->if_string(), (dir.path() / "data").string());

    // The next start brings it back paused; resumed, it is finished from what the piece map says.
    auto again = start_session(options());
    ASSERT_TRUE(again) << describe(again.error());
    ASSERT_TRUE(session_has_torrent(**again, torrent.info_hash));
    // With Error as the fallback, a failed call cannot pass for the expected Paused.
    EXPECT_EQ(torrent_state(**again, torrent.info_hash).value_or(EngineState::Error), EngineState::Paused);
    ASSERT_TRUE(resume_torrent(**again, torrent.info_hash));
    EXPECT_EQ(wait_for(**again, TorrentPhase::Finished).done, 2097153u);
    // Stopped: out of the session, its piece map written, its copy kept for a later add.
    ASSERT_TRUE(stop_torrent(**again, torrent.info_hash));
    EXPECT_FALSE(session_has_torrent(**again, torrent.info_hash));
    EXPECT_FALSE(copy_torrent_stats(**again, torrent.info_hash));
    EXPECT_EQ(platform::read_file(piece_map_path(folder, torrent.info_hash)).value_or(""), "\xc0");
    EXPECT_TRUE(fs::exists(folder / (torrent.info_hash + ".torrent")));
    // Stopping twice is an error, unlike pausing twice: after the first stop the session no longer
    // knows the torrent.
    EXPECT_EQ(stop_torrent(**again, torrent.info_hash).error(), TorrentError(Unknown{}));
    shutdown_torrent_session(**again);
}

TEST_F(SessionLab, OperationsOnTorrentsTheSessionLacksAreUnknown) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    const std::string absent(40, 'b');
    EXPECT_EQ(pause_torrent(**session, absent).error(), TorrentError(Unknown{}));
    EXPECT_EQ(resume_torrent(**session, absent).error(), TorrentError(Unknown{}));
    // Text that is no hash at all gets the same answer as a well-formed hash the session lacks.
    EXPECT_EQ(stop_torrent(**session, "not a key").error(), TorrentError(Unknown{}));
    // Here the two do differ: a well-formed hash the session lacks gets NotInEngine from
    // remove_torrent, as TheWrappersOwnRefusalsAreWordedWhereShown checks.
    EXPECT_EQ(remove_torrent(**session, "not a key", false).error(), TorrentError(Unknown{}));
    EXPECT_EQ(update_wanted_files(**session, absent, {0}).error(), TorrentError(Unknown{}));
    EXPECT_EQ(set_piece_order(**session, absent, 0).error(), TorrentError(Unknown{}));
    EXPECT_FALSE(torrent_limits(**session, absent));
    // Data that cannot be read as a torrent has an error kind of its own, since there is no key
    // that could be unknown.
    EXPECT_EQ(add_torrent(**session, "junk", "/x", std::nullopt, {}, false).error(),
              TorrentError(NotATorrent{}));
    shutdown_torrent_session(**session);
}

// A command that waits for its torrent wakes when it finishes, not at the end of its wait.
TEST_F(SessionLab, AFinishWakesItsWaiterAtOnceAndANonFinishWaitsItsLimit) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    // The count is taken before the add. Taken after it, a quick finish could already be included,
    // and the wait below would run to its limit.
    const std::uint64_t before = torrent_finishes(**session);
    auto key = add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), std::nullopt, {}, false);
    ASSERT_TRUE(key) << describe(key.error());
    // Its file is there already: the check finds every piece and the torrent finishes.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_for_finish(**session, before, std::chrono::seconds(120)));
    // Half the limit of the wait: far enough below 120 seconds to tell a wake from a timeout, yet
    // with ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
    EXPECT_EQ(engine_figures(**session, torrent.info_hash).value_or(TorrentFigures{}).state,
              TorrentPhase::Finished);
    // The second wait starts from the new count, so that the finish already seen does not end it.
    const std::uint64_t after = torrent_finishes(**session);
    EXPECT_GT(after, before);
    const auto again = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_for_finish(**session, after, std::chrono::milliseconds(300)));
    // Only a lower bound is checked, as a busy machine may take longer than the 300 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(300));
    shutdown_torrent_session(**session);
    // A stopped session ends a wait at once.
    const auto stopped = std::chrono::steady_clock::now();
    // The same count as before and a long limit: only the stop can end this wait early, and it
    // returns false because nothing finished.
    EXPECT_FALSE(wait_for_finish(**session, after, std::chrono::seconds(120)));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::seconds(60));
}

// The program's own finding, not the engine's: worded where it is shown, so a language switch follows.
TEST_F(SessionLab, AnAddAfterTheStopIsRefusedInTheInterfaceLanguage) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    shutdown_torrent_session(**session);
    auto added =
        add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), std::nullopt, {}, false);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), TorrentError(SessionStopped{}));
    EXPECT_EQ(torrent_failure_text(added.error()), "the torrent session was stopped");
    // The error holds its kind and no text, so the same value can be worded again after the
    // switch.
    i18n::apply_language_choice("fr");
    const std::string shown = torrent_failure_text(added.error());
    const std::string logged = describe(added.error());
    // The language is shared by the whole process. Both texts are taken first and English is put
    // back before they are checked, so the tests that follow do not run in French.
    i18n::set_active_language(i18n::kEnglishIndex);
    EXPECT_EQ(shown, "la session torrent a été arrêtée");
    EXPECT_EQ(logged, "the torrent session was stopped");
}

// The wrapper's own refusals in a running session: each is its kind, logged in the English it always had and
// shown in the language active when it is shown.
TEST_F(SessionLab, TheWrappersOwnRefusalsAreWordedWhereShown) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    const std::string& key = torrent.info_hash;
    ASSERT_TRUE(
        add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), std::nullopt, {}, false));
    ASSERT_EQ(wait_for(**session, TorrentPhase::Finished).state, TorrentPhase::Finished);
    // Its file is a folder where it is kept: the engine's check fails and holds it in its error state.
    fs::create_directories(dir.path() / "src");
    ASSERT_TRUE(platform::write_text_file(dir.path() / "src" / "e.bin", pattern(40000)));
    auto other = make_torrent_of(dir.path() / "src" / "e.bin");
    ASSERT_TRUE(other) << other.error();
    // The last step makes e.bin itself a folder, with another one inside, exactly where the engine
    // expects the file.
    fs::create_directories(dir.path() / "odd" / "e.bin" / "x");
    ASSERT_TRUE(add_torrent(**session, other->bytes, (dir.path() / "odd").string(), std::nullopt, {}, false));
    // The error comes from the engine's own check some time after the add, so it is polled for, up
    // to about ten seconds.
    for (int i = 0; i < 100 && torrent_state(**session, other->info_hash) != EngineState::Error; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_EQ(torrent_state(**session, other->info_hash), EngineState::Error);
    // Well-formed bencode with a length of 0 and no piece hashes. It can be read as a torrent, so
    // the refusal comes from a rule about its content and is not NotATorrent.
    const std::string zero_length = "d4:infod6:lengthi0e4:name1:a12:piece lengthi16384e6:pieces0:ee";
    struct Case {
        TorrentResult<void> result;
        TorrentError error;
        std::string english;
        std::string french;
    };
    // The calls return results with different values. This keeps only the error, so that all of
    // them fit Case::result. A call that unexpectedly succeeded becomes a result without an error
    // and fails the ASSERT_FALSE below.
    const auto refused = [](auto&& result) -> TorrentResult<void> {
        if (result) return {};
        return std::unexpected(result.error());
    };
    // The calls run here, in the order listed, while the array is filled; the loop below only
    // looks at what they returned. The torrent has one file, so of the wanted files {0, 1} the
    // index 1 is the one refused and named in the text.
    Case cases[] = {
        {pause_torrent(**session, other->info_hash), PauseInError{}, "can't pause torrent in error state",
         "impossible de mettre en pause un torrent en état d'erreur"},
        {refused(list_torrent(**session, MagnetSource{"magnet:?xt=urn:btih:" + key}, std::chrono::seconds(5),
                              nullptr)),
         AlreadyStarted{}, "the torrent was started instead of listed",
         "le torrent a été démarré au lieu de seulement lire sa liste de fichiers"},
        {update_wanted_files(**session, key, {0, 1}), NoSuchFile{1}, "only_files contains invalid value 1",
         "only_files contient la valeur invalide 1"},
        {remove_torrent(**session, std::string(40, 'b'), false), NotInEngine{}, "invalid torrent handle used",
         "descripteur de torrent invalide utilisé"},
        {refused(
             add_torrent(**session, zero_length, (dir.path() / "data").string(), std::nullopt, {}, false)),
         InfoRefused{InfoRule::ZeroLength}, "torrent with 0 length is useless",
         "un torrent de longueur 0 est inutile"},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.result) << c.english;
        EXPECT_EQ(c.result.error(), c.error) << debug_form(c.result.error());
        EXPECT_EQ(describe(c.result.error()), c.english);
        // The same error worded with French active: the shown text follows the language, while the
        // logged one has to stay English.
        const testing::Worded worded = testing::worded_in(c.result.error(), "fr");
        EXPECT_EQ(worded.shown, c.french);
        EXPECT_EQ(worded.logged, c.english);
    }
    shutdown_torrent_session(**session);
}

TEST_F(SessionLab, LimitsAreClampedAndWantedFilesChecked) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    ASSERT_TRUE(
        add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), std::nullopt, {}, true));
    // What is asked for and what the engine then holds. A limit of 1 is raised to the floor of
    // 16384, but 0 means no limit and is not raised. A limit that is switched off counts as 0
    // whatever its value, here 50000.
    const struct {
        bool on;
        std::uint64_t value;
        std::uint64_t engine;
    } cases[] = {{true, 1, 16384},
                 {true, 2147483646, 2147483646},
                 {false, 50000, 0},
                 {true, 0, 0},
                 {true, 70000, 70000}};
    // The top of the range is the engine's own "unlimited": it reads back as 0.
    ASSERT_TRUE(set_torrent_limits(**session, torrent.info_hash, true, 5000000000, false, 0));
    EXPECT_EQ(torrent_limits(**session, torrent.info_hash), (TorrentLimits{0, 0}));
    for (const auto& c : cases) {
        // The upload side gets 1 in each round and has to read back as 16384 each time, which
        // shows that the two sides are not mixed up.
        ASSERT_TRUE(set_torrent_limits(**session, torrent.info_hash, c.on, c.value, true, 1));
        EXPECT_EQ(torrent_limits(**session, torrent.info_hash), (TorrentLimits{c.engine, 16384})) << c.value;
        // The limit of the whole session follows the same rules as that of a single torrent.
        set_session_download_limit(**session, c.on, c.value);
        EXPECT_EQ(session_limits(**session).download, c.engine) << c.value;
    }
    // The figures are not used: this only lets the torrent settle in its paused state before its
    // files and order are set.
    wait_for(**session, TorrentPhase::Paused);
    // The torrent has one file, index 0, so 1 is the first index out of range.
    EXPECT_EQ(update_wanted_files(**session, torrent.info_hash, {1}).error(), TorrentError(NoSuchFile{1}));
    ASSERT_TRUE(set_piece_order(**session, torrent.info_hash, 1));
    EXPECT_EQ(piece_order(**session, torrent.info_hash), std::uint8_t{1});
    // Removed without its files: they stay, and so does its piece map.
    ASSERT_TRUE(remove_torrent(**session, torrent.info_hash, false));
    EXPECT_FALSE(session_has_torrent(**session, torrent.info_hash));
    EXPECT_TRUE(fs::exists(dir.path() / "data" / "c.bin"));
    shutdown_torrent_session(**session);
}

// First and last pieces first raises them; the usual order and the plain sequential one put them back, also
// for a torrent whose order this session never set (one that came back raised).
TEST_F(SessionLab, TheUsualPieceOrderPutsRaisedFirstAndLastPiecesBack) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    const std::string& key = torrent.info_hash;
    ASSERT_TRUE(
        add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), std::nullopt, {}, true));
    // The engine's own handle, so that the test reads the priorities the engine really holds and
    // can change them without the session's functions.
    const lt::torrent_handle h = find_handle(**session, key);
    ASSERT_TRUE(h.is_valid());
    // Priorities are changed on the engine's thread, some time after the call returns, so this
    // looks for up to about five seconds.
    auto all_at = [&](lt::download_priority_t wanted) {
        for (int look = 0; look < 100; ++look) {
            const auto now = h.get_piece_priorities();
            // An empty list must not count: all_of is true for an empty range.
            if (!now.empty() && std::ranges::all_of(now, [&](auto p) { return p == wanted; })) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    };
    ASSERT_TRUE(all_at(lt::default_priority));
    // An order that raises nothing leaves the untouched torrent at its default priorities.
    ASSERT_TRUE(set_piece_order(**session, key, 2));
    EXPECT_TRUE(all_at(lt::default_priority));
    // Order 1 is the one that raises pieces. Both orders that do not raise are tried after it,
    // each from a newly raised state.
    for (const std::uint8_t after : {std::uint8_t{2}, std::uint8_t{0}}) {
        ASSERT_TRUE(set_piece_order(**session, key, 1));
        // The torrent has two pieces, the first and the last, so raising those two raises all of
        // them.
        EXPECT_TRUE(all_at(lt::top_priority));
        ASSERT_TRUE(set_piece_order(**session, key, after));
        EXPECT_TRUE(all_at(lt::default_priority)) << int{after};
    }
    // Raised by hand, as a saved torrent may come back: the first order asked of this session resets them.
    {
        // The orders are guarded by list_mutex. Without its entry, the torrent looks like one
        // whose order this session has not set. The block ends the lock before the calls that
        // follow.
        std::lock_guard lock((*session)->list_mutex);
        (*session)->orders.erase(key);
    }
    h.piece_priority(lt::piece_index_t(0), lt::top_priority);
    // Waits until the raise can be read back. Otherwise the last all_at could see the default
    // priorities from before it and pass without any reset.
    for (int look = 0; look < 100 && h.piece_priority(lt::piece_index_t(0)) != lt::top_priority; ++look)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(h.piece_priority(lt::piece_index_t(0)), lt::top_priority);
    // No order is on record now, so the call has to put the priorities back without knowing of an
    // earlier raise.
    ASSERT_TRUE(set_piece_order(**session, key, 2));
    EXPECT_TRUE(all_at(lt::default_priority));
    shutdown_torrent_session(**session);
}

TEST_F(SessionLab, AReAddKeepsWhatTheUserSetAndARecheckForgetsThePieces) {
    auto session = start_session(options());
    ASSERT_TRUE(session) << describe(session.error());
    const std::string& key = torrent.info_hash;
    ASSERT_TRUE(
        add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), std::nullopt, {}, false));
    // Both pieces have to be checked before the re-add, or the piece map compared below would not
    // be full.
    EXPECT_EQ(wait_for(**session, TorrentPhase::Finished).state, TorrentPhase::Finished);
    // Limits, order and pause are all set to something other than what a new add gives, so that a
    // re-add which lost one of them would show.
    ASSERT_TRUE(set_torrent_limits(**session, key, true, 70000, true, 20000));
    ASSERT_TRUE(set_piece_order(**session, key, 0));
    ASSERT_TRUE(pause_torrent(**session, key));
    // New data whose names break the rules: the running torrent is not touched.
    const std::string unsafe =
        "d4:infod6:lengthi5e4:name3:CON12:piece lengthi16384e6:pieces20:" + std::string(20, 'x') + "ee";
    // The data can be read, but the name CON is refused, and that has to happen before the running
    // torrent is taken out.
    EXPECT_TRUE(std::holds_alternative<UnsafeName>(readd_torrent(**session, key, unsafe, false).error()));
    EXPECT_TRUE(session_has_torrent(**session, key));

    // A tracker is added outside the info dictionary, so the info hash stays the same and the new
    // data still belongs to `key`.
    const std::string more = add_trackers_to_torrent(torrent.bytes, {"http://192.0.2.9/announce"}).value();
    // The last argument asks for a recheck. With false the pieces already known are kept, and the
    // map still has both bits set.
    ASSERT_TRUE(readd_torrent(**session, key, more, false));
    const fs::path map = piece_map_path(dir.path() / "torrents" / "session", key);
    EXPECT_EQ(platform::read_file(map).value_or(""), "\xc0");
    EXPECT_EQ(torrent_state(**session, key).value_or(EngineState::Error), EngineState::Paused);
    EXPECT_EQ(torrent_limits(**session, key), (TorrentLimits{70000, 20000}));
    EXPECT_EQ(piece_order(**session, key), std::uint8_t{0});
    ASSERT_TRUE(resume_torrent(**session, key));
    // Resumed after the re-add, it is complete again, from the kept piece map and the file in
    // place.
    EXPECT_EQ(wait_for(**session, TorrentPhase::Finished).done, 2097153u);

    ASSERT_TRUE(pause_torrent(**session, key));
    // With true the piece map is deleted, so no piece counts as present until it has been checked
    // again. The torrent still comes back paused.
    ASSERT_TRUE(readd_torrent(**session, key, more, true));
    EXPECT_FALSE(fs::exists(map));
    EXPECT_EQ(torrent_state(**session, key).value_or(EngineState::Error), EngineState::Paused);
    shutdown_torrent_session(**session);
}

TEST_F(SessionLab, ARememberedPortIsUsedAgain) {
    TorrentOptions o = options();
    std::uint16_t first = 0;
    {
        auto session = start_session(o);
        ASSERT_TRUE(session) << describe(session.error());
        first = listening_port(**session).value_or(0);
        // 0 would mean that the session has no port. Two such sessions would compare as equal and
        // prove nothing.
        ASSERT_NE(first, 0);
        shutdown_torrent_session(**session);
    }
    // Read from the state folder without a session, to show that the port was written down.
    EXPECT_EQ(read_listen_port(o.folder), first);
    // The first session was destroyed at the end of the block above, so its port can be bound
    // again.
    auto session = start_session(o);
    ASSERT_TRUE(session);
    EXPECT_EQ(listening_port(**session), first);
    shutdown_torrent_session(**session);
}

// The DHT line names the socket it answers on, and whether the nodes the last session kept are used.
TEST_F(SessionLab, TheDhtLineNamesItsSocketAndWhereItStarts) {
    auto lab = kzo::testing::NetLab::create();  // the bootstrap nodes stay out of reach
    ASSERT_TRUE(lab) << lab.error();
    TorrentOptions o = options();
    o.dht = true;
    for (std::string_view node : kDefaultDhtBootstrapNodes) o.dht_bootstrap_nodes.emplace_back(node);
    // Both rounds use the same folder, and their order matters: the first start finds no saved
    // nodes, the second finds the dht.json the first one left.
    for (const char* from :
         {"the bootstrap nodes", "the nodes the last session saved, and the bootstrap nodes"}) {
        log::Capture logs;
        auto session = start_session(o);
        ASSERT_TRUE(session) << describe(session.error());
        // Read while the session still runs, as the logged line has to name the port it was
        // listening on.
        const std::string port = std::to_string(listening_port(**session).value_or(0));
        shutdown_torrent_session(**session);
        // The text follows "starting from " directly, so the line of the second round cannot pass
        // for that of the first, although it names the bootstrap nodes too.
        EXPECT_NE(logs.text().find("torrents: DHT on UDP [::]:" + port + ", starting from " + from),
                  std::string::npos)
            << logs.text();
        // The file is written even though no node could be reached.
        ASSERT_TRUE(fs::exists(o.folder / "dht.json")) << "the next start reads the nodes from it";
    }
}

// With incoming connections off the DHT the settings ask for still runs (it only needs a socket its answers
// reach), while a peer that calls the engine's port, even for a torrent it has, gets no answer.
TEST_F(SessionLab, WithIncomingOffTheDhtStillRunsAndACallingPeerIsRefused) {
    auto lab = kzo::testing::NetLab::create();  // an address besides loopback
    ASSERT_TRUE(lab) << lab.error();
    TorrentOptions o = options();
    o.incoming = false;
    o.dht = true;  // the lab has no way out to the bootstrap nodes
    for (std::string_view node : kDefaultDhtBootstrapNodes) o.dht_bootstrap_nodes.emplace_back(node);
    auto session = start_session(o);
    ASSERT_TRUE(session) << describe(session.error());
    EXPECT_TRUE((*session)->engine->is_dht_running()) << "as the session's start logs it";
    // The torrent is added so that the handshake below asks for one the session has. Without it,
    // silence could just mean an unknown hash.
    ASSERT_TRUE(add_torrent(**session, torrent.bytes, (dir.path() / "data").string(), {}, {}, false));
    const std::uint16_t port = (*session)->engine->listen_port();
    ASSERT_NE(port, 0);
    // Its UDP sockets take answers beyond loopback: one on loopback only would never hear a node.
    bool beyond_loopback = false;
    // These tables list the UDP sockets of the network namespace this process is in, one socket a
    // line.
    for (const char* table : {"/proc/self/net/udp", "/proc/self/net/udp6"}) {
        std::istringstream lines(platform::read_file(table).value_or(""));
        std::string line, slot, local;
        std::getline(lines, line);  // the column heads
        while (std::getline(lines, line)) {
            // The address and the port are in hex with a colon between them, and the address is
            // cut off before it.
            std::istringstream(line) >> slot >> local;  // "12:" "0100007F:1F90"
            const std::string address = local.substr(0, local.find(':'));
            beyond_loopback =
                beyond_loopback || (address != "0100007F" && address != "00000000000000000000000001000000");
        }
    }
    EXPECT_TRUE(beyond_loopback) << platform::read_file("/proc/self/net/udp").value_or("");
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string said;
    // A refused connection is as good as a silent one: `said` then stays empty and the test
    // passes.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) {
        // A handshake is the length byte 19, the 19 letters of the protocol's name, 8 reserved
        // bytes, the info hash and a peer id: 1 + 19 + 8 + 20 + 20 = 68 bytes. The length byte is
        // a string of its own because the B after it is a hex digit and would be read as part of
        // the \x escape.
        std::string hello = std::string("\x13") + "BitTorrent protocol" + std::string(8, '\0');
        // Turns the 40 hex digits into the 20 raw bytes the protocol sends, two digits a byte:
        // "c0" becomes 192.
        for (std::size_t i = 0; i < 40; i += 2)
            hello += static_cast<char>(std::stoi(torrent.info_hash.substr(i, 2), nullptr, 16));
        // The peer id has to be 20 bytes long: 8 for the prefix and 12 for the filler.
        hello += "-XX0000-" + std::string(12, 'p');
        // With MSG_NOSIGNAL, a connection the engine has already closed gives an error here
        // instead of a SIGPIPE that would end the whole test program.
        ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), static_cast<ssize_t>(hello.size()));
        // Limits the wait for an answer to five seconds, as an engine that stays silent would
        // otherwise block recv.
        timeval wait{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buf[512];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // A closed connection gives 0 and a timeout gives -1. Both count as no answer, and -1 must
        // not be turned into a size.
        if (n > 0) said.assign(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    EXPECT_TRUE(said.empty()) << "the engine answered a peer that called";
    shutdown_torrent_session(**session);
}

}  // namespace
}  // namespace kzo::torrent

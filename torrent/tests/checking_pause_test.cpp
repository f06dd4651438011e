// A pause asked while the engine still checks a torrent: it waits for the check, unless the torrent has made
// no progress for five seconds, when it counts as paused and a resume acts at once.
#include <gtest/gtest.h>

#include <thread>

#include "platform/files/fs_helpers.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/session.hpp"
#include "torrent/session_state.hpp"
#include "torrent/storage/authorized_disk_io.hpp"
#include "torrent/storage/storage_files.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/tests/worded.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::torrent {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

KZO_IN_FRESH_NETWORK_NAMESPACE();

constexpr std::uint64_t kSize = 2097153;

template <class Ready>
bool wait_until(Ready&& ready, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (!ready()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

// A finished torrent in the saved list, with its piece map, brought back by a session whose check waits
// until the app hands its files over; resumed, so that the engine is checking it.
class CheckingPause : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_NETNS();
        fs::create_directories(dir.path() / "data");
        ASSERT_TRUE(platform::write_text_file(file, std::string(kSize, 'c')));
        auto made = make_torrent_of(file);
        ASSERT_TRUE(made) << made.error();
        key = made->info_hash;
        {
            auto first = start_session(o);
            ASSERT_TRUE(first) << describe(first.error());
            ASSERT_TRUE(
                add_torrent(**first, made->bytes, (dir.path() / "data").string(), std::nullopt, {}, false));
            ASSERT_TRUE(wait_until(
                [&] { return engine_figures(**first, key)->state == TorrentPhase::Finished; }, 10s));
            shutdown_torrent_session(**first);
        }
        o.app_files = true;
        auto started = start_session(o, authorized_disk_io_constructor(o.folder / "session", nullptr));
        ASSERT_TRUE(started) << describe(started.error());
        session = *started;
        ASSERT_EQ(state(), EngineState::Paused);
        ASSERT_TRUE(resume_torrent(*session, key));
        ASSERT_EQ(state(), EngineState::Initializing);
    }
    void TearDown() override {
        if (!session) return;
        shutdown_torrent_session(*session);
        forget_session_storage(session_folder(*session), key);
    }
    EngineState state() const { return torrent_state(*session, key).value_or(EngineState::Error); }
    TorrentPhase phase() const { return engine_figures(*session, key).value().state; }

    kzo::testing::TempDir dir;
    fs::path file = dir.path() / "data" / "c.bin";
    TorrentOptions o = testing::test_session_options(dir.path() / "torrents");
    std::string key;
    SessionPtr session;
};

TEST_F(CheckingPause, APauseWaitsForTheCheckUnlessNothingMovedForFiveSeconds) {
    // Paused while checking: still shown as checking until its progress has stood still for five seconds.
    ASSERT_TRUE(pause_torrent(*session, key));
    const auto asked = Clock::now();
    EXPECT_EQ(state(), EngineState::PausePending);
    EXPECT_EQ(phase(), TorrentPhase::Checking);
    EXPECT_TRUE(engine_figures(*session, key)->checking_done);
    ASSERT_TRUE(wait_until([&] { return phase() == TorrentPhase::Paused; }, 8s));
    EXPECT_GE(Clock::now() - asked, 4500ms);
    EXPECT_EQ(state(), EngineState::PausePending) << "the engine itself was not paused";

    // Stalled, a resume does not wait for the check: it takes the pause back at once.
    const auto resumed = Clock::now();
    ASSERT_TRUE(resume_torrent(*session, key));
    EXPECT_LT(Clock::now() - resumed, 1s);
    EXPECT_EQ(state(), EngineState::Initializing);
    EXPECT_EQ(phase(), TorrentPhase::Checking);

    // Paused again, then the files come: the check ends and only then is the torrent paused, whole.
    ASSERT_TRUE(pause_torrent(*session, key));
    EXPECT_EQ(state(), EngineState::PausePending);
    auto torrent = std::make_shared<AuthorizedTorrent>();
    torrent->destination = dir.path() / "data";
    torrent->prepare =
        std::make_shared<PrepareCallback>([file = file]() -> platform::IoResult<PreparedFiles> {
            auto handle = open_read_write(file, false);
            if (!handle) return std::unexpected(handle.error());
            PreparedFiles lists;
            lists.files.push_back({0, file, std::move(*handle)});
            return lists;
        });
    register_authorized_torrent(session_folder(*session), key, std::move(torrent));
    EXPECT_TRUE(wait_until([&] { return state() == EngineState::Paused; }, 10s));
    EXPECT_EQ(phase(), TorrentPhase::Paused);
    EXPECT_EQ(engine_figures(*session, key)->done, kSize);
}

// While the engine checks, the files can't be chosen; a resume that waits for the check ends when the
// torrent leaves. Both are the wrapper's findings, logged in their English and shown in the active language.
TEST_F(CheckingPause, WhileCheckingTheFilesCantBeChosenAndAWaitingResumeEndsWithTheTorrent) {
    const TorrentResult<void> chosen = update_wanted_files(*session, key, {0});
    TorrentResult<void> waited;
    std::thread resumer([&] { waited = resume_torrent(*session, key); });
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(state(), EngineState::Initializing);
    ASSERT_TRUE(stop_torrent(*session, key));
    resumer.join();
    const struct {
        TorrentResult<void> result;
        TorrentError error;
        std::string english;
        std::string russian;
    } cases[] = {
        {chosen, StillInitializing{}, "can't update initializing torrent",
         "нельзя изменить торрент, пока он инициализируется"},
        {waited, GoneWhileChecking{}, "invalid torrent handle", "недопустимый дескриптор торрента"},
    };
    for (const auto& c : cases) {
        ASSERT_FALSE(c.result) << c.english;
        EXPECT_EQ(c.result.error(), c.error) << debug_form(c.result.error());
        const testing::Worded worded = testing::worded_in(c.result.error(), "ru");
        EXPECT_EQ(worded.shown, c.russian);
        EXPECT_EQ(worded.logged, c.english);
    }
}

}  // namespace
}  // namespace kzo::torrent

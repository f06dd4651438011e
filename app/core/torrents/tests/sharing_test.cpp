// Sharing totals and stops against a real session holding a finished torrent; the seconds come from the
// caller's clock, so the time limit needs no waiting.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/torrents/sharing.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The fixture shares one finished 1000-byte torrent in a session with one list item for it. Each
// pass() steps a clock the test keeps by hand and runs update_torrent_figures, which changes the
// item and adds the stops it asks for. The item, the settings and the SharingState outlive a pass,
// so a later one sees the seconds counted and the stop already asked. The last two tests need no
// session and check the end of a file check and the clock arithmetic on plain values.
KZO_IN_FRESH_NETWORK_NAMESPACE();

class Sharing : public ::testing::Test {
  protected:
    // The data is written before the torrent is added, so the session has nothing to fetch: it
    // finds the file whole and goes to Finished.
    void SetUp() override {
        KZO_SKIP_WITHOUT_NETNS();
        fs::create_directories(dir.path() / "data");
        ASSERT_TRUE(platform::write_text_file(dir.path() / "data" / "f.bin", std::string(1000, 'f')));
        auto made = torrent::make_torrent_of(dir.path() / "data" / "f.bin");
        ASSERT_TRUE(made) << made.error();
        key = made->info_hash;
        torrent::TorrentOptions o = torrent::testing::test_session_options(dir.path() / "torrents");
        auto started = torrent::start_session(o);
        ASSERT_TRUE(started) << torrent::describe(started.error());
        session = *started;
        ASSERT_TRUE(torrent::add_torrent(*session, made->bytes, (dir.path() / "data").string(), std::nullopt,
                                         {}, false));
        // The session checks the file on its own time, so the state is polled. The loop also ends
        // after 10 s without success; the assertion after it tells the two endings apart.
        const auto until = Clock::now() + 10s;
        while (Clock::now() < until) {
            auto f = torrent::copy_torrent_stats(*session, key);
            if (f && f->state == torrent::TorrentPhase::Finished) break;
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(torrent::copy_torrent_stats(*session, key)->state, torrent::TorrentPhase::Finished);
        model::Item item;
        item.torrent = model::TorrentSpec{};
        // Upper case here, while key stays as make_torrent_of gave it: the tests comparing a
        // stop's key with key also show that the item is matched whatever its case.
        item.torrent->hash = platform::to_ascii_upper(key);
        items.push_back(item);
        settings.torrent_keep_sharing = true;
    }
    // Runs after a skipped or failed SetUp too, when there may be no session yet.
    void TearDown() override {
        if (session) torrent::shutdown_torrent_session(*session);
    }
    // The seconds go in twice, as the time passed and as the step of now, so the two agree. The
    // list starts empty, so what comes back was asked in this pass alone.
    std::vector<SharingStop> pass(std::uint64_t seconds) {
        std::vector<SharingStop> stops;
        now += std::chrono::seconds(seconds);
        (void)update_torrent_figures(items, live, *session, settings, state, seconds, now, 1798400000, stops);
        return stops;
    }
    std::string last_log() const { return items[0].log.empty() ? "" : items[0].log.back().second; }

    kzo::testing::TempDir dir;
    LiveSide live;
    torrent::SessionPtr session;
    std::string key;
    std::vector<model::Item> items;
    model::Settings settings = model::default_settings();
    SharingState state;
    Clock::time_point now = Clock::now();
};

// The limit is reached at 60 s exactly: 59 s ask nothing, one more second does.
TEST_F(Sharing, TheTimeLimitStopsAFinishedTorrentOnceItSharedLongEnough) {
    settings.torrent_stop_minutes_on = true;
    settings.torrent_stop_minutes = 0;  // counts as one minute
    EXPECT_TRUE(pass(59).empty());
    EXPECT_EQ(items[0].torrent->seeded_secs, 59u);
    auto stops = pass(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].key, key);
    EXPECT_EQ(last_log(), "Sharing stopped after sharing for 1 min");
    // Asked once: the next pass does not ask again while the stop is under way.
    EXPECT_TRUE(pass(1).empty());
}

TEST_F(Sharing, TheRatioLimitCountsTheSavedUploadOverTheBytesPresent) {
    settings.torrent_stop_ratio_on = true;
    // The limit is in hundredths. Over the 1000 bytes present, 1499 uploaded is 1.499 and asks
    // nothing; 1500 is 1.50, and reaching the limit is enough.
    settings.torrent_stop_ratio = 150;
    items[0].torrent->uploaded = 1499;
    EXPECT_TRUE(pass(1).empty());
    items[0].torrent->uploaded = 1500;
    ASSERT_EQ(pass(1).size(), 1u);
    EXPECT_EQ(last_log(), "Sharing stopped: the share ratio reached 1.50");
}

TEST_F(Sharing, AStopTheEngineMissedIsAskedAgainWithASecondLine) {
    settings.torrent_stop_minutes_on = true;
    settings.torrent_stop_minutes = 1;
    auto stops = pass(60);
    ASSERT_EQ(stops.size(), 1u);
    // The flag is shared with the state, so the next pass sees it. Left false, as in the time
    // limit test, that pass would ask nothing. The second line counts on: 60 + 1 s.
    stops[0].answered->store(true);  // the engine answered, yet the torrent goes on sharing
    stops = pass(1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].key, key);
    ASSERT_EQ(items[0].log.size(), 2u);
    EXPECT_EQ(items[0].log[1].second, "Sharing stopped after sharing for 1 min 1 s");
}

TEST_F(Sharing, ATorrentWithoutARunGetsItsOwnUploadLimitOnceAndAgainWhenItChanges) {
    (void)pass(0);
    const auto no_run = [](std::uint64_t) { return false; };
    const auto tell = [&] {
        // The state remembers what was last handed out, so an unchanged limit gives an empty list.
        const std::vector<LimitChange> changes = torrent_limit_changes(items, state, no_run);
        for (const LimitChange& change : changes) tell_torrent_limit(*session, change);
        return changes.size();
    };
    items[0].torrent->upload_limit = 50000;
    EXPECT_EQ(tell(), 1u);
    EXPECT_EQ(torrent::torrent_limits(*session, key)->upload, 50000u);
    EXPECT_EQ(tell(), 0u);  // told only when it changes
    // Taking the limit away is a change too, and the session is told 0, its value for none.
    items[0].torrent->upload_limit.reset();
    EXPECT_EQ(tell(), 1u);
    EXPECT_EQ(torrent::torrent_limits(*session, key)->upload, 0u);
    // A running download's limits are its run's.
    items[0].torrent->upload_limit = 70000;
    // The skipped change is not remembered as told: once no run holds the torrent, the same 70000
    // is still handed out.
    EXPECT_TRUE(torrent_limit_changes(items, state, [](std::uint64_t) { return true; }).empty());
    EXPECT_EQ(tell(), 1u);
    EXPECT_EQ(torrent::torrent_limits(*session, key)->upload, 70000u);
}

TEST(CheckEnd, OnlyAKnownTotalAllThereCompletesAndACompleteDownloadShortOfItIsPaused) {
    using enum model::DownloadStatus;
    struct Case {
        std::uint64_t have, total;
        // Stop needs report without goes_on, as the first three rows show by changing one of them
        // at a time. Pause is for a download that was Complete and is no longer.
        bool report, goes_on;
        model::DownloadStatus before, after;
        std::optional<CheckTask> task;
    };
    const Case cases[] = {
        {1000, 1000, true, false, Stopped, Complete, CheckTask::Stop},
        {1000, 1000, true, true, Stopped, Complete, std::nullopt},
        {1000, 1000, false, false, Stopped, Complete, std::nullopt},  // a file choice's check
        {900, 1000, true, false, Complete, Stopped, CheckTask::Pause},
        {900, 1000, true, false, Stopped, Stopped, std::nullopt},
        {0, 0, true, false, Complete, Stopped, CheckTask::Pause},
        {0, 0, true, false, Stopped, Stopped, std::nullopt},
    };
    for (const Case& c : cases) {
        model::Item item;
        item.status = c.before;
        // The figures are written into the item at once, while a new status only comes back in the
        // outcome. A total of 0 is unknown, so 0 of 0 never completes.
        const CheckOutcome outcome = end_check_on(item, c.have, c.total, c.report, c.goes_on);
        EXPECT_EQ(outcome.task, c.task) << c.have << "/" << c.total;
        // The status it names is the list's to set; none keeps the one the download has.
        EXPECT_EQ(outcome.status ? outcome.status->status : item.status, c.after) << c.have << "/" << c.total;
        EXPECT_EQ(item.status, c.before) << "the list sets it";
        EXPECT_EQ(item.downloaded, c.have);
        EXPECT_EQ(item.size, c.total);
    }
}

TEST(SharingClock, WholeSecondsAdvanceAndTheFractionCarriesOver) {
    SharingState state;
    const auto start = Clock::now();
    // The first call only sets the starting point.
    EXPECT_EQ(advance_seeding_clock(state, start), 0u);
    EXPECT_EQ(advance_seeding_clock(state, start + 1500ms), 1u);
    // 600 ms after the last call, plus the 500 ms left over from it, make 1.1 s: one whole second
    // counts and 100 ms stay.
    EXPECT_EQ(advance_seeding_clock(state, start + 2100ms), 1u);
    EXPECT_EQ(advance_seeding_clock(state, start + 1000ms), 0u);  // a clock behind counts nothing
    // From an hour up the seconds are dropped: 11107 s loses its last 7.
    EXPECT_EQ(sharing_time_text(3 * 3600 + 5 * 60 + 7), "3 h 5 min");
    EXPECT_EQ(sharing_time_text(200), "3 min 20 s");
    EXPECT_EQ(sharing_time_text(45), "45 s");
}

}  // namespace
}  // namespace kzo::app

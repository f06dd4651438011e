// Sharing totals and stops against a real session holding a finished torrent; the seconds come from the
// caller's clock, so the time limit needs no waiting.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/torrents/sharing.hpp"
#include "platform/fs_helpers.hpp"
#include "platform/text.hpp"
#include "testing/netns.hpp"
#include "testing/temp_dir.hpp"
#include "torrent/tests/session_options.hpp"
#include "torrent/torrent_maker.hpp"

namespace kzo::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

KZO_IN_FRESH_NETWORK_NAMESPACE();

class Sharing : public ::testing::Test {
  protected:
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
        const auto until = Clock::now() + 10s;
        while (Clock::now() < until) {
            auto f = torrent::copy_torrent_stats(*session, key);
            if (f && f->state == torrent::TorrentPhase::Finished) break;
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_EQ(torrent::copy_torrent_stats(*session, key)->state, torrent::TorrentPhase::Finished);
        model::Item item;
        item.torrent = model::TorrentSpec{};
        item.torrent->hash = platform::to_ascii_upper(key);
        items.push_back(item);
        settings.torrent_keep_sharing = true;
    }
    void TearDown() override {
        if (session) torrent::shutdown_torrent_session(*session);
    }
    std::vector<SharingStop> pass(std::uint64_t seconds) {
        std::vector<SharingStop> stops;
        now += std::chrono::seconds(seconds);
        (void)update_torrent_figures(items, *session, settings, state, seconds, now, 1798400000, stops);
        return stops;
    }
    std::string last_log() const { return items[0].log.empty() ? "" : items[0].log.back().second; }

    kzo::testing::TempDir dir;
    torrent::SessionPtr session;
    std::string key;
    std::vector<model::Item> items;
    model::Settings settings = model::default_settings();
    SharingState state;
    Clock::time_point now = Clock::now();
};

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
    settings.torrent_stop_ratio = 150;
    items[0].torrent->uploaded = 1499;
    EXPECT_TRUE(pass(1).empty());
    items[0].torrent->uploaded = 1500;
    ASSERT_EQ(pass(1).size(), 1u);
    EXPECT_EQ(last_log(), "Sharing stopped: the share ratio reached 1.50");
}

TEST(SharingClock, WholeSecondsAdvanceAndTheFractionCarriesOver) {
    SharingState state;
    const auto start = Clock::now();
    EXPECT_EQ(advance_seeding_clock(state, start), 0u);
    EXPECT_EQ(advance_seeding_clock(state, start + 1500ms), 1u);
    EXPECT_EQ(advance_seeding_clock(state, start + 2100ms), 1u);
    EXPECT_EQ(advance_seeding_clock(state, start + 1000ms), 0u);  // a clock behind counts nothing
    EXPECT_EQ(sharing_time_text(3 * 3600 + 5 * 60 + 7), "3 h 5 min");
    EXPECT_EQ(sharing_time_text(200), "3 min 20 s");
    EXPECT_EQ(sharing_time_text(45), "45 s");
}

}  // namespace
}  // namespace kzo::app

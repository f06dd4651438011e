/*
 * Runs a download limit tick by tick against a fake clock and checks what it stops, resumes,
 * announces and counts. The fixture holds the records, the settings and the limit; a test changes
 * a record's byte count, advances the clock and ticks, and the limit takes the difference from the
 * count it saw before as new bytes. A first tick is therefore needed to set the baseline before
 * bytes can count. The later tests check that counting itself: by second, over reordered lists,
 * against an independent look-up, and at the edge of the window.
 */
#include "app/core/view/jobs/download_limit.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>

#include "i18n/active_language.hpp"
#include "platform/runtime/clock.hpp"

namespace kzo::app {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kMiB = 1'048'576;

// Local time is UTC while a test runs, so the resume time shown is known.
class DownloadLimitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The value is copied into `saved_tz_` before `setenv`, which may invalidate the pointer
        // `getenv` returned.
        const char* tz = std::getenv("TZ");
        if (tz) saved_tz_ = tz;
        ::setenv("TZ", "UTC0", 1);
        ::tzset();
    }
    // An empty `saved_tz_` means TZ was not set, so it is removed rather than set to nothing;
    // `tzset` then makes the C library read the restored zone for the tests that follow in this
    // process.
    void TearDown() override {
        if (saved_tz_)
            ::setenv("TZ", saved_tz_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    // Both times come from the one fake clock, so sample ages and the resume time shown advance
    // together. `language` affects the clock format, not the notice's wording, which follows the
    // active interface language.
    LimitActions tick(std::string_view language = "en") {
        return limit.tick(records, settings, clock.steady_now(), clock.system_now(), language);
    }

    std::optional<std::string> saved_tz_;
    platform::FakeClock clock;  // 2024-01-01 00:00:00 UTC
    DownloadLimit limit;
    LimitSettings settings{.on = true, .mb = 100, .hours = 1, .warn = true};
    std::vector<LimitRecord> records{{1, 0, true, false}, {2, 0, true, false}, {3, 0, false, false}};
};

TEST_F(DownloadLimitTest, CapReachedInTheFirstMinuteStopsAllAndResumesAnHourLater) {
    EXPECT_TRUE(tick().stop.empty());  // first sight: counts nothing
    LimitActions reached;
    // Each second adds 2 * 873814 = 1747628 bytes. After 59 s the sum is 103110052, under the cap
    // of 104857600; the 60th brings 104857680 and ends the loop, so `reached` keeps the actions of
    // that tick. Without the + 1 the remainder lost in the division would leave the minute 40
    // bytes short.
    for (int second = 1; second <= 60 && !limit.reached(); ++second) {
        clock.advance(1s);
        records[0].downloaded += 50 * kMiB / 60 + 1;
        records[1].downloaded += 50 * kMiB / 60 + 1;
        reached = tick();
    }
    ASSERT_TRUE(limit.reached());
    EXPECT_EQ(reached.stop, (std::vector<std::uint64_t>{1, 2}));  // 3 has no live run
    EXPECT_EQ(reached.queued, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(reached.list_changed);
    ASSERT_TRUE(limit.notice());
    EXPECT_EQ(limit.notice()->cap_text, "The download limit (100 MBytes every 1 hours) has been reached.");
    // The first counted second leaves the window at 01:00:01.
    EXPECT_EQ(limit.notice()->resume_text, "Downloads stopped and will resume automatically at 1:00 AM.");

    // The stopped downloads report no more bytes; nothing happens until the first sample is an hour old.
    records[0].running = records[1].running = false;
    clock.advance(3540s);  // now 01:00:00: the first sample (00:00:01) is 3599 s old
    LimitActions waiting = tick();
    EXPECT_TRUE(waiting.resume.empty());
    EXPECT_TRUE(limit.reached());
    // At 01:00:01 the first sample is 3600 s old and drops out with its 1747628 bytes: 103110052
    // remain, under the cap, so the downloads resume although 59 samples are still in the window.
    clock.advance(1s);
    LimitActions resumed = tick();
    EXPECT_FALSE(limit.reached());
    EXPECT_EQ(resumed.resume, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_TRUE(resumed.list_changed);
    EXPECT_TRUE(limit.stopped().empty());
}

TEST_F(DownloadLimitTest, ResumeTimeUsesTheTwentyFourHourClockOutsideEnglish) {
    tick("de");
    // All bytes fall in one sample at 13:05, which leaves the one-hour window at 14:05.
    clock.advance(13h + 5min);
    records[0].downloaded = 100 * kMiB;
    tick("de");
    ASSERT_TRUE(limit.reached());
    ASSERT_TRUE(limit.notice());
    EXPECT_EQ(limit.notice()->resume_text, "Downloads stopped and will resume automatically at 14:05.");
    EXPECT_EQ(limit_clock_text(clock.system_now(), "en"), "1:05 PM");
    // British English gets the 24-hour form too, so a test for a leading "en" would not be enough.
    EXPECT_EQ(limit_clock_text(clock.system_now(), "en-GB"), "13:05");
}

// The notice is worded in the interface language as the limit is reached.
TEST_F(DownloadLimitTest, TheNoticeReadsInTheInterfaceLanguage) {
    tick("de");
    clock.advance(13h + 5min);
    records[0].downloaded = 100 * kMiB;
    i18n::apply_language_choice("de");
    tick("de");
    // Switching back before the checks shows that the notice keeps the words it was made with, and
    // a failed assertion cannot leave German active for the next test.
    i18n::set_active_language(i18n::kEnglishIndex);
    ASSERT_TRUE(limit.notice());
    EXPECT_EQ(limit.notice()->cap_text, "Das Download-Limit (100 MByte alle 1 Stunden) ist erreicht.");
    EXPECT_EQ(limit.notice()->resume_text,
              "Die Downloads wurden angehalten und werden um 14:05 automatisch fortgesetzt.");
}

TEST_F(DownloadLimitTest, NoNoticeWithoutTheWarning) {
    settings.warn = false;
    tick();
    clock.advance(1s);
    records[0].downloaded = 100 * kMiB;
    EXPECT_EQ(tick().stop, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_FALSE(limit.notice());
}

TEST_F(DownloadLimitTest, ZeroSettingsMeanOneMegabyteEveryHour) {
    settings.mb = 0;
    settings.hours = 0;
    EXPECT_EQ(limit_cap_bytes(settings), kMiB);
    EXPECT_EQ(limit_window(settings), 3600s);
    tick();
    clock.advance(1s);
    // The cap is inclusive: kMiB - 1 bytes stay under it, and the one byte added a second later
    // brings the sum to exactly kMiB, which reaches it.
    records[0].downloaded = kMiB - 1;
    tick();
    EXPECT_FALSE(limit.reached());
    clock.advance(1s);
    records[0].downloaded = kMiB;
    tick();
    EXPECT_TRUE(limit.reached());
}

TEST_F(DownloadLimitTest, SwitchingTheCapOffResumesOnTheNextTick) {
    tick();
    clock.advance(1s);
    records[0].downloaded = 200 * kMiB;
    tick();
    ASSERT_TRUE(limit.reached());
    settings.on = false;
    // 16 ms is far too short for the 200 MiB sample to leave the window, so the resume can come
    // only from the setting.
    clock.advance(16ms);
    EXPECT_EQ(tick().resume, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_FALSE(limit.reached());
}

TEST_F(DownloadLimitTest, VideoRunInItsProtectedStateKeepsRunning) {
    // Download 2 runs just as 1 does, so its absence from `stop` is due to `keep_running` alone.
    records[1].keep_running = true;
    tick();
    clock.advance(1s);
    records[0].downloaded = 100 * kMiB;
    EXPECT_EQ(tick().stop, (std::vector<std::uint64_t>{1}));
}

TEST_F(DownloadLimitTest, ReachedStateStopsOnlyOnce) {
    tick();
    clock.advance(1s);
    records[0].downloaded = 100 * kMiB;
    tick();
    ASSERT_TRUE(limit.reached());
    // The user starts download 2 again: its bytes count, but it is not stopped again.
    records[1].running = true;
    clock.advance(1s);
    records[1].downloaded = 10 * kMiB;
    // The window now holds 110 MiB, still over the cap, yet neither list fills: stops come with
    // the change to reached, not with each tick over the cap.
    LimitActions again = tick();
    EXPECT_TRUE(again.stop.empty());
    EXPECT_TRUE(again.resume.empty());
    EXPECT_EQ(limit.samples().back().bytes, 10 * kMiB);
}

TEST_F(DownloadLimitTest, RestartFromZeroAndFirstSightCountNothing) {
    settings.on = false;  // counting goes on with the cap off
    records[0].downloaded = 500;
    tick();
    EXPECT_TRUE(limit.samples().empty());
    clock.advance(2s);
    records[0].downloaded = 700;
    tick();
    ASSERT_EQ(limit.samples().size(), 1u);
    EXPECT_EQ(limit.samples().back().bytes, 200u);
    clock.advance(2s);
    // A count below the previous one adds nothing but becomes the new baseline: 700 to 10 counts
    // 0, then 10 to 30 counts 20. Were 700 kept, the 30 would count nothing either.
    records[0].downloaded = 10;  // restarted
    records.push_back({9, 4000, true, false});
    tick();
    EXPECT_EQ(limit.samples().size(), 1u);
    clock.advance(2s);
    records[0].downloaded = 30;
    tick();
    ASSERT_EQ(limit.samples().size(), 2u);
    EXPECT_EQ(limit.samples().back().bytes, 20u);
}

TEST_F(DownloadLimitTest, BytesWithinOneSecondJoinTheNewestSample) {
    tick();
    // Ticks at 0.3, 0.6 and 0.9 s share one sample of 300 bytes; the one at 1.9 s opens a second.
    for (int i = 1; i <= 3; ++i) {
        clock.advance(300ms);
        records[0].downloaded += 100;
        tick();
    }
    ASSERT_EQ(limit.samples().size(), 1u);
    EXPECT_EQ(limit.samples().back().bytes, 300u);
    clock.advance(1s);
    records[0].downloaded += 5;
    tick();
    EXPECT_EQ(limit.samples().size(), 2u);
}

// The list's order changes between passes (a new download in front, a removal, a sort): each download's new
// bytes are still counted against its own previous count, and a new one counts nothing.
TEST_F(DownloadLimitTest, ReorderedInsertedAndRemovedDownloadsCountTheirOwnBytes) {
    struct Pass {
        std::vector<LimitRecord> records;
        std::uint64_t counted;
    };
    // In the second pass 15 - 10 plus 31 - 30 makes 6. In the fifth, download 1 returns with 900
    // after a pass without it: a remembered 16 would add 884, so the count of a removed id must be
    // forgotten.
    const std::vector<Pass> passes{
        {{{1, 10}, {2, 20}, {3, 30}}, 0},
        {{{1, 15}, {2, 20}, {3, 31}}, 6},
        {{{9, 500}, {1, 16}, {2, 22}, {3, 31}}, 3},   // 9 is new
        {{{3, 40}, {9, 501}, {2, 22}}, 10},           // 1 removed, the rest reordered
        {{{2, 25}, {3, 40}, {9, 501}, {1, 900}}, 3},  // 1 again: first sight
        {{{2, 5}, {3, 41}, {9, 501}, {1, 901}}, 2},   // 2 restarted from the beginning
    };
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        records = passes[i].records;
        // Six passes 2 s apart stay inside the hour, so no sample drops out and the sum over the
        // samples is the total counted so far.
        clock.advance(2s);
        tick();
        total += passes[i].counted;
        std::uint64_t sum = 0;
        for (const LimitSample& sample : limit.samples()) sum += sample.bytes;
        EXPECT_EQ(sum, total) << "pass " << i;
    }
}

// Over random passes (adds at the end and in front, removals, moves, progress, restarts) the bytes counted
// are those of a look-up of every download's previous count by id.
TEST_F(DownloadLimitTest, RandomChangesCountWhatALookUpByIdCounts) {
    struct Case {
        unsigned seed;
        int rows;
        int add_end, add_front, remove, move;  // chances in 100 of each change in a pass
    } cases[] = {
        {1, 50, 60, 0, 0, 0},  // only adds at the end, as a console loop makes them
        {2, 50, 30, 10, 10, 10},
        {3, 5, 20, 20, 30, 30},
        {4, 200, 50, 5, 20, 5},
    };
    for (const auto& c : cases) {
        // The standard fixes the sequence of `mt19937`, and plain remainders replace the library's
        // distributions, whose results may differ between implementations. A failure can thus be
        // repeated from the seed and pass it prints.
        std::mt19937 random(c.seed);
        const auto chance = [&](int in_100) { return static_cast<int>(random() % 100) < in_100; };
        // A fresh limit for each case, since the ids start at 1 again and would meet the baselines
        // of the case before.
        DownloadLimit counted;
        std::vector<LimitRecord> list;
        std::uint64_t next_id = 1;
        for (int i = 0; i < c.rows; ++i) list.push_back({next_id++, random() % 1000, true, false});
        std::map<std::uint64_t, std::uint64_t> previous;
        std::uint64_t wanted = 0;
        for (int pass = 0; pass < 200; ++pass) {
            if (chance(c.add_end)) list.push_back({next_id++, random() % 1000, true, false});
            if (chance(c.add_front)) list.insert(list.begin(), {next_id++, random() % 1000, true, false});
            // An empty list is skipped, as the remainder by its size would divide by zero.
            if (chance(c.remove) && !list.empty()) list.erase(list.begin() + random() % list.size());
            if (chance(c.move) && list.size() > 1)
                std::swap(list[random() % list.size()], list[random() % list.size()]);
            for (LimitRecord& r : list) {
                if (chance(30)) r.downloaded += random() % 5000;
                // A restart can land above the count of the last pass, for example 90 after 40;
                // both sides then count 50 as progress.
                if (chance(2)) r.downloaded = random() % 100;  // restarted
            }
            std::map<std::uint64_t, std::uint64_t> now;
            for (const LimitRecord& r : list) {
                const auto before = previous.find(r.id);
                if (before != previous.end() && r.downloaded >= before->second)
                    wanted += r.downloaded - before->second;
                // `now` is built from the current list only, so a removed id loses its previous
                // count.
                now[r.id] = r.downloaded;
            }
            previous = std::move(now);
            // 200 passes of 2 s make 400 s, within even the shortest window of an hour, so the
            // samples still hold every byte counted.
            clock.advance(2s);
            (void)counted.tick(list, LimitSettings{.on = false}, clock.steady_now(), clock.system_now(),
                               "en");
            std::uint64_t sum = 0;
            for (const LimitSample& sample : counted.samples()) sum += sample.bytes;
            ASSERT_EQ(sum, wanted) << "seed " << c.seed << ", pass " << pass;
        }
    }
}

TEST(LimitWindowSum, DropsWholeSecondsAgesAtTheWindowAndKeepsFutureSamples) {
    auto now = std::chrono::steady_clock::time_point{} + 10h;
    // An age of 3600 s equals the window and drops; 3599.999 s must not be rounded up, so it
    // stays, as does the sample 5 s ahead with its negative age. That leaves 2 + 4 = 6, and the
    // dropped sample is gone from the deque itself.
    std::deque<LimitSample> samples{{now - 3600s, 1}, {now - 3599s - 999ms, 2}, {now + 5s, 4}};
    EXPECT_EQ(limit_window_sum(samples, now, 3600s), 6u);
    EXPECT_EQ(samples.size(), 2u);
}

}  // namespace
}  // namespace kzo::app

// What the list shows of a gallery run.
#include "app/core/galleries/gallery_items.hpp"

#include <gtest/gtest.h>

namespace kzo::app {
namespace {

// Each row pairs one run outcome with the state and error text the list must show. The progress
// numbers and the log are the same in every row, so a mismatch there doesn't depend on the
// outcome.
TEST(GalleryItems, TheRecordBecomesTheListsSnapshot) {
    struct Case {
        tools::RunOutcome outcome;
        engine::RunState state;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {tools::RunRunning{}, engine::RunState::Downloading, std::nullopt},
        {tools::RunDone{"/d/set"}, engine::RunState::Complete, std::nullopt},
        {tools::RunFailed{engine::RunError::Words{"gallery-dl failed: gone"}}, engine::RunState::Failed,
         "gallery-dl failed: gone"},
        {tools::RunStopped{}, engine::RunState::Stopped, std::nullopt},
    };
    for (const Case& c : cases) {
        tools::VideoProgress p;
        p.outcome = c.outcome;
        p.bytes_done = 1234;
        // The fraction shows that speed is cut, not rounded: 99.7 must come out as 99.
        p.speed = 99.7;
        p.log = {{std::chrono::system_clock::from_time_t(1700000000), "one"},
                 {std::chrono::system_clock::from_time_t(1700000001), "two"}};
        const engine::Snapshot s = gallery_snapshot(p);
        EXPECT_EQ(s.state, c.state);
        EXPECT_EQ(s.error, c.error ? std::optional<engine::RunError>(engine::RunError::Words{*c.error})
                                   : std::nullopt);
        EXPECT_EQ(s.bytes_done, 1234u);
        EXPECT_EQ(s.speed, 99u);
        EXPECT_FALSE(s.path);  // the folder stays the destination
        // ASSERT leaves the test on a wrong count, so log[1] is not read past the end.
        ASSERT_EQ(s.log.size(), 2u);
        EXPECT_EQ(s.log[1].number, 2u);
        EXPECT_EQ(s.log[1].text, "two");
        // The list reads the lines back as Unix seconds.
        const std::uint64_t steps = (std::uint64_t{s.log[0].time_high} << 32) | s.log[0].time_low;
        // For the first line the joined halves are 133444736000000000 steps of 100 ns; divided by
        // 10000000 that is 13344473600 seconds since 1601, and 1700000000 since 1970.
        EXPECT_EQ(steps / 10000000 - 11644473600ull, 1700000000u);
    }
}

}  // namespace
}  // namespace kzo::app

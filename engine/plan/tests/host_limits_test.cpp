/*
 * Tests a limit remembered per host and port that runs out after a set time. The limits live
 * outside the fixture's own members, so every test starts and ends by forgetting them all. A fake
 * clock passed to each call moves time forward without waiting.
 */
#include "engine/plan/host_limits.hpp"

#include <gtest/gtest.h>

namespace kzo::engine {
namespace {

using namespace std::chrono_literals;

class HostLimitsTest : public ::testing::Test {
  protected:
    // Cleared before as well as after, since a limit left by other code would show up in the
    // listing test.
    void SetUp() override { forget_host_limits(); }
    void TearDown() override { forget_host_limits(); }
    platform::FakeClock clock{std::chrono::system_clock::time_point{} + 1000h,
                              std::chrono::steady_clock::time_point{} + 1000h};
};

TEST_F(HostLimitsTest, ALimitHoldsForTenMinutesWithoutCase) {
    remember_host_limit("Files.Example.org", 443, 3, clock);
    EXPECT_EQ(remembered_host_limit("files.example.org", 443, clock), 3u);
    EXPECT_EQ(remembered_host_limit("other.example.org", 443, clock), std::nullopt);
    EXPECT_EQ(remembered_host_limit("files.example.org", 8443, clock), std::nullopt);
    clock.advance(kHostLimitMemory - 1s);
    EXPECT_EQ(remembered_host_limit("FILES.example.org", 443, clock), 3u);
    // At an age of exactly kHostLimitMemory the limit is gone; one second earlier it still held.
    clock.advance(1s);
    EXPECT_EQ(remembered_host_limit("files.example.org", 443, clock), std::nullopt);
}

TEST_F(HostLimitsTest, ALaterLimitReplacesTheEarlierAndRestartsItsTime) {
    remember_host_limit("a.test", 80, 4, clock);
    clock.advance(9min);
    remember_host_limit("a.test", 80, 2, clock);
    // 18 minutes after the first limit but 9 after the second.
    clock.advance(9min);
    EXPECT_EQ(remembered_host_limit("a.test", 80, clock), 2u);
}

TEST_F(HostLimitsTest, TheListingHoldsTheLimitsStillRememberedByName) {
    remember_host_limit("B.test", 8080, 6, clock);
    clock.advance(kHostLimitMemory - 1s);
    remember_host_limit("a.test", 443, 2, clock);
    using Listing = std::vector<std::pair<std::string, std::uint32_t>>;
    // Names come back in lower case and sorted, without their ports.
    EXPECT_EQ(learned_host_limits(clock), (Listing{{"a.test", 2}, {"b.test", 6}}));
    clock.advance(1s);
    EXPECT_EQ(learned_host_limits(clock), (Listing{{"a.test", 2}})) << "an old limit is not listed";
}

}  // namespace
}  // namespace kzo::engine

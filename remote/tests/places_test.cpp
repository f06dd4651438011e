// Which connection gives up its seat when a new one comes and every seat is taken.

#include "remote/places.hpp"

#include <gtest/gtest.h>

namespace kzo::remote {
namespace {

using namespace std::chrono_literals;

const SteadyClock::time_point kStart{std::chrono::hours(1)};

struct Held {
    Phase phase;
    std::chrono::milliseconds quiet_for;  // since its last progress
};

struct Case {
    const char* what;
    std::vector<Held> held;
    std::optional<std::size_t> given_up;  // none: the newcomer gets no seat
};

TEST(Places, TheSeatThatWaitedLongestInTheWorstPhaseIsGivenUp) {
    const std::vector<Case> cases = {
        {"silent before idle", {{Phase::Idle, 900ms}, {Phase::Silent, 300ms}}, 1},
        {"idle before a head", {{Phase::Heading, 900ms}, {Phase::Idle, 300ms}}, 1},
        {"a head before a body", {{Phase::Moving, 900ms}, {Phase::Heading, 300ms}}, 1},
        {"the longest quiet of a phase", {{Phase::Idle, 300ms}, {Phase::Idle, 900ms}}, 1},
        {"never one at work", {{Phase::Working, 900ms}, {Phase::Working, 5000ms}}, std::nullopt},
        {"not one that moved lately", {{Phase::Silent, 50ms}, {Phase::Idle, 90ms}}, std::nullopt},
        {"the quiet one of two", {{Phase::Silent, 50ms}, {Phase::Moving, 400ms}}, 1},
    };
    for (const Case& c : cases) {
        auto places = std::make_shared<Places>(c.held.size(), 100ms);
        std::vector<std::shared_ptr<Seat>> seats;
        const auto now = kStart + 10s;
        for (const Held& held : c.held) {
            seats.push_back(places->take(now - held.quiet_for));
            ASSERT_TRUE(seats.back()) << c.what;
            seats.back()->set_phase(held.phase);
        }
        auto fresh = places->take(now);
        EXPECT_EQ(fresh != nullptr, c.given_up.has_value()) << c.what;
        for (std::size_t i = 0; i < seats.size(); ++i)
            EXPECT_EQ(seats[i]->given_up().is_cancelled(), c.given_up == i) << c.what << " seat " << i;
        EXPECT_EQ(places->taken(), c.held.size()) << c.what;
    }
}

TEST(Places, AGivenUpSeatLeavingFreesNothingAndAnEndedOneFreesItsSeat) {
    auto places = std::make_shared<Places>(1, 100ms);
    auto first = places->take(kStart);
    ASSERT_TRUE(first);
    auto second = places->take(kStart + 1s);
    ASSERT_TRUE(second);
    EXPECT_TRUE(first->given_up().is_cancelled());
    places->leave(first);  // its connection ends later
    EXPECT_EQ(places->taken(), 1u);
    second->set_phase(Phase::Working);
    EXPECT_FALSE(places->take(kStart + 2s));
    { Place held(places, second); }
    EXPECT_EQ(places->taken(), 0u);
    EXPECT_TRUE(places->take(kStart + 2s));
}

}  // namespace
}  // namespace kzo::remote

#include "platform/desktop/session_bus.hpp"

#include <gtest/gtest.h>

#include <sdbus-c++/sdbus-c++.h>

#include "testing/installed.hpp"
#include "testing/mute_bus.hpp"
#include "testing/session_bus.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::platform {
namespace {

using namespace std::chrono_literals;

// A bus is opened only once it answered: one that takes the connection and never says a word (a socket
// that stays mute, a daemon stopped in its tracks) gives no connection after the bound, as no socket does.
TEST(SessionBus, OpensOnlyABusThatAnswers) {
    if (auto missing = kzo::testing::SessionBus::missing_program()) KZO_SKIP_MISSING() << *missing;
    auto live = kzo::testing::SessionBus::start();
    ASSERT_TRUE(live) << live.error();
    auto stopped = kzo::testing::SessionBus::start();
    ASSERT_TRUE(stopped) << stopped.error();
    (*stopped)->pause();
    kzo::testing::MuteBus mute;
    ASSERT_TRUE(mute.listening());
    kzo::testing::TempDir empty{"no-bus"};
    struct Case {
        const char* label;
        std::string address;
        bool opens;
    };
    const Case cases[] = {
        {"a bus that answers", (*live)->address(), true},
        {"a bus daemon that stopped", (*stopped)->address(), false},
        {"a socket that takes the connection and stays mute", mute.address(), false},
        {"no socket", "unix:path=" + (empty.path() / "bus").string(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(session_bus_answers(c.address, kSessionBusAnswerLimit), c.opens);
        const auto bus = open_session_bus(c.address);
        EXPECT_EQ(bus != nullptr, c.opens);
        if (bus) {
            EXPECT_FALSE(bus->getUniqueName().empty());
        }
    }
    EXPECT_GE(mute.taken(), 2u);  // it was asked, and kept quiet
    (*stopped)->resume();
}

}  // namespace
}  // namespace kzo::platform

// The window program beside a session bus that takes every connection and never answers: the window opens
// and draws at once, and what needs the bus (the tray icon, the launcher's progress) says it is unavailable.

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/mute_bus.hpp"

namespace kzo::window::start_testing {
namespace {

using namespace std::chrono_literals;
using kzo::testing::eventually;

TEST_F(WindowProgram, AMuteSessionBusDoesNotHoldTheWindowBack) {
    kzo::testing::MuteBus bus;
    ASSERT_TRUE(bus.listening());
    auto program = start({}, {"DBUS_SESSION_BUS_ADDRESS=" + bus.address(), "KZO_TEST_TRAY=1"});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_log("first frame drawn")) << log_text();
    ASSERT_TRUE(eventually([&] { return access().find(kTitle) != std::string::npos; }, 30s)) << access();
    EXPECT_TRUE(wait_for_log("does not answer: the desktop services on it are unavailable")) << log_text();
    EXPECT_TRUE(wait_for_log("tray icon: no notification area took it")) << log_text();
    EXPECT_GE(bus.taken(), 1u);
    // The first start went on: no renderer was blamed for the wait.
    EXPECT_EQ(log_text().find("starting KZO again"), std::string::npos) << log_text();
    EXPECT_TRUE(program->running());
    exit_program(*program);
    EXPECT_TRUE(exited_with(*program, 0)) << program->log();
}

}  // namespace
}  // namespace kzo::window::start_testing

// The launcher icon's progress: the value out of 1000 and the repeats that are not sent, then the real
// program's Update signals on a private session bus while a slow download runs and after it ends.

#include "app/window/main/launcher_progress.hpp"

#include <gtest/gtest.h>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/start/tests/window_program_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/nginx_server.hpp"
#include "testing/session_bus.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

TEST(LauncherProgress, SendsOnlyWhatChanged) {
    LauncherProgress record;
    std::vector<std::pair<bool, std::uint32_t>> sent;
    bool bus_up = true;
    const LauncherSend send = [&](bool show, std::uint32_t value) {
        if (bus_up) sent.emplace_back(show, value);
        return bus_up;
    };
    const std::vector<std::pair<std::optional<double>, std::vector<std::pair<bool, std::uint32_t>>>> steps = {
        {0.1234, {{true, 123}}}, {0.1230, {}},  // still 123 of 1000
        {0.1235, {{true, 124}}}, {std::nullopt, {{false, 0}}},
        {std::nullopt, {}},      {1.7, {{true, 1000}}},
        {-1.0, {{true, 0}}},
    };
    for (const auto& [fraction, expected] : steps) {
        sent.clear();
        set_launcher_progress(record, fraction, send);
        EXPECT_EQ(sent, expected) << (fraction ? std::to_string(*fraction) : "none");
    }
    // A send that fails is tried again the next frame.
    bus_up = false;
    set_launcher_progress(record, 0.5, send);
    bus_up = true;
    sent.clear();
    set_launcher_progress(record, 0.5, send);
    EXPECT_EQ(sent, (std::vector<std::pair<bool, std::uint32_t>>{{true, 500}}));
}

class LauncherSignal : public start_testing::WindowProgram {};

TEST_F(LauncherSignal, RunningDownloadShowsOnTheLauncherAndClearsWhenDone) {
    KZO_SKIP_WITHOUT_NGINX();
    if (auto missing = kzo::testing::SessionBus::missing_program()) GTEST_SKIP() << *missing;
    auto bus = kzo::testing::SessionBus::start();
    ASSERT_TRUE(bus) << bus.error();
    kzo::testing::ChildProcess monitor;
    const auto monitor_log = (*bus)->folder() / "monitor.log";
    ASSERT_TRUE(monitor.start({"dbus-monitor", "--address", (*bus)->address(),
                               "type='signal',interface='com.canonical.Unity.LauncherEntry'"},
                              kzo::testing::desktop_free_environment({}), monitor_log, std::nullopt, false));
    kzo::testing::NginxOptions slow;
    slow.rate_limit = 256 * 1024;
    auto nginx = kzo::testing::NginxServer::start(slow);
    ASSERT_TRUE(nginx) << nginx.error();
    const std::string bytes = kzo::testing::random_bytes(1024 * 1024, 126);
    ASSERT_TRUE(platform::write_text_file(nginx->root() / "slow.bin", bytes));
    auto program = start({}, {"DBUS_SESSION_BUS_ADDRESS=" + (*bus)->address()});
    ASSERT_TRUE(program) << program.error();
    ASSERT_TRUE(wait_for_endpoint(static_cast<std::uint32_t>(program->pid()))) << program->log();
    auto monitored = [&] { return kzo::testing::read_text_file(monitor_log); };
    // The bus opens on a thread of its own: on a loaded machine a short download could end before the
    // first send, so the download is added once the first frame's cleared entry reached the bus.
    ASSERT_TRUE(kzo::testing::eventually(
        [&] { return monitored().find("application://kivodownloadmanager.desktop") != std::string::npos; },
        30s, 50ms))
        << monitored();
    const auto added = run(kzo::testing::kProgram + "-cli",
                           {"add", nginx->url("/slow.bin"), "--silent", "-o", downloads.string()});
    EXPECT_EQ(added.exit_code, 0) << added.err;
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            const std::string text = monitored();
            return text.find("application://kivodownloadmanager.desktop") != std::string::npos &&
                   text.find("boolean true") != std::string::npos;
        },
        30s, 50ms))
        << monitored();
    ASSERT_TRUE(kzo::testing::eventually(
        [&] {
            auto got = platform::read_file(downloads / "slow.bin");
            return got && *got == bytes;
        },
        60s, 50ms));
    // The finished download leaves nothing on the launcher.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            const std::string text = monitored();
            return text.rfind("boolean false") != std::string::npos &&
                   text.rfind("boolean false") > text.rfind("boolean true");
        },
        30s, 50ms))
        << monitored();
    EXPECT_NE(monitored().find("path=/com/canonical/unity/launcherentry/kivodownloadmanager"),
              std::string::npos);
    exit_program(*program);
}

}  // namespace
}  // namespace kzo::window

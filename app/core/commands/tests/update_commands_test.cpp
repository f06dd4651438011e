/*
 * Runs the update-check and problem-report commands through run_command and looks at the state
 * they leave in the core and at the windows asked of the recording face. The first two tests ask a
 * local HTTP server on a real runtime, one of them through a proxy; KZO_UPDATE_FEED has to point
 * at that server before the command runs. The check finishes on another thread, so they poll its
 * result under its mutex. The last two put fake ports in place of the real ones and count the
 * calls that arrive there.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <thread>

#include "app/core/commands/dispatcher.hpp"
#include "app/core/commands/tests/command_fixture.hpp"
#include "app/core/update/release_check.hpp"
#include "testing/http_test_server.hpp"
#include "testing/release_world.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::app {
namespace {

using testing::CommandCore;

// The feed the check asks, for the length of a test.
class FeedOverride {
  public:
    // The variable belongs to the whole process, and the destructor removes it without restoring
    // an earlier value, so two overrides must not overlap.
    explicit FeedOverride(const std::string& address) { ::setenv("KZO_UPDATE_FEED", address.c_str(), 1); }
    ~FeedOverride() { ::unsetenv("KZO_UPDATE_FEED"); }
};

TEST(UpdateCommands, CheckForUpdatesStartsOneCheckAndShowsTheWindow) {
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server);
    (*server)->route("/kzo/latest.json",
                     kzo::testing::reply_with(200, {}, R"({"tag_name":"v1.0.2","body":"Faster."})"));
    FeedOverride feed((*server)->url("/kzo/latest.json"));
    CommandCore c;
    c.core->runtime = std::make_shared<platform::Runtime>("commands-test", 1);
    run_command(c.core->command_context(), Command::plain(CommandKind::CheckUpdates));
    // This copy keeps the first check alive after the core replaces it, so the pointer comparison
    // below cannot be fooled by a reused address.
    std::shared_ptr<ProgramCheck> first = c.core->commands.update_check;
    ASSERT_TRUE(first);
    EXPECT_EQ(c.face->windows, (std::vector<WindowRequest>{{WindowKind::Updates}}));
    std::optional<UpdateCheckResult> result;
    // Up to 400 rounds of 10 ms give the check about four seconds; the lock is released before
    // each sleep so the check can store its result meanwhile.
    for (int i = 0; i < 400 && !result; ++i) {
        {
            std::lock_guard lock(first->mutex);
            result = first->result;
        }
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<ProgramRelease>(*result));
    // The tag v1.0.2 is reported without its leading v.
    EXPECT_EQ(std::get<ProgramRelease>(*result).version, "1.0.2");
    EXPECT_EQ(std::get<ProgramRelease>(*result).notes, "Faster.");
    // A finished check is asked again; the window shows each time.
    run_command(c.core->command_context(), Command::plain(CommandKind::CheckUpdates));
    EXPECT_NE(c.core->commands.update_check, first);
    EXPECT_EQ(c.face->windows.size(), 2u);
    c.core->runtime.reset();
}

TEST(UpdateCommands, ACheckRightAfterTheProxyIsSetAsksTheFeedThroughIt) {
    KZO_SKIP_WITHOUT_TINYPROXY();
    auto proxy = kzo::testing::TinyproxyServer::start();
    ASSERT_TRUE(proxy) << proxy.error();
    auto server = kzo::testing::HttpTestServer::start();
    ASSERT_TRUE(server);
    (*server)->route("/kzo/proxied.json", kzo::testing::reply_with(200, {}, R"({"tag_name":"v1.0.3"})"));
    FeedOverride feed((*server)->url("/kzo/proxied.json"));
    CommandCore c;
    c.core->runtime = std::make_shared<platform::Runtime>("commands-test", 1);
    change_settings(*c.core, [&](model::Settings& s) {
        s.proxy_mode = 3;
        s.proxy_host = "127.0.0.1";
        s.proxy_port = std::to_string(proxy->port());
        s.proxy_kind = model::ProxyKind::Http;
        s.proxy_http = s.proxy_https = true;
    });
    run_command(c.core->command_context(), Command::plain(CommandKind::CheckUpdates));
    std::shared_ptr<ProgramCheck> check = c.core->commands.update_check;
    ASSERT_TRUE(check);
    std::optional<UpdateCheckResult> result;
    for (int i = 0; i < 1000 && !result; ++i) {
        {
            std::lock_guard lock(check->mutex);
            result = check->result;
        }
        if (!result) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(result);
    ASSERT_TRUE(std::holds_alternative<ProgramRelease>(*result));
    EXPECT_EQ(std::get<ProgramRelease>(*result).version, "1.0.3");
    // A direct request would yield the same version, so only the proxy's log proves the route.
    EXPECT_NE(proxy->log().find("/kzo/proxied.json"), std::string::npos) << proxy->log();
    c.core->runtime.reset();
}

TEST(UpdateCommands, CheckWhileOneRunsKeepsIt) {
    CommandCore c;
    auto services = std::make_shared<testing::FakePorts>();
    int started = 0;
    // The check handed back never gets a result, so it counts as still running when the second
    // command comes: one start, but two window requests.
    services->updates().on.start_program_check = [&](const model::Settings&) {
        ++started;
        return std::make_shared<ProgramCheck>();
    };
    use_services(*c.core, services);
    run_command(c.core->command_context(), Command::plain(CommandKind::CheckUpdates));
    run_command(c.core->command_context(), Command::plain(CommandKind::CheckUpdates));
    EXPECT_EQ(started, 1);
    EXPECT_EQ(c.face->windows.size(), 2u);
    EXPECT_TRUE(handled_here(CommandKind::CheckUpdates));
}

TEST(UpdateCommands, ReportAProblemOpensTheReport) {
    CommandCore c;
    auto services = std::make_shared<testing::FakePorts>();
    int reports = 0;
    services->updates().on.report_problem = [&] { ++reports; };
    use_services(*c.core, services);
    run_command(c.core->command_context(), Command::plain(CommandKind::ReportProblem));
    EXPECT_EQ(reports, 1);
    // The report goes through the port alone, with no window asked of the face.
    EXPECT_TRUE(c.face->windows.empty());
    EXPECT_TRUE(handled_here(CommandKind::ReportProblem));
}

}  // namespace
}  // namespace kzo::app

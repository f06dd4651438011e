// The link-source step: what each outcome of a source makes the download fetch, the status reports in the
// download's log and service detail, faults and their waits, and whole downloads through a source.

#include "engine/request/link_source.hpp"

#include <gtest/gtest.h>

#include "engine/failure/download_failure.hpp"
#include "engine/failure/failure_texts.hpp"
#include "engine/task/download.hpp"
#include "engine/task/tests/download_fixture.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/fake_unlocker.hpp"
#include "testing/http_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::engine {
namespace {

using namespace test;

const net::Url kLink = *net::Url::parse("https://host.test/file/abc");

engine::ServiceFault fault(engine::ServiceFaultKind kind, std::string text = {}) {
    return engine::ServiceFault{kind, std::move(text), {}};
}

engine::DownloadFailure refused(engine::ServiceFault f) {
    return engine::fail::Refused{engine::SiteError{engine::SiteErrorKind::Service, "Fakebrid", std::move(f)}};
}

std::expected<LinkSource, engine::DownloadFailure> run_unlock(const std::shared_ptr<FakeUnlocker>& unlocker,
                                                              const std::shared_ptr<RunningDownload>& running,
                                                              std::uint32_t retry_limit = 5,
                                                              platform::CancelToken cancel = {}) {
    platform::RuntimeOptions options;
    options.threads = 0;
    platform::Runtime rt(options);
    auto unlocking = unlock_link(unlocker, kLink, running, cancel, retry_limit);
    auto done = rt.run_on_this_thread(std::move(unlocking));
    EXPECT_TRUE(done.has_value());
    return done ? std::move(*done) : std::unexpected(engine::DownloadFailure(net::fail::Cancelled{}));
}

std::vector<std::string> texts(const RunningDownload& running) {
    std::vector<std::string> out;
    for (const auto& line : running.log) out.push_back(line.text);
    return out;
}

TEST(OnStatus, AReportIsALogLineAndTheServiceDetail) {
    auto running = std::make_shared<RunningDownload>();
    auto status = on_status(running, "Fakebrid");
    status->report("Checking the link", 0.25f);
    status->report("Waiting for the host");
    EXPECT_EQ(texts(*running), (std::vector<std::string>{"Checking the link", "Waiting for the host"}));
    ASSERT_TRUE(running->service);
    EXPECT_EQ(running->service->name, "Fakebrid");
    EXPECT_FALSE(running->service->fraction);
    // Without shared state (a probe that keeps no log) a report goes nowhere and does not fail.
    on_status(nullptr, "Fakebrid")->report("dropped", 0.5f);
}

TEST(UnlockLink, EachOutcomeGivesWhatTheFirstRequestFetches) {
    struct Case {
        const char* name;
        std::vector<UnlockOutcome> outcomes;
        std::uint32_t retry_limit;
        std::expected<std::string, engine::DownloadFailure> fetched;  // the address, or the failure
        std::size_t calls;
    };
    UnlockedLink unlocked = unlocked_at("https://cdn.test/real.bin", {{"Authorization", "Bearer k"}});
    unlocked.name = "real.bin";
    unlocked.max_connections = 2;
    const std::vector<Case> cases = {
        {"unlocked", {unlocked}, 5, "https://cdn.test/real.bin", 1},
        {"not handled", {NotHandled{}}, 5, kLink.serialize(), 1},
        {"a fault",
         {fault(engine::ServiceFaultKind::FileUnavailable)},
         5,
         std::unexpected(refused(fault(engine::ServiceFaultKind::FileUnavailable))),
         1},
        {"a fault without a wait is not asked again",
         {fault(engine::ServiceFaultKind::Other, "no"), unlocked},
         5,
         std::unexpected(refused(fault(engine::ServiceFaultKind::Other, "no"))),
         1},
        {"a host down is asked again",
         {fault(engine::ServiceFaultKind::HostDown), unlocked},
         5,
         "https://cdn.test/real.bin",
         2},
        {"within the retry limit",
         {fault(engine::ServiceFaultKind::ServiceDown)},
         2,
         std::unexpected(refused(fault(engine::ServiceFaultKind::ServiceDown))),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto unlocker = std::make_shared<FakeUnlocker>(c.outcomes);
        unlocker->reports = {{"Asking Fakebrid", 0.5f}};
        auto running = std::make_shared<RunningDownload>();
        const auto got = run_unlock(unlocker, running, c.retry_limit);
        EXPECT_EQ(unlocker->links(), std::vector<std::string>(c.calls, kLink.serialize()));
        EXPECT_FALSE(running->service);  // cleared whatever the outcome
        EXPECT_EQ(texts(*running).front(), "Asking Fakebrid");
        if (!c.fetched) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), c.fetched.error());
            continue;
        }
        ASSERT_TRUE(got) << got.error();
        EXPECT_EQ(got->address.serialize(), *c.fetched);
        EXPECT_EQ(got->unlocked, *c.fetched != kLink.serialize());
        if (got->unlocked) {
            EXPECT_EQ(got->headers, unlocked.headers);
            EXPECT_EQ(got->name, "real.bin");
            EXPECT_EQ(got->max_connections, 2U);
            EXPECT_TRUE(has_line(texts(*running), "Fakebrid unlocked the link: https://cdn.test/real.bin"));
        }
    }
}

TEST(UnlockLink, AStoppedDownloadDoesNotAsk) {
    auto unlocker = std::make_shared<FakeUnlocker>(std::vector<UnlockOutcome>{NotHandled{}});
    platform::CancelToken cancel;
    cancel.cancel();
    const auto got = run_unlock(unlocker, std::make_shared<RunningDownload>(), 5, cancel);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), engine::DownloadFailure(net::fail::Cancelled{}));
    EXPECT_TRUE(unlocker->links().empty());
}

using LinkSourceDownload = ServedDownloadTest;

TEST_F(LinkSourceDownload, TheDownloadFetchesTheUnlockedAddressWithItsHeaders) {
    const std::string data = random_bytes(200000);
    testing::TestReply file;
    file.body = data;
    server->route("/real.bin", file);
    auto unlocker = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{unlocked_at(server->url("/real.bin"), {{"X-Token", "abc"}})});
    auto options = quick_options();
    options.unlocker = unlocker;
    const auto dest = dir.path() / "file.bin";
    auto handle = spawn_download(runtime, target_for(server->url("/link"), dest), options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_EQ(unlocker->links(), std::vector<std::string>{server->url("/link")});
    EXPECT_EQ(server->hits("/link"), 0U);
    EXPECT_NE(server->request_heads().at(0).find("X-Token: abc"), std::string::npos);
    EXPECT_TRUE(has_line(log_texts(handle), "Fakebrid unlocked the link: " + server->url("/real.bin")));
}

TEST_F(LinkSourceDownload, TheItemsOwnHeadersStayWithTheLinksHost) {
    const std::string data = random_bytes(100000);
    testing::TestReply file;
    file.body = data;
    server->route("/real.bin", file);
    // The link names this computer as "localhost", the service's address as 127.0.0.1: two hosts.
    std::string link = server->url("/link");
    link.replace(link.find("127.0.0.1"), 9, "localhost");
    auto unlocker = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{unlocked_at(server->url("/real.bin"), {{"X-Token", "abc"}})});
    auto options = quick_options();
    options.unlocker = unlocker;
    const auto dest = dir.path() / "own.bin";
    auto target = target_for(link, dest);
    target.headers = {{"X-Site-Login", "user-secret"}};
    auto handle = spawn_download(runtime, target, options);
    auto result = wait_for(runtime, handle);
    ASSERT_TRUE(result) << result.error();
    EXPECT_TRUE(read_file(dest) == data);
    for (const std::string& head : server->request_heads()) {
        EXPECT_EQ(head.find("user-secret"), std::string::npos) << head;
        EXPECT_NE(head.find("X-Token: abc"), std::string::npos) << head;
    }
}

TEST_F(LinkSourceDownload, NotHandledFetchesTheLinkAndAFaultFailsTheDownload) {
    testing::TestReply file;
    file.body = "direct";
    server->route("/link", file);
    auto options = quick_options();
    options.unlocker = std::make_shared<FakeUnlocker>(std::vector<UnlockOutcome>{NotHandled{}});
    auto direct =
        spawn_download(runtime, target_for(server->url("/link"), dir.path() / "direct.bin"), options);
    auto fetched = wait_for(runtime, direct);
    ASSERT_TRUE(fetched) << fetched.error();
    EXPECT_EQ(read_file(dir.path() / "direct.bin"), "direct");

    options.unlocker = std::make_shared<FakeUnlocker>(
        std::vector<UnlockOutcome>{fault(engine::ServiceFaultKind::Other, "the file is gone from the host")});
    auto failing =
        spawn_download(runtime, target_for(server->url("/link"), dir.path() / "failed.bin"), options);
    auto failed = wait_for(runtime, failing);
    ASSERT_FALSE(failed);
    const engine::DownloadFailure expected =
        refused(fault(engine::ServiceFaultKind::Other, "the file is gone from the host"));
    EXPECT_EQ(failed.error(), expected);
    EXPECT_TRUE(engine::failure_log_text(failed.error()).starts_with("Fakebrid: "))
        << engine::failure_log_text(failed.error());
    EXPECT_EQ(server->hits("/link"), 1U);
}

}  // namespace
}  // namespace kzo::engine

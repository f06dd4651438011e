/*
 * Gives each test its own fake HTTP server and a client whose endpoints lie below the server's
 * address and whose sleeps run on a clock moved by hand. A test picks its account with use(), then
 * start() runs one unlock on another thread and hands back a future. Meanwhile the test's thread
 * calls wait_then_advance() to take the flow through its waits, and reads the recorded progress
 * under a lock.
 */
#pragma once
// A debrid client against our fake of the services on loopback, with its waits on a FakeClock.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "debrid/lib/frame.hpp"
#include "debrid/lib/tests/fake_time.hpp"
#include "debrid/lib/tests/run.hpp"
#include "debrid/lib/unlock.hpp"
#include "engine/failure/records.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::debrid::test {

using namespace std::chrono_literals;

using kzo::testing::reply;

class Reports final : public engine::UnlockStatus {
  public:
    void report(std::string text, std::optional<float> fraction) override {
        // One lock covers both pushes, so entry i of texts_ and entry i of fractions_ come from
        // the same report.
        std::lock_guard lock(mutex_);
        texts_.push_back(std::move(text));
        fractions_.push_back(fraction);
    }
    std::vector<std::string> texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }
    std::vector<std::optional<float>> fractions() {
        std::lock_guard lock(mutex_);
        return fractions_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<std::optional<float>> fractions_;
};

// An outcome that holds no fault gives one of kind Other, so a test can compare fields without a
// null check.
inline engine::ServiceFault fault_of(const engine::UnlockOutcome& outcome) {
    const auto* f = std::get_if<engine::ServiceFault>(&outcome);
    return f ? *f : engine::ServiceFault{engine::ServiceFaultKind::Other, "not a fault", std::nullopt};
}

class ServiceFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        auto started = testing::HttpTestServer::start();
        ASSERT_TRUE(started) << started.error();
        server = std::move(*started);
        client = build_debrid_client(endpoints_below(server->url("")), engine::DownloadOptions{}, clock,
                                     sleeps.sleeper());
    }
    // Has to come before start(): account is null until then, and the unlocker is built from it.
    void use(ServiceKind service, Credential credential) {
        account = std::make_shared<ServiceAccount>(AccountConfig{std::move(credential), 7, service}, client);
    }
    std::future<engine::UnlockOutcome> start(net::Url link, platform::CancelToken cancel = {}) {
        return start_with(std::move(link), reports, std::move(cancel));
    }
    // The same, its reports going to `status`.
    std::future<engine::UnlockOutcome> start_with(net::Url link, std::shared_ptr<engine::UnlockStatus> status,
                                                  platform::CancelToken cancel = {}) {
        auto unlocker = std::make_shared<AccountUnlocker>(account);
        return loop.background(
            [unlocker, status, cancel, link] { return unlocker->unlock(link, status, cancel); });
    }
    // Once `path` has had `hits` requests and the flow sleeps, moves the clock on by `step`.
    void wait_then_advance(std::string_view path, std::size_t hits, std::chrono::milliseconds step) {
        // Moving the clock before the flow sleeps would leave the next sleep its full length, so
        // the sleeper is awaited first.
        ASSERT_TRUE(testing::eventually([&] { return server->hits(path) == hits; })) << path;
        ASSERT_TRUE(clock.wait_for_waiters(1, 10s));
        clock.advance(step);
    }
    std::optional<std::string> header_of(std::size_t request, std::string_view name) {
        return testing::head_header(server->request_heads().at(request), name);
    }

    // Members die in reverse order, so the loop outlives the client and the server; sleeps is
    // built from clock and must follow it.
    Loop loop;
    platform::FakeClock clock;
    FakeSleeps sleeps{clock};
    std::unique_ptr<testing::HttpTestServer> server;
    std::shared_ptr<DebridClient> client;
    std::shared_ptr<ServiceAccount> account;
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

}  // namespace kzo::debrid::test

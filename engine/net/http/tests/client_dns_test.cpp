// A client's DNS: the threads its chosen servers' look-ups run on start with the first look-up and end
// once the client and the runtime's holder have both let go; a look-up still waiting as the holder stops
// ends with its client, and one asked after the stop fails at once.
#include "engine/net/http/client_dns.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include "engine/net/dns/lookup_runtime.hpp"
#include "platform/runtime/runtime.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/eventually.hpp"
#include "testing/thread_names.hpp"

namespace kzo::net {
namespace {

using testing::DnsServerWay;
using testing::DnsTestServer;
using testing::threads_named;

constexpr const char* kLookupThreads = "kzo-dns";  // "kzo-dns-0" and the blocking "kzo-dns-sys-<n>"

std::unique_ptr<DnsTestServer> dns_server() {
    auto started = DnsTestServer::start(DnsServerWay::Tcp);
    EXPECT_TRUE(started.has_value()) << (started ? "" : started.error());
    if (!started) return nullptr;
    (*started)->set_record("files.test", {asio::ip::make_address("127.0.0.9")});
    return std::move(*started);
}

std::expected<std::vector<asio::ip::tcp::endpoint>, EngineResolveError> look_up(
    const EngineResolver& resolver, std::string host) {
    platform::Runtime runtime{"t-client-dns", 0};
    auto result = runtime.run_on_this_thread(resolver.resolve(std::move(host)));
    if (!result) std::rethrow_exception(result.error());
    return std::move(*result);
}

bool threads_back_to(std::size_t count) {
    return kzo::testing::eventually([&] { return threads_named(kLookupThreads) == count; });
}

struct HolderCase {
    const char* name;
    bool system_dns;      // the system's DNS: libcurl asks it, no resolver
    bool holder_runtime;  // the settings carry a holder's runtime; else the client makes its own
};

TEST(ClientDns, LookUpThreadsStartWithTheFirstLookUpAndEndWithTheirLastHolder) {
    const HolderCase cases[] = {
        {"the holder's runtime", false, true},
        {"the client's own runtime", false, false},
        {"the system's DNS", true, false},
    };
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto server = dns_server();
        ASSERT_TRUE(server);
        const std::size_t before = threads_named(kLookupThreads);
        ConnectionSettings settings;
        if (!c.system_dns)
            settings.dns = DnsChoice{PlainDns{{server->endpoint()}}, DnsName::named("Test DNS"), false};
        if (c.holder_runtime) settings.lookups = std::make_shared<LookupRuntime>();
        auto dns = std::make_unique<ClientDns>(settings);
        auto resolver = dns->resolver(443);
        EXPECT_EQ(threads_named(kLookupThreads), before) << "a thread before any look-up";
        if (c.system_dns) {
            EXPECT_FALSE(resolver);
            continue;
        }
        ASSERT_TRUE(resolver);
        auto answer = look_up(*resolver, "files.test");
        ASSERT_TRUE(answer) << answer.error().text();
        ASSERT_EQ(answer->size(), 1u);
        EXPECT_EQ(answer->front().address(), asio::ip::make_address("127.0.0.9"));
        // One task thread and two blocking ones, each named as it starts.
        EXPECT_TRUE(kzo::testing::eventually([&] { return threads_named(kLookupThreads) == before + 3; }));

        // The holder lets go first: the client still looks up through the runtime it was handed.
        settings.lookups.reset();
        auto again = look_up(*resolver, "files.test");
        EXPECT_TRUE(again) << again.error().text();
        EXPECT_EQ(threads_named(kLookupThreads), before + 3);

        resolver.reset();
        dns.reset();
        EXPECT_TRUE(threads_back_to(before)) << "the look-up threads outlived their last holder";
    }
}

TEST(ClientDns, ALookUpWaitingAsItsHolderStopsEndsWithItsClientAndLaterOnesFailAtOnce) {
    auto server = dns_server();
    ASSERT_TRUE(server);
    server->set_hanging(true);
    const std::size_t before = threads_named(kLookupThreads);
    ConnectionSettings settings;
    settings.dns = DnsChoice{PlainDns{{server->endpoint()}}, DnsName::named("Test DNS"), false};
    settings.lookups = std::make_shared<LookupRuntime>();
    ClientDns dns(settings);
    auto resolver = dns.resolver(443);
    ASSERT_TRUE(resolver);

    // The client's own runtime, with a look-up that waits for the silent server.
    auto client_runtime = std::make_unique<platform::Runtime>("t-client", 1);
    std::atomic<bool> ended = false;
    auto waiting = [](std::shared_ptr<const EngineResolver> r,
                      std::atomic<bool>& done) -> asio::awaitable<void> {
        auto lookup = r->resolve("files.test");
        auto answer = co_await std::move(lookup);
        (void)answer;
        done = true;
    };
    client_runtime->spawn(waiting(resolver, ended));
    // The resolver's build has run on the look-up threads; its query then waits on the client's.
    ASSERT_TRUE(kzo::testing::eventually([&] { return threads_named(kLookupThreads) == before + 3; }));

    settings.lookups->stop();
    EXPECT_TRUE(threads_back_to(before)) << "the stop left look-up threads running";
    // The client goes with its look-up still waiting: the look-up's hold on the runtime goes with it.
    client_runtime.reset();
    EXPECT_FALSE(ended);

    auto late = look_up(*resolver, "other.test");
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().text(), "couldn't look up other.test with Test DNS: the program is closing");
    EXPECT_EQ(threads_named(kLookupThreads), before);
}

}  // namespace
}  // namespace kzo::net

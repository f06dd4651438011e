// The engine's resolver: fixed addresses, local names, the time-out, the adapter filter, the avoided
// family, the connection race on loopback addresses and the remembered winner.
#include "engine/net/dns/dns_engine_resolver.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/co_spawn.hpp>
#include <asio/use_awaitable.hpp>

#include <fstream>

#include "platform/runtime/runtime.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::net {
namespace {

using testing::DnsServerWay;
using testing::DnsTestServer;

asio::ip::address ip(const char* text) {
    return asio::ip::make_address(text);
}

// A raw IPv4 listener on (address, port); port 0 picks one.
int listen_on(const char* address, std::uint16_t& port, int backlog) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    auto bytes = ip(address).to_v4().to_bytes();
    std::memcpy(&in.sin_addr, bytes.data(), 4);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || ::listen(fd, backlog) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof in;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&in), &length);
    port = ntohs(in.sin_port);
    return fd;
}

// Fills a backlog-0 listener's queue so that further connects to it hang (their SYNs are dropped).
std::vector<int> fill_queue(std::uint16_t port, const char* address) {
    std::vector<int> held;
    for (int i = 0; i < 3; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in in{};
        in.sin_family = AF_INET;
        in.sin_port = htons(port);
        auto bytes = ip(address).to_v4().to_bytes();
        std::memcpy(&in.sin_addr, bytes.data(), 4);
        ::connect(fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
        held.push_back(fd);
    }
    ::usleep(100000);
    return held;
}

class EngineResolverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        forget_race_winners();
        std::ofstream(hosts_.path() / "hosts") << "";
        tuning_.dns.hosts_file = (hosts_.path() / "hosts").string();
        tuning_.race_limit = std::chrono::milliseconds(800);
        tuning_.clock = &clock_;
    }

    std::unique_ptr<DnsTestServer> server() {
        auto started = DnsTestServer::start(DnsServerWay::Tcp);
        EXPECT_TRUE(started.has_value());
        return std::move(*started);
    }

    DnsChoice choice_for(const DnsTestServer& s) {
        return {PlainDns{{s.endpoint()}}, DnsName::named("Test DNS"), false};
    }

    std::expected<std::vector<asio::ip::tcp::endpoint>, EngineResolveError> resolve(const EngineResolver& r,
                                                                                    std::string host) {
        auto result = runtime_.run_on_this_thread(r.resolve(std::move(host)));
        if (!result) std::rethrow_exception(result.error());
        return std::move(*result);
    }

    static IpList addresses(const std::vector<asio::ip::tcp::endpoint>& endpoints) {
        IpList out;
        for (const auto& e : endpoints) {
            EXPECT_EQ(e.port(), 0);
            out.push_back(e.address());
        }
        return out;
    }

    testing::TempDir hosts_{"dns-hosts"};
    platform::FakeClock clock_;
    EngineResolverTuning tuning_;
    platform::Runtime runtime_{"t-res", 0};
};

TEST_F(EngineResolverTest, FixedAddressesAskNoDns) {
    auto s = server();
    s->set_hanging(true);
    EngineResolver resolver(runtime_, {{"files.example", {ip("127.0.0.9")}}}, 443, choice_for(*s), {}, {},
                            std::nullopt, tuning_);
    auto answer = resolve(resolver, "files.example");
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    EXPECT_EQ(addresses(*answer), IpList{ip("127.0.0.9")});
    EXPECT_EQ(s->queries(), 0);
    EXPECT_EQ(recorded_answer("FILES.example"), IpList{ip("127.0.0.9")});
}

TEST_F(EngineResolverTest, LocalNamesGoToTheSystem) {
    auto s = server();
    s->set_hanging(true);
    EngineResolver resolver(runtime_, {}, 443, choice_for(*s), {}, {}, std::nullopt, tuning_);
    auto answer = resolve(resolver, "localhost");
    ASSERT_TRUE(answer.has_value()) << answer.error().text();
    EXPECT_FALSE(answer->empty());
    EXPECT_EQ(s->queries(), 0);
}

TEST_F(EngineResolverTest, ChosenServersAnswerAndTheirBuildIsShared) {
    auto s = server();
    s->set_record("one.example.test", {ip("127.0.0.5")});
    EngineResolver resolver(runtime_, {}, 443, choice_for(*s), {}, {}, std::nullopt, tuning_);
    // Several queries at once before anything was built.
    auto together = [&]() -> asio::awaitable<int> {
        auto executor = co_await asio::this_coro::executor;
        auto a = asio::co_spawn(executor, resolver.resolve("one.example.test"), asio::use_awaitable);
        auto b = asio::co_spawn(executor, resolver.resolve("one.example.test"), asio::use_awaitable);
        int good = 0;
        auto first = co_await std::move(a);
        auto second = co_await std::move(b);
        good += first.has_value() ? 1 : 0;
        good += second.has_value() ? 1 : 0;
        co_return good;
    };
    auto both = runtime_.run_on_this_thread(together());
    ASSERT_TRUE(both.has_value());
    EXPECT_EQ(*both, 2);
    auto missing = resolve(resolver, "two.example.test");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().text(), "Test DNS says two.example.test doesn't exist");
}

TEST_F(EngineResolverTest, HangingLookupEndsAtNineTenthsOfTheTimeOut) {
    auto s = server();
    s->set_hanging(true);
    EngineResolver resolver(runtime_, {}, 443, choice_for(*s), {}, {}, std::chrono::seconds(1), tuning_);
    EXPECT_EQ(resolver.timeout(), std::chrono::milliseconds(900));
    auto answer = resolve(resolver, "slow.example.test");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text(), "couldn't look up slow.example.test with Test DNS: no answer in 0.9 s");
}

TEST_F(EngineResolverTest, FailedSetUpIsReportedByEveryQuery) {
    EngineResolver resolver(runtime_, {}, 443, DnsChoice{PlainDns{}, DnsName::named("Mine"), false}, {}, {},
                            std::nullopt, tuning_);
    for (int i = 0; i < 2; ++i) {
        auto answer = resolve(resolver, "a.example.test");
        ASSERT_FALSE(answer.has_value());
        EXPECT_EQ(answer.error().text(), "Mine: no server given");
    }
}

TEST_F(EngineResolverTest, NamedAdapterFailsBeforeAnyDns) {
    auto s = server();
    EngineResolver resolver(runtime_, {}, 443, choice_for(*s), {}, AdapterBinding::named("wlan3"),
                            std::nullopt, tuning_);
    auto answer = resolve(resolver, "a.example.test");
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().text(), "the network adapter wlan3 is not connected");
    EXPECT_EQ(s->queries(), 0);
}

TEST_F(EngineResolverTest, AvoidedFamilyIsLeftOutUnlessItIsAllThereIs) {
    std::uint16_t closed = 0;
    ::close(listen_on("127.0.0.1", closed, 1));
    EngineResolver base(
        runtime_, {{"mixed.test", {ip("127.0.0.2"), ip("::1"), ip("127.0.0.3")}}, {"v6.test", {ip("::1")}}},
        closed, DnsChoice{}, {}, {}, std::nullopt, tuning_);
    auto resolver = base.with_avoided_families(
        {{"mixed.test", IpFamily::V4}, {"mixed.test", IpFamily::V6}, {"v6.test", IpFamily::V6}});
    auto mixed = resolve(resolver, "mixed.test");
    ASSERT_TRUE(mixed.has_value());
    EXPECT_EQ(addresses(*mixed), (IpList{ip("127.0.0.2"), ip("127.0.0.3")}));  // all refuse: order kept
    auto only = resolve(resolver, "v6.test");
    ASSERT_TRUE(only.has_value());
    EXPECT_EQ(addresses(*only), IpList{ip("::1")});
    auto untouched = resolve(base, "mixed.test");
    EXPECT_EQ(addresses(*untouched).size(), 3u);
}

TEST_F(EngineResolverTest, RaceWinnerGoesFirstAndIsRemembered) {
    std::uint16_t port = 0;
    int hanging = listen_on("127.0.0.2", port, 0);
    ASSERT_GE(hanging, 0);
    auto held = fill_queue(port, "127.0.0.2");
    int accepting = listen_on("127.0.0.3", port, 16);
    ASSERT_GE(accepting, 0);
    EngineResolver resolver(runtime_, {{"race.test", {ip("127.0.0.2"), ip("127.0.0.3"), ip("127.0.0.4")}}},
                            port, DnsChoice{}, {}, {}, std::nullopt, tuning_);
    auto first = resolve(resolver, "race.test");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(addresses(*first), (IpList{ip("127.0.0.3"), ip("127.0.0.2"), ip("127.0.0.4")}));

    ::close(accepting);  // now only the memory can put .3 first
    clock_.advance(std::chrono::seconds(200));
    auto remembered = resolve(resolver, "race.test");
    EXPECT_EQ(addresses(*remembered), (IpList{ip("127.0.0.3"), ip("127.0.0.2"), ip("127.0.0.4")}));

    clock_.advance(std::chrono::seconds(299));  // renewed at the reuse, so still young
    EXPECT_EQ(addresses(*resolve(resolver, "race.test")).front(), ip("127.0.0.3"));

    clock_.advance(std::chrono::seconds(301));
    auto raced_again = resolve(resolver, "race.test");
    EXPECT_EQ(addresses(*raced_again), (IpList{ip("127.0.0.2"), ip("127.0.0.3"), ip("127.0.0.4")}));
    for (int fd : held) ::close(fd);
    ::close(hanging);
}

TEST_F(EngineResolverTest, AnswerMeetsTheAdapter) {
    BoundAdapter v6{"tun0", "tun0", 5, std::nullopt, ip("2001:db8::1").to_v6(), false};
    EngineResolver resolver(runtime_, {{"far.test", {ip("192.0.2.1")}}, {"near.test", {ip("127.0.0.1")}}},
                            443, DnsChoice{}, {}, AdapterBinding::bound(v6), std::nullopt, tuning_);
    auto far = resolve(resolver, "far.test");
    ASSERT_FALSE(far.has_value());
    EXPECT_EQ(far.error().text(),
              "192.0.2.1 can't be reached through tun0: it has no address of that kind (IPv4 or IPv6)");
    EXPECT_TRUE(resolve(resolver, "near.test").has_value());  // this computer is not bound
}

TEST(PickIpFamily, SwitchRefusedAndStay) {
    record_answer("Dual.Example", {ip("192.0.2.1"), ip("2001:db8::1")});
    auto pick = [](const char* host, const char* failed, const AdapterBinding& binding) {
        return pick_ip_family(std::make_pair(std::string(host), ip(failed)), binding);
    };
    auto switched = pick("DUAL.example", "2001:db8::1", {});
    EXPECT_EQ(switched.kind, FamilyPick::Kind::Switch);
    EXPECT_EQ(switched.host, "dual.example");
    EXPECT_EQ(switched.failed, IpFamily::V6);

    BoundAdapter v6{"tun0", "tun0", 5, std::nullopt, ip("2001:db8::9").to_v6(), false};
    auto refused = pick("dual.example", "2001:db8::1", AdapterBinding::bound(v6));
    EXPECT_EQ(refused.kind, FamilyPick::Kind::Refused);
    EXPECT_EQ(refused.text,
              "dual.example refused over IPv6; its IPv4 addresses can't be reached through tun0");

    EXPECT_EQ(pick("dual.example", "2001:db8::2", {}).kind, FamilyPick::Kind::Stay);  // not in the answer
    EXPECT_EQ(pick("unknown.example", "192.0.2.1", {}).kind, FamilyPick::Kind::Stay);
    EXPECT_EQ(pick_ip_family(std::nullopt, {}).kind, FamilyPick::Kind::Stay);
}

}  // namespace
}  // namespace kzo::net

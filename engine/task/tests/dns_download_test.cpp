// A download looks its host up the way the user's DNS choice says: our DNS server on loopback answers a
// made-up name over TCP, TLS or HTTPS and the file lands; a failing choice, or the system's DNS, fails with
// the lookup's own words. Each case runs in a fresh network namespace with only its loopback, so the system's
// resolver and anything else off this computer can't be reached. The threads those look-ups run on belong
// to the holder of the connection choices and end with it.

#include <gtest/gtest.h>

#include <asio/ip/udp.hpp>

#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <expected>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/failure/failure_texts.hpp"
#include "engine/net/dns/server_memory.hpp"
#include "engine/net/failure.hpp"
#include "engine/task/network_options.hpp"
#include "engine/task/tests/download_support.hpp"
#include "testing/dns_test_server.hpp"
#include "testing/eventually.hpp"
#include "testing/http_test_server.hpp"
#include "testing/installed.hpp"
#include "testing/temp_dir.hpp"
#include "testing/thread_names.hpp"
#include "testing/tinyproxy_server.hpp"

namespace kzo::engine {
namespace {

namespace fs = std::filesystem;
using namespace test;
using testing::DnsServerWay;
using testing::DnsTestCertificate;
using testing::DnsTestServer;
using testing::HttpTestServer;
using testing::TestReply;

// Runs `body` on a thread of its own inside a new network namespace whose loopback is up; the reason when
// that can't be made.
std::optional<std::string> in_loopback_namespace(const std::function<void()>& body) {
    std::optional<std::string> skip;
    std::thread worker([&] {
        if (geteuid() != 0) {
            skip = "network namespaces need root";
            return;
        }
        if (unshare(CLONE_NEWNET) != 0) {
            skip = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return;
        }
        if (std::system("ip link set lo up >/dev/null 2>&1") != 0) {
            skip = "ip link set lo up failed (iproute2 missing?)";
            return;
        }
        body();
    });
    worker.join();
    return skip;
}

const DnsTestCertificate& certificate() {
    static auto made = DnsTestCertificate::make();
    if (!made) ADD_FAILURE() << made.error();
    return *made;
}

enum class Dns { System, Tcp, Tls, Https, Closed, NotHttps, HttpsClosed };

struct Case {
    const char* name;
    Dns dns;
    bool known = true;          // the server has a record for the host
    bool browser_like = false;  // through the browser-imitating client
    bool proxied = false;       // through an HTTP proxy named "proxy.test", which our DNS knows
    // The download's failure ("{port}": the closed port); empty: the file lands.
    std::string failure;
    std::string host = "made-up.test";
    bool hanging = false;  // the server takes the queries and never answers
};

// A label longer than DNS allows: the system refuses it before it asks any server.
const std::string kOverlongHost = std::string(64, 'x') + ".test";

net::DnsChoice choice_for(Dns dns, const DnsTestServer* server, std::uint16_t closed_port) {
    const auto loopback = asio::ip::make_address("127.0.0.1");
    switch (dns) {
        case Dns::System:
            return {};
        case Dns::Tcp:
            return {net::PlainDns{{server->endpoint()}}, net::DnsName::named("Test DNS"), false};
        case Dns::Tls:
            return {net::TlsDns{"dns.test", {server->endpoint()}}, net::DnsName::named("Test DNS"), false};
        case Dns::Https:
            return {net::HttpsDns{"https://dns.test:" + std::to_string(server->port()) + "/dns-query",
                                  {loopback}},
                    net::DnsName::named("Test DNS"), false};
        case Dns::Closed:
            return {net::PlainDns{{asio::ip::tcp::endpoint(loopback, closed_port)}},
                    net::DnsName::named("Test DNS"), false};
        case Dns::NotHttps:
            return {net::HttpsDns{"http://dns.test/dns-query", {loopback}}, net::DnsName::named("Test DNS"),
                    false};
        case Dns::HttpsClosed:
            return {
                net::HttpsDns{"https://dns.test:" + std::to_string(closed_port) + "/dns-query", {loopback}},
                net::DnsName::named("Test DNS"), false};
    }
    return {};
}

DnsServerWay way_of(Dns dns) {
    return dns == Dns::Tls ? DnsServerWay::Tls : dns == Dns::Https ? DnsServerWay::Https : DnsServerWay::Tcp;
}

// A port nothing listens on: one the system handed out and took back.
std::uint16_t closed_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
    return acceptor.local_endpoint().port();
}

void run_case(const Case& c) {
    std::unique_ptr<DnsTestServer> dns;
    if (c.dns != Dns::System && c.dns != Dns::Closed && c.dns != Dns::NotHttps && c.dns != Dns::HttpsClosed) {
        auto started = DnsTestServer::start(way_of(c.dns), c.dns == Dns::Tcp ? nullptr : &certificate());
        ASSERT_TRUE(started) << started.error();
        dns = std::move(*started);
        if (c.known)
            dns->set_record(c.proxied ? "proxy.test" : "made-up.test", {asio::ip::make_address("127.0.0.1")});
    }
    std::optional<testing::TinyproxyServer> proxy;
    if (c.proxied) {
        auto started = testing::TinyproxyServer::start();
        ASSERT_TRUE(started) << started.error();
        proxy.emplace(std::move(*started));
    }
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(700 * 1024, 5);
    TestReply reply;
    reply.body = data;
    reply.ranges = true;
    (*server)->route("/f", reply);

    platform::Runtime runtime{"dns-dl", 0};
    testing::TempDir dir{"dns-download"};
    auto options = quick_options();
    options.connections = 3;
    options.retry_limit = 0;
    options.browser_like = c.browser_like;
    if (c.hanging) {
        dns->set_hanging(true);
        options.connection.connect_timeout = std::chrono::seconds(1);  // the look-up gets 0.9 s of it
    }
    const std::uint16_t closed = closed_port();
    options.connection.dns = choice_for(c.dns, dns.get(), closed);
    options.connection.ca_file = certificate().ca.string();
    const fs::path dest = dir.path() / "f.bin";
    std::string address = "http://" + c.host + ":" + std::to_string((*server)->port()) + "/f";
    if (proxy) {
        // The proxy is looked up here; the address it takes to the server needs no lookup.
        options.connection.proxy = net::ManualProxy{"http://proxy.test:" + std::to_string(proxy->port()),
                                                    std::nullopt, "", true, true};
        address = (*server)->url("/f");
    }
    auto handle = spawn_download(runtime, target_for(address, dest), options);
    auto result = wait_for(runtime, handle);
    if (c.failure.empty()) {
        ASSERT_TRUE(result) << result.error();
        EXPECT_TRUE(read_file(dest) == data);
        EXPECT_GE(dns->queries(), 2);  // A and AAAA, asked of our server
    } else {
        ASSERT_FALSE(result);
        std::string failure = c.failure;
        if (auto at = failure.find("{port}"); at != std::string::npos)
            failure.replace(at, 6, std::to_string(closed));
        EXPECT_EQ(engine::failure_log_text(result.error()), failure);
        EXPECT_EQ((*server)->hits("/f"), 0u);
        EXPECT_FALSE(fs::exists(dest));
    }
}

TEST(DnsChoiceDownload, TheHostIsLookedUpTheWayTheChoiceSays) {
    const Case cases[] = {
        {"plain DNS", Dns::Tcp, true, false, false, ""},
        {"DNS over TLS", Dns::Tls, true, false, false, ""},
        {"DNS over HTTPS", Dns::Https, true, false, false, ""},
        {"browser-like, DNS over HTTPS", Dns::Https, true, true, false, ""},
        {"through a proxy, plain DNS", Dns::Tcp, true, false, true, ""},
        {"no such name", Dns::Tcp, false, false, false,
         "cannot connect to the server (Test DNS says made-up.test doesn't exist)"},
        {"server unreachable", Dns::Closed, true, false, false,
         "cannot connect to the server (couldn't look up made-up.test with Test DNS: 127.0.0.1:{port}: "
         "Connection "
         "refused)"},
        // The DNS-over-HTTPS server's address is the user's own, shown with the reason.
        {"DNS over HTTPS at an http:// address", Dns::NotHttps, true, false, false,
         "cannot connect to the server (Test DNS: http://dns.test/dns-query: not an https:// address)"},
        {"DNS over HTTPS unreachable", Dns::HttpsClosed, true, false, false,
         "cannot connect to the server (couldn't look up made-up.test with Test DNS: "
         "127.0.0.1:{port}: Connection refused)"},
        {"the system's DNS", Dns::System, true, false, false,
         "cannot connect to the server (couldn't look up " + kOverlongHost +
             " with the system's DNS: Name or service not known)",
         kOverlongHost},
        // The look-up ends at its own limit, before the server's tries are all spent.
        {"a server that never answers", Dns::Tcp, true, false, false,
         "cannot connect to the server (couldn't look up made-up.test with Test DNS: no answer in 0.9 s)",
         "made-up.test", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.proxied && !testing::TinyproxyServer::installed()) {
            if (testing::servers_required()) ADD_FAILURE() << "tinyproxy is required (KZO_REQUIRE_SERVERS=1)";
            continue;
        }
        auto skip = in_loopback_namespace([&] { run_case(c); });
        if (skip) {
            if (testing::servers_required()) FAIL() << *skip;
            GTEST_SKIP() << *skip;
        }
    }
}

// The system's DNS as this computer's resolver settings name it, played inside the test's namespace: each
// name server's address is put on the loopback, and every query sent to it over UDP is counted and refused.
class SystemDnsWatch {
  public:
    static std::expected<std::unique_ptr<SystemDnsWatch>, std::string> start() {
        std::vector<asio::ip::address> servers;
        std::ifstream conf("/etc/resolv.conf");
        for (std::string word; conf >> word;) {
            if (word != "nameserver" || !(conf >> word)) continue;
            std::error_code bad;
            const auto address = asio::ip::make_address(word, bad);
            if (!bad) servers.push_back(address);
        }
        // Without a name server line the system asks this computer.
        if (servers.empty()) servers.push_back(asio::ip::make_address("127.0.0.1"));
        std::unique_ptr<SystemDnsWatch> watch(new SystemDnsWatch);
        watch->stop_fd_ = eventfd(0, EFD_CLOEXEC);
        for (const auto& server : servers) {
            const std::string on_lo = server.is_v4()
                                          ? "ip addr add " + server.to_string() + "/32 dev lo"
                                          : "ip -6 addr add " + server.to_string() + "/128 dev lo nodad";
            if (!server.is_loopback() && std::system((on_lo + " >/dev/null 2>&1").c_str()) != 0)
                return std::unexpected("cannot put " + server.to_string() + " on the loopback");
            const int fd = ::socket(server.is_v4() ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            const asio::ip::udp::endpoint at(server, 53);
            if (fd < 0 || ::bind(fd, at.data(), static_cast<socklen_t>(at.size())) != 0)
                return std::unexpected("cannot listen on " + server.to_string() +
                                       " port 53: " + std::strerror(errno));
            watch->sockets_.push_back(fd);
        }
        watch->thread_ = std::thread([w = watch.get()] { w->serve(); });
        return watch;
    }
    ~SystemDnsWatch() {
        const std::uint64_t one = 1;
        if (::write(stop_fd_, &one, sizeof one) < 0) {
        }
        if (thread_.joinable()) thread_.join();
        for (int fd : sockets_) ::close(fd);
        ::close(stop_fd_);
    }
    int queries() const { return queries_; }

  private:
    SystemDnsWatch() = default;
    void serve() {
        std::vector<pollfd> waits{{stop_fd_, POLLIN, 0}};
        for (int fd : sockets_) waits.push_back({fd, POLLIN, 0});
        while (::poll(waits.data(), waits.size(), -1) >= 0 && !(waits[0].revents & POLLIN)) {
            for (std::size_t i = 1; i < waits.size(); ++i) {
                if (!(waits[i].revents & POLLIN)) continue;
                unsigned char query[512];
                sockaddr_storage from{};
                socklen_t from_size = sizeof from;
                const ssize_t got = ::recvfrom(waits[i].fd, query, sizeof query, 0,
                                               reinterpret_cast<sockaddr*>(&from), &from_size);
                if (got < 12) continue;
                ++queries_;
                query[2] |= 0x80;                                              // an answer
                query[3] = static_cast<unsigned char>((query[3] & 0xF0) | 5);  // refused
                (void)::sendto(waits[i].fd, query, static_cast<std::size_t>(got), 0,
                               reinterpret_cast<const sockaddr*>(&from), from_size);
            }
        }
    }
    int stop_fd_ = -1;
    std::vector<int> sockets_;
    std::thread thread_;
    std::atomic<int> queries_{0};
};

// Chosen servers are the only DNS a download asks: an answer that the family the connection must use
// does not have is the answer still, never a reason to ask the system.
TEST(DnsChoiceDownload, ChosenServersAreNeverLeftForTheSystemsDns) {
    struct SystemCase {
        const char* name;
        bool avoid_ipv4;    // IPv4 failed for the host before
        bool ipv6_adapter;  // an adapter with only an IPv6 address
        bool lands;         // else the download fails without reaching the server
    };
    const SystemCase cases[] = {
        // The answer holds IPv4 only: it is tried all the same.
        {"the host's IPv4 failed before", true, false, true},
        // This computer's IPv4 address can't leave through an IPv6 address.
        {"an IPv6 adapter", false, true, false},
    };
    for (const SystemCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto skip = in_loopback_namespace([&] {
            auto system = SystemDnsWatch::start();
            ASSERT_TRUE(system) << system.error();
            auto dns = DnsTestServer::start(DnsServerWay::Tcp);
            ASSERT_TRUE(dns) << dns.error();
            (*dns)->set_record("made-up.test", {asio::ip::make_address("127.0.0.1")});
            auto server = HttpTestServer::start();
            ASSERT_TRUE(server) << server.error();
            const std::string data = random_bytes(64 * 1024, 11);
            TestReply reply;
            reply.body = data;
            (*server)->route("/f", reply);

            platform::Runtime runtime{"dns-dl", 0};
            testing::TempDir dir{"dns-system"};
            auto options = quick_options();
            options.retry_limit = 0;
            options.connection.dns = {net::PlainDns{{(*dns)->endpoint()}}, net::DnsName::named("Test DNS"),
                                      false};
            if (c.avoid_ipv4)
                net::set_avoided_family(options.connection.avoided_families, "made-up.test",
                                        net::IpFamily::V4);
            if (c.ipv6_adapter) {
                net::BoundAdapter adapter;
                adapter.name = "lo";
                adapter.label = "lo";
                adapter.ipv6 = asio::ip::make_address_v6("::1");
                options.connection.adapter = net::AdapterBinding::bound(adapter);
            }
            const fs::path dest = dir.path() / "f.bin";
            auto handle = spawn_download(
                runtime, target_for("http://made-up.test:" + std::to_string((*server)->port()) + "/f", dest),
                options);
            auto result = wait_for(runtime, handle);
            if (c.lands) {
                ASSERT_TRUE(result) << result.error();
                EXPECT_TRUE(read_file(dest) == data);
            } else {
                ASSERT_FALSE(result);
                EXPECT_EQ((*server)->hits("/f"), 0u);
            }
            EXPECT_GE((*dns)->queries(), 1);
            EXPECT_EQ((*system)->queries(), 0) << "the system's DNS was asked";
        });
        if (skip) {
            if (testing::servers_required()) FAIL() << *skip;
            GTEST_SKIP() << *skip;
        }
    }
}

TEST(DnsChoiceDownload, TheLookUpThreadsEndWithTheHolderOfTheConnectionChoices) {
    auto dns = DnsTestServer::start(DnsServerWay::Tcp);
    ASSERT_TRUE(dns) << dns.error();
    (*dns)->set_record("made-up.test", {asio::ip::make_address("127.0.0.1")});
    auto server = HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    const std::string data = random_bytes(64 * 1024, 9);
    TestReply reply;
    reply.body = data;
    (*server)->route("/f", reply);
    const std::size_t before = testing::threads_named("kzo-dns");

    std::optional<NetworkContext> holder;
    holder.emplace();
    NetworkOptions chosen;
    chosen.dns = {net::PlainDns{{(*dns)->endpoint()}}, net::DnsName::named("Test DNS"), false};
    holder->replace(chosen);
    DownloadOptions options = holder->download_options();
    EXPECT_EQ(options.connection.lookups, holder->lookups());
    EXPECT_EQ(holder->own_request_options().connection.lookups, holder->lookups());
    options.retry_limit = 0;
    options.connection.connect_timeout = std::chrono::milliseconds(5000);
    EXPECT_EQ(testing::threads_named("kzo-dns"), before) << "a look-up thread before any look-up";

    testing::TempDir dir{"dns-holder"};
    const fs::path dest = dir.path() / "f.bin";
    {
        platform::Runtime runtime{"dns-dl", 0};
        auto handle = spawn_download(
            runtime, target_for("http://made-up.test:" + std::to_string((*server)->port()) + "/f", dest),
            options);
        auto result = wait_for(runtime, handle);
        ASSERT_TRUE(result) << result.error();
    }
    EXPECT_TRUE(read_file(dest) == data);
    EXPECT_GE((*dns)->queries(), 1);
    EXPECT_GT(testing::threads_named("kzo-dns"), before);

    // Its end stops them, though a copy of its record is still held.
    holder.reset();
    EXPECT_TRUE(testing::eventually([&] { return testing::threads_named("kzo-dns") == before; }))
        << "the look-up threads outlived the holder of the connection choices";
    EXPECT_TRUE(options.connection.lookups);
}

}  // namespace
}  // namespace kzo::engine

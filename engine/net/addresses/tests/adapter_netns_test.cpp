// Binding in network namespaces the test makes: the test's thread moves into a fresh namespace with two
// links to a peer namespace, whose listener only takes connections that arrive on the second link.
#include "engine/net/addresses/adapter.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <asio/io_context.hpp>

#include "engine/net/addresses/bound_connect.hpp"
#include "platform/runtime/runtime.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace kzo::net {
namespace {

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `body` on a thread of its own inside a new network namespace that has links veA1/veA2 to a peer
// namespace (10.201.1.0/24 and 10.201.2.0/24, the peer on .2). `skip` gets a reason when that cannot be made.
void in_namespaces(const std::function<void(const std::string& peer)>& body, std::string& skip) {
    static std::atomic<int> counter{0};
    std::string peer = "kzo-t" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    std::thread worker([&] {
        if (geteuid() != 0) {
            skip = "network namespaces need root";
            return;
        }
        if (unshare(CLONE_NEWNET) != 0) {
            skip = std::string("cannot make a network namespace: ") + std::strerror(errno);
            return;
        }
        if (!run("ip netns add " + peer)) {
            skip = "ip netns add failed (iproute2 missing or no rights)";
            return;
        }
        bool ok =
            run("ip link set lo up") && run("ip link add veA1 type veth peer name veB1 netns " + peer) &&
            run("ip link add veA2 type veth peer name veB2 netns " + peer) &&
            run("ip addr add 10.201.1.1/24 dev veA1") && run("ip addr add 10.201.2.1/24 dev veA2") &&
            run("ip link set veA1 up") && run("ip link set veA2 up") &&
            run("sh -c 'for f in all veA1 veA2; do echo 0 > /proc/sys/net/ipv4/conf/$f/rp_filter; done'") &&
            run("ip netns exec " + peer +
                " sh -c 'ip link set lo up && "
                "ip addr add 10.201.1.2/24 dev veB1 && ip addr add 10.201.2.2/24 dev veB2 && "
                "ip link set veB1 up && ip link set veB2 up && "
                "for f in all veB1 veB2; do echo 0 > /proc/sys/net/ipv4/conf/$f/rp_filter; done'");
        if (!ok)
            skip = "could not set up the veth links";
        else
            body(peer);
        run("ip netns del " + peer);
    });
    worker.join();
}

// A listening socket made in the peer namespace, pinned to veB2, on 10.201.1.2's port (any address).
int peer_listener(const std::string& peer, std::uint16_t& port) {
    int fd = -1;
    std::thread maker([&] {
        int ns = open(("/run/netns/" + peer).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return;
        close(ns);
        fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const char device[] = "veB2";
        setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, device, sizeof device - 1);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd, 8);
        socklen_t length = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    });
    maker.join();
    return fd;
}

// The local end of the connection; the socket itself belongs to the runtime and goes with it.
platform::IoResult<asio::ip::tcp::endpoint> connect_through(const AdapterBinding& binding,
                                                            const asio::ip::tcp::endpoint& to) {
    platform::Runtime rt("t-net", 0);
    auto socket = rt.run_on_this_thread(connect_bound(binding, to)).value();
    if (!socket) return std::unexpected(socket.error());
    return socket->local_endpoint();
}

TEST(AdapterNamespaces, ListsTheLinksOfThisNamespace) {
    std::string skip;
    in_namespaces(
        [](const std::string&) {
            auto adapters = list_adapters();
            auto find = [&](const char* name) {
                return std::ranges::find_if(adapters, [&](const Adapter& a) { return a.name == name; });
            };
            ASSERT_NE(find("veA1"), adapters.end());
            ASSERT_NE(find("veA2"), adapters.end());
            EXPECT_EQ(find("lo"), adapters.end());
            EXPECT_EQ(find("veA2")->ipv4, std::vector{asio::ip::make_address_v4("10.201.2.1")});
            EXPECT_NE(find("veA2")->index, 0u);
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
}

TEST(AdapterNamespaces, ConnectionsLeaveThroughTheChosenInterfaceNotJustFromItsAddress) {
    std::string skip;
    in_namespaces(
        [](const std::string& peer) {
            std::uint16_t port = 0;
            int listener = peer_listener(peer, port);
            ASSERT_GE(listener, 0);
            // 10.201.1.2 is routed through veA1; only the device pin sends it out through veA2.
            asio::ip::tcp::endpoint target(asio::ip::make_address("10.201.1.2"), port);
            auto adapters = list_adapters();

            auto through_second = connect_through(resolve_adapter("vea2", adapters), target);
            ASSERT_TRUE(through_second.has_value()) << through_second.error().text;
            EXPECT_EQ(through_second->address(), asio::ip::make_address("10.201.2.1"));

            auto through_first = connect_through(resolve_adapter("veA1", adapters), target);
            EXPECT_FALSE(through_first.has_value());  // arrives on veB1, where nothing listens

            auto by_address = connect_through(resolve_adapter("10.201.2.1", adapters), target);
            EXPECT_TRUE(by_address.has_value()) << by_address.error().text;

            auto v6 = connect_through(resolve_adapter("veA2", adapters),
                                      {asio::ip::make_address("2001:db8::2"), port});
            ASSERT_FALSE(v6.has_value());
            EXPECT_EQ(v6.error().os_code, ENETUNREACH);

            // The same pin through the helper a client builder's socket callback uses.
            auto pin = client_binding(resolve_adapter("veA2", adapters), false).value();
            ASSERT_TRUE(pin.has_value());
            int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            ASSERT_TRUE(pin_socket_to_adapter(fd, *pin).has_value());
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_port = htons(port);
            inet_pton(AF_INET, "10.201.1.2", &to.sin_addr);
            EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
            close(fd);
            close(listener);
        },
        skip);
    if (!skip.empty()) GTEST_SKIP() << skip;
}

}  // namespace
}  // namespace kzo::net

#include "torrent/listening.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"

namespace kzo::torrent {
namespace {

TEST(ReadListenPort, TheFilesTextsAndTheirReadings) {
    kzo::testing::TempDir dir;
    EXPECT_FALSE(read_listen_port(dir.path())) << "no file";
    struct Case {
        std::string text;
        std::optional<std::uint16_t> port;
    };
    const std::vector<Case> cases = {
        {"  51413  \n", 51413}, {"+51413", 51413},      {"0", std::nullopt},     {"", std::nullopt},
        {"-", std::nullopt},    {"+", std::nullopt},    {"65536", std::nullopt}, {"51413a", std::nullopt},
        {"65535", 65535},       {"\xff", std::nullopt},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(platform::write_text_file(dir.path() / "listen-port", c.text));
        EXPECT_EQ(read_listen_port(dir.path()), c.port) << c.text;
    }
    write_listen_port(dir.path(), 6881);
    EXPECT_EQ(platform::read_file(dir.path() / "listen-port").value_or(""), "6881");
}

template <class Change>
ListenChoices choices(Change change) {
    ListenChoices c;
    change(c);
    return c;
}

TEST(ListenOptions, ProxyAdapterAndForwarding) {
    EXPECT_FALSE(listen_options(choices([](ListenChoices& c) { c.incoming = false; }), 0));
    EXPECT_FALSE(listen_options(choices([](ListenChoices& c) { c.proxied = true; }), 0));
    auto any = listen_options(ListenChoices{}, 6881);
    ASSERT_TRUE(any);
    EXPECT_TRUE(any->address.v6);
    EXPECT_EQ(any->address, (IpAddress{true, {}}));
    EXPECT_TRUE(any->forward_with_upnp);
    EXPECT_FALSE(any->ipv4_only);
    auto adapter =
        listen_options(choices([](ListenChoices& c) { c.bind_ip = parse_ip_text("192.0.2.7"); }), 6881);
    ASSERT_TRUE(adapter);
    EXPECT_TRUE(adapter->ipv4_only);
    EXPECT_FALSE(adapter->forward_with_upnp) << "never with a bound adapter";
    EXPECT_FALSE(listen_options(choices([](ListenChoices& c) { c.upnp = false; }), 0)->forward_with_upnp);
    EXPECT_FALSE(listen_options(choices([](ListenChoices& c) { c.utp = false; }), 0)->utp);
    EXPECT_EQ(socket_text(adapter->address, 6881), "192.0.2.7:6881");
    EXPECT_EQ(socket_text(*parse_ip_text("::1"), 5), "[::1]:5");
}

TEST(PickPort, ATakenPortIsNotFreeAndAnotherIsTaken) {
    ListenOptions loopback{*parse_ip_text("127.0.0.1"), 0, true, false, true};
    // Take a port for TCP only: free for nobody who needs UDP too.
    int held = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(held, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t length = sizeof a;
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&a), &length), 0);
    const std::uint16_t taken = ntohs(a.sin_port);

    const PortProbe probe = probe_port(loopback, taken);
    EXPECT_FALSE(probe.free) << "UDP is taken";
    loopback.port = taken;
    const PortProbe picked = pick_port(loopback);
    EXPECT_TRUE(picked.free);
    EXPECT_NE(picked.port, taken);
    EXPECT_NE(picked.port, 0);
    ::close(held);
}

// Binds a TCP socket on loopback (port 0: the system's choice), its address reusable or not; gives it with
// its port.
int loopback_tcp(std::uint16_t port, std::uint16_t& got, bool reusable = false) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (reusable) (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    socklen_t length = sizeof a;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) != 0) return -1;
    got = ntohs(a.sin_port);
    return fd;
}

// A program stopped a moment ago leaves its peers' connections waiting out their close on its port: the
// port is free again for the next start, as the engine can listen there; a listener still there holds it.
TEST(PickPort, APortWhoseConnectionsAreClosingIsFreeAndOneListenedOnIsNot) {
    const ListenOptions loopback{*parse_ip_text("127.0.0.1"), 0, true, false, true};
    std::uint16_t port = 0;
    // The engine listens with its address reusable; what it accepted inherits that.
    const int listener = loopback_tcp(0, port, true);
    ASSERT_GE(listener, 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    std::uint16_t ignored = 0;
    const int peer = loopback_tcp(0, ignored);
    ASSERT_GE(peer, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    ASSERT_EQ(::connect(peer, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    const int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_FALSE(probe_port(loopback, port).free) << "listened on";
    // The program's side closes first, so its end of the connection waits on the port.
    ::close(accepted);
    ::close(listener);
    char byte = 0;
    EXPECT_EQ(::read(peer, &byte, 1), 0);
    ::close(peer);
    EXPECT_TRUE(probe_port(loopback, port).free);
}

}  // namespace
}  // namespace kzo::torrent

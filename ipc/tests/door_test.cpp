#include "ipc/door.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

using namespace kzo::ipc;

namespace {

// A socket closed at the end of its scope.
struct Held {
    int fd = -1;
    explicit Held(int f) : fd(f) {}
    Held(Held&& other) noexcept : fd(other.fd) { other.fd = -1; }
    Held(const Held&) = delete;
    ~Held() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    std::string inode() const {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? std::to_string(st.st_ino) : std::string();
    }
};

// A socket listening on `address` (IPv4 or IPv6 text) at `port` (0: any free one); fd -1 when it cannot.
Held listen_on(const std::string& address, std::uint16_t port) {
    const bool v6 = address.find(':') != std::string::npos;
    Held s(::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_storage storage{};
    socklen_t size = 0;
    if (v6) {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&storage);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        ::inet_pton(AF_INET6, address.c_str(), &in6->sin6_addr);
        size = sizeof *in6;
    } else {
        auto* in = reinterpret_cast<sockaddr_in*>(&storage);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        ::inet_pton(AF_INET, address.c_str(), &in->sin_addr);
        size = sizeof *in;
    }
    if (s.fd < 0 || ::bind(s.fd, reinterpret_cast<sockaddr*>(&storage), size) != 0 ||
        ::listen(s.fd, 512) != 0)
        return Held(-1);
    return s;
}

std::uint16_t port_of(const Held& s) {
    sockaddr_storage storage{};
    socklen_t size = sizeof storage;
    ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&storage), &size);
    return storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

}  // namespace

// Where a connect to 127.0.0.1 lands: a listener on 127.0.0.1 is found, one on another loopback address or
// on ::1 at the same port is not.
TEST(Door, TheListenersAConnectTo127001ReachesAreFound) {
    Held ours = listen_on("127.0.0.1", 0);
    ASSERT_GE(ours.fd, 0);
    const std::uint16_t port = port_of(ours);
    struct Case {
        std::string address;
        bool reached;
    };
    std::vector<Held> others;
    std::vector<std::string> unreached;
    for (const Case& c : {Case{"127.0.0.2", false}, Case{"::1", false}}) {
        Held other = listen_on(c.address, port);
        if (other.fd < 0) continue;  // no IPv6 here, or the port is taken there
        unreached.push_back(other.inode());
        others.push_back(std::move(other));
    }
    const Listeners found = loopback_listeners(port);
    EXPECT_EQ(found.inodes, std::set<std::string>{ours.inode()});
    for (const std::string& inode : unreached) EXPECT_FALSE(found.inodes.contains(inode)) << inode;
    // Closed, it listens no more.
    ours.close();
    others.clear();
    EXPECT_TRUE(loopback_listeners(port).inodes.empty());
}

// Every add asks who listens on the program's port: the answer comes from the listeners alone, however many
// connections the system holds (reading every one of them cost milliseconds an add on a busy machine).
TEST(Door, FindingTheListenerLooksAtNoConnection) {
    Held ours = listen_on("127.0.0.1", 0);
    ASSERT_GE(ours.fd, 0);
    const std::uint16_t port = port_of(ours);
    const std::size_t before = loopback_listeners(port).looked_at;
    constexpr std::size_t kConnections = 200;
    std::vector<Held> held;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (std::size_t i = 0; i < kConnections; ++i) {
        Held client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_EQ(::connect(client.fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << i;
        Held served(::accept4(ours.fd, nullptr, nullptr, SOCK_CLOEXEC));
        ASSERT_GE(served.fd, 0) << i;
        held.push_back(std::move(client));
        held.push_back(std::move(served));
    }
    const Listeners found = loopback_listeners(port);
    EXPECT_EQ(found.inodes, std::set<std::string>{ours.inode()});
    // Both ends of each connection are sockets of the system: none of them is looked at.
    EXPECT_LT(found.looked_at, before + kConnections) << "before the connections: " << before;
}

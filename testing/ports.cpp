#include "testing/ports.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <thread>

namespace kzo::testing {

namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

}  // namespace

namespace {

// The kernel's own choice, free now but open to anyone: the fallback when no reserved port can be had.
std::uint16_t kernel_choice() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in addr = loopback(0);
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool binds(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr = loopback(port);
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    if (!ok) return false;
    int fd6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd6 < 0) return true;  // no IPv6 here: nothing can listen there either
    ::setsockopt(fd6, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    int v6only = 1;
    ::setsockopt(fd6, IPPROTO_IPV6, IPV6_V6ONLY, &v6only, sizeof v6only);
    sockaddr_in6 addr6{};
    addr6.sin6_family = AF_INET6;
    addr6.sin6_port = htons(port);
    addr6.sin6_addr = in6addr_loopback;
    ok = ::bind(fd6, reinterpret_cast<sockaddr*>(&addr6), sizeof addr6) == 0 || errno == EADDRNOTAVAIL;
    ::close(fd6);
    return ok;
}

// The lowest port the kernel hands out for outgoing connections: reserved ports stay below it.
unsigned ephemeral_low() {
    std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
    unsigned low = 32768;
    in >> low;
    return low;
}

}  // namespace

// Test servers of parallel tests must not meet on one port: each port handed out is held by a lock file
// for the rest of this process, taken from below the kernel's outgoing range, so neither another test's
// server nor an outgoing connection picks it meanwhile.
namespace {

std::mutex& reserve_lock() {
    static std::mutex lock;
    return lock;
}

// Holds `first` .. `first + count - 1` for this process, or none of them.
bool reserve(std::uint16_t first, unsigned count) {
    static std::vector<int> held;  // open for the life of the process
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kzo-test-ports";
    std::error_code ec;
    if (std::filesystem::create_directory(folder, ec))
        std::filesystem::permissions(folder, std::filesystem::perms::all | std::filesystem::perms::sticky_bit,
                                     ec);
    std::vector<int> taken;
    for (unsigned i = 0; i < count; ++i) {
        const auto port = static_cast<std::uint16_t>(first + i);
        const std::string file = (folder / std::to_string(port)).string();
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && binds(port)) {
            taken.push_back(fd);
            continue;
        }
        if (fd >= 0) ::close(fd);
        for (int t : taken) ::close(t);
        return false;
    }
    held.insert(held.end(), taken.begin(), taken.end());
    return true;
}

// The first of `count` reserved ports in a row, or 0.
std::uint16_t reserve_block(unsigned count) {
    const std::lock_guard guard(reserve_lock());
    const unsigned high = std::min(ephemeral_low(), 65536u) - 1;
    const unsigned low = high > 20000 ? 20000 : 10000;
    if (count == 0 || high < low + count) return 0;
    std::mt19937 pick(std::random_device{}());
    std::uniform_int_distribution<unsigned> range(low, high + 1 - count);
    for (int attempt = 0; attempt < 200; ++attempt) {
        const auto first = static_cast<std::uint16_t>(range(pick));
        if (reserve(first, count)) return first;
    }
    return 0;
}

}  // namespace

std::uint16_t free_loopback_port() {
    const std::uint16_t port = reserve_block(1);
    return port != 0 ? port : kernel_choice();
}

std::optional<PortRange> free_loopback_ports(unsigned count) {
    const std::uint16_t first = reserve_block(count);
    if (first == 0) return std::nullopt;
    return PortRange{first, static_cast<std::uint16_t>(first + count - 1)};
}

int connect_loopback(std::uint16_t port) {
    return connect_ipv4("127.0.0.1", port);
}

int connect_ipv4(const char* ipv4, std::uint16_t port) {
    sockaddr_in addr = loopback(port);
    if (::inet_pton(AF_INET, ipv4, &addr.sin_addr) != 1) return -1;
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // On loopback or an on-link lab bridge a connect is answered at once: accepted, or refused when nobody
    // listens.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool port_answers(std::uint16_t port, const char* ipv4) {
    int fd = connect_ipv4(ipv4, port);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

bool wait_for_port(std::uint16_t port, std::chrono::milliseconds limit, const char* ipv4) {
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (port_answers(port, ipv4)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace kzo::testing

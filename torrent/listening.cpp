/*
 * Remembers the listening port in a file, turns the user's choices into listener options and finds
 * a port that is free. listen_options comes first, since probe_port and pick_port take the address
 * from its result. Probing really binds sockets through bind_once and closes them again, so an
 * answer tells how things stood at that moment and reserves nothing.
 */
#include "torrent/listening.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::torrent {

namespace {

constexpr std::string_view kPortFile = "listen-port";
constexpr int kPickTries = 20;

// The whole 127.x.x.x range counts for IPv4, but only ::1 for IPv6.
bool is_loopback(const IpAddress& ip) {
    if (!ip.v6) return ip.bytes[0] == 127;
    for (std::size_t i = 0; i < 15; ++i)
        if (ip.bytes[i] != 0) return false;
    return ip.bytes[15] == 1;
}

// Closes the descriptor on every way out of bind_once, so a probe does not hold the port itself.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// Binds a socket of the kind; the port it got, or none.
std::optional<std::uint16_t> bind_once(const IpAddress& ip, std::uint16_t port, int type) {
    Socket s;
    s.fd = ::socket(ip.v6 ? AF_INET6 : AF_INET, type | SOCK_CLOEXEC, 0);
    if (s.fd < 0) return std::nullopt;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (ip.v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        // The address bytes are copied as they stand, in network order; only the port needs
        // converting.
        std::memcpy(&a->sin6_addr, ip.bytes.data(), 16);
        length = sizeof(sockaddr_in6);
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port);
        std::memcpy(&a->sin_addr, ip.bytes.data(), 4);
        length = sizeof(sockaddr_in);
    }
    // As the engine's own listener: connections of a program stopped a moment ago, still closing on the
    // port, do not keep it; another listener does.
    const int reuse = 1;
    if (type == SOCK_STREAM) (void)::setsockopt(s.fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    if (::bind(s.fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) return std::nullopt;
    // With address reuse on, a successful bind alone does not prove that a listener can use the
    // port, so the probe goes on to listen.
    if (type == SOCK_STREAM && ::listen(s.fd, 1) != 0) return std::nullopt;
    // Asks the system which port was bound, which is the only way to learn it when 0 was passed.
    if (::getsockname(s.fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) return std::nullopt;
    return ntohs(ip.v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                       : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
}

}  // namespace

std::optional<std::uint16_t> read_listen_port(const std::filesystem::path& folder) {
    auto text = platform::read_regular_file(folder / kPortFile, 4096);
    if (!text || !platform::is_valid_utf8(*text)) return std::nullopt;
    std::string_view digits = platform::trim_unicode_space(*text);
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    unsigned value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after every digit, so the number cannot overflow however long the text is:
        // "70000" is refused at its last digit.
        if (value > 65535) return std::nullopt;
    }
    if (value == 0) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The caller is not told of a failure; it only leaves a warning in the log.
void write_listen_port(const std::filesystem::path& folder, std::uint16_t port) {
    if (auto saved = safesave::save_file(folder / kPortFile, std::to_string(port)); !saved)
        log::warn("kzo_torrent::session", "torrents: the listening port was not kept: " + saved.error().text);
}

std::optional<ListenOptions> listen_options(const ListenChoices& choices, std::uint16_t port) {
    if (!choices.incoming || choices.proxied) return std::nullopt;
    ListenOptions listen;
    if (choices.bind_ip) {
        listen.address = *choices.bind_ip;
    } else {
        listen.address.v6 = true;  // [::]
    }
    listen.port = port;
    listen.utp = choices.utp;
    // A router is asked to forward the port only when no adapter address was chosen.
    listen.forward_with_upnp = choices.upnp && !choices.bind_ip && !is_loopback(listen.address);
    listen.ipv4_only = !listen.address.v6;
    return listen;
}

PortProbe probe_port(const ListenOptions& listen, std::uint16_t port) {
    // TCP goes first because its port may be the system's choice; UDP must then get that same
    // number. If only UDP fails, the result still names the port TCP got.
    auto tcp = bind_once(listen.address, port, SOCK_STREAM);
    if (!tcp) return {false, port};
    const bool udp = bind_once(listen.address, *tcp, SOCK_DGRAM).has_value();
    return {udp, *tcp};
}

PortProbe pick_port(const ListenOptions& listen) {
    // The wanted port gets one try, so it is kept whenever possible; 0 means there is none to
    // prefer.
    if (listen.port != 0)
        if (PortProbe own = probe_port(listen, listen.port); own.free) return own;
    for (int i = 0; i < kPickTries; ++i)
        if (PortProbe probe = probe_port(listen, 0); probe.free) return probe;
    // Port 0 together with `free` false tells that every try failed.
    return {false, 0};
}

std::string socket_text(const IpAddress& address, std::uint16_t port) {
    char text[INET6_ADDRSTRLEN] = {};
    ::inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    // The brackets keep the colons of an IPv6 address apart from the one before the port.
    return address.v6 ? "[" + std::string(text) + "]:" + std::to_string(port)
                      : std::string(text) + ":" + std::to_string(port);
}

}  // namespace kzo::torrent

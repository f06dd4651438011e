/*
 * Looks up the sockets listening on a loopback port, compares them with a process's open files,
 * and reads an answer line within limits. Sockets are known by inode number, taken from the
 * kernel's socket monitor or, for a family where that fails, from the /proc/net table, and looked
 * for among the links in the process's /proc fd folder. The reading half stands apart: it takes a
 * connected descriptor, which stays the caller's to close, and returns the text with an error
 * number.
 */
#include "ipc/door.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>

namespace kzo::ipc {

namespace {

std::string system_text(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

// Takes exactly eight digits, with capital letters only, as the kernel prints them. `out` is
// written only on success.
bool hex_word(std::string_view text, std::uint32_t& out) {
    if (text.size() != 8) return false;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    out = value;
    return true;
}

// Whether a connect to 127.0.0.1 reaches a socket listening on this address.
bool reaches_loopback_v4(std::uint32_t network_order) {
    // The INADDR constants are in host order, so the address is converted before it is compared.
    const std::uint32_t address = ntohl(network_order);
    return address == INADDR_LOOPBACK || address == INADDR_ANY;
}

bool reaches_loopback_v6(const in6_addr& address) {
    if (IN6_IS_ADDR_UNSPECIFIED(&address)) return true;
    if (!IN6_IS_ADDR_V4MAPPED(&address)) return false;
    std::uint32_t v4 = 0;
    // A mapped address keeps its IPv4 part in the last four of its sixteen bytes, still in network
    // order.
    std::memcpy(&v4, reinterpret_cast<const unsigned char*>(&address) + 12, 4);
    return reaches_loopback_v4(v4);
}

// The kernel prints each 32-bit word of an address as it lies in memory, read as a number.
bool table_address_reaches_loopback(std::string_view hex, bool v6) {
    if (hex.size() != (v6 ? 32u : 8u)) return false;
    in6_addr address{};
    for (std::size_t i = 0; i < hex.size() / 8; ++i) {
        std::uint32_t word = 0;
        if (!hex_word(hex.substr(i * 8, 8), word)) return false;
        std::memcpy(reinterpret_cast<unsigned char*>(&address) + i * 4, &word, 4);
    }
    if (v6) return reaches_loopback_v6(address);
    std::uint32_t v4 = 0;
    std::memcpy(&v4, &address, 4);
    return reaches_loopback_v4(v4);
}

// The same from one /proc/net table, which lists every socket of the system: what is left when the
// kernel's socket monitor cannot be asked.
void table_listeners(const char* table, bool v6, std::uint16_t port, Listeners& out) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
        ++out.looked_at;
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
              timeout >> inode))
            continue;
        constexpr std::string_view kListen = "0A";
        const auto colon = local.find(':');
        if (state != kListen || colon == std::string::npos) continue;
        std::uint32_t local_port = 0;
        const std::string port_hex = local.substr(colon + 1);
        // The port is printed in host order with four digits, so 8080 is "1F90"; the zeros in
        // front make it the eight digits hex_word asks for.
        if (port_hex.size() != 4 || !hex_word("0000" + port_hex, local_port) || local_port != port) continue;
        if (table_address_reaches_loopback(std::string_view(local).substr(0, colon), v6))
            out.inodes.insert(inode);
    }
}

// A descriptor closed on every path.
struct Closing {
    int fd;
    ~Closing() {
        if (fd >= 0) ::close(fd);
    }
};

// The listening TCP sockets of one family from the kernel's socket monitor, which walks its table of
// listeners alone however many connections the system holds (reading /proc/net/tcp walks them all, some
// milliseconds on a busy machine, at every add). False when it cannot be asked or gave no whole answer.
bool monitor_listeners(int family, std::uint16_t port, Listeners& out) {
    const Closing socket{::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)};
    if (socket.fd < 0) return false;
    // The kernel answers at once; a monitor that does not leaves the table to read.
    const timeval limit{1, 0};
    (void)::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The kernel reads header and request as one message of nlmsg_len bytes, so the two must lie
    // together. The request selects by family, protocol and state; the port is compared below, on
    // each record.
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } ask{};
    ask.header.nlmsg_len = sizeof ask;
    ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    ask.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    ask.header.nlmsg_seq = 1;
    ask.request.sdiag_family = static_cast<std::uint8_t>(family);
    ask.request.sdiag_protocol = IPPROTO_TCP;
    // A bit mask of states, not a state number: TCP_LISTEN is 10, so bit 10 is set.
    ask.request.idiag_states = 1U << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.fd, &ask, sizeof ask, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
        static_cast<ssize_t>(sizeof ask))
        return false;
    // Gathered apart from `out`, so that a dump that breaks off adds nothing and the table read in
    // its place does not count sockets twice.
    Listeners found;
    // Aligned because the records are read in place through nlmsghdr pointers.
    alignas(nlmsghdr) char buffer[32 * 1024];
    for (;;) {
        sockaddr_nl from{};
        socklen_t from_size = sizeof from;
        // With MSG_TRUNC the result is the message's full length even when the buffer was too
        // small, which is how a cut message is noticed below.
        const ssize_t n = ::recvfrom(socket.fd, buffer, sizeof buffer, MSG_TRUNC,
                                     reinterpret_cast<sockaddr*>(&from), &from_size);
        if (n < 0 && errno == EINTR) continue;
        // Only the kernel's answer counts, and only whole.
        if (n <= 0 || static_cast<std::size_t>(n) > sizeof buffer || from.nl_pid != 0) return false;
        // The records one by one, each at its aligned length (the system's macros cast in C's way).
        const char* at = buffer;
        std::size_t left = static_cast<std::size_t>(n);
        while (left > 0) {
            const auto* h = reinterpret_cast<const nlmsghdr*>(at);
            // Checked before the length is used: a length of 0 would leave the loop standing
            // still, and one beyond `left` would read past the message.
            if (left < sizeof(nlmsghdr) || h->nlmsg_len < sizeof(nlmsghdr) || h->nlmsg_len > left)
                return false;
            // The last record may come without its padding: with length 18 and 18 bytes left, the
            // aligned 20 would wrap `left` below zero, so the step is 18.
            const std::size_t step = std::min<std::size_t>(NLMSG_ALIGN(h->nlmsg_len), left);
            at += step;
            left -= step;
            // The dump may span several messages, and only this record says that it is complete,
            // so the results are handed over here and nowhere else.
            if (h->nlmsg_type == NLMSG_DONE) {
                out.looked_at += found.looked_at;
                out.inodes.merge(found.inodes);
                return true;
            }
            if (h->nlmsg_type == NLMSG_ERROR) return false;
            // A record too short for the cast below is passed over, as is one of another type.
            if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_HDRLEN + sizeof(inet_diag_msg))
                continue;
            const auto* sock =
                reinterpret_cast<const inet_diag_msg*>(reinterpret_cast<const char*>(h) + NLMSG_HDRLEN);
            ++found.looked_at;
            if (sock->idiag_state != TCP_LISTEN || ntohs(sock->id.idiag_sport) != port) continue;
            bool reaches = false;
            if (sock->idiag_family == AF_INET) {
                reaches = reaches_loopback_v4(sock->id.idiag_src[0]);
            } else if (sock->idiag_family == AF_INET6) {
                in6_addr address{};
                // idiag_src is four 32-bit words in network order; IPv6 fills all of them, IPv4
                // only the first.
                std::memcpy(&address, sock->id.idiag_src, sizeof address);
                reaches = reaches_loopback_v6(address);
            }
            if (reaches) found.inodes.insert(std::to_string(sock->idiag_inode));
        }
    }
}

}  // namespace

Listeners loopback_listeners(std::uint16_t port) {
    Listeners out;
    // Both families add to the same result, since IPv6 sockets can also receive connects to
    // 127.0.0.1. Each falls back to its table on its own.
    if (!monitor_listeners(AF_INET, port, out)) table_listeners("/proc/net/tcp", false, port, out);
    if (!monitor_listeners(AF_INET6, port, out)) table_listeners("/proc/net/tcp6", true, port, out);
    return out;
}

std::optional<std::string> listener_doubt(std::uint32_t pid, std::uint16_t port) {
    // Process ids are positive ints, so zero and larger values are turned down before /proc is
    // touched.
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return "ipc.json names no process";
    const std::set<std::string> wanted = loopback_listeners(port).inodes;
    if (wanted.empty()) return "nothing listens on port " + std::to_string(port);
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* files = ::opendir(folder.c_str());
    if (!files) {
        // Kept at once, as building the texts below may change errno.
        const int code = errno;
        if (code == ENOENT) return "process " + std::to_string(pid) + " of ipc.json has ended";
        return "the files of process " + std::to_string(pid) + " can't be read: " + system_text(code);
    }
    std::size_t found = 0;
    while (const dirent* entry = ::readdir(files)) {
        char target[64];
        // readlinkat writes no terminator, so the length comes from `n`. A socket's link is short:
        // "socket:[12345]" has 14 characters, and its inode is "12345". The entries "." and ".."
        // are not links and fail here.
        const ssize_t n = ::readlinkat(::dirfd(files), entry->d_name, target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string_view link(target, static_cast<std::size_t>(n));
        constexpr std::string_view kSocket = "socket:[";
        if (!link.starts_with(kSocket) || !link.ends_with(']')) continue;
        const std::string inode(link.substr(kSocket.size(), link.size() - kSocket.size() - 1));
        if (wanted.contains(inode)) ++found;
        if (found == wanted.size()) break;
    }
    ::closedir(files);
    if (found < wanted.size())
        return "port " + std::to_string(port) + " is not process " + std::to_string(pid) + "'s";
    return std::nullopt;
}

AnswerBounds answer_bounds(bool query, std::chrono::seconds first_byte) {
    return {query ? kMaxAnswerBytes : kMaxHandoverAnswerBytes, first_byte, first_byte + kAnswerGrace};
}

// On an error the line may hold the part that came before it, so callers look at `error` first. A
// stream that ends without a line feed is no error here, even when it sent nothing.
AnswerRead read_answer(int fd, const AnswerBounds& bounds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    AnswerRead out;
    char buf[8 * 1024];
    for (;;) {
        // Both limits run from the one start, so a sender that trickles bytes can't extend its
        // time.
        const auto until = start + (out.line.empty() ? bounds.first_byte : bounds.whole);
        // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as run out.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) {
            out.error = out.line.empty() ? EAGAIN : ETIMEDOUT;
            return out;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
        if (ready < 0 && errno != EINTR) {
            out.error = errno;
            return out;
        }
        // A time-out or an interrupted wait goes back to the top, where the clock decides.
        if (ready <= 0) continue;
        // poll can report data that recv then does not find; a blocking call would wait there past
        // the limits.
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            out.error = errno;
            return out;
        }
        if (n == 0) return out;
        const std::string_view chunk(buf, static_cast<std::size_t>(n));
        const auto lf = chunk.find('\n');
        // What follows the first line feed is dropped: "ok\nmore" adds "ok\n".
        out.line.append(chunk.substr(0, lf == std::string_view::npos ? chunk.size() : lf + 1));
        // The line feed is not counted.
        if (out.line.size() > bounds.most_bytes + 1) {
            out.error = EMSGSIZE;
            return out;
        }
        if (lf != std::string_view::npos) return out;
    }
}

}  // namespace kzo::ipc

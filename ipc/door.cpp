#include "ipc/door.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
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

// The kernel prints each 32-bit word of an address as it lies in memory, read as a number.
bool reaches_loopback_v4(std::string_view hex) {
    std::uint32_t word = 0;
    if (!hex_word(hex, word)) return false;
    const std::uint32_t address = ntohl(word);
    return address == INADDR_LOOPBACK || address == INADDR_ANY;
}

bool reaches_loopback_v6(std::string_view hex) {
    if (hex.size() != 32) return false;
    in6_addr address{};
    for (std::size_t i = 0; i < 4; ++i) {
        std::uint32_t word = 0;
        if (!hex_word(hex.substr(i * 8, 8), word)) return false;
        std::memcpy(reinterpret_cast<unsigned char*>(&address) + i * 4, &word, 4);
    }
    if (IN6_IS_ADDR_UNSPECIFIED(&address)) return true;
    if (!IN6_IS_ADDR_V4MAPPED(&address)) return false;
    std::uint32_t v4 = 0;
    std::memcpy(&v4, reinterpret_cast<const unsigned char*>(&address) + 12, 4);
    return ntohl(v4) == INADDR_LOOPBACK || ntohl(v4) == INADDR_ANY;
}

// The inodes of the listening sockets of one /proc/net table that a connect to 127.0.0.1:port reaches.
void listening_inodes(const char* table, bool v6, std::uint16_t port, std::set<std::string>& out) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);  // the heading
    while (std::getline(in, line)) {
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
        if (port_hex.size() != 4 || !hex_word("0000" + port_hex, local_port) || local_port != port) continue;
        const std::string_view address = std::string_view(local).substr(0, colon);
        if (v6 ? reaches_loopback_v6(address) : reaches_loopback_v4(address)) out.insert(inode);
    }
}

}  // namespace

std::optional<std::string> listener_doubt(std::uint32_t pid, std::uint16_t port) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return "ipc.json names no process";
    std::set<std::string> wanted;
    listening_inodes("/proc/net/tcp", false, port, wanted);
    listening_inodes("/proc/net/tcp6", true, port, wanted);
    if (wanted.empty()) return "nothing listens on port " + std::to_string(port);
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* files = ::opendir(folder.c_str());
    if (!files) {
        const int code = errno;
        if (code == ENOENT) return "process " + std::to_string(pid) + " of ipc.json has ended";
        return "the files of process " + std::to_string(pid) + " can't be read: " + system_text(code);
    }
    std::size_t found = 0;
    while (const dirent* entry = ::readdir(files)) {
        char target[64];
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

AnswerRead read_answer(int fd, const AnswerBounds& bounds) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    AnswerRead out;
    char buf[8 * 1024];
    for (;;) {
        const auto until = start + (out.line.empty() ? bounds.first_byte : bounds.whole);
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
        if (ready <= 0) continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            out.error = errno;
            return out;
        }
        if (n == 0) return out;
        const std::string_view chunk(buf, static_cast<std::size_t>(n));
        const auto lf = chunk.find('\n');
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

/*
 * A small SOCKS 4, 4a and 5 proxy on a loopback port, which looks names up in a fixed table
 * instead of DNS. start binds and launches accept_loop, which gives each client a thread running
 * serve. The first byte picks answer_v4, or sign_in_v5 followed by connect_v5, and a connected
 * target is relayed until one side closes. What the client asked for collects in its Session until
 * settle copies it to requests_. mutex_ guards requests_, stopping_, open_sockets_ and
 * connections_, through which stop ends the threads.
 */
#include "testing/socks_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace kzo::testing {

namespace {

// Reads exactly `size` bytes; false when the client went away first.
bool read_exact(int fd, void* into, std::size_t size) {
    auto* p = static_cast<unsigned char*>(into);
    // TCP may deliver a message in pieces: if 7 bytes are wanted and 3 come, p moves on by 3 and 4
    // remain.
    while (size > 0) {
        const ssize_t n = ::recv(fd, p, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_all(int fd, const void* from, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(from);
    while (size > 0) {
        // With MSG_NOSIGNAL a client that has left makes this return false instead of killing the
        // test with SIGPIPE.
        const ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool write_bytes(int fd, std::initializer_list<unsigned char> bytes) {
    const std::vector<unsigned char> all(bytes);
    return write_all(fd, all.data(), all.size());
}

// A NUL-ended text of at most 255 bytes (SOCKS 4 user ids and 4a names).
std::optional<std::string> read_c_text(int fd) {
    std::string text;
    for (;;) {
        char c = 0;
        if (!read_exact(fd, &c, 1)) return std::nullopt;
        if (c == '\0') return text;
        // Checked after the NUL test, so 255 characters and their NUL pass while a 256th character
        // fails.
        if (text.size() >= 255) return std::nullopt;
        text += c;
    }
}

// One length byte, then that many bytes, as SOCKS 5 sends names and passwords. Length 0 gives an
// empty text, not a failure.
std::optional<std::string> read_counted(int fd) {
    unsigned char size = 0;
    if (!read_exact(fd, &size, 1)) return std::nullopt;
    std::string text(size, '\0');
    if (size > 0 && !read_exact(fd, text.data(), size)) return std::nullopt;
    return text;
}

// Takes a dotted address only; a host name fails in inet_pton and gives -1. The caller owns the
// returned descriptor.
int connect_ipv4(const std::string& ip, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Copies bytes both ways until either side closes.
void relay(int a, int b) {
    std::array<char, 16384> buffer{};
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Hang-ups and errors go to recv as well, where they come out as n <= 0 and end the
            // relay; skipping them would make poll return at once forever.
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), 0);
            if (n <= 0) return;
            if (!write_all(fds[1 - i].fd, buffer.data(), static_cast<std::size_t>(n))) return;
        }
    }
}

}  // namespace

std::expected<std::unique_ptr<SocksTestServer>, std::string> SocksTestServer::start(SocksOptions options) {
    std::unique_ptr<SocksTestServer> server(new SocksTestServer(std::move(options)));
    server->listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (server->listener_ < 0) return std::unexpected(std::string("socket: ") + std::strerror(errno));
    // The port stays 0, which asks the system for a free one; getsockname then writes the chosen
    // port back into `at`.
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    if (::bind(server->listener_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0 ||
        ::listen(server->listener_, 64) != 0 ||
        ::getsockname(server->listener_, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
        return std::unexpected(std::string("listen: ") + std::strerror(errno));
    }
    server->port_ = ntohs(at.sin_port);
    // The plain pointer stays valid when the unique_ptr is moved to the caller, and the destructor
    // joins this thread before the object goes.
    server->acceptor_ = std::thread([s = server.get()] { s->accept_loop(); });
    return server;
}

SocksTestServer::~SocksTestServer() {
    stop();
    // Closed only after stop has joined the acceptor, so the descriptor number cannot be reused
    // while accept4 still works on it.
    if (listener_ >= 0) ::close(listener_);
}

std::string SocksTestServer::address(const std::string& scheme,
                                     const std::optional<SocksLogin>& login) const {
    std::string text = scheme + "://";
    if (login) text += login->user + ":" + login->password + "@";
    return text + "127.0.0.1:" + std::to_string(port_);
}

std::vector<SocksRequest> SocksTestServer::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void SocksTestServer::stop() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            // Shutdown instead of close: it wakes threads blocked on the socket, while closing the
            // descriptor stays with serve.
            for (int fd : open_sockets_) ::shutdown(fd, SHUT_RDWR);
            if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
        }
    }
    // The acceptor is joined first because it alone adds to connections_; after this the list
    // cannot grow.
    if (acceptor_.joinable()) acceptor_.join();
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but joined outside it, since serve needs mutex_ to finish.
        threads.swap(connections_);
    }
    for (auto& thread : threads) thread.join();
}

void SocksTestServer::record(const SocksRequest& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
}

void SocksTestServer::accept_loop() {
    for (;;) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        // Checking stopping_ and registering the socket happen under one lock, so either stop
        // finds the socket in open_sockets_ or this loop sees stopping_ and closes it.
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        open_sockets_.insert(fd);
        connections_.emplace_back([this, fd] { serve(fd); });
    }
}

// One client's state, passed through the methods that serve it. `seen` is filled as bytes arrive,
// so a client that leaves midway is still recorded with what it had sent, and `recorded` keeps it
// to one entry.
struct SocksTestServer::Session {
    int fd = -1;
    SocksRequest seen;
    bool recorded = false;
    int target = -1;  // the connected target, once there is one
};

void SocksTestServer::settle(Session& s, bool granted) {
    s.seen.connected = granted;
    if (!s.recorded) record(s.seen);
    s.recorded = true;
}

std::optional<std::string> SocksTestServer::lookup(const std::string& name) const {
    const auto it = options_.names.find(name);
    if (it == options_.names.end()) return std::nullopt;
    return it->second;
}

void SocksTestServer::answer_v4(Session& s) {
    SocksRequest& seen = s.seen;
    seen.version = 4;
    // serve has already taken the version byte, so this is the command, two bytes of port and four
    // of address.
    unsigned char head[7];
    std::optional<std::string> user;
    if (!read_exact(s.fd, head, sizeof head) || !(user = read_c_text(s.fd))) return;
    // The port comes high byte first: 0x1f and 0x90 give 31 * 256 + 144 = 8080.
    seen.port = static_cast<std::uint16_t>(head[1] << 8 | head[2]);
    seen.user = *user;
    char ip[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, head + 3, ip, sizeof ip);
    std::optional<std::string> to = std::string(ip);
    // 0.0.0.x with x not 0 marks SOCKS 4a: the name follows.
    if (head[3] == 0 && head[4] == 0 && head[5] == 0 && head[6] != 0) {
        const auto name = read_c_text(s.fd);
        seen.name_given = true;
        seen.host = name.value_or("");
        // A name that is not in the table leaves `to` empty, and the request is refused without
        // trying to connect.
        to = name ? lookup(*name) : std::nullopt;
    } else {
        seen.host = ip;
    }
    // SOCKS 4 carries no password, so only the user id is compared.
    seen.signed_in = !options_.login || options_.login->user == seen.user;
    if (head[0] == 1 && seen.signed_in && to) s.target = connect_ipv4(*to, seen.port);
    // 0x5a grants and 0x5b refuses; the client's port and address are sent back unchanged.
    const unsigned char reply[8] = {0,       static_cast<unsigned char>(s.target >= 0 ? 0x5a : 0x5b),
                                    head[1], head[2],
                                    head[3], head[4],
                                    head[5], head[6]};
    // Recorded before the answer goes out, so a test that has its answer already finds the request
    // in requests().
    settle(s, s.target >= 0);
    write_all(s.fd, reply, sizeof reply);
}

bool SocksTestServer::sign_in_v5(Session& s) {
    SocksRequest& seen = s.seen;
    unsigned char count = 0;
    if (!read_exact(s.fd, &count, 1)) return false;
    std::vector<unsigned char> methods(count);
    if (count != 0 && !read_exact(s.fd, methods.data(), count)) return false;
    for (unsigned char m : methods) seen.methods.push_back(m);
    // Method 2 is user name and password, 0 is no sign-in. With a login set, a client offering
    // just 0 is answered 0xff, meaning nothing acceptable, and is settled as refused.
    const unsigned char wanted = options_.login ? 2 : 0;
    const bool offered = std::find(methods.begin(), methods.end(), wanted) != methods.end();
    const bool ok = write_bytes(s.fd, {5, static_cast<unsigned char>(offered ? wanted : 0xff)}) && offered;
    if (!offered) settle(s, false);
    if (!ok) return false;
    if (!options_.login) {
        seen.signed_in = true;
        return true;
    }
    // The sign-in exchange has a version byte of its own, which is 1 and not 5.
    unsigned char sub = 0;
    std::optional<std::string> user;
    std::optional<std::string> password;
    if (!(read_exact(s.fd, &sub, 1) && sub == 1 && (user = read_counted(s.fd)) &&
          (password = read_counted(s.fd))))
        return false;
    seen.user = *user;
    seen.password = *password;
    seen.signed_in = *user == options_.login->user && *password == options_.login->password;
    // Status 0 accepts the login and any other value rejects it.
    write_bytes(s.fd, {1, static_cast<unsigned char>(seen.signed_in ? 0 : 1)});
    if (!seen.signed_in) settle(s, false);
    return seen.signed_in;
}

void SocksTestServer::connect_v5(Session& s) {
    SocksRequest& seen = s.seen;
    unsigned char head[4];
    // The four bytes are version, command, a reserved byte and the address type.
    if (!read_exact(s.fd, head, sizeof head) || head[0] != 5) return;
    std::optional<std::string> to;
    // Kept apart from `to`: when the address cannot be read the client is gone and gets no answer,
    // while an empty `to` is a whole request that is answered with an error code.
    bool readable = true;
    if (head[3] == 1) {
        unsigned char ip[4];
        readable = read_exact(s.fd, ip, 4);
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, ip, text, sizeof text);
        seen.host = text;
        to = seen.host;
    } else if (head[3] == 3) {
        const auto name = read_counted(s.fd);
        readable = name.has_value();
        seen.name_given = true;
        seen.host = name.value_or("");
        to = lookup(seen.host);
    } else if (head[3] == 4) {
        unsigned char ip[16];
        // Read even though it leads nowhere, because the port follows it in the stream.
        readable = read_exact(s.fd, ip, 16);
        char text[INET6_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET6, ip, text, sizeof text);
        seen.host = text;  // IPv6 targets are not served
    }
    unsigned char port[2];
    if (!readable || !read_exact(s.fd, port, 2)) return;
    seen.port = static_cast<std::uint16_t>(port[0] << 8 | port[1]);
    unsigned char code = 7;  // command not supported
    // Command 1 is CONNECT, the one command that opens a target.
    if (head[1] == 1) {
        code = 4;  // host unreachable
        if (to) s.target = connect_ipv4(*to, seen.port);
        if (s.target >= 0) code = 0;
    }
    settle(s, s.target >= 0);
    write_bytes(s.fd, {5, code, 0, 1, 0, 0, 0, 0, 0, 0});
}

void SocksTestServer::serve(int fd) {
    Session s;
    s.fd = fd;
    unsigned char version = 0;
    // If the read fails, version stays 0 and neither branch runs.
    if (read_exact(fd, &version, 1) && version == 4) {
        answer_v4(s);
    } else if (version == 5) {
        s.seen.version = 5;
        if (sign_in_v5(s)) connect_v5(s);
    }
    // Covers clients that broke off midway. One that sent nothing, or an unknown version, leaves
    // seen.version at 0 and gets no entry.
    if (!s.recorded && s.seen.version != 0) settle(s, false);
    const int target = s.target;
    if (target >= 0) {
        {
            std::lock_guard lock(mutex_);
            // If stop has already run, the target is left out, but stop has shut down `fd` by
            // then, so the relay ends at its first recv.
            if (!stopping_) open_sockets_.insert(target);
        }
        relay(fd, target);
    }
    // Erasing and closing share one lock; otherwise stop could shut down a number that the system
    // had already given to another socket.
    std::lock_guard lock(mutex_);
    open_sockets_.erase(fd);
    ::close(fd);
    if (target >= 0) {
        open_sockets_.erase(target);
        ::close(target);
    }
}

}  // namespace kzo::testing

#include "testing/held_connections.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>

namespace kzo::testing {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kConnectLimit{200};

int loopback_socket(std::uint16_t port, int& rc) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool connected(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

// OpenSSL writes to its socket without MSG_NOSIGNAL: a server's close must not end this process.
SSL_CTX* client_context() {
    ::signal(SIGPIPE, SIG_IGN);
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context) SSL_CTX_set_verify(context, SSL_VERIFY_NONE, nullptr);
    return context;
}

// The first message of a client's handshake, as it would go out on the wire.
std::string client_hello(SSL_CTX* context) {
    std::string hello;
    SSL* ssl = context ? SSL_new(context) : nullptr;
    if (!ssl) return hello;
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    (void)SSL_do_handshake(ssl);
    char buffer[4096];
    for (int n; (n = BIO_read(out, buffer, sizeof buffer)) > 0;)
        hello.append(buffer, static_cast<std::size_t>(n));
    SSL_free(ssl);
    return hello;
}

// Waits for what a TLS step wants from its socket until `deadline`; false when the time is up.
bool wait_for(SSL* ssl, int result, int fd, Clock::time_point deadline) {
    const int error = SSL_get_error(ssl, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, static_cast<short>(error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT), 0};
    return ::poll(&p, 1, static_cast<int>(left.count())) == 1;
}

}  // namespace

int connect_loopback_within(std::uint16_t port, std::chrono::milliseconds limit) {
    int rc = 0;
    int fd = loopback_socket(port, rc);
    if (fd < 0) return -1;
    if (rc != 0) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, static_cast<int>(limit.count())) == 1 && connected(fd)) rc = 0;
    }
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

std::size_t open_descriptors(pid_t pid) {
    std::error_code ec;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++count;
    return count;
}

long long timed_https_request(std::uint16_t port, std::string_view request, std::chrono::milliseconds limit) {
    const auto start = Clock::now();
    const auto deadline = start + limit;
    int fd = connect_loopback_within(port, limit);
    if (fd < 0) return -1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    SSL_CTX* context = client_context();
    SSL* ssl = context ? SSL_new(context) : nullptr;
    std::string answer;
    bool whole = false;
    if (ssl && SSL_set_fd(ssl, fd) == 1) {
        int rc = 0;
        while ((rc = SSL_connect(ssl)) != 1 && wait_for(ssl, rc, fd, deadline)) {
        }
        std::size_t at = 0;
        while (rc == 1 && at < request.size()) {
            int n = SSL_write(ssl, request.data() + at, static_cast<int>(request.size() - at));
            if (n > 0)
                at += static_cast<std::size_t>(n);
            else if (!wait_for(ssl, n, fd, deadline))
                break;
        }
        char buffer[4096];
        while (rc == 1 && at == request.size()) {
            int n = SSL_read(ssl, buffer, sizeof buffer);
            if (n > 0) {
                answer.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // The server's close ends the answer; a reset after a whole answer does too.
            whole =
                SSL_get_error(ssl, n) != SSL_ERROR_WANT_READ && SSL_get_error(ssl, n) != SSL_ERROR_WANT_WRITE;
            if (whole || !wait_for(ssl, n, fd, deadline)) break;
        }
    }
    ERR_clear_error();
    if (ssl) SSL_free(ssl);
    if (context) SSL_CTX_free(context);
    ::close(fd);
    if (!whole || !answer.starts_with("HTTP/1.1 200 ")) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

HeldConnections::HeldConnections(Spec spec) : spec_(std::move(spec)) {
    if (spec_.slow_rest.empty()) spec_.slow_rest = "a";
    if (spec_.tls || spec_.slow_handshakes > 0) {
        tls_context_ = client_context();
        hello_ = client_hello(static_cast<SSL_CTX*>(tls_context_));
    }
    held_.resize(spec_.idle + spec_.slow + spec_.slow_handshakes);
    for (std::size_t i = 0; i < held_.size(); ++i) {
        held_[i].kind = i < spec_.idle                ? Kind::idle
                        : i < spec_.idle + spec_.slow ? Kind::slow
                                                      : Kind::slow_handshake;
        // The first ones connect at once, as a crowd already there when the good client comes.
        held_[i].fd = connect_loopback_within(spec_.port, kConnectLimit);
        if (held_[i].fd < 0) continue;
        ::fcntl(held_[i].fd, F_SETFL, ::fcntl(held_[i].fd, F_GETFL) | O_NONBLOCK);
        on_connected(held_[i], Clock::now());
    }
    thread_ = std::thread([this] { run(); });
}

HeldConnections::~HeldConnections() {
    stop_ = true;
    thread_.join();
    for (auto& h : held_) drop(h);
    if (tls_context_) SSL_CTX_free(static_cast<SSL_CTX*>(tls_context_));
}

std::size_t HeldConnections::open() const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(held_.begin(), held_.end(), [](const Held& h) { return h.phase == Phase::held; }));
}

std::size_t HeldConnections::descriptors_beside_ours() const {
    std::lock_guard lock(mutex_);
    std::size_t ours = 0;
    for (const auto& h : held_) ours += h.fd >= 0 ? 1 : 0;
    // The directory listing takes a descriptor of its own while it runs.
    return open_descriptors(::getpid()) - ours - 1;
}

void HeldConnections::drop(Held& h) {
    if (h.ssl) SSL_free(static_cast<SSL*>(h.ssl));
    if (h.fd >= 0) ::close(h.fd);
    h.ssl = nullptr;
    h.fd = -1;
    h.phase = Phase::connecting;
    h.sent = 0;
}

void HeldConnections::lost(Held& h) {
    closed_.fetch_add(1);
    drop(h);
    ERR_clear_error();
}

void HeldConnections::start_connect(Held& h) {
    drop(h);
    int rc = 0;
    h.fd = loopback_socket(spec_.port, rc);
    h.since = Clock::now();
}

// Reads what the server sent: true when that ends the connection (an answer, its close, an error).
bool HeldConnections::server_spoke(Held& h) {
    pollfd p{h.fd, POLLIN, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    char sink[512];
    if (h.ssl) {
        // Tickets after the handshake are no answer: OpenSSL takes them and wants to read on.
        int n = SSL_read(static_cast<SSL*>(h.ssl), sink, sizeof sink);
        return n > 0 || SSL_get_error(static_cast<SSL*>(h.ssl), n) != SSL_ERROR_WANT_READ;
    }
    ssize_t n = ::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT);
    return n >= 0 || errno != EAGAIN;
}

// One more byte of a slow connection; false when the connection is gone.
bool HeldConnections::send_byte(Held& h) {
    if (h.kind == Kind::slow_handshake) {
        if (h.sent >= hello_.size()) return true;
        ssize_t n = ::send(h.fd, hello_.data() + h.sent, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n == 1) ++h.sent;
        return n == 1 || errno == EAGAIN;
    }
    const char byte = spec_.slow_rest[h.sent % spec_.slow_rest.size()];
    if (h.ssl) {
        int n = SSL_write(static_cast<SSL*>(h.ssl), &byte, 1);
        if (n == 1) ++h.sent;
        return n == 1 || SSL_get_error(static_cast<SSL*>(h.ssl), n) == SSL_ERROR_WANT_WRITE;
    }
    ssize_t n = ::send(h.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n == 1) ++h.sent;
    return n == 1 || errno == EAGAIN;
}

void HeldConnections::on_connected(Held& h, Clock::time_point now) {
    h.next_byte = now + spec_.step;
    h.phase = Phase::held;
    if (h.kind == Kind::slow && spec_.tls) {
        SSL* ssl = SSL_new(static_cast<SSL_CTX*>(tls_context_));
        h.ssl = ssl;
        if (!ssl || SSL_set_fd(ssl, h.fd) != 1) return drop(h);
        SSL_set_connect_state(ssl);
        h.phase = Phase::handshaking;
    } else if (h.kind == Kind::slow && !spec_.slow_start.empty()) {
        (void)::send(h.fd, spec_.slow_start.data(), spec_.slow_start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void HeldConnections::advance(Held& h, Clock::time_point now) {
    if (h.fd < 0) return start_connect(h);
    if (h.phase == Phase::connecting) {
        pollfd p{h.fd, POLLOUT, 0};
        if (::poll(&p, 1, 0) != 1) {
            // A server whose queue is full is not waited out: the connection is tried anew.
            if (now - h.since > kConnectLimit) start_connect(h);
            return;
        }
        if (!connected(h.fd)) return drop(h);
        return on_connected(h, now);
    }
    if (h.phase == Phase::handshaking) {
        SSL* ssl = static_cast<SSL*>(h.ssl);
        int rc = SSL_do_handshake(ssl);
        if (rc != 1) {
            const int error = SSL_get_error(ssl, rc);
            if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) lost(h);
            return;
        }
        h.phase = Phase::held;
        // The start is small: it goes in one record, the rest a byte at a time.
        if (!spec_.slow_start.empty())
            (void)SSL_write(ssl, spec_.slow_start.data(), static_cast<int>(spec_.slow_start.size()));
        return;
    }
    if (server_spoke(h)) return lost(h);
    if (h.kind == Kind::idle || now < h.next_byte) return;
    h.next_byte = now + spec_.step;
    if (!send_byte(h)) lost(h);
}

void HeldConnections::tick() {
    std::lock_guard lock(mutex_);
    const auto now = Clock::now();
    for (auto& h : held_) advance(h, now);
}

void HeldConnections::run() {
    // Connections and handshakes move on often; the slow bytes keep to their step.
    const auto pace = std::min(spec_.step, std::chrono::milliseconds(20));
    const auto end = Clock::now() + spec_.limit;
    while (!stop_.load() && Clock::now() < end) {
        tick();
        std::this_thread::sleep_for(pace);
    }
    std::lock_guard lock(mutex_);
    for (auto& h : held_) drop(h);
}

}  // namespace kzo::testing

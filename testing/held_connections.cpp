#include "testing/held_connections.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace kzo::testing {

int connect_loopback_within(std::uint16_t port, std::chrono::milliseconds limit) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int err = 0;
        socklen_t len = sizeof err;
        if (::poll(&p, 1, static_cast<int>(limit.count())) == 1 &&
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            rc = 0;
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

HeldConnections::HeldConnections(Spec spec) : spec_(std::move(spec)) {
    if (spec_.slow_rest.empty()) spec_.slow_rest = "a";
    held_.resize(spec_.idle + spec_.slow);
    for (std::size_t i = 0; i < held_.size(); ++i) {
        held_[i].slow = i >= spec_.idle;
        reopen(held_[i]);
    }
    thread_ = std::thread([this] { run(); });
}

HeldConnections::~HeldConnections() {
    stop_ = true;
    thread_.join();
    for (auto& h : held_)
        if (h.fd >= 0) ::close(h.fd);
}

std::size_t HeldConnections::open() const {
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (const auto& h : held_) n += h.fd >= 0 ? 1 : 0;
    return n;
}

std::size_t HeldConnections::descriptors_beside_ours() const {
    std::lock_guard lock(mutex_);
    std::size_t ours = 0;
    for (const auto& h : held_) ours += h.fd >= 0 ? 1 : 0;
    // The directory listing takes a descriptor of its own while it runs.
    return open_descriptors(::getpid()) - ours - 1;
}

void HeldConnections::reopen(Held& h) {
    if (h.fd >= 0) ::close(h.fd);
    h.fd = connect_loopback_within(spec_.port, std::chrono::milliseconds(200));
    h.sent = 0;
    if (h.fd >= 0 && h.slow && !spec_.slow_start.empty())
        (void)::send(h.fd, spec_.slow_start.data(), spec_.slow_start.size(), MSG_NOSIGNAL);
}

void HeldConnections::tick() {
    std::lock_guard lock(mutex_);
    for (auto& h : held_) {
        if (h.fd < 0) {
            reopen(h);
            continue;
        }
        // Whatever the server sends (an answer, its close) ends the connection; it is opened again.
        pollfd p{h.fd, POLLIN, 0};
        char sink[512];
        if (::poll(&p, 1, 0) == 1) {
            ssize_t n = ::recv(h.fd, sink, sizeof sink, MSG_DONTWAIT);
            if (n >= 0 || errno != EAGAIN) {
                closed_.fetch_add(1);
                reopen(h);
                continue;
            }
        }
        if (h.slow) {
            char byte = spec_.slow_rest[h.sent++ % spec_.slow_rest.size()];
            if (::send(h.fd, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) {
                closed_.fetch_add(1);
                reopen(h);
            }
        }
    }
}

void HeldConnections::run() {
    while (!stop_.load()) {
        tick();
        std::this_thread::sleep_for(spec_.step);
    }
}

}  // namespace kzo::testing

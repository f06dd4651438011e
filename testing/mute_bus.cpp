/*
 * The constructor binds a socket and starts one thread, which polls the listening socket together
 * with the connections taken and discards what arrives. The descriptor is stored only once
 * listening succeeded, so a failed setup leaves it at -1 and no thread runs. The destructor joins
 * the thread before closing the socket that the thread polls.
 */
#include "testing/mute_bus.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace kzo::testing {

MuteBus::MuteBus() {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string path = socket_.string();
    // The copy below includes the terminating zero, so a path exactly as long as the array is
    // refused too.
    if (path.size() >= sizeof addr.sun_path) {
        ::close(fd);
        return;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return;
    }
    listen_fd_ = fd;
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

MuteBus::~MuteBus() {
    if (thread_.joinable()) {
        thread_.request_stop();
        thread_.join();
    }
    if (listen_fd_ >= 0) ::close(listen_fd_);
}

// Takes connections and swallows their bytes; a peer that hangs up is let go.
void MuteBus::serve(std::stop_token stop) {
    std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}};
    char sink[4096];
    while (!stop.stop_requested()) {
        // The 50 ms timeout lets the loop notice a stop request while no peer sends anything.
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        // Goes backwards so that an erase shifts only entries already visited, and ends before
        // index 0, the listening socket: with three entries it visits 2, then 1.
        for (std::size_t i = fds.size(); i-- > 1;) {
            if (fds[i].revents == 0) continue;
            if (::read(fds[i].fd, sink, sizeof sink) <= 0) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int peer = ::accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (peer >= 0) {
                fds.push_back({peer, POLLIN, 0});
                ++taken_;
            }
        }
    }
    for (std::size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
}

}  // namespace kzo::testing

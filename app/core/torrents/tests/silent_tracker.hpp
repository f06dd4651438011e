#pragma once
// A tracker that takes connections on the lab's gateway address and never answers a byte: a magnet that
// asks it waits for peers that never come. It counts the connections it took, so a test sees which
// magnets are being looked up.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdint>
#include <vector>

#include "testing/netns.hpp"

namespace kzo::app::testing {

class SilentTracker {
  public:
    SilentTracker() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        ::inet_pton(AF_INET, kzo::testing::kLabGateway, &at.sin_addr);
        socklen_t size = sizeof at;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
            ::listen(fd_, 64) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
            return;
        port_ = ntohs(at.sin_port);
    }
    ~SilentTracker() {
        for (int taken : taken_) ::close(taken);
        if (fd_ >= 0) ::close(fd_);
    }
    SilentTracker(const SilentTracker&) = delete;
    SilentTracker& operator=(const SilentTracker&) = delete;
    std::uint16_t port() const { return port_; }
    // The connections that came so far; they stay open and unanswered.
    std::size_t connections() {
        for (int taken; (taken = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;)
            taken_.push_back(taken);
        return taken_.size();
    }

  private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::vector<int> taken_;
};

}  // namespace kzo::app::testing

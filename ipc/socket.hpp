#pragma once
// Small blocking TCP helpers shared by the IPC client and listener.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/files/io_error.hpp"

namespace kzo::ipc {

// Owns one socket descriptor.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    Socket(Socket&& o) noexcept : fd_(o.release()) {}
    Socket& operator=(Socket&& o) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() { close(); }

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void close();

  private:
    int fd_ = -1;
};

// Connects to 127.0.0.1:port, giving up after `limit` ("connection timed out").
platform::IoResult<Socket> connect_loopback(std::uint16_t port, std::chrono::milliseconds limit);
// SO_RCVTIMEO; a zero duration means no time-out.
platform::IoResult<void> set_receive_timeout(int fd, std::chrono::milliseconds limit);
// SO_SNDTIMEO, the same way.
platform::IoResult<void> set_send_timeout(int fd, std::chrono::milliseconds limit);
// Sends every byte (no SIGPIPE). A send that takes no byte is "failed to write whole buffer".
platform::IoResult<void> send_all(int fd, std::string_view bytes);

}  // namespace kzo::ipc

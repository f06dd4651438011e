/*
 * Opens loopback TCP connections under a time limit and sends whole buffers over blocking
 * descriptors. The socket is non-blocking only for the connect call itself; poll then waits for
 * the outcome, and an error return closes the descriptor through its owning Socket. Time-outs set
 * on a descriptor bound its later blocking calls, so a send that runs into one ends send_all with
 * an OS error.
 */
#include "ipc/socket.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kzo::ipc {

using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

Socket& Socket::operator=(Socket&& o) noexcept {
    // Without this test a self-move would close the very descriptor it is meant to keep.
    if (this != &o) {
        close();
        fd_ = o.release();
    }
    return *this;
}

void Socket::close() {
    if (fd_ >= 0) ::close(fd_);
    // Forgetting the number makes a second close do nothing; the system may have given it to
    // another descriptor by then.
    fd_ = -1;
}

IoResult<Socket> connect_loopback(std::uint16_t port, std::chrono::milliseconds limit) {
    Socket s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!s.valid()) return platform::last_os_error();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    int flags = ::fcntl(s.fd(), F_GETFL);
    ::fcntl(s.fd(), F_SETFL, flags | O_NONBLOCK);
    int rc = ::connect(s.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    // Kept at once, because the fcntl call that restores the flags may overwrite errno.
    int connect_errno = rc == 0 ? 0 : errno;
    ::fcntl(s.fd(), F_SETFL, flags);
    if (rc == 0) return s;
    if (connect_errno != EINPROGRESS) return std::unexpected(IoError::from_errno(connect_errno));

    pollfd p{s.fd(), POLLOUT, 0};
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Worked out anew on each round, so signals cannot stretch the limit; less than 1 ms left
        // truncates to 0 and counts as timed out.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return std::unexpected(IoError::make(IoErrorKind::TimedOut, "connection timed out"));
        int n = ::poll(&p, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return platform::last_os_error();
        if (n == 0) return std::unexpected(IoError::make(IoErrorKind::TimedOut, "connection timed out"));
        break;
    }
    int err = 0;
    socklen_t len = sizeof err;
    // poll also reports a failed attempt as ready, a refused port for example; SO_ERROR tells the
    // two apart.
    if (::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return platform::last_os_error();
    if (err != 0) return std::unexpected(IoError::from_errno(err));
    return s;
}

namespace {

IoResult<void> set_timeout(int fd, int option, std::chrono::milliseconds limit) {
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 µs.
    tv.tv_sec = static_cast<time_t>(limit.count() / 1000);
    tv.tv_usec = static_cast<suseconds_t>((limit.count() % 1000) * 1000);
    if (::setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv) != 0) return platform::last_os_error();
    return {};
}

}  // namespace

IoResult<void> set_receive_timeout(int fd, std::chrono::milliseconds limit) {
    return set_timeout(fd, SO_RCVTIMEO, limit);
}

IoResult<void> set_send_timeout(int fd, std::chrono::milliseconds limit) {
    return set_timeout(fd, SO_SNDTIMEO, limit);
}

IoResult<void> send_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return platform::last_os_error();
        }
        if (n == 0)
            return std::unexpected(IoError::because(IoErrorKind::WriteZero, "failed to write whole buffer"));
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return {};
}

}  // namespace kzo::ipc

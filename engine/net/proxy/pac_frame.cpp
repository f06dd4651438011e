/*
 * Sends and receives length-prefixed frames over a stream socket, where one send may arrive in
 * pieces or several together. The writer loops until the whole frame is out. The reader collects
 * bytes in a buffer through fill, and next cuts one frame off its front once header and payload
 * are complete. Bytes are removed only with a complete frame, so after a time-out a later call
 * resumes where the data stopped, while a bad header stays and fails again.
 */
#include "engine/net/proxy/pac_frame.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

namespace kzo::net {

bool write_frame(int fd, std::string_view tag, std::string_view payload) {
    std::string data;
    // 24 covers the space, the newline and the at most 20 digits of a 64-bit length.
    data.reserve(tag.size() + payload.size() + 24);
    data.append(tag).append(" ").append(std::to_string(payload.size())).append("\n").append(payload);
    std::size_t done = 0;
    while (done < data.size()) {
        const auto sent = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // send may take only part of the data; the rest goes out in the next round.
        done += static_cast<std::size_t>(sent);
    }
    return true;
}

// Appends at least one byte to the buffer and returns true, or sets fault and returns false. A
// moment already past gives TimedOut without looking at the socket.
bool FrameReader::fill(std::optional<std::chrono::steady_clock::time_point> until, FrameFault& fault) {
    while (true) {
        int wait_ms = -1;
        if (until) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                *until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                fault = FrameFault::TimedOut;
                return false;
            }
            // Rounded up so the wait never ends just before the moment.
            wait_ms = static_cast<int>(std::min<long long>(left.count() + 1, 60'000));
        }
        pollfd entry{fd_, POLLIN, 0};
        // A hang-up also wakes poll; recv then returns the remaining bytes first and 0 after them,
        // which counts as Closed.
        const int ready = ::poll(&entry, 1, wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            fault = FrameFault::Closed;
            return false;
        }
        if (ready == 0) continue;  // the loop re-checks the moment
        char chunk[16384];
        const auto got = ::recv(fd_, chunk, sizeof chunk, 0);
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            fault = FrameFault::Closed;
            return false;
        }
        if (got == 0) {
            fault = FrameFault::Closed;
            return false;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }
}

std::expected<Frame, FrameFault> FrameReader::next(
    std::optional<std::chrono::steady_clock::time_point> until) {
    FrameFault fault = FrameFault::Closed;
    std::size_t newline;
    while ((newline = buffer_.find('\n')) == std::string::npos) {
        // Stops a peer that sends no newline from growing the buffer without end.
        if (buffer_.size() > 64) return std::unexpected(FrameFault::Malformed);
        if (!fill(until, fault)) return std::unexpected(fault);
    }
    const std::string_view header(buffer_.data(), newline);
    const auto space = header.find(' ');
    if (space == std::string_view::npos || space == 0) return std::unexpected(FrameFault::Malformed);
    std::size_t length = 0;
    const auto digits = header.substr(space + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), length);
    // The length must be digits to the end of the header: an empty, signed or overflowing number,
    // or "5x", is malformed.
    if (ec != std::errc{} || end != digits.data() + digits.size())
        return std::unexpected(FrameFault::Malformed);
    // Checked before waiting for the payload, so an oversized one is not collected.
    if (length > max_payload_) return std::unexpected(FrameFault::TooLarge);
    Frame frame;
    // The tag is copied now because header points into the buffer, which fill below may
    // reallocate.
    frame.tag = std::string(header.substr(0, space));
    const std::size_t start = newline + 1;
    while (buffer_.size() - start < length) {
        if (!fill(until, fault)) return std::unexpected(fault);
    }
    frame.payload = buffer_.substr(start, length);
    // Whatever follows belongs to the next frame: from "OK 2\nhiA 0\n" this leaves "A 0\n".
    buffer_.erase(0, start + length);
    return frame;
}

}  // namespace kzo::net

#pragma once
// The framing between the program and its proxy-script runner: "<tag> <length>\n" followed by that many
// bytes, over one stream socket. Used by both sides, so it has no dependency beyond the system.

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace kzo::net {

// Tags. To the runner: the script, the address, the host, the computer's addresses, an optional fixed
// clock, then the answers to its lookups. From the runner: lookups, then exactly one outcome.
inline constexpr std::string_view kFrameScript = "S";
inline constexpr std::string_view kFrameAddress = "U";
inline constexpr std::string_view kFrameHost = "H";
inline constexpr std::string_view kFrameMyIp = "M";
inline constexpr std::string_view kFrameClock = "C";
inline constexpr std::string_view kFrameGo = "G";
inline constexpr std::string_view kFrameLookup = "R";  // payload: "1" or "4", a space, the host
inline constexpr std::string_view kFrameLookupAnswer = "A";
inline constexpr std::string_view kFrameAnswer = "OK";
inline constexpr std::string_view kFrameFailed = "ERR";
inline constexpr std::string_view kFrameNoMemory = "MEM";
inline constexpr std::string_view kFrameNoEntry = "NOFN";

struct Frame {
    std::string tag;
    std::string payload;
};

enum class FrameFault { Closed, TimedOut, Malformed, TooLarge };

// Writes the whole frame (no SIGPIPE); false when the peer is gone.
bool write_frame(int fd, std::string_view tag, std::string_view payload);

class FrameReader {
  public:
    FrameReader(int fd, std::size_t max_payload) : fd_(fd), max_payload_(max_payload) {}

    // The next frame; waits until `until` when given, else without end.
    std::expected<Frame, FrameFault> next(std::optional<std::chrono::steady_clock::time_point> until = {});

  private:
    bool fill(std::optional<std::chrono::steady_clock::time_point> until, FrameFault& fault);
    int fd_;
    std::size_t max_payload_;
    std::string buffer_;
};

}  // namespace kzo::net

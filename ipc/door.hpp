#pragma once
// What every client checks of the listener an endpoint file names before it trusts it with the token, and
// how long and how much of its answer it reads. After a crash ipc.json stays behind and its port may be
// anyone's. The system's own interfaces only: the console launcher, which links nothing, builds this file in.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace kzo::ipc {

// The sockets listening where a connect to 127.0.0.1:`port` lands (their inode numbers), and how many of
// the system's sockets were looked at to find them: the listeners alone, not every connection.
struct Listeners {
    std::set<std::string> inodes;
    std::size_t looked_at = 0;
};
Listeners loopback_listeners(std::uint16_t port);

// Why process `pid` is not the one a connect to 127.0.0.1:`port` reaches, or none when it is: every
// socket listening where that connect lands is among the process's open files.
std::optional<std::string> listener_doubt(std::uint32_t pid, std::uint16_t port);

// A query's answer may be far longer than a request line (the list of a few hundred thousand downloads):
// the bound keeps a stream that never ends from taking the memory.
inline constexpr std::size_t kMaxAnswerBytes = std::size_t{64} << 20;
// A hand-over is answered with a word or a short record (a refusal may repeat some of what was sent).
inline constexpr std::size_t kMaxHandoverAnswerBytes = std::size_t{4} << 20;

struct AnswerBounds {
    std::size_t most_bytes = 0;
    // From the start of the read: the first byte, then the whole line.
    std::chrono::milliseconds first_byte{0};
    std::chrono::milliseconds whole{0};
};

// How much longer than its first byte a whole answer may take (a long list is written in a moment).
inline constexpr auto kAnswerGrace = std::chrono::seconds(2);

// The console's wait for the outcome of an add it hands over: the program answers once it took the add
// (the server's own limit for that is 10 s and a second), so an add is never reported lost and then taken.
inline constexpr int kHandoverWaitSeconds = 13;

// The bounds of a query's or a hand-over's answer whose first byte may take `first_byte`.
AnswerBounds answer_bounds(bool query, std::chrono::seconds first_byte);

struct AnswerRead {
    // Up to and including the first line feed, or to the end of the stream.
    std::string line;
    // 0, or why the read ended without an answer: EAGAIN (no byte in time), ETIMEDOUT (not whole in time),
    // EMSGSIZE (longer than allowed), or the system's error.
    int error = 0;
};

AnswerRead read_answer(int fd, const AnswerBounds& bounds);

}  // namespace kzo::ipc

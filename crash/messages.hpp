#pragma once
// What the program tells its crash monitor about itself: the message kinds, the records and their JSON
// bodies, the monitor's state they fill, and the frames that carry them over the local socket.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::crash {

enum class MessageKind : std::uint32_t {
    Session = 1,
    Panic = 2,
    Freeze = 3,
    AnswersAgain = 4,
    Closing = 5,
    AppState = 6,
    LastLogLines = 7,
};

// The protocol's own frames, beside the program's messages on the same connection.
inline constexpr std::uint32_t kPingKind = 0x8000'0001;
inline constexpr std::uint32_t kPongKind = 0x8000'0002;
inline constexpr std::uint32_t kDumpRequestKind = 0x8000'0003;
inline constexpr std::uint32_t kDumpDoneKind = 0x8000'0004;
inline constexpr std::uint32_t kMaxFrameBody = 1u << 20;
inline constexpr std::size_t kFrameHeader = 8;

struct Session {
    std::string version;
    std::string commit;
    std::string install;
    std::string os;
    std::string os_version;
    std::string arch;
    std::string language;
    bool dark = false;
    std::uint32_t pid = 0;
    std::string exe;
    std::int64_t started = 0;
    std::string renderer;
    // A window program's session: after a crash its monitor shows the report window (on a display).
    bool window = false;
    bool operator==(const Session&) const = default;
};

struct AppState {
    std::uint64_t downloads = 0;
    std::uint64_t running = 0;
    std::uint64_t queues = 0;
    std::vector<std::string> windows;
    float scale = 1.0f;
    // Float equality: a NaN scale never equals, so such a state is sent at every refresh.
    bool operator==(const AppState&) const = default;
};

struct Panic {
    std::string message;
    std::string location;
    std::string thread;
    std::string backtrace;
    bool operator==(const Panic&) const = default;
};

struct Busy {
    std::uint64_t wall_ms = 0;
    std::uint64_t cpu_ms = 0;
    std::optional<std::uint64_t> faults;
    std::optional<std::uint64_t> pageins;
    bool operator==(const Busy&) const = default;
};

struct Freeze {
    std::uint32_t ui_thread = 0;
    bool main = false;
    std::uint64_t seconds = 0;
    std::optional<Busy> busy;
    std::string step;
    bool operator==(const Freeze&) const = default;
};

struct MonitorState {
    std::optional<Freeze> freeze;
    std::vector<std::string> log_lines;
    std::optional<Session> session;
    std::optional<Panic> panic;
    std::optional<AppState> app_state;
    bool answered_again = false;
    bool closing = false;
    bool freeze_seen = false;
};

// Compact JSON bodies; none when the record cannot be written.
std::optional<std::string> session_body(const Session& s);
std::optional<std::string> app_state_body(const AppState& s);
std::optional<std::string> panic_body(const Panic& p);
std::optional<std::string> freeze_body(const Freeze& f);
std::optional<std::string> log_lines_body(std::span<const std::string> lines);

std::optional<Session> read_session(std::string_view body);
std::optional<AppState> read_app_state(std::string_view body);
std::optional<Panic> read_panic(std::string_view body);
std::optional<Freeze> read_freeze(std::string_view body);
std::optional<std::vector<std::string>> read_log_lines(std::string_view body);

// Applies one message; never fails. The caller holds the state's lock.
void read_crash_messages(MonitorState& state, std::uint32_t kind, std::string_view body);

// The newest lines whose lengths plus 4 each fit in 24,576 bytes, oldest first.
std::vector<std::string> last_log_lines_to_send(std::span<const std::string> lines);

// One frame: kind and body length as little-endian u32, then the body.
std::string encode_frame(std::uint32_t kind, std::string_view body);

struct Frame {
    std::uint32_t kind = 0;
    std::string body;
};

// Collects frames from a byte stream. A declared body over kMaxFrameBody is an error that ends the
// connection.
class FrameReader {
  public:
    enum class Status { NeedMore, Ready, TooLarge };
    void feed(std::string_view bytes) { buffer_.append(bytes); }
    Status next(Frame& out);

  private:
    std::string buffer_;
};

}  // namespace kzo::crash

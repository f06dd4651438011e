/*
 * Turns the records a process reports about itself into compact JSON and back, and wraps such
 * bodies in length-prefixed frames. Going out, body_of produces the text and encode_frame puts
 * kind and length before it. Coming in, FrameReader cuts the byte stream into frames, and
 * read_crash_messages parses a body according to its kind and stores the result in the
 * MonitorState. One Record table per type serves both directions. Failures come back as an empty
 * optional, without the JSON error.
 */
#include "crash/messages.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "json/record.hpp"

namespace kzo::crash {

// A 32-bit float in its shortest decimal form; not finite is null, which the reader refuses.
struct ScaleCodec {
    static std::expected<float, json::Error> read(const json::Value& v, const json::ReadOptions&) {
        auto d = v.as_f64();
        if (!d) return std::unexpected(json::invalid_type(v, "f32"));
        float f = static_cast<float>(*d);
        if (!std::isfinite(f)) return std::unexpected(json::invalid_value(v, "f32"));
        return f;
    }
    // Widening the float directly would expose its rounding: 0.1f is 0.10000000149011612 as a
    // double. The shortest text is "0.1", strtod makes that the double 0.1, and narrowing it on
    // reading restores the same float.
    static void write(float f, json::Writer& w) {
        if (!std::isfinite(f)) return w.null_value();
        char text[32];
        // to_chars writes no terminator and strtod needs one, so the last byte of the buffer is
        // kept out of its reach.
        auto end = std::to_chars(text, text + sizeof text - 1, f).ptr;
        *end = '\0';
        w.double_value(std::strtod(text, nullptr));
    }
};

}  // namespace kzo::crash

namespace kzo::json {

using crash::AppState;
using crash::Busy;
using crash::Freeze;
using crash::Panic;
using crash::Session;

// These specializations have to stay above body_of and read_body: an explicit specialization must
// be declared before the first use that would instantiate the template.
template <>
struct Record<Session> {
    static constexpr std::string_view name = "Session";
    static constexpr bool allow_array = false;
    static constexpr auto fields = std::to_array<Field<Session>>({
        field<&Session::version>("version").required(),
        field<&Session::commit>("commit").required(),
        field<&Session::install>("install").required(),
        field<&Session::os>("os").required(),
        field<&Session::os_version>("os_version").required(),
        field<&Session::arch>("arch").required(),
        field<&Session::language>("language").required(),
        field<&Session::dark>("dark").required(),
        field<&Session::pid>("pid").required(),
        field<&Session::exe>("exe").required(),
        field<&Session::started>("started").required(),
        field<&Session::renderer>("renderer"),
        field<&Session::window>("window"),
    });
};

template <>
struct Record<AppState> {
    static constexpr std::string_view name = "AppState";
    static constexpr bool allow_array = false;
    static constexpr auto fields = std::to_array<Field<AppState>>({
        field<&AppState::downloads>("downloads").required(),
        field<&AppState::running>("running").required(),
        field<&AppState::queues>("queues").required(),
        field<&AppState::windows>("windows").required(),
        field<&AppState::scale, crash::ScaleCodec>("scale").required(),
    });
};

template <>
struct Record<Panic> {
    static constexpr std::string_view name = "Panic";
    static constexpr bool allow_array = false;
    static constexpr auto fields = std::to_array<Field<Panic>>({
        field<&Panic::message>("message").required(),
        field<&Panic::location>("location").required(),
        field<&Panic::thread>("thread").required(),
        field<&Panic::backtrace>("backtrace").required(),
    });
};

template <>
struct Record<Busy> {
    static constexpr std::string_view name = "Busy";
    static constexpr bool allow_array = false;
    static constexpr auto fields = std::to_array<Field<Busy>>({
        field<&Busy::wall_ms>("wall_ms").required(),
        field<&Busy::cpu_ms>("cpu_ms").required(),
        field<&Busy::faults>("faults"),
        field<&Busy::pageins>("pageins"),
    });
};

template <>
struct Record<Freeze> {
    static constexpr std::string_view name = "Freeze";
    static constexpr bool allow_array = false;
    static constexpr auto fields = std::to_array<Field<Freeze>>({
        field<&Freeze::ui_thread>("ui_thread").required(),
        field<&Freeze::main>("main"),
        field<&Freeze::seconds>("seconds").required(),
        field<&Freeze::busy>("busy"),
        field<&Freeze::step>("step"),
    });
};

}  // namespace kzo::json

namespace kzo::crash {

namespace {

template <class T>
std::optional<std::string> body_of(const T& record) {
    auto text = json::write_text(record);
    if (!text) return std::nullopt;
    return std::move(*text);
}

template <class T>
std::optional<T> read_body(std::string_view body) {
    auto r = json::read_text<T>(body);
    if (!r) return std::nullopt;
    return std::move(*r);
}

constexpr std::size_t kLogLineBudget = 24'576;

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The step through unsigned char matters where char is signed: a byte 0xff would otherwise widen
// to 0xffffffff and set all the higher bits.
std::uint32_t get_u32(const char* p) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    return v;
}

}  // namespace

std::optional<std::string> session_body(const Session& s) {
    return body_of(s);
}
std::optional<std::string> app_state_body(const AppState& s) {
    return body_of(s);
}
std::optional<std::string> panic_body(const Panic& p) {
    return body_of(p);
}
std::optional<std::string> freeze_body(const Freeze& f) {
    return body_of(f);
}
std::optional<std::string> log_lines_body(std::span<const std::string> lines) {
    return body_of(std::vector<std::string>(lines.begin(), lines.end()));
}

std::optional<Session> read_session(std::string_view body) {
    return read_body<Session>(body);
}
std::optional<AppState> read_app_state(std::string_view body) {
    return read_body<AppState>(body);
}
std::optional<Panic> read_panic(std::string_view body) {
    return read_body<Panic>(body);
}
std::optional<Freeze> read_freeze(std::string_view body) {
    return read_body<Freeze>(body);
}
std::optional<std::vector<std::string>> read_log_lines(std::string_view body) {
    return read_body<std::vector<std::string>>(body);
}

// A record message replaces what was stored even when its body can't be parsed: a bad Session body
// leaves state.session empty, not at its previous value. Casting an unknown kind is well defined
// because the enum has a fixed underlying type; such a kind reaches default and changes nothing.
void read_crash_messages(MonitorState& state, std::uint32_t kind, std::string_view body) {
    switch (static_cast<MessageKind>(kind)) {
        case MessageKind::Session:
            state.session = read_session(body);
            break;
        case MessageKind::Panic:
            state.panic = read_panic(body);
            break;
        case MessageKind::Freeze:
            state.freeze = read_freeze(body);
            // A new freeze cancels an earlier recovery. freeze_seen is set even if the body was
            // unreadable, so it still tells of a freeze when state.freeze is empty.
            state.answered_again = false;
            state.freeze_seen = true;
            break;
        case MessageKind::AnswersAgain:
            state.answered_again = true;
            break;
        case MessageKind::Closing:
            state.closing = true;
            break;
        case MessageKind::AppState:
            state.app_state = read_app_state(body);
            break;
        case MessageKind::LastLogLines:
            state.log_lines = read_log_lines(body).value_or(std::vector<std::string>{});
            break;
        default:
            break;
    }
}

// Walks back from the newest line and stops at the first that doesn't fit, so the result has no
// gaps even if an older, shorter line would fit. Of 150 lines of 200 bytes, each costing 204, the
// last 120 are kept (24,480); one more would make 24,684. A newest line over 24,572 bytes leaves
// the result empty.
std::vector<std::string> last_log_lines_to_send(std::span<const std::string> lines) {
    std::size_t sum = 0;
    std::size_t first = lines.size();
    while (first > 0) {
        std::size_t cost = lines[first - 1].size() + 4;
        if (sum + cost > kLogLineBudget) break;
        sum += cost;
        --first;
    }
    return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
}

// A 300-byte body of kind 6 starts with 06 00 00 00 2c 01 00 00. Bodies must stay within
// kMaxFrameBody, or FrameReader answers TooLarge.
std::string encode_frame(std::uint32_t kind, std::string_view body) {
    std::string out;
    out.reserve(kFrameHeader + body.size());
    put_u32(out, kind);
    put_u32(out, static_cast<std::uint32_t>(body.size()));
    out.append(body);
    return out;
}

// Hands out at most one frame per call. One feed may bring several, so call it until it stops
// returning Ready; out is written only then.
FrameReader::Status FrameReader::next(Frame& out) {
    if (buffer_.size() < kFrameHeader) return Status::NeedMore;
    std::uint32_t length = get_u32(buffer_.data() + 4);
    // Judged from the header alone, before waiting for the body, so an oversized length doesn't
    // make the buffer grow toward it. Nothing is consumed, so later calls give the same answer.
    if (length > kMaxFrameBody) return Status::TooLarge;
    if (buffer_.size() < kFrameHeader + length) return Status::NeedMore;
    out.kind = get_u32(buffer_.data());
    out.body.assign(buffer_, kFrameHeader, length);
    buffer_.erase(0, kFrameHeader + length);
    return Status::Ready;
}

}  // namespace kzo::crash

#pragma once
// The network layer's failure records (the connection, DNS, TLS, the HTTP and FTP answers, a cancel), their
// kinds, and the English texts of the records' parts. A layer's failure is a FailureOf its records: the
// transport's (engine/net/transport_error.hpp), the engine's parts (engine/failure/download_failure.hpp).
// The windows show them through the catalogue (engine/net/error_texts.hpp).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "engine/net/addresses/lookup_error.hpp"
#include "engine/net/addresses/proxy_error.hpp"
#include "engine/net/net_reason.hpp"

namespace kzo::net {

// What the HTTP client was doing when it failed; the texts and the retry rule read only this.
enum class HttpErrorClass { TimedOut, Connect, Send, Body, Decode, Redirect, Other };

// A failure of the HTTP client. `causes` are outside words, libcurl's first, then its message and the
// system's; the deepest cause is the last of them, unless the program gave up for its own reason or a
// look-up of the server's name failed: then that is the cause, kept typed and worded by the texts.
struct HttpError {
    HttpErrorClass error_class = HttpErrorClass::Other;
    std::vector<std::string> causes;
    std::optional<LookupError> lookup = std::nullopt;
    std::optional<NetReason> reason = std::nullopt;

    bool operator==(const HttpError&) const = default;
};

// A connection failure seen outside the regular HTTP client (browser-like client, FTP).
enum class NetKind { Connect, Timeout, Lost, Tls };

enum class CertProblem { Expired, NotYetValid, Untrusted, WrongName, Revoked, NotForWebsites, Other };

struct CertInfo {
    std::string host;
    std::uint16_t port = 0;
    std::string sha256;  // lower-case hex of the leaf certificate
    CertProblem problem = CertProblem::Other;
    std::optional<std::string> expired_since;  // a date text
    bool self_signed = false;

    bool operator==(const CertInfo&) const = default;
};

struct CertRefusal {
    CertProblem problem = CertProblem::Other;
    std::optional<CertInfo> info;  // copied with the refusal

    bool operator==(const CertRefusal&) const = default;
};

// The kinds of the transport's records: only these. The engine numbers every download failure's kind and
// maps these to its own (engine/failure/kinds.hpp).
enum class TransportKind {
    Http,
    Status,
    Throttled,
    BadRange,
    ShortBody,
    NoRanges,
    Cancelled,
    Adapter,
    RangesUnavailable,
    FtpReply,
    Net,
    NoCertificates,
    Certificate,
};

// The transport's kinds, one record each; a record knows its kind.
namespace fail {
struct Http {
    static constexpr TransportKind kKind = TransportKind::Http;
    std::shared_ptr<const HttpError> error;  // shared between copies
    bool operator==(const Http& o) const {
        return error == o.error || (error && o.error && *error == *o.error);
    }
};
struct Status {
    static constexpr TransportKind kKind = TransportKind::Status;
    std::uint16_t code = 0;
    bool operator==(const Status&) const = default;
};
struct Throttled {
    static constexpr TransportKind kKind = TransportKind::Throttled;
    std::uint16_t code = 0;
    std::optional<std::chrono::seconds> retry_after;
    bool operator==(const Throttled&) const = default;
};
struct BadRange {
    static constexpr TransportKind kKind = TransportKind::BadRange;
    std::string text;
    bool operator==(const BadRange&) const = default;
};
struct ShortBody {
    static constexpr TransportKind kKind = TransportKind::ShortBody;
    bool operator==(const ShortBody&) const = default;
};
struct NoRanges {
    static constexpr TransportKind kKind = TransportKind::NoRanges;
    bool operator==(const NoRanges&) const = default;
};
struct Cancelled {
    static constexpr TransportKind kKind = TransportKind::Cancelled;
    bool operator==(const Cancelled&) const = default;
};
struct Adapter {
    static constexpr TransportKind kKind = TransportKind::Adapter;
    AdapterError error;
    bool operator==(const Adapter&) const = default;
};
struct RangesUnavailable {
    static constexpr TransportKind kKind = TransportKind::RangesUnavailable;
    bool operator==(const RangesUnavailable&) const = default;
};
struct FtpReply {
    static constexpr TransportKind kKind = TransportKind::FtpReply;
    std::uint32_t code = 0;  // 0: the program refused what the server sent, or what it was to send
    std::string text;
    std::optional<NetReason> reason = std::nullopt;  // the program's words in place of the server's text
    bool operator==(const FtpReply&) const = default;
};
struct Net {
    static constexpr TransportKind kKind = TransportKind::Net;
    NetKind kind = NetKind::Connect;
    std::string cause;
    std::optional<LookupError> lookup = std::nullopt;  // the cause when the server's name gave no address
    std::optional<NetReason> reason = std::nullopt;    // the program's own; `cause` then the system's words
    std::optional<ProxyError> proxy = std::nullopt;    // the cause when the proxy choice gave no route
    bool operator==(const Net&) const = default;
};
struct NoCertificates {
    static constexpr TransportKind kKind = TransportKind::NoCertificates;
    bool operator==(const NoCertificates&) const = default;
};
struct Certificate {
    static constexpr TransportKind kKind = TransportKind::Certificate;
    CertRefusal refusal;
    bool operator==(const Certificate&) const = default;
};
}  // namespace fail

// One of a few of the records: the failure of a layer that fails in fewer ways (the transport's, the
// engine's parts).
template <class... Records>
struct FailureOf {
    using Detail = std::variant<Records...>;
    Detail detail;

    template <class T>
    static constexpr bool holds = (std::is_same_v<std::remove_cvref_t<T>, Records> || ...);

    template <class T>
    requires holds<T> FailureOf(T&& record)  // NOLINT(google-explicit-constructor)
        : detail(std::forward<T>(record)) {}

    // The record when it is this one; a record of another kind is never here.
    template <class T>
    const T* get() const {
        if constexpr (holds<T>) return std::get_if<T>(&detail);
        return nullptr;
    }
    // The kinds' enumeration the records share: the transport's, or the engine's for its parts.
    using Kind = std::common_type_t<std::remove_cv_t<decltype(Records::kKind)>...>;
    Kind kind() const {
        return std::visit([](const auto& record) { return std::remove_cvref_t<decltype(record)>::kKind; },
                          detail);
    }

    bool operator==(const FailureOf&) const = default;
};

// The standard reason phrase of a status code, empty for a code without one.
std::string_view reason_phrase(std::uint16_t code);
// "404 Not Found", or "599 <unknown status code>".
std::string status_text(std::uint16_t code);

// The English display texts the engine logs (a whole failure's: engine/net/transport_error.hpp).
std::string fmt_http_error(const HttpError& error);
std::string fmt_cert_refusal(const CertRefusal& refusal);
std::string fmt_adapter_error_text(const AdapterError& error);
std::string_view net_kind_phrase(NetKind kind);

// A connection failure for the program's own reason, with the system's words where the reason names them.
fail::Net reason_failure(NetKind kind, NetReason reason, std::string words = {});
// What the server sent, or what the program was to send it, refused by the program: no server code.
fail::FtpReply refused_reply(NetReasonKind kind, std::uint32_t code = 0);
// The English cause a connection failure names: the proxy choice's refusal, the look-up's, the program's
// reason, or the system's words.
std::string net_cause_log_text(const fail::Net& failure);

// The text cut before its first " (os error N)" tail (when the text ends in ")"), trimmed, without the full
// stops at its end.
std::string os_error_text(std::string_view text);

}  // namespace kzo::net

#pragma once
// The one failure value of every download, probe and engine request, with the English texts the engine
// logs and the rule of which failures are worth another attempt. The windows show the same failures through
// the catalogue (engine/net/error_texts.hpp).

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/net/addresses/adapter.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::net {

// What the HTTP client was doing when it failed; the texts and the retry rule read only this.
enum class HttpErrorClass { TimedOut, Connect, Send, Body, Decode, Redirect, Other };

// A failure of the HTTP client. `causes` runs from the client's own message to the deepest cause.
struct HttpError {
    HttpErrorClass error_class = HttpErrorClass::Other;
    std::vector<std::string> causes;

    bool operator==(const HttpError&) const = default;
};

// A connection failure seen outside the regular HTTP client (browser-like client, FTP).
enum class NetKind { Connect, Timeout, Lost, Tls };

enum class ServiceFaultKind {
    SignIn,
    NeedsApproval,
    AccountBlocked,
    NotPremium,
    HostDown,
    LimitReached,
    TooManyActive,
    IpRefused,
    FileUnavailable,
    FileRefused,
    PasswordNeeded,
    TooManyRequests,
    ServiceDown,
    TorrentUnavailable,
    UnsafeName,
    ChosenFileMissing,
    Other,
};

// Why a debrid service refused. `text` is the file name (UnsafeName, ChosenFileMissing) or the service's own
// message (Other); `wait_seconds` only for TooManyRequests.
struct ServiceFault {
    ServiceFaultKind kind = ServiceFaultKind::Other;
    std::string text;
    std::optional<std::uint64_t> wait_seconds;

    bool operator==(const ServiceFault&) const = default;
};

enum class SiteErrorKind { Drive, SignIn, NoAccess, Folder, NeedsBrowser, NotTaken, Service };

// A file host's refusal. `text` is the message (Drive), the site (NeedsBrowser, NotTaken) or the service's
// display name (Service).
struct SiteError {
    SiteErrorKind kind = SiteErrorKind::Drive;
    std::string text;
    ServiceFault fault;  // Service only

    bool operator==(const SiteError&) const = default;
};

enum class ZipFaultKind {
    NoRanges,
    NotZip,
    Spanned,
    TooBig,
    Damaged,
    Mismatch,
    Encrypted,
    Method,
    Missing,
    Changed
};

struct ZipFault {
    ZipFaultKind kind = ZipFaultKind::NotZip;
    std::string text;          // Damaged, Mismatch: the detail the engine keeps
    std::uint16_t method = 0;  // Method

    bool operator==(const ZipFault&) const = default;
};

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

// The kinds, one record each; the order is the kind's number.
namespace fail {
struct Http {
    std::shared_ptr<const HttpError> error;  // shared between copies
    bool operator==(const Http& o) const {
        return error == o.error || (error && o.error && *error == *o.error);
    }
};
struct Status {
    std::uint16_t code = 0;
    bool operator==(const Status&) const = default;
};
struct BotCheck {
    bool operator==(const BotCheck&) const = default;
};
struct Throttled {
    std::uint16_t code = 0;
    std::optional<std::chrono::seconds> retry_after;
    bool operator==(const Throttled&) const = default;
};
struct BadRange {
    std::string text;
    bool operator==(const BadRange&) const = default;
};
struct ShortBody {
    bool operator==(const ShortBody&) const = default;
};
struct FileChanged {
    bool operator==(const FileChanged&) const = default;
};
struct NoRanges {
    bool operator==(const NoRanges&) const = default;
};
struct BadState {
    std::string reason;
    bool operator==(const BadState&) const = default;
};
struct Io {
    std::shared_ptr<const platform::IoError> error;  // shared between copies
    bool operator==(const Io& o) const {
        return error == o.error ||
               (error && o.error && error->text == o.error->text && error->kind == o.error->kind);
    }
};
struct NoSpace {
    std::uint64_t needed = 0;
    std::uint64_t free = 0;
    bool operator==(const NoSpace&) const = default;
};
struct DiskFull {
    bool operator==(const DiskFull&) const = default;
};
struct TooBigForDrive {
    std::uint64_t size = 0;
    std::string file_system;
    bool operator==(const TooBigForDrive&) const = default;
};
struct Cancelled {
    bool operator==(const Cancelled&) const = default;
};
struct Adapter {
    AdapterError error;
    bool operator==(const Adapter&) const = default;
};
struct InUse {
    std::string path;
    bool operator==(const InUse&) const = default;
};
struct DestinationUnavailable {
    std::string path;
    bool operator==(const DestinationUnavailable&) const = default;
};
struct DriveGone {
    bool operator==(const DriveGone&) const = default;
};
struct PathTooLong {
    std::string path;
    bool operator==(const PathTooLong&) const = default;
};
struct GotWebPage {
    bool operator==(const GotWebPage&) const = default;
};
struct NotTheFile {
    std::uint64_t size = 0;
    std::uint64_t sent = 0;
    bool operator==(const NotTheFile&) const = default;
};
struct RangesUnavailable {
    bool operator==(const RangesUnavailable&) const = default;
};
struct LinkExpired {
    bool operator==(const LinkExpired&) const = default;
};
struct SlowConnection {
    bool operator==(const SlowConnection&) const = default;
};
struct ChecksumMismatch {
    std::string algorithm;
    bool operator==(const ChecksumMismatch&) const = default;
};
struct FtpReply {
    std::uint32_t code = 0;
    std::string text;
    bool operator==(const FtpReply&) const = default;
};
struct Net {
    NetKind kind = NetKind::Connect;
    std::string cause;
    bool operator==(const Net&) const = default;
};
struct Refused {
    SiteError error;
    bool operator==(const Refused&) const = default;
};
struct Zip {
    ZipFault fault;
    bool operator==(const Zip&) const = default;
};
struct NoCertificates {
    bool operator==(const NoCertificates&) const = default;
};
struct Certificate {
    CertRefusal refusal;
    bool operator==(const Certificate&) const = default;
};
}  // namespace fail

enum class DownloadErrorKind {
    Http,
    Status,
    BotCheck,
    Throttled,
    BadRange,
    ShortBody,
    FileChanged,
    NoRanges,
    BadState,
    Io,
    NoSpace,
    DiskFull,
    TooBigForDrive,
    Cancelled,
    Adapter,
    InUse,
    DestinationUnavailable,
    DriveGone,
    PathTooLong,
    GotWebPage,
    NotTheFile,
    RangesUnavailable,
    LinkExpired,
    SlowConnection,
    ChecksumMismatch,
    FtpReply,
    Net,
    Refused,
    Zip,
    NoCertificates,
    Certificate,
};

struct DownloadError {
    using Detail =
        std::variant<fail::Http, fail::Status, fail::BotCheck, fail::Throttled, fail::BadRange,
                     fail::ShortBody, fail::FileChanged, fail::NoRanges, fail::BadState, fail::Io,
                     fail::NoSpace, fail::DiskFull, fail::TooBigForDrive, fail::Cancelled, fail::Adapter,
                     fail::InUse, fail::DestinationUnavailable, fail::DriveGone, fail::PathTooLong,
                     fail::GotWebPage, fail::NotTheFile, fail::RangesUnavailable, fail::LinkExpired,
                     fail::SlowConnection, fail::ChecksumMismatch, fail::FtpReply, fail::Net, fail::Refused,
                     fail::Zip, fail::NoCertificates, fail::Certificate>;
    Detail detail;

    // Every kind's record converts to the failure, so `return fail::Cancelled{};` reads as it should.
    template <class T>
    requires(!std::is_same_v<std::remove_cvref_t<T>, DownloadError> && std::is_constructible_v<Detail, T>)
        DownloadError(T&& d)
        : detail(std::forward<T>(d)) {}  // NOLINT(google-explicit-constructor)
    DownloadErrorKind kind() const { return static_cast<DownloadErrorKind>(detail.index()); }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&detail);
    }

    static DownloadError http(HttpError error);
    static DownloadError io(platform::IoError error);

    bool operator==(const DownloadError&) const = default;
};

// The kind's name as a debug print shows it ("Status", "NotTheFile").
std::string_view kind_name(DownloadErrorKind kind);

// The standard reason phrase of a status code, empty for a code without one.
std::string_view reason_phrase(std::uint16_t code);
// "404 Not Found", or "599 <unknown status code>".
std::string status_text(std::uint16_t code);

// The English display texts the engine logs.
std::string fmt_download_error(const DownloadError& error);
std::string fmt_http_error(const HttpError& error);
std::string fmt_site_error(const SiteError& error);
std::string fmt_service_fault(const ServiceFault& fault);
std::string fmt_zip_fault(const ZipFault& fault);
std::string fmt_cert_refusal(const CertRefusal& refusal);
std::string fmt_adapter_error_text(const AdapterError& error);
std::string_view net_kind_phrase(NetKind kind);

// The cause of the connection failure that ends a redirect chain longer than the engine follows.
inline constexpr std::string_view kTooManyRedirects = "too many redirects";

// Whether the failure is worth another attempt on the same connection.
bool is_retryable(const DownloadError& error);

// The wait a debrid fault asks for; none for faults that are not worth waiting on.
std::optional<std::chrono::seconds> service_retry_after(const ServiceFault& fault);

// The text cut before its first " (os error N)" tail (when the text ends in ")"), trimmed, without the full
// stops at its end.
std::string os_error_text(std::string_view text);

// "1023 bytes", "1.50 KB", "15.3 MB", "153 GB" (steps of 1024, up to PB).
std::string human_size(std::uint64_t bytes);

}  // namespace kzo::net

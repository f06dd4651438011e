#include "engine/net/failure.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>

#include "engine/net/addresses/local_address.hpp"
#include "platform/runtime/overloaded.hpp"

namespace kzo::net {

namespace {

constexpr std::array<std::string_view, 31> kKindNames = {
    "Http",
    "Status",
    "BotCheck",
    "Throttled",
    "BadRange",
    "ShortBody",
    "FileChanged",
    "NoRanges",
    "BadState",
    "Io",
    "NoSpace",
    "DiskFull",
    "TooBigForDrive",
    "Cancelled",
    "Adapter",
    "InUse",
    "DestinationUnavailable",
    "DriveGone",
    "PathTooLong",
    "GotWebPage",
    "NotTheFile",
    "RangesUnavailable",
    "LinkExpired",
    "SlowConnection",
    "ChecksumMismatch",
    "FtpReply",
    "Net",
    "Refused",
    "Zip",
    "NoCertificates",
    "Certificate",
};
static_assert(kKindNames.size() == std::variant_size_v<DownloadError::Detail>);

using platform::Overloaded;

std::string_view http_phrase(HttpErrorClass c) {
    switch (c) {
        case HttpErrorClass::TimedOut:
            return "the server did not answer in time";
        case HttpErrorClass::Connect:
            return "cannot connect to the server";
        case HttpErrorClass::Body:
        case HttpErrorClass::Decode:
            return "the connection was lost while receiving data";
        case HttpErrorClass::Redirect:
            return "too many redirects";
        case HttpErrorClass::Send:
        case HttpErrorClass::Other:
            break;
    }
    return "network error";
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// An outside-only download that met a local address: the same address comes back on every attempt.
bool is_local_address_refusal(const DownloadError& error) {
    if (const auto* http = error.get<fail::Http>())
        return http->error && !http->error->causes.empty() &&
               http->error->causes.back() == kLocalAddressRefused;
    if (const auto* net = error.get<fail::Net>()) return net->cause == kLocalAddressRefused;
    return false;
}

}  // namespace

DownloadError DownloadError::http(HttpError error) {
    return fail::Http{std::make_shared<const HttpError>(std::move(error))};
}

DownloadError DownloadError::io(platform::IoError error) {
    return fail::Io{std::make_shared<const platform::IoError>(std::move(error))};
}

std::string_view kind_name(DownloadErrorKind kind) {
    return kKindNames.at(static_cast<std::size_t>(kind));
}

namespace {

struct Reason {
    std::uint16_t code;
    std::string_view phrase;
};

// In ascending order of code.
constexpr Reason kReasons[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {103, "Early Hints"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};
static_assert(std::is_sorted(std::begin(kReasons), std::end(kReasons),
                             [](const Reason& a, const Reason& b) { return a.code < b.code; }));

}  // namespace

std::string_view reason_phrase(std::uint16_t code) {
    const auto* found = std::lower_bound(std::begin(kReasons), std::end(kReasons), code,
                                         [](const Reason& r, std::uint16_t c) { return r.code < c; });
    if (found == std::end(kReasons) || found->code != code) return {};
    return found->phrase;
}

std::string status_text(std::uint16_t code) {
    const std::string_view phrase = reason_phrase(code);
    return std::to_string(code) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

std::string os_error_text(std::string_view text) {
    const auto at = text.find(" (os error ");
    if (at != std::string_view::npos && !text.empty() && text.back() == ')') text = text.substr(0, at);
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return std::string(text);
}

std::string human_size(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static constexpr std::array<std::string_view, 5> kUnits = {"KB", "MB", "GB", "TB", "PB"};
    double x = static_cast<double>(bytes) / 1024.0;
    std::size_t u = 0;
    while (x >= 1024.0 && u < 4) {
        x /= 1024.0;
        ++u;
    }
    const int decimals = x < 10.0 ? 2 : x < 100.0 ? 1 : 0;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f ", decimals, x);
    return std::string(buf) + std::string(kUnits.at(u));
}

std::string fmt_http_error(const HttpError& error) {
    const std::string_view phrase = http_phrase(error.error_class);
    // Only the deepest cause says what really went wrong; a text with an address never reaches the user.
    const std::string detail = error.causes.empty() ? std::string() : os_error_text(error.causes.back());
    if (detail.empty() || detail.find("://") != std::string::npos) return std::string(phrase);
    return std::string(phrase) + " (" + detail + ")";
}

std::string_view net_kind_phrase(NetKind kind) {
    switch (kind) {
        case NetKind::Connect:
            return "cannot connect to the server";
        case NetKind::Timeout:
            return "the server did not answer in time";
        case NetKind::Lost:
            return "the connection was lost while receiving data";
        case NetKind::Tls:
            return "the secure connection failed";
    }
    return "cannot connect to the server";
}

std::string fmt_service_fault(const ServiceFault& fault) {
    switch (fault.kind) {
        case ServiceFaultKind::SignIn:
            return "sign in again";
        case ServiceFaultKind::NeedsApproval:
            return "allow this device first (the service sent an email)";
        case ServiceFaultKind::AccountBlocked:
            return "the account is locked or not activated";
        case ServiceFaultKind::NotPremium:
            return "this needs a premium account";
        case ServiceFaultKind::HostDown:
            return "the file host can't be reached through it right now";
        case ServiceFaultKind::LimitReached:
            return "the limit for this file host is used up for now";
        case ServiceFaultKind::TooManyActive:
            return "too many downloads at once";
        case ServiceFaultKind::IpRefused:
            return "it refuses this connection (a VPN or server address?)";
        case ServiceFaultKind::FileUnavailable:
            return "the file is gone or unavailable on the file host";
        case ServiceFaultKind::FileRefused:
            return "it won't give this file";
        case ServiceFaultKind::PasswordNeeded:
            return "the file is password-protected";
        case ServiceFaultKind::TooManyRequests:
            return "too many requests; slowing down";
        case ServiceFaultKind::ServiceDown:
            return "it isn't responding";
        case ServiceFaultKind::TorrentUnavailable:
            return "the torrent can't be downloaded (nobody shares it, or its link can't be read)";
        case ServiceFaultKind::UnsafeName:
            return "a file's name can't be written safely: " + fault.text;
        case ServiceFaultKind::ChosenFileMissing:
            return "a file chosen in Add torrent isn't in the service's list: " + fault.text;
        case ServiceFaultKind::Other:
            break;
    }
    return fault.text;
}

std::string fmt_site_error(const SiteError& error) {
    switch (error.kind) {
        case SiteErrorKind::Drive:
            return "Google Drive won't give this file now: " + error.text;
        case SiteErrorKind::SignIn:
            return "this Google Drive file needs you to sign in: sign in to Google in your browser, then "
                   "download it "
                   "from there";
        case SiteErrorKind::NoAccess:
            return "your Google account has no access to this file, or its owner turned off downloading";
        case SiteErrorKind::Folder:
            return "this is a Google Drive folder, not a file";
        case SiteErrorKind::NeedsBrowser:
            return "this " + error.text +
                   " link is a web page, not the file: open it in your browser and download "
                   "from there";
        case SiteErrorKind::NotTaken:
            return error.text + " didn't give the file this time: try again in a moment";
        case SiteErrorKind::Service:
            break;
    }
    return error.text + ": " + fmt_service_fault(error.fault);
}

std::string fmt_zip_fault(const ZipFault& fault) {
    switch (fault.kind) {
        case ZipFaultKind::NoRanges:
            return "the server sends no parts of the ZIP";
        case ZipFaultKind::NotZip:
            return "not a ZIP archive (no table of contents at its end)";
        case ZipFaultKind::Spanned:
            return "the ZIP is split over several files";
        case ZipFaultKind::TooBig:
            return "the ZIP's table of contents is too large";
        case ZipFaultKind::Damaged:
            return "the ZIP's table of contents is damaged: " + fault.text;
        case ZipFaultKind::Mismatch:
            return "the file in the ZIP doesn't match its table: " + fault.text;
        case ZipFaultKind::Encrypted:
            return "the file is encrypted in the ZIP";
        case ZipFaultKind::Method:
            return "the file is compressed with method " + std::to_string(fault.method);
        case ZipFaultKind::Missing:
            return "the file is no longer in the ZIP";
        case ZipFaultKind::Changed:
            break;
    }
    return "the ZIP changed on the server";
}

std::string fmt_cert_refusal(const CertRefusal& refusal) {
    const CertInfo* info = refusal.info ? &*refusal.info : nullptr;
    switch (refusal.problem) {
        case CertProblem::Expired:
            if (info && info->expired_since)
                return "the server's certificate expired on " + *info->expired_since;
            return "the server's certificate has expired";
        case CertProblem::NotYetValid:
            return "the server's certificate is not valid yet";
        case CertProblem::Untrusted:
            if (info && info->self_signed) return "the server's certificate is self-signed";
            return "the server's certificate is not trusted (self-signed or from an unknown issuer)";
        case CertProblem::WrongName:
            return "the server's certificate is for another name";
        case CertProblem::Revoked:
            return "the server's certificate was revoked";
        case CertProblem::NotForWebsites:
            return "the server's certificate isn't made for websites";
        case CertProblem::Other:
            break;
    }
    return "the server's certificate was refused";
}

std::string fmt_adapter_error_text(const AdapterError& error) {
    return to_text(error);
}

std::string fmt_download_error(const DownloadError& error) {
    using namespace fail;
    return std::visit(
        Overloaded{
            [](const Http& e) { return e.error ? fmt_http_error(*e.error) : std::string("network error"); },
            [](const Status& e) { return "server answered " + status_text(e.code); },
            [](const BotCheck&) { return std::string("the site's bot check refused the download"); },
            [](const Throttled& e) { return "server busy (" + status_text(e.code) + ")"; },
            [](const BadRange& e) { return "server sent an unexpected range: " + e.text; },
            [](const ShortBody&) { return std::string("connection closed before the segment was complete"); },
            [](const FileChanged&) { return std::string("the file changed on the server"); },
            [](const NoRanges&) { return std::string("the server does not support ranges"); },
            [](const BadState& e) { return "cannot resume: " + e.reason; },
            [](const Io& e) { return "disk: " + (e.error ? e.error->text : std::string()); },
            [](const NoSpace& e) {
                return "not enough disk space: " + human_size(e.needed) + " needed, " + human_size(e.free) +
                       " free";
            },
            [](const DiskFull&) { return std::string("the disk is full"); },
            [](const TooBigForDrive& e) {
                return human_size(e.size) + " is too big for this " + e.file_system +
                       " drive (files up to 4 GB)";
            },
            [](const Cancelled&) { return std::string("cancelled"); },
            [](const fail::Adapter& e) { return fmt_adapter_error_text(e.error); },
            [](const InUse& e) { return "already being downloaded: " + e.path; },
            [](const DestinationUnavailable& e) {
                return "the folder " + e.path + " is not available (drive removed or network share offline?)";
            },
            [](const DriveGone&) { return std::string("the drive or network share is no longer available"); },
            [](const PathTooLong& e) { return "the path is too long for Windows: " + e.path; },
            [](const GotWebPage&) {
                return std::string(
                    "the site sent a web page instead of the file (a waiting page, a captcha or a sign-in): "
                    "open "
                    "the link in your browser, finish there, and the download comes back to KZO");
            },
            [](const NotTheFile& e) {
                return "the server sent only " + human_size(e.sent) + " where the browser's file is " +
                       human_size(e.size) +
                       " (a link that works once, or only in the browser): Alt+click the link to let the "
                       "browser "
                       "download it";
            },
            [](const RangesUnavailable&) {
                return std::string("the server did not send the requested part");
            },
            [](const LinkExpired&) {
                return std::string("the download link has expired (refresh the download address)");
            },
            [](const SlowConnection&) {
                return std::string("much slower than the other connections; reconnecting");
            },
            [](const ChecksumMismatch& e) {
                return "the file's " + e.algorithm +
                       " checksum doesn't match (the data is kept; redownload it)";
            },
            [](const FtpReply& e) {
                return "the FTP server answered " + std::to_string(e.code) + " " + e.text;
            },
            [](const Net& e) {
                std::string text(net_kind_phrase(e.kind));
                if (!e.cause.empty()) text += " (" + e.cause + ")";
                return text;
            },
            [](const Refused& e) { return fmt_site_error(e.error); },
            [](const Zip& e) { return fmt_zip_fault(e.fault); },
            [](const NoCertificates&) {
                return std::string(
                    "this system has no trusted certificates to check the server with (install the "
                    "ca-certificates package)");
            },
            [](const Certificate& e) { return fmt_cert_refusal(e.refusal); },
        },
        error.detail);
}

std::optional<std::chrono::seconds> service_retry_after(const ServiceFault& fault) {
    switch (fault.kind) {
        case ServiceFaultKind::HostDown:
        case ServiceFaultKind::TooManyActive:
        case ServiceFaultKind::ServiceDown:
            return std::chrono::seconds{0};
        case ServiceFaultKind::TooManyRequests:
            return std::chrono::seconds{static_cast<std::int64_t>(fault.wait_seconds.value_or(0))};
        default:
            return std::nullopt;
    }
}

bool is_retryable(const DownloadError& error) {
    using namespace fail;
    if (is_local_address_refusal(error)) return false;
    return std::visit(Overloaded{
                          [](const Http& e) {
                              if (!e.error) return false;
                              switch (e.error->error_class) {
                                  case HttpErrorClass::TimedOut:
                                  case HttpErrorClass::Connect:
                                  case HttpErrorClass::Send:
                                  case HttpErrorClass::Body:
                                      return true;
                                  case HttpErrorClass::Decode:
                                  case HttpErrorClass::Redirect:
                                  case HttpErrorClass::Other:
                                      break;
                              }
                              return false;
                          },
                          [](const Status& e) { return e.code == 500 || e.code == 502 || e.code == 504; },
                          [](const Throttled&) { return true; },
                          [](const ShortBody&) { return true; },
                          [](const FtpReply& e) {
                              return e.code == 421 || e.code == 425 || e.code == 426 || e.code == 450 ||
                                     e.code == 451;
                          },
                          // A redirect loop comes back the same however often it is asked.
                          [](const Net& e) { return e.kind != NetKind::Tls && e.cause != kTooManyRedirects; },
                          [](const Refused& e) {
                              return e.error.kind == SiteErrorKind::Service &&
                                     service_retry_after(e.error.fault).has_value();
                          },
                          [](const auto&) { return false; },
                      },
                      error.detail);
}

}  // namespace kzo::net

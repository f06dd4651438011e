/*
 * Builds the English log texts for network failures and makes two kinds of failure record.
 * fmt_http_error and net_cause_log_text each choose one cause from a record by a fixed order;
 * fmt_http_error also strips the system's error number with os_error_text and puts the rest behind
 * a phrase. The status texts and net_kind_phrase serve the window texts too. No state is kept: the
 * one table is constant.
 */
#include "engine/net/failure.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kzo::net {

namespace {

// network_error_text holds the same phrases as catalogue keys; rewording one place alone makes the
// log and the window disagree.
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

// Knows the six ASCII blanks whatever the locale, and accepts a negative char, which std::isspace
// must not be given.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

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
// The binary search in reason_phrase relies on this order, so a misplaced row stops the build.
// Equal codes would pass, and the search would find the first of them.
static_assert(std::is_sorted(std::begin(kReasons), std::end(kReasons),
                             [](const Reason& a, const Reason& b) { return a.code < b.code; }));

}  // namespace

std::string_view reason_phrase(std::uint16_t code) {
    const auto* found = std::lower_bound(std::begin(kReasons), std::end(kReasons), code,
                                         [](const Reason& r, std::uint16_t c) { return r.code < c; });
    // lower_bound gives the first code not below the wanted one: 306 lands on 307 and 599 on the
    // end, so both yield an empty view. The end test comes first because the end can't be read.
    if (found == std::end(kReasons) || found->code != code) return {};
    return found->phrase;
}

std::string status_text(std::uint16_t code) {
    const std::string_view phrase = reason_phrase(code);
    return std::to_string(code) + " " + std::string(phrase.empty() ? "<unknown status code>" : phrase);
}

// The order of the cuts matters: " Access is denied. (os error 5)" loses its number, then its
// outer blanks, then the full stop, leaving "Access is denied". A blank still behind the stop
// would hide it from the last loop.
std::string os_error_text(std::string_view text) {
    const auto at = text.find(" (os error ");
    if (at != std::string_view::npos && !text.empty() && text.back() == ')') text = text.substr(0, at);
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    return std::string(text);
}

std::string fmt_http_error(const HttpError& error) {
    const std::string_view phrase = http_phrase(error.error_class);
    // Only the deepest cause says what really went wrong; a text with an address never reaches the user,
    // but for the look-up's own words, which name the DNS server the user chose.
    if (error.lookup) {
        const std::string said = os_error_text(to_text(*error.lookup));
        // A look-up whose words are dropped leaves the bare phrase; the reason and the causes are
        // not tried in its place.
        if (said.empty() || quotes_an_address(*error.lookup)) return std::string(phrase);
        return std::string(phrase) + " (" + said + ")";
    }
    const std::string detail = error.reason           ? os_error_text(net_reason_log_text(*error.reason))
                               : error.causes.empty() ? std::string()
                                                      : os_error_text(error.causes.back());
    // This test covers the program's reason as well as the outside words, and one "://" drops the
    // whole detail.
    if (detail.empty() || detail.find("://") != std::string::npos) return std::string(phrase);
    return std::string(phrase) + " (" + detail + ")";
}

// The values go in by position: kind, cause, lookup, reason. The empty lookup must be given to
// reach reason, and proxy keeps its empty default, so net_cause_log_text picks the reason and
// passes the words along with it.
fail::Net reason_failure(NetKind kind, NetReason reason, std::string words) {
    return fail::Net{kind, std::move(words), std::nullopt, std::move(reason)};
}

// The server's text stays empty and the reason speaks for it. In the window, code 0 shows the
// reason alone and another code is quoted in front of it.
fail::FtpReply refused_reply(NetReasonKind kind, std::uint32_t code) {
    return fail::FtpReply{code, {}, NetReason{kind}};
}

// The first one set wins: a record with both a proxy error and a reason reports the proxy's
// message. The words are returned without the cut os_error_text makes.
std::string net_cause_log_text(const fail::Net& failure) {
    if (failure.proxy) return failure.proxy->message;
    if (failure.lookup) return to_text(*failure.lookup);
    if (failure.reason) return net_reason_log_text(*failure.reason, failure.cause);
    return failure.cause;
}

// with_cause translates these phrases for the window, so rewording one also changes the catalogue
// key looked up.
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

// The kind is read from the refusal, not from info->problem; info only adds the expiry date or the
// self-signed wording, and may be absent.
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

// The log takes to_text's wording as it is; adapter_error_text builds the window's sentence
// separately.
std::string fmt_adapter_error_text(const AdapterError& error) {
    return to_text(error);
}

}  // namespace kzo::net

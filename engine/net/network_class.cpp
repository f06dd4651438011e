#include "engine/net/network_class.hpp"

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

bool has(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

std::optional<NetworkClass> class_of_errno(int code) {
    switch (code) {
        case ECONNREFUSED:
            return NetworkClass::Refused;
        case ECONNRESET:
        case ECONNABORTED:
            return NetworkClass::Cut;
        case EHOSTUNREACH:
        case ENETUNREACH:
        case EADDRNOTAVAIL:
        case ENETDOWN:
            return NetworkClass::Unreachable;
        case ETIMEDOUT:
            return NetworkClass::TimedOut;
        default:
            return std::nullopt;
    }
}

std::optional<NetworkClass> class_of_io(const platform::IoError& error) {
    if (error.os_code != 0) {
        if (const auto by_code = class_of_errno(error.os_code)) return by_code;
    }
    switch (error.kind) {
        case platform::IoErrorKind::ConnectionRefused:
            return NetworkClass::Refused;
        case platform::IoErrorKind::ConnectionReset:
            return NetworkClass::Cut;
        case platform::IoErrorKind::TimedOut:
            return NetworkClass::TimedOut;
        case platform::IoErrorKind::UnexpectedEof:
            return NetworkClass::CutShort;
        default:
            return std::nullopt;
    }
}

// The code of a system error text's " (os error N)" tail.
std::optional<int> os_error_code(std::string_view text) {
    constexpr std::string_view kTail = "(os error ";
    const auto at = text.rfind(kTail);
    if (at == std::string_view::npos) return std::nullopt;
    int code = 0;
    std::size_t i = at + kTail.size();
    const std::size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && code < 100000)
        code = code * 10 + (text[i++] - '0');
    if (i == digits || i >= text.size() || text[i] != ')') return std::nullopt;
    return code;
}

// A system error, by its code when the text carries one, else by the system's own words.
std::optional<NetworkClass> class_of_system_text(std::string_view lower) {
    if (const auto code = os_error_code(lower)) {
        if (const auto by_code = class_of_errno(*code)) return by_code;
    }
    if (has(lower, "connection refused")) return NetworkClass::Refused;
    if (has(lower, "connection reset") || has(lower, "connection aborted")) return NetworkClass::Cut;
    if (has(lower, "no route to host") || has(lower, "network is unreachable") ||
        has(lower, "host is unreachable") || has(lower, "cannot assign requested address") ||
        has(lower, "network is down")) {
        return NetworkClass::Unreachable;
    }
    if (has(lower, "timed out")) return NetworkClass::TimedOut;
    if (has(lower, "unexpected eof") || has(lower, "unexpected end")) return NetworkClass::CutShort;
    return std::nullopt;
}

// libcurl's and OpenSSL's words for a failed handshake or a refused certificate (a host name in a text
// may well hold "ssl" or "tls", so the words are matched whole).
bool is_secure_failure(std::string_view lower) {
    return lower.starts_with("ssl ") || lower.starts_with("tls ") || has(lower, "openssl") ||
           has(lower, "ssl routines") || has(lower, "ssl_connect") || has(lower, "certificate problem") ||
           has(lower, "certificate verify") || has(lower, "tls alert") || has(lower, "handshake failure");
}

bool is_name_failure(std::string_view lower) {
    return has(lower, "resolve host") || has(lower, "resolve proxy") || has(lower, "name resolution") ||
           has(lower, "name or service not known") || has(lower, "doesn't exist") ||
           has(lower, "couldn't look up");
}

// The resolver could not reach its servers, rather than learn that the name does not exist.
bool resolver_had_no_connection(std::string_view lower) {
    if (has(lower, "temporary failure in name resolution")) return true;
    const auto system = class_of_system_text(lower);
    return system == NetworkClass::Refused || system == NetworkClass::Cut ||
           system == NetworkClass::Unreachable || system == NetworkClass::TimedOut;
}

// The first of the causes, outermost first, that tells the kind; a name failure looks at the deeper causes
// too, since a resolver that could not reach the network also reports the name as not found.
std::optional<NetworkClass> class_of_causes(const std::vector<std::string>& causes) {
    for (std::size_t i = 0; i < causes.size(); ++i) {
        const std::string lower = platform::to_ascii_lower(causes[i]);
        if (lower.starts_with("dns error")) return NetworkClass::NameNotFound;
        if (is_secure_failure(lower)) return NetworkClass::SecureFailed;
        if (is_name_failure(lower)) {
            if (resolver_had_no_connection(lower)) return NetworkClass::Unreachable;
            for (std::size_t j = i + 1; j < causes.size(); ++j) {
                const std::string deeper = platform::to_ascii_lower(causes[j]);
                if (resolver_had_no_connection(deeper)) return NetworkClass::Unreachable;
            }
            return NetworkClass::NameNotFound;
        }
        if (const auto system = class_of_system_text(lower)) return system;
    }
    return std::nullopt;
}

NetworkFailure of(NetworkClass kind) {
    return NetworkFailure{kind, 0};
}

// The causes that tell a connection failure's kind: the proxy's or the look-up's refusal, else the
// system's words. The program's own reason tells nothing by its sentence (a host it names may hold any
// word), only by the system's words it carries.
std::vector<std::string> telling_causes(const fail::Net& failure) {
    if (failure.reason && !failure.proxy && !failure.lookup)
        return failure.cause.empty() ? std::vector<std::string>{} : std::vector{failure.cause};
    return {net_cause_log_text(failure)};
}

}  // namespace

NetworkClass classify_system_error(const platform::IoError& error) {
    if (const auto kind = class_of_io(error)) return *kind;
    if (const auto kind = class_of_causes({error.text})) return *kind;
    return NetworkClass::Other;
}

NetworkFailure classify_network_error(const TransportError& error) {
    if (const auto* status = error.get<fail::Status>())
        return NetworkFailure{NetworkClass::Status, status->code};
    if (const auto* throttled = error.get<fail::Throttled>())
        return NetworkFailure{NetworkClass::Status, throttled->code};
    if (error.get<fail::Certificate>() || error.get<fail::NoCertificates>())
        return of(NetworkClass::SecureFailed);
    if (error.get<fail::ShortBody>()) return of(NetworkClass::CutShort);
    if (const auto* net = error.get<fail::Net>()) {
        if (net->kind == NetKind::Tls) return of(NetworkClass::SecureFailed);
        if (const auto kind = class_of_causes(telling_causes(*net))) return of(*kind);
        switch (net->kind) {
            case NetKind::Timeout:
                return of(NetworkClass::TimedOut);
            case NetKind::Lost:
                return of(NetworkClass::CutShort);
            case NetKind::Connect:
                return of(NetworkClass::Unreachable);
            case NetKind::Tls:
                return of(NetworkClass::SecureFailed);
        }
        return of(NetworkClass::Other);
    }
    const auto* http = error.get<fail::Http>();
    if (!http || !http->error) return of(NetworkClass::Other);
    const HttpError& failed = *http->error;
    // The program's own reason is the deepest cause, and names no system error: what the client was
    // doing decides.
    if (const auto kind = failed.reason ? std::nullopt
                                        : class_of_causes(failed.lookup ? std::vector{to_text(*failed.lookup)}
                                                                        : failed.causes))
        return of(*kind);
    switch (http->error->error_class) {
        case HttpErrorClass::TimedOut:
            return of(NetworkClass::TimedOut);
        case HttpErrorClass::Body:
        case HttpErrorClass::Decode:
            return of(NetworkClass::CutShort);
        case HttpErrorClass::Connect:
            return of(NetworkClass::Unreachable);
        default:
            return of(NetworkClass::Other);
    }
}

}  // namespace kzo::net

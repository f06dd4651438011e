/*
 * Builds the transport's failures from those of the HTTP client and the proxy choice, words them
 * in English for the log, and decides whether another attempt is worthwhile. Both the wording and
 * the retry rule visit the record held in error.detail. They treat a new record type differently:
 * the wording has no catch-all and won't compile until it gets a case, while the retry rule ends
 * in one and silently answers false.
 */
#include "engine/net/transport_error.hpp"

#include <memory>
#include <utility>

#include "platform/runtime/overloaded.hpp"

namespace kzo::net {

namespace {

using platform::Overloaded;

// A failure without a reason matches no kind.
bool has_reason(const fail::Net& failure, NetReasonKind kind) {
    return failure.reason && failure.reason->kind == kind;
}

// An outside-only download that met a local address: the same address comes back on every attempt.
bool is_local_address_refusal(const TransportError& error) {
    // The refusal can arrive by either route, through the HTTP client or as a plain network
    // failure, so both records are looked at.
    if (const auto* http = error.get<fail::Http>())
        return http->error && http->error->reason && http->error->reason->kind == NetReasonKind::LocalAddress;
    if (const auto* net = error.get<fail::Net>()) return has_reason(*net, NetReasonKind::LocalAddress);
    return false;
}

}  // namespace

TransportError http_failure(HttpError error) {
    // Copies of the failure share this one error, and it is const, so none can change it for the
    // others.
    return fail::Http{std::make_shared<const HttpError>(std::move(error))};
}

TransportError http_refusal(HttpErrorClass error_class, NetReason reason) {
    return http_failure(HttpError{error_class, {}, std::nullopt, std::move(reason)});
}

TransportError proxy_failure(ProxyError error) {
    // Connect supplies the opening phrase, "cannot connect to the server"; the proxy error adds
    // the cause and later decides the retry.
    fail::Net net{NetKind::Connect, {}};
    net.proxy = std::move(error);
    return net;
}

std::string fmt_transport_error(const TransportError& error) {
    using namespace fail;
    return std::visit(
        Overloaded{
            [](const Http& e) { return e.error ? fmt_http_error(*e.error) : std::string("network error"); },
            [](const Status& e) { return "server answered " + status_text(e.code); },
            [](const Throttled& e) { return "server busy (" + status_text(e.code) + ")"; },
            [](const BadRange& e) { return "server sent an unexpected range: " + e.text; },
            [](const ShortBody&) { return std::string("connection closed before the segment was complete"); },
            [](const NoRanges&) { return std::string("the server does not support ranges"); },
            [](const Cancelled&) { return std::string("cancelled"); },
            [](const fail::Adapter& e) { return fmt_adapter_error_text(e.error); },
            [](const RangesUnavailable&) {
                return std::string("the server did not send the requested part");
            },
            [](const FtpReply& e) {
                // The program's own reason takes the place of the server's words when both are
                // set.
                const std::string text = e.reason ? net_reason_log_text(*e.reason) : e.text;
                // Code 0 means there is no reply code to quote, so the reason stands alone instead
                // of after "answered 0".
                if (e.reason && e.code == 0) return text;
                return "the FTP server answered " + std::to_string(e.code) + " " + text;
            },
            [](const Net& e) {
                std::string text(net_kind_phrase(e.kind));
                const std::string cause = net_cause_log_text(e);
                // An empty cause leaves the bare phrase, without a pair of empty brackets.
                if (!cause.empty()) text += " (" + cause + ")";
                return text;
            },
            [](const NoCertificates&) {
                return std::string(
                    "this system has no trusted certificates to check the server with (install the "
                    "ca-certificates package)");
            },
            [](const Certificate& e) { return fmt_cert_refusal(e.refusal); },
        },
        error.detail);
}

bool is_retryable(const TransportError& error) {
    using namespace fail;
    // Has to come before the visit: a local address is refused with class or kind Connect, which
    // the cases below would retry.
    if (is_local_address_refusal(error)) return false;
    return std::visit(
        Overloaded{
            [](const Http& e) {
                // The wording allows for a missing error too, as "network error"; with no class to
                // judge by, there is no retry.
                if (!e.error) return false;
                // No default on purpose to keep: compilers that check switches over enums can then
                // point out a class added later.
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
                return e.code == 421 || e.code == 425 || e.code == 426 || e.code == 450 || e.code == 451;
            },
            // A redirect loop, like most proxy refusals, comes back the same however often it is asked.
            [](const Net& e) {
                // The proxy error must be asked first. Its kind is Connect, so the line below
                // would retry even a proxy address with no host.
                if (e.proxy) return may_choose_otherwise(*e.proxy);
                return e.kind != NetKind::Tls && !has_reason(e, NetReasonKind::TooManyRedirects);
            },
            [](const auto&) { return false; },
        },
        error.detail);
}

}  // namespace kzo::net

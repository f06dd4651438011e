/*
 * Turns a network failure record into the sentence shown to the user, in the active interface
 * language. transport_error_text visits the record with transport_texts, whose lambdas pick an
 * English sentence or hand over to the function for that part. The English sentences double as
 * catalogue keys: tr looks them up and fill puts the values in afterwards. Where a failure has a
 * cause, with_cause sets it in brackets after the problem, once shown_os_error_text has cut the
 * system's error number.
 */
#include "engine/net/error_texts.hpp"

#include "engine/net/transport_error.hpp"

#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/overloaded.hpp"
#include "platform/text/text.hpp"

namespace kzo::net {

namespace {

using platform::Overloaded;

std::string_view tr(std::string_view text) {
    return i18n::translate_with_context(i18n::language_index(), kFailureContext, text);
}

// Translation comes before filling because the key is the source with its {name} marks still in
// it; a sentence already holding an adapter's label would not match its entry.
std::string fill(std::string_view source, std::initializer_list<i18n::NamedValue> values) {
    return i18n::format_named(tr(source), values);
}

// The left-to-right isolate keeps a value such as "404 Not Found" or an IP address in its own
// order inside a right-to-left sentence.
std::string lri(std::string_view value) {
    return i18n::isolate_text(i18n::kLri, value);
}

// Takes the problem as an untranslated key: "cannot connect to the server" with the cause
// "Connection refused (os error 10061)" reads "cannot connect to the server (Connection refused)"
// in English.
std::string with_cause(std::string_view problem, std::string_view raw_cause, bool hide_addresses) {
    const std::string cause = shown_os_error_text(raw_cause);
    // An empty cause would leave empty brackets, so the problem then stands alone. With
    // hide_addresses set, one "://" drops the whole cause, not just the address in it.
    if (cause.empty() || (hide_addresses && cause.find("://") != std::string::npos))
        return std::string(tr(problem));
    return fill("{problem} ({cause})", {{"problem", tr(problem)}, {"cause", cause}});
}

}  // namespace

// Cuts at the last marker where os_error_text cuts at the first: "a (os error 5): b (os error 6)"
// gives "a (os error 5): b" here and "a" there.
std::string shown_os_error_text(std::string_view text) {
    const auto at = text.rfind(" (os error ");
    if (at != std::string_view::npos && text.back() == ')') text = text.substr(0, at);
    while (!text.empty() && text.back() == '.') text.remove_suffix(1);
    // A cause that was only the number (" (os error 10061)") is left as blanks: nothing to show.
    if (platform::trim_unicode_space(text).empty()) return {};
    return std::string(text);
}

// The error class picks the problem, then at most one cause is added: the look-up's, else the
// program's reason, else the last of the causes. fmt_http_error keeps the same order for the log,
// so the two should change together.
std::string network_error_text(const HttpError& error) {
    std::string_view problem = "network error";
    switch (error.error_class) {
        case HttpErrorClass::TimedOut:
            problem = "the server did not answer in time";
            break;
        case HttpErrorClass::Connect:
            problem = "cannot connect to the server";
            break;
        case HttpErrorClass::Body:
        case HttpErrorClass::Decode:
            problem = "the connection was lost while receiving data";
            break;
        case HttpErrorClass::Redirect:
            problem = "too many redirects";
            break;
        case HttpErrorClass::Send:
        case HttpErrorClass::Other:
            break;
    }
    if (error.lookup) {
        // The look-up has its own address test, so the "://" test is switched off below: words
        // that pass may name a DNS server the user chose.
        if (quotes_an_address(*error.lookup)) return std::string(tr(problem));
        return with_cause(problem, lookup_failure_text(*error.lookup), false);
    }
    if (error.reason) return with_cause(problem, net_reason_user_text(*error.reason), true);
    if (error.causes.empty()) return std::string(tr(problem));
    return with_cause(problem, error.causes.back(), true);
}

// The adapter's sentence needs both the kind and the record; without the record the general
// look-up text is used.
std::string lookup_failure_text(const LookupError& error) {
    if (error.kind == LookupErrorKind::Adapter && error.adapter) return adapter_error_text(*error.adapter);
    return lookup_error_user_text(error);
}

// NotSupported leaves the switch for the sentence at the end; the other kinds return their own.
std::string adapter_error_text(const AdapterError& error) {
    switch (error.kind) {
        case AdapterErrorKind::Down:
            return fill("the network adapter {adapter} is not connected", {{"adapter", error.label}});
        case AdapterErrorKind::Family:
            return fill(
                "{ip} can't be reached through {adapter}: it has no address of that kind (IPv4 or IPv6)",
                {{"ip", lri(error.ip ? error.ip->to_string() : std::string())}, {"adapter", error.label}});
        case AdapterErrorKind::Unbound:
            return fill(
                "a server on this computer sent the download elsewhere, which would not go through {adapter}",
                {{"adapter", error.label}});
        case AdapterErrorKind::NotSupported:
            break;
    }
    return fill("{what} can't go through a chosen network adapter ({adapter}) yet",
                {{"what", lri(error.what)}, {"adapter", error.label}});
}

// info may be null: it only refines the expired and self-signed sentences, which otherwise fall
// back to the general one of their kind. The kind comes from problem; info->problem is not read.
std::string cert_problem_text(const CertInfo* info, CertProblem problem) {
    switch (problem) {
        case CertProblem::Expired:
            if (info && info->expired_since) {
                return fill(
                    "the site's security certificate expired on {date}, so KZO can't be sure it's the real "
                    "site "
                    "(your browser warns about it too)",
                    {{"date", *info->expired_since}});
            }
            return std::string(
                tr("the site's security certificate has expired, so KZO can't be sure it's the real site "
                   "(your browser warns about it too)"));
        case CertProblem::NotYetValid:
            return std::string(
                tr("the site's security certificate isn't valid yet: check this computer's date and time"));
        case CertProblem::Untrusted:
            if (info && info->self_signed) {
                return std::string(
                    tr("the site's security certificate is self-signed, so KZO can't be sure it's the "
                       "real site (your browser warns about it too)"));
            }
            return std::string(
                tr("the site's security certificate isn't trusted (it's self-signed or from an unknown "
                   "issuer), so KZO can't be sure it's the real site (your browser warns about it too)"));
        case CertProblem::WrongName:
            return std::string(
                tr("the site's security certificate is for another site name, so KZO can't be sure it's "
                   "the real site (your browser warns about it too)"));
        case CertProblem::Revoked:
            return std::string(
                tr("the site's security certificate was revoked by its issuer, so KZO won't trust it"));
        case CertProblem::NotForWebsites:
            return std::string(
                tr("the site's security certificate isn't made for websites, so KZO can't be sure it's the "
                   "real site"));
        case CertProblem::Other:
            break;
    }
    return std::string(
        tr("the site's security certificate was refused, so KZO can't be sure it's the real site"));
}

namespace {

std::string plain(std::string_view source) {
    return std::string(tr(source));
}

// What the server, the connection or the network did.
auto transport_texts() {
    using namespace fail;
    // std::visit compiles only if each record type in the variant has a matching lambda, so a new
    // record needs one here.
    return Overloaded{
        [](const Http& e) {
            return e.error ? network_error_text(*e.error) : std::string(tr("network error"));
        },
        [](const Status& e) {
            return fill("the server answered {status}", {{"status", lri(status_text(e.code))}});
        },
        [](const Throttled& e) {
            return fill("the server is busy ({status}); try again later",
                        {{"status", lri(status_text(e.code))}});
        },
        [](const BadRange& e) {
            return fill("the server sent an unexpected part of the file ({detail})",
                        {{"detail", lri(e.text)}});
        },
        [](const ShortBody&) { return plain("the connection closed before the part was complete"); },
        [](const NoRanges&) {
            return plain("the server can't send parts of the file, so it can't be resumed");
        },
        [](const fail::Adapter& e) { return adapter_error_text(e.error); },
        [](const RangesUnavailable&) { return plain("the server did not send the requested part"); },
        [](const FtpReply& e) {
            // With code 0 there is no server code to quote, so the program's reason stands alone.
            // With another code, the reason takes the place of the server's text behind that code.
            if (e.reason && e.code == 0) return net_reason_user_text(*e.reason);
            return fill("the FTP server answered {code} {reply}",
                        {{"code", lri(std::to_string(e.code))},
                         {"reply", lri(e.reason ? net_reason_user_text(*e.reason) : e.text)}});
        },
        [](const Net& e) {
            // The order is proxy, look-up, reason, then the system's words, as in
            // net_cause_log_text. Address hiding is off for these causes, unlike the HTTP ones.
            if (e.proxy) return with_cause(net_kind_phrase(e.kind), proxy_error_text(*e.proxy), false);
            const std::string cause = e.lookup   ? lookup_failure_text(*e.lookup)
                                      : e.reason ? net_reason_user_text(*e.reason, e.cause)
                                                 : e.cause;
            return with_cause(net_kind_phrase(e.kind), cause, false);
        },
        [](const NoCertificates&) {
            return plain(
                "this computer has no certificates to check the server with: install the "
                "ca-certificates package, then try again");
        },
        [](const Certificate& e) {
            return cert_problem_text(e.refusal.info ? &*e.refusal.info : nullptr, e.refusal.problem);
        },
        [](const Cancelled&) { return plain("cancelled"); },
    };
}

}  // namespace

std::string transport_error_text(const TransportError& error) {
    return std::visit(transport_texts(), error.detail);
}

}  // namespace kzo::net

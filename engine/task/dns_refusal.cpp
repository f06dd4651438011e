/*
 * Builds the sentence for a refused DNS entry from one set of English source texts. The refusal's
 * kind picks a pattern, the function handed to `worded` turns it into the wanted language, and
 * only then are the placeholders filled from the refusal. The log and the window therefore share
 * every step but that function.
 */
#include "engine/task/dns_refusal.hpp"

#include <string_view>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::engine {
namespace {

// The result is a source text too and goes through `words` by itself, so a translated sentence
// doesn't keep an English "plain DNS" inside.
std::string_view way_source(net::DnsWay way) {
    switch (way) {
        case net::DnsWay::Plain:
            return "plain DNS";
        case net::DnsWay::Tls:
            return "DNS over TLS";
        case net::DnsWay::Https:
            return "DNS over HTTPS";
    }
    return {};
}

std::string_view source(DnsRefusalKind kind) {
    switch (kind) {
        case DnsRefusalKind::NotOffered:
            return "{name} isn't offered as {how}.";
        case DnsRefusalKind::BadNextDnsId:
            return "A NextDNS configuration ID is six letters and digits (0-9, a-f).";
        case DnsRefusalKind::NotAnAddress:
            return "\"{what}\" isn't an IP address.";
        case DnsRefusalKind::NoServer:
            return "Type at least one server address.";
        case DnsRefusalKind::NoCertificateName:
            return "Type the name the server's certificate shows.";
        case DnsRefusalKind::NotHttps:
            return "Type the server's https:// address.";
    }
    return {};
}

// `words` gives a source text its wording: as it is for the log, translated where shown.
template <class Words>
std::string worded(const DnsRefusal& r, Words words) {
    // Worded before filling: the lookup gets the fixed text with {name} still in it, not one that
    // changes with what was typed.
    const std::string_view pattern = words(source(r.kind));
    switch (r.kind) {
        case DnsRefusalKind::NotOffered:
            return i18n::format_named(pattern, {{"name", r.text}, {"how", words(way_source(r.way))}});
        case DnsRefusalKind::NotAnAddress:
            return i18n::format_named(pattern, {{"what", r.text}});
        default:
            // These patterns have no placeholders; a kind whose pattern has one needs its own
            // case, or the braces are shown as they are.
            return std::string(pattern);
    }
}

}  // namespace

std::string dns_refusal_log_text(const DnsRefusal& refusal) {
    return worded(refusal, [](std::string_view text) { return text; });
}

std::string dns_refusal_text(const DnsRefusal& refusal) {
    return worded(refusal, [](std::string_view text) { return i18n::translate(text); });
}

}  // namespace kzo::engine

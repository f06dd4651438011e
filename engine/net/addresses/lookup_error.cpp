#include "engine/net/addresses/lookup_error.hpp"

#include <string_view>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::net {

namespace {

std::string_view way_source(DnsWay way) {
    switch (way) {
        case DnsWay::Plain:
            return "plain DNS";
        case DnsWay::Tls:
            return "DNS over TLS";
        case DnsWay::Https:
            return "DNS over HTTPS";
    }
    return {};
}

std::string way_text(const DnsName& name, bool shown) {
    if (!name.way) return {};
    return std::string(shown ? i18n::translate(way_source(*name.way)) : way_source(*name.way));
}

}  // namespace

std::string to_text(const DnsName& name) {
    switch (name.kind) {
        case DnsName::Kind::System:
            return "the system's DNS";
        case DnsName::Kind::Own:
            return "your DNS (" + way_text(name, false) + ")";
        case DnsName::Kind::Provider:
            return name.way ? name.provider + " (" + way_text(name, false) + ")" : name.provider;
    }
    return {};
}

std::string dns_name_user_text(const DnsName& name) {
    switch (name.kind) {
        case DnsName::Kind::System:
            return std::string(i18n::translate("the system's DNS"));
        case DnsName::Kind::Own:
            return i18n::format_named(i18n::translate("your DNS ({how})"), {{"how", way_text(name, true)}});
        case DnsName::Kind::Provider:
            return name.way ? name.provider + " (" + way_text(name, true) + ")" : name.provider;
    }
    return {};
}

bool quotes_an_address(const LookupError& error) {
    const DnsProblem& reason = error.reason;
    const bool quoted = reason.kind == DnsProblemKind::Words || reason.kind == DnsProblemKind::Tls;
    return quoted && reason.words.find("://") != std::string::npos;
}

std::string to_text(const LookupError& error) {
    const std::string server = to_text(error.server);
    switch (error.kind) {
        case LookupErrorKind::NoSuchName:
            return server + " says " + error.name + " doesn't exist";
        case LookupErrorKind::Failed:
            return "couldn't look up " + error.name + " with " + server + ": " + to_text(error.reason);
        case LookupErrorKind::Setup:
            return server + ": " + to_text(error.reason);
        case LookupErrorKind::Adapter:
            return error.adapter ? to_text(*error.adapter) : std::string();
    }
    return {};
}

std::string lookup_error_user_text(const LookupError& error) {
    const std::string server = dns_name_user_text(error.server);
    switch (error.kind) {
        case LookupErrorKind::NoSuchName:
            return i18n::format_named(i18n::translate("{server} says {name} doesn't exist"),
                                      {{"server", server}, {"name", error.name}});
        case LookupErrorKind::Failed:
            return i18n::format_named(
                i18n::translate("couldn't look up {name} with {server}: {reason}"),
                {{"name", error.name}, {"server", server}, {"reason", dns_problem_user_text(error.reason)}});
        case LookupErrorKind::Setup:
            return i18n::format_named(i18n::translate("{server}: {reason}"),
                                      {{"server", server}, {"reason", dns_problem_user_text(error.reason)}});
        case LookupErrorKind::Adapter:
            return to_text(error);
    }
    return {};
}

}  // namespace kzo::net

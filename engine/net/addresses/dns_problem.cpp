#include "engine/net/addresses/dns_problem.hpp"

#include <array>
#include <cstdio>
#include <string_view>

#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"

namespace kzo::net {

namespace {

using Kind = DnsProblemKind;

struct Sentence {
    Kind kind;
    std::string_view source;
};

// Each reason's sentence; the English is the catalogue's source. Words has none: they are shown as said.
constexpr auto kSentences = std::to_array<Sentence>({
    {Kind::Tls, "TLS: {error}"},
    {Kind::NoAnswerIn, "no answer in {seconds} s"},
    {Kind::NoAnswerInTime, "no answer in time"},
    {Kind::ProgramClosing, "the program is closing"},
    {Kind::ResolverNotBuilt, "the resolver was not built"},
    {Kind::SystemNotAsked, "the system's DNS is not asked through the program's own resolver"},
    {Kind::NoServerGiven, "no server given"},
    {Kind::NoReachableServer,
     "none of its servers can be reached through {adapter}: it has no address of their kind (IPv4 or IPv6)"},
    {Kind::NoScheme, "no scheme"},
    {Kind::BadScheme, "bad scheme"},
    {Kind::UnclosedBracket, "unclosed bracket"},
    {Kind::BadPort, "bad port"},
    {Kind::BadIpv6, "bad IPv6 address"},
    {Kind::NotHttps, "not an https:// address"},
    {Kind::NoServer, "no server"},
    {Kind::ConnectTimedOut, "TCP connect timed out"},
    {Kind::ServerClosed, "the server closed the connection"},
    {Kind::CutShort, "answer cut short"},
    {Kind::OtherQuery, "answer to another query"},
    {Kind::Truncated, "truncated answer"},
    {Kind::HeadersTooLong, "answer headers too long"},
    {Kind::NotHttp, "not an HTTP answer"},
    {Kind::BadLength, "bad Content-Length"},
    {Kind::NoLength, "answer without a length"},
    {Kind::HttpStatus, "the server answered HTTP {status}"},
    {Kind::NotDnsMessage, "the server's answer is not a DNS message"},
    {Kind::NoTlsSetup, "no TLS set-up"},
    {Kind::UnreadableCertificate, "unreadable certificate"},
    {Kind::CertificateNotTaken, "certificate not taken"},
    {Kind::QueryUnread, "the server could not read the query"},
    {Kind::ServerFailed, "the server failed"},
    {Kind::NoSuchName, "no such name"},
    {Kind::QueryUnsupported, "the server does not support the query"},
    {Kind::QueryRefused, "the server refused the query"},
    {Kind::OtherCode, "the server answered with code {code}"},
    {Kind::EmptyName, "empty name"},
    {Kind::NameTooLong, "name too long"},
    {Kind::EmptyLabel, "empty label in name"},
    {Kind::LabelTooLong, "label longer than 63 bytes"},
    {Kind::BadNamePointer, "bad name pointer"},
    {Kind::BadLabelType, "bad label type"},
    {Kind::NotAQuery, "not a query"},
    {Kind::NotAnAnswer, "not an answer"},
    {Kind::BadARecord, "bad A record"},
    {Kind::BadAaaaRecord, "bad AAAA record"},
});

std::string_view source_of(Kind kind) {
    for (const Sentence& sentence : kSentences)
        if (sentence.kind == kind) return sentence.source;
    return "{error}";
}

std::string seconds_text(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

// The reason, then the place it came from before it; `shown` picks the interface language.
std::string worded(const DnsProblem& problem, bool shown) {
    const std::string_view source = source_of(problem.kind);
    const std::string reason = i18n::format_named(shown ? i18n::translate(source) : source,
                                                  {{"error", problem.words},
                                                   {"adapter", problem.words},
                                                   {"seconds", seconds_text(problem.seconds)},
                                                   {"status", std::to_string(problem.number)},
                                                   {"code", std::to_string(problem.number)}});
    if (problem.where.empty()) return reason;
    const std::string_view joined = "{server}: {reason}";
    return i18n::format_named(shown ? i18n::translate(joined) : joined,
                              {{"server", problem.where}, {"reason", reason}});
}

}  // namespace

DnsProblem DnsProblem::answer_code(int code) {
    switch (code) {
        case 1:
            return of(Kind::QueryUnread);
        case 2:
            return of(Kind::ServerFailed);
        case 3:
            return of(Kind::NoSuchName);
        case 4:
            return of(Kind::QueryUnsupported);
        case 5:
            return of(Kind::QueryRefused);
        default:
            return {Kind::OtherCode, {}, {}, code, 0};
    }
}

std::string to_text(const DnsProblem& problem) {
    return worded(problem, false);
}

std::string dns_problem_user_text(const DnsProblem& problem) {
    return worded(problem, true);
}

}  // namespace kzo::net

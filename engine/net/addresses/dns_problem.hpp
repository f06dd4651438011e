#pragma once
// Why the DNS client got no answer, as a value: the program's own reasons by kind with the numbers they
// carry, and a string only for the words of the system, a library or a server. Worded in English for the
// log (`to_text`) and in the interface language where it is shown (`dns_problem_user_text`). Below the DNS
// client (engine/net/dns) and the look-up failure that carries it (lookup_error.hpp). A plain value.

#include <string>
#include <utility>

namespace kzo::net {

enum class DnsProblemKind {
    Words,  // the system's, a library's or the server's own words
    Tls,    // the TLS library's words about the handshake
    NoAnswerIn,
    NoAnswerInTime,
    ProgramClosing,
    ResolverNotBuilt,
    SystemNotAsked,
    NoServerGiven,
    NoReachableServer,  // `words`: the adapter's label
    // A DNS-over-HTTPS address that cannot be used.
    NoScheme,
    BadScheme,
    UnclosedBracket,
    BadPort,
    BadIpv6,
    NotHttps,
    NoServer,
    // The exchange with one server.
    ConnectTimedOut,
    ServerClosed,
    CutShort,
    OtherQuery,
    Truncated,
    HeadersTooLong,
    NotHttp,
    BadLength,
    NoLength,
    HttpStatus,
    NotDnsMessage,
    NoTlsSetup,
    UnreadableCertificate,
    CertificateNotTaken,
    // The server's answer code.
    QueryUnread,
    ServerFailed,
    NoSuchName,
    QueryUnsupported,
    QueryRefused,
    OtherCode,
    // A DNS message that cannot be written or read.
    EmptyName,
    NameTooLong,
    EmptyLabel,
    LabelTooLong,
    BadNamePointer,
    BadLabelType,
    NotAQuery,
    NotAnAnswer,
    BadARecord,
    BadAaaaRecord,
};

struct DnsProblem {
    DnsProblemKind kind = DnsProblemKind::Words;
    std::string words;   // Words, Tls: as said; NoReachableServer: the adapter
    std::string where;   // the server asked or the address read, named before the reason; may be empty
    int number = 0;      // HttpStatus: the status; OtherCode: the answer's code
    double seconds = 0;  // NoAnswerIn

    static DnsProblem of(DnsProblemKind kind) { return {kind, {}, {}, 0, 0}; }
    static DnsProblem said(std::string words) { return {DnsProblemKind::Words, std::move(words), {}, 0, 0}; }
    static DnsProblem tls(std::string words) { return {DnsProblemKind::Tls, std::move(words), {}, 0, 0}; }
    static DnsProblem no_answer_in(double seconds) {
        return {DnsProblemKind::NoAnswerIn, {}, {}, 0, seconds};
    }
    static DnsProblem unreachable_through(std::string adapter) {
        return {DnsProblemKind::NoReachableServer, std::move(adapter), {}, 0, 0};
    }
    static DnsProblem http_status(int status) { return {DnsProblemKind::HttpStatus, {}, {}, status, 0}; }
    // The answer's code other than "no error".
    static DnsProblem answer_code(int code);

    // The same reason, named after the server or address it came from.
    DnsProblem at(std::string place) const& {
        DnsProblem out = *this;
        out.where = std::move(place);
        return out;
    }

    bool operator==(const DnsProblem&) const = default;
};

std::string to_text(const DnsProblem& problem);
std::string dns_problem_user_text(const DnsProblem& problem);

}  // namespace kzo::net

#pragma once
// Why the program itself gave up on a connection or an FTP answer, as a value: a redirect loop, an address
// it can't read, a time limit, a SOCKS proxy's refusal. A transport record carries it beside the system's or
// a peer's own words, which stay text; one table of sentences words it in English for the log and through the
// catalogue where it is shown, so the window's language holds inside the failure's frame.

#include <cstdint>
#include <string>
#include <string_view>

namespace kzo::net {

enum class NetReasonKind : std::uint8_t {
    TooManyRedirects,
    AddressUnreadable,
    LocalAddress,  // an outside-only download met this computer or its network
    NotFtpAddress,
    NoServer,
    LineBreak,
    ReadTimeOut,
    NoReply,
    ServerClosedControl,
    ControlClosed,
    CommandNotTaken,
    HandshakeTooLong,
    HandshakeFailed,
    LookupTooLong,
    NoAddressFor,
    NoAddress,
    ConnectTooLong,
    SocksNoAnswer,
    CannotListen,
    DataNotOpened,
    DataFromElsewhere,
    NoRuntime,
    SocksSendFailed,
    SocksClosed,
    Socks4NoIpv6,
    Socks4NeedsIpv4,
    Socks4Refused,
    NotSocks5,
    SocksLoginTooLong,
    SocksLoginRefused,
    SocksNoMethod,
    SocksNameTooLong,
    Socks5Refused,
    SocksAnswerUnreadable,
    // What the FTP server sent that the program refused: no server code goes with these.
    ReplyLineTooLong,
    ReplyUnreadable,
    ReplyTooLong,
    PassiveUnreadable,
    ListingTooLong,
    // What the HTTP client itself found: a request it could not start, an end with no answer, a body past the
    // size its reader allows.
    RequestNotStarted,
    NothingAnswered,
    AnswerTooLarge,
};
inline constexpr int kNetReasonKinds = static_cast<int>(NetReasonKind::AnswerTooLarge) + 1;

struct NetReason {
    NetReasonKind kind = NetReasonKind::AddressUnreadable;
    std::string subject = {};  // the host or the scheme the sentence names
    std::uint32_t code = 0;    // a SOCKS proxy's answer code

    bool operator==(const NetReason&) const = default;
};

// `words` are the system's own (an asio message) for the reasons that name them; else they are ignored.
std::string net_reason_log_text(const NetReason& reason, std::string_view words = {});
// The same in the active interface language.
std::string net_reason_user_text(const NetReason& reason, std::string_view words = {});

}  // namespace kzo::net

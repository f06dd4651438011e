/*
 * Builds transport failures by hand, with no network, and checks what the rest of the engine reads
 * from them: the kind, the log text, the shown text and the retry answer. A table covers the
 * records with their exact texts, and further tests look at the HTTP client's failure, at look-up
 * failures whose words may hold an address, and at typed access through get. No language is set
 * here, so the comparisons of shown text with English rest on English being active.
 */
#include "engine/net/transport_error.hpp"

#include <gtest/gtest.h>

#include "engine/net/addresses/local_address.hpp"

namespace kzo::net {
namespace {

// The transport's records keep their kinds, their English texts and their retry rule.
TEST(TransportError, EveryRecordKeepsItsKindTextAndRetryRule) {
    // One failure and the answers expected for it; the text also labels the row when a check
    // fails.
    struct Case {
        TransportError error;
        TransportKind kind;
        std::string text;
        bool retry;
    };
    // Rows in pairs show where a rule turns: Status 404 is final but 502 is retried, FTP reply 550
    // is final but 421 is retried. The first row shows that "(os error 104)" is dropped from the
    // cause, leaving "reset". The Tls row has an empty cause and so gets the bare phrase with no
    // brackets. For scripts the PacErrorKind decides: ScriptFailed gives false, TimedOut and
    // RunnerFailed give true, though all three are ProxyErrorKind::Script.
    const std::vector<Case> cases = {
        {http_failure(HttpError{HttpErrorClass::Body, {"reset (os error 104)"}}), TransportKind::Http,
         "the connection was lost while receiving data (reset)", true},
        {http_refusal(HttpErrorClass::Connect, {NetReasonKind::LocalAddress}), TransportKind::Http,
         "cannot connect to the server (" + std::string(kLocalAddressRefused) + ")", false},
        {fail::Status{404}, TransportKind::Status, "server answered 404 Not Found", false},
        {fail::Status{502}, TransportKind::Status, "server answered 502 Bad Gateway", true},
        {fail::Throttled{429, std::chrono::seconds{3}}, TransportKind::Throttled,
         "server busy (429 Too Many Requests)", true},
        {fail::BadRange{"bytes 1-2/1"}, TransportKind::BadRange,
         "server sent an unexpected range: bytes 1-2/1", false},
        {fail::ShortBody{}, TransportKind::ShortBody, "connection closed before the segment was complete",
         true},
        {fail::NoRanges{}, TransportKind::NoRanges, "the server does not support ranges", false},
        {fail::RangesUnavailable{}, TransportKind::RangesUnavailable,
         "the server did not send the requested part", false},
        {fail::Cancelled{}, TransportKind::Cancelled, "cancelled", false},
        {fail::Adapter{AdapterError::down("eth9")}, TransportKind::Adapter,
         "the network adapter eth9 is not connected", false},
        {fail::FtpReply{421, "busy"}, TransportKind::FtpReply, "the FTP server answered 421 busy", true},
        {fail::FtpReply{550, "no"}, TransportKind::FtpReply, "the FTP server answered 550 no", false},
        {fail::Net{NetKind::Timeout, "no answer"}, TransportKind::Net,
         "the server did not answer in time (no answer)", true},
        {fail::Net{NetKind::Tls, ""}, TransportKind::Net, "the secure connection failed", false},
        // A proxy choice refused: only a script run cut short by the moment may choose otherwise next time.
        {proxy_failure({ProxyErrorKind::BadAddress, "proxy address: no host", {}}), TransportKind::Net,
         "cannot connect to the server (proxy address: no host)", false},
        {proxy_failure({ProxyErrorKind::CannotCarry, "an HTTP proxy cannot carry FTP", {}}),
         TransportKind::Net, "cannot connect to the server (an HTTP proxy cannot carry FTP)", false},
        {proxy_failure({ProxyErrorKind::Script, "proxy script: Error: boom",
                        PacError{PacErrorKind::ScriptFailed, "Error: boom"}}),
         TransportKind::Net, "cannot connect to the server (proxy script: Error: boom)", false},
        {proxy_failure({ProxyErrorKind::Script, "proxy script: the script took too long",
                        PacError{PacErrorKind::TimedOut, "the script took too long"}}),
         TransportKind::Net, "cannot connect to the server (proxy script: the script took too long)", true},
        {proxy_failure({ProxyErrorKind::Script, "proxy script: no runner",
                        PacError{PacErrorKind::RunnerFailed, "no runner"}}),
         TransportKind::Net, "cannot connect to the server (proxy script: no runner)", true},
        {fail::NoCertificates{}, TransportKind::NoCertificates,
         "this system has no trusted certificates to check the server with (install the ca-certificates "
         "package)",
         false},
        {fail::Certificate{CertRefusal{CertProblem::WrongName, std::nullopt}}, TransportKind::Certificate,
         "the server's certificate is for another name", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.text;
        EXPECT_EQ(fmt_transport_error(c.error), c.text);
        // Only checked for being there, since the exact words depend on the active language.
        EXPECT_FALSE(transport_error_text(c.error).empty()) << c.text;
        EXPECT_EQ(is_retryable(c.error), c.retry) << c.text;
    }
}

// http_failure must keep the client's error whole, so that callers can still read its class and
// causes after it became a TransportError.
TEST(TransportError, AnHttpClientFailureIsTheHttpKind) {
    const HttpError client{HttpErrorClass::TimedOut, {"no answer in 30 s"}};
    const TransportError error = http_failure(client);
    // Has to be an ASSERT: the next line dereferences the pointer, which is null for any other
    // record.
    ASSERT_NE(error.get<fail::Http>(), nullptr);
    // Compares the errors by value through the pointer, as http_failure keeps its own copy in
    // shared storage.
    EXPECT_EQ(*error.get<fail::Http>()->error, client);
    EXPECT_EQ(error.kind(), TransportKind::Http);
    EXPECT_EQ(fmt_transport_error(error), "the server did not answer in time (no answer in 30 s)");
}

// A look-up's failure is shown with its reason, the DNS-over-HTTPS address the user chose among its words;
// only words of others that hold an address are left out, as any cause with one is.
TEST(TransportError, ALookUpFailureShowsItsReasonButNotOthersWordsWithAnAddress) {
    // The user's own DNS over HTTPS, which the texts name as "your DNS (DNS over HTTPS)".
    const DnsName doh = DnsName::own(DnsWay::Https);
    struct Case {
        LookupError lookup;
        std::string text;  // in the log and where it is shown alike
    };
    const Case cases[] = {
        {LookupError::setup(doh, DnsProblem::of(DnsProblemKind::NotHttps).at("http://dns.test/q")),
         "cannot connect to the server (your DNS (DNS over HTTPS): http://dns.test/q: not an https:// "
         "address)"},
        {LookupError::setup(doh, DnsProblem::of(DnsProblemKind::NoServer).at("https://")),
         "cannot connect to the server (your DNS (DNS over HTTPS): https://: no server)"},
        {LookupError::failed(doh, "files.test",
                             DnsProblem::said("Connection refused").at("https://127.0.0.1:5999/dq")),
         "cannot connect to the server (couldn't look up files.test with your DNS (DNS over HTTPS): "
         "https://127.0.0.1:5999/dq: Connection refused)"},
        {LookupError::failed(doh, "files.test", DnsProblem::said("redirected to https://elsewhere.test/")),
         "cannot connect to the server"},
        {LookupError::failed(doh, "files.test", DnsProblem::tls("bad record at https://x.test/")),
         "cannot connect to the server"},
    };
    for (const Case& c : cases) {
        // The cause list stays empty, so whatever stands in the brackets can come only from the
        // look-up.
        const TransportError error = http_failure({HttpErrorClass::Connect, {}, c.lookup});
        EXPECT_EQ(fmt_transport_error(error), c.text);
        EXPECT_EQ(transport_error_text(error), c.text);
    }
    // A cause of the HTTP client's own that holds an address is still left out.
    const TransportError client = http_failure({HttpErrorClass::Connect, {"no route to http://a.test/x"}});
    // Same outcome as for the look-up's foreign words: the cause is dropped whole, not just the
    // address cut out of it.
    EXPECT_EQ(fmt_transport_error(client), "cannot connect to the server");
    EXPECT_EQ(transport_error_text(client), "cannot connect to the server");
}

// get answers by the record's type: asking for a type the failure doesn't hold gives null, not an
// exception, so callers can probe one type after another.
TEST(TransportError, HoldsOnlyItsOwnRecords) {
    const TransportError error = fail::Status{503};
    ASSERT_NE(error.get<fail::Status>(), nullptr);
    EXPECT_EQ(error.get<fail::Status>()->code, 503);
    EXPECT_EQ(error.get<fail::Throttled>(), nullptr);
    // Checked when compiling, so taking Cancelled out of the list of records breaks the build here
    // and not at run time.
    static_assert(TransportError::holds<fail::Cancelled>);
}

}  // namespace
}  // namespace kzo::net

// The kind of network trouble a failure was: real failures from the transport on loopback, and the
// client's failures as they are built.

#include <gtest/gtest.h>

#include <curl/curl.h>
#include <openssl/x509_vfy.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <memory>
#include <thread>

#include "engine/net/http/tests/fetch_support.hpp"
#include "engine/net/http/transport.hpp"
#include "engine/net/network_class.hpp"
#include "platform/files/io_error.hpp"
#include "testing/http_test_server.hpp"

namespace kzo::net {
namespace {

TransportError http_error(HttpErrorClass error_class, std::vector<std::string> causes) {
    return http_failure(HttpError{error_class, std::move(causes)});
}

std::string os_text(int code) {
    return platform::os_error_text(code);
}

// Answers the first connection's opening bytes with a plain HTTP error and closes: no TLS server at all.
class PlainAnswerer {
  public:
    PlainAnswerer() : acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
        thread_ = std::thread([this] {
            std::error_code ec;
            asio::ip::tcp::socket socket(io_);
            acceptor_.accept(socket, ec);
            if (ec) return;
            char hello[512];
            socket.read_some(asio::buffer(hello), ec);
            asio::write(socket, asio::buffer(std::string_view("HTTP/1.1 400 Bad Request\r\n\r\n")), ec);
            socket.close(ec);
        });
    }
    ~PlainAnswerer() {
        std::error_code ec;
        acceptor_.close(ec);
        thread_.join();
    }
    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  private:
    asio::io_context io_;
    asio::ip::tcp::acceptor acceptor_;
    std::thread thread_;
};

std::uint16_t closed_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
    return probe.local_endpoint().port();  // closed again on return: nothing listens there
}

TEST(NetworkClass, RealFailuresOnLoopback) {
    auto server = testing::HttpTestServer::start();
    ASSERT_TRUE(server) << server.error();
    testing::TestReply cut;
    cut.body = std::string(200000, 'x');
    cut.drop_after = 1000;
    (*server)->route("/cut", cut);
    PlainAnswerer plain;

    struct Case {
        std::string name;
        std::string address;
        NetworkClass expected;
    };
    const std::vector<Case> cases = {
        {"nothing listens on the port", "http://127.0.0.1:" + std::to_string(closed_port()) + "/x",
         NetworkClass::Refused},
        // A plain HTTP answer to the TLS greeting: the handshake fails.
        {"TLS to a server that speaks none", "https://127.0.0.1:" + std::to_string(plain.port()) + "/x",
         NetworkClass::SecureFailed},
        {"the server ends the body early", (*server)->url("/cut"), NetworkClass::CutShort},
    };
    for (const auto& c : cases) {
        TransportRequest request;
        request.address = c.address;
        const test::Got got = test::fetch(request);
        ASSERT_FALSE(got.answer) << c.name;
        EXPECT_EQ(classify_network_error(got.answer.error()), (NetworkFailure{c.expected, 0}))
            << c.name << ": " << fmt_transport_error(got.answer.error());
    }
}

TEST(NetworkClass, ARefusedCertificateIsASecureFailure) {
    // The transport's own refusal of a certificate, as its verify callback reports it.
    ClientFailure failure;
    failure.code = CURLE_PEER_FAILED_VERIFICATION;
    failure.verify_error = X509_V_ERR_CERT_HAS_EXPIRED;
    EXPECT_EQ(classify_network_error(connect_error(failure)).kind, NetworkClass::SecureFailed);
}

struct BuiltCase {
    std::string name;
    TransportError error;
    NetworkFailure expected;
};

void expect_classes(const std::vector<BuiltCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(classify_network_error(c.error), c.expected) << c.name;
    }
}

// A server's answer is a status failure with its code.
TEST(NetworkClass, AnswersKeepTheirStatus) {
    expect_classes({
        {"a status answer", fail::Status{404}, {NetworkClass::Status, 404}},
        {"a throttling answer keeps its status",
         fail::Throttled{429, std::nullopt},
         {NetworkClass::Status, 429}},
    });
}

// Certificates and TLS set-ups that fail.
TEST(NetworkClass, TlsFailuresAreSecureFailures) {
    expect_classes({
        {"no trusted certificates", fail::NoCertificates{}, {NetworkClass::SecureFailed, 0}},
        {"libcurl's TLS set-up failure",
         http_error(HttpErrorClass::Connect, {"SSL connect error", "OpenSSL SSL_connect: SSL_ERROR_SYSCALL"}),
         {NetworkClass::SecureFailed, 0}},
        {"the browser-like client's TLS failure",
         fail::Net{NetKind::Tls, "handshake"},
         {NetworkClass::SecureFailed, 0}},
    });
}

// Host names that did not resolve, and why.
TEST(NetworkClass, NameLookupFailures) {
    expect_classes({
        {"a host name that holds \"tls\" is no TLS failure",
         http_error(HttpErrorClass::Connect,
                    {"Couldn't resolve host name", "Could not resolve host: tls.example.test"}),
         {NetworkClass::NameNotFound, 0}},
        {"a name the resolver could not reach a server for",
         http_error(HttpErrorClass::Connect,
                    {"Couldn't resolve host name", "Could not resolve host: a.test", os_text(ENETUNREACH)}),
         {NetworkClass::Unreachable, 0}},
        {"a temporary name-resolution failure",
         http_error(HttpErrorClass::Connect, {"Temporary failure in name resolution"}),
         {NetworkClass::Unreachable, 0}},
        {"a cause beginning \"dns error\"",
         http_error(HttpErrorClass::Other, {"request failed", "dns error: no record"}),
         {NetworkClass::NameNotFound, 0}},
    });
}

// The transport's failures, by their recognised cause or else their class.
TEST(NetworkClass, ConnectionFailuresByTheirCause) {
    expect_classes({
        {"refused, by the system's code",
         http_error(
             HttpErrorClass::Connect,
             {"Couldn't connect to server", "Failed to connect to 127.0.0.1 port 9", os_text(ECONNREFUSED)}),
         {NetworkClass::Refused, 0}},
        {"reset while reading",
         http_error(HttpErrorClass::Body,
                    {"Failure when receiving data from the peer", "Recv failure: Connection reset by peer"}),
         {NetworkClass::Cut, 0}},
        {"aborted",
         http_error(HttpErrorClass::Send, {"Failed sending data to the peer", os_text(ECONNABORTED)}),
         {NetworkClass::Cut, 0}},
        {"no route",
         http_error(HttpErrorClass::Connect, {"Couldn't connect to server", os_text(EHOSTUNREACH)}),
         {NetworkClass::Unreachable, 0}},
        {"network down",
         http_error(HttpErrorClass::Connect, {"Couldn't connect to server", os_text(ENETDOWN)}),
         {NetworkClass::Unreachable, 0}},
        {"address not available",
         http_error(HttpErrorClass::Connect, {os_text(EADDRNOTAVAIL)}),
         {NetworkClass::Unreachable, 0}},
        {"a connect that timed out",
         http_error(HttpErrorClass::Connect,
                    {"Timeout was reached", "Connection timed out after 30001 milliseconds"}),
         {NetworkClass::TimedOut, 0}},
        {"an unexpected end of data",
         http_error(HttpErrorClass::Other, {"unexpected EOF while reading"}),
         {NetworkClass::CutShort, 0}},
        {"the outermost recognised cause decides",
         http_error(HttpErrorClass::Connect,
                    {"Couldn't connect to server", os_text(ECONNREFUSED), os_text(ETIMEDOUT)}),
         {NetworkClass::Refused, 0}},
        {"unrecognised, timed out",
         http_error(HttpErrorClass::TimedOut, {"something"}),
         {NetworkClass::TimedOut, 0}},
        {"unrecognised, body",
         http_error(HttpErrorClass::Body, {"Transferred a partial file"}),
         {NetworkClass::CutShort, 0}},
        {"unrecognised, decoding",
         http_error(HttpErrorClass::Decode, {"Unrecognized content encoding"}),
         {NetworkClass::CutShort, 0}},
        {"unrecognised, connect",
         http_error(HttpErrorClass::Connect, {"Couldn't connect to server"}),
         {NetworkClass::Unreachable, 0}},
        {"unrecognised, anything else",
         http_error(HttpErrorClass::Redirect, {"Number of redirects hit maximum amount"}),
         {NetworkClass::Other, 0}},
    });
}

// The program's own reason is no system error: its sentence, and a host it names, tell no kind; the
// system's words it carries still do, and for the HTTP client it is the deepest cause whatever the system
// said before.
TEST(NetworkClass, TheProgramsOwnReasonIsReadAsItsKindNotItsWords) {
    ClientFailure local;
    local.code = CURLE_COULDNT_CONNECT;
    local.os_errno = ECONNREFUSED;
    local.reason = NetReason{NetReasonKind::LocalAddress};
    const TransportError refused = connect_error(local);
    EXPECT_FALSE(is_retryable(refused));
    EXPECT_EQ(fmt_transport_error(refused),
              "cannot connect to the server (the address is on this computer or its local network)");
    expect_classes({
        {"a local address refused after a refused attempt", refused, {NetworkClass::Unreachable, 0}},
        {"the HTTP client found no address for a host",
         http_refusal(HttpErrorClass::Connect, {NetReasonKind::NoAddressFor, "openssl.example"}),
         {NetworkClass::Unreachable, 0}},
        {"another client found no address for a host",
         reason_failure(NetKind::Connect, {NetReasonKind::NoAddressFor, "openssl.example"}),
         {NetworkClass::Unreachable, 0}},
        {"a SOCKS proxy's connection refused, in the system's words",
         reason_failure(NetKind::Connect, {NetReasonKind::SocksSendFailed}, "Connection refused"),
         {NetworkClass::Refused, 0}},
    });
}

// Failures built by other clients (wrapped I/O errors and local failures: engine/failure/tests).
TEST(NetworkClass, OtherClientsAndWrappedFailures) {
    expect_classes({
        {"a body shorter than its range", fail::ShortBody{}, {NetworkClass::CutShort, 0}},
        {"the browser-like client's refused connect",
         fail::Net{NetKind::Connect, "Connection refused"},
         {NetworkClass::Refused, 0}},
        {"a lost connection with no cause", fail::Net{NetKind::Lost, ""}, {NetworkClass::CutShort, 0}},
    });
}

TEST(NetworkClass, OneEnumerationUnderBothNamesNumberedAsStored) {
    static_assert(std::is_same_v<NetFailureKind, NetworkClass>);
    EXPECT_EQ(static_cast<int>(NetFailureKind::Other), 8);
    EXPECT_EQ(static_cast<int>(NetworkClass::CutShort), 7);
    EXPECT_EQ(static_cast<int>(NetworkClass::SecureFailed), 5);
}

}  // namespace
}  // namespace kzo::net

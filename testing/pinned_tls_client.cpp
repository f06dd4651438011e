/*
 * Makes one blocking HTTPS exchange in a fixed order: resolve, connect, handshake, compare the
 * certificate's fingerprint, send the request, collect the answer. OpenSSL's own chain check is
 * off, so the comparison after the handshake alone decides whether the server is accepted.
 * Failures up to and including the sending of the request come back as the error text.
 */
#include "testing/pinned_tls_client.hpp"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ssl.hpp>
#include <asio/write.hpp>

namespace kzo::testing {

namespace {

// Two upper-case hex digits for each byte with colons between, so a SHA-256 digest gives 32 * 2 +
// 31 = 95 characters; byte 0xAB gives "AB". The comparison is by exact text, so the caller's
// fingerprint needs this same form.
std::string fingerprint_of(X509* cert) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (!cert || X509_digest(cert, EVP_sha256(), digest.data(), &size) != 1) return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < size; ++i) {
        if (i) out += ':';
        out += kHex[digest[i] >> 4];
        out += kHex[digest[i] & 15];
    }
    return out;
}

}  // namespace

std::expected<std::string, std::string> pinned_https_exchange(std::string_view host, std::uint16_t port,
                                                              std::string_view fingerprint,
                                                              std::string_view request,
                                                              std::chrono::milliseconds limit) {
    asio::io_context io;
    asio::ssl::context context(asio::ssl::context::tls_client);
    // The chain is not looked at: the one pinned certificate is all that is trusted.
    context.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<asio::ip::tcp::socket> stream(io, context);
    std::error_code ec;
    asio::ip::tcp::resolver resolver(io);
    auto endpoints = resolver.resolve(std::string(host), std::to_string(port), ec);
    if (ec) return std::unexpected(ec.message());
    asio::connect(stream.next_layer(), endpoints, ec);
    if (ec) return std::unexpected(ec.message());
    const timeval timeout{static_cast<time_t>(limit.count() / 1000),
                          static_cast<suseconds_t>(limit.count() % 1000 * 1000)};
    ::setsockopt(stream.next_layer().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    stream.handshake(asio::ssl::stream_base::client, ec);
    if (ec) return std::unexpected("handshake: " + ec.message());
    // The get1 call hands over a reference of its own, which X509_free releases once the text is
    // made.
    X509* cert = SSL_get1_peer_certificate(stream.native_handle());
    const std::string seen = fingerprint_of(cert);
    X509_free(cert);
    // This must stay ahead of the write, so that a server with another certificate never receives
    // the request.
    if (seen != fingerprint) return std::unexpected("certificate fingerprint mismatch: " + seen);
    asio::write(stream, asio::buffer(request.data(), request.size()), ec);
    if (ec) return std::unexpected(ec.message());
    std::string answer;
    std::array<char, 4096> buffer{};
    for (;;) {
        const std::size_t n = stream.read_some(asio::buffer(buffer), ec);
        // The server's closing also arrives as an error here, so it ends the loop and what was
        // read is returned.
        if (ec) break;
        answer.append(buffer.data(), n);
    }
    return answer;
}

}  // namespace kzo::testing

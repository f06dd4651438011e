#pragma once
// The TLS settings of an imitated browser as far as libcurl and OpenSSL can set them: protocol versions,
// cipher suites in the browser's order, key-exchange groups, signature algorithms and the extensions
// OpenSSL can be asked to send. ALPN (h2, http/1.1) comes from the request's HTTP version.

#include <string>

typedef struct ssl_ctx_st SSL_CTX;

namespace kzo::net {

struct TlsProfile {
    std::string tls12_ciphers;   // OpenSSL names, in the browser's order
    std::string tls13_ciphers;   // IANA names, in the browser's order
    std::string groups;          // "X25519:P-256:P-384"
    std::string sigalgs;         // OpenSSL names, in the browser's order
    bool status_request = true;  // ask for a stapled OCSP answer
    bool session_tickets = true;

    bool operator==(const TlsProfile&) const = default;
};

// Sets the profile's libcurl options on an easy handle (a CURL*); TLS 1.2 is the least accepted.
void apply_tls_profile(void* easy, const TlsProfile& profile);
// Sets what only OpenSSL reaches, on the context libcurl is about to use.
void apply_tls_profile(SSL_CTX* context, const TlsProfile& profile);

}  // namespace kzo::net

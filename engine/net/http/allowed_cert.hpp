#pragma once
// The server certificates the user chose to trust although the normal check refused them. An entry lets a
// certificate through only for the server (host and port) it was allowed for and only for the problem the
// user saw, so a certificate allowed for one site is refused again when another name presents it.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/net/failure.hpp"

namespace kzo::net {

struct AllowedCert {
    std::string host;
    std::uint16_t port = 0;
    std::string sha256;  // hex of the leaf certificate's SHA-256 digest
    CertProblem problem = CertProblem::Other;

    bool operator==(const AllowedCert&) const = default;
};

// Expired, not yet valid, untrusted and wrong-name refusals can be allowed; revoked certificates, ones not
// made for websites and other refusals never can.
// The problem an OpenSSL verify error means.
CertProblem cert_problem(int verify_error);
bool can_be_allowed(CertProblem problem);

// Whether an entry allows this certificate (its SHA-256 in hex) refused for `problem` on host:port. Host and
// digest are compared ignoring ASCII case; problem and port exactly.
bool is_allowed_certificate(std::span<const AllowedCert> allowed, std::string_view host, std::uint16_t port,
                            std::string_view sha256, CertProblem problem);

}  // namespace kzo::net

#include "engine/net/http/allowed_cert.hpp"

#include <openssl/x509_vfy.h>

#include <algorithm>

#include "platform/text/text.hpp"

namespace kzo::net {

CertProblem cert_problem(int verify_error) {
    switch (verify_error) {
        case X509_V_ERR_CERT_HAS_EXPIRED:
            return CertProblem::Expired;
        case X509_V_ERR_CERT_NOT_YET_VALID:
            return CertProblem::NotYetValid;
        case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
        case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
        case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
        case X509_V_ERR_UNABLE_TO_VERIFY_LEAF_SIGNATURE:
            return CertProblem::Untrusted;
        case X509_V_ERR_HOSTNAME_MISMATCH:
        case X509_V_ERR_IP_ADDRESS_MISMATCH:
            return CertProblem::WrongName;
        case X509_V_ERR_CERT_REVOKED:
            return CertProblem::Revoked;
        case X509_V_ERR_INVALID_PURPOSE:
            return CertProblem::NotForWebsites;
        // The chain verified but libcurl refused the name itself.
        case X509_V_OK:
            return CertProblem::WrongName;
        default:
            return CertProblem::Other;
    }
}

bool can_be_allowed(CertProblem problem) {
    switch (problem) {
        case CertProblem::Expired:
        case CertProblem::NotYetValid:
        case CertProblem::Untrusted:
        case CertProblem::WrongName:
            return true;
        case CertProblem::Revoked:
        case CertProblem::NotForWebsites:
        case CertProblem::Other:
            return false;
    }
    return false;
}

bool is_allowed_certificate(std::span<const AllowedCert> allowed, std::string_view host, std::uint16_t port,
                            std::string_view sha256, CertProblem problem) {
    if (!can_be_allowed(problem) || host.empty()) return false;
    return std::any_of(allowed.begin(), allowed.end(), [&](const AllowedCert& entry) {
        return entry.problem == problem && entry.port == port &&
               platform::equal_ignoring_ascii_case(entry.host, host) &&
               platform::equal_ignoring_ascii_case(entry.sha256, sha256);
    });
}

}  // namespace kzo::net

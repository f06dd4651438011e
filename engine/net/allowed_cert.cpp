#include "engine/net/allowed_cert.hpp"

#include <algorithm>

#include "platform/text.hpp"

namespace kzo::net {

bool can_be_allowed(CertProblem problem) {
    switch (problem) {
    case CertProblem::Expired:
    case CertProblem::NotYetValid:
    case CertProblem::Untrusted:
    case CertProblem::WrongName: return true;
    case CertProblem::Revoked:
    case CertProblem::NotForWebsites:
    case CertProblem::Other: return false;
    }
    return false;
}

bool is_allowed_certificate(std::span<const AllowedCert> allowed, std::string_view host, std::uint16_t port,
                            std::string_view sha256, CertProblem problem) {
    if (!can_be_allowed(problem) || host.empty()) return false;
    return std::any_of(allowed.begin(), allowed.end(), [&](const AllowedCert& entry) {
        return entry.problem == problem && entry.port == port && platform::equal_ignoring_ascii_case(entry.host, host) &&
               platform::equal_ignoring_ascii_case(entry.sha256, sha256);
    });
}

}  // namespace kzo::net

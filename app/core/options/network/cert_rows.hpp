#pragma once
// The allowed certificates as the Options window's list shows them (site, reason, fingerprint), and taking
// one off the list. The site and fingerprint texts are also the certificate question's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

// The host alone on port 443, else "host:port".
std::string site_text(std::string_view host, std::uint16_t port);
// Upper case, a colon between every two characters.
std::string fingerprint_text(std::string_view sha256);
// The translated reason a certificate was refused, each by its own name.
std::string cert_problem_text(model::CertProblem problem);

struct CertRow {
    std::string site, reason, fingerprint;
    bool operator==(const CertRow&) const = default;
};

std::vector<CertRow> cert_rows(const std::vector<model::AllowedCert>& certs);

// Takes the selected entry off the list; false (and nothing changed) without a selection inside it.
bool remove_cert(std::vector<model::AllowedCert>& certs, std::optional<std::size_t> selected);

}  // namespace kzo::app

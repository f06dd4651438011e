/*
 * Turns the allowed certificates into rows of text for display, and removes one by its position.
 * Rows keep the order of the list, so a row's index is also the index of its certificate.
 */
#include "app/core/view/options.hpp"

#include <cctype>

#include "i18n/translate.hpp"

namespace kzo::app {

// Port 443, the default of HTTPS, is left out: "a.org" stays as it is, while port 8443 gives
// "a.org:8443".
std::string site_text(std::string_view host, std::uint16_t port) {
    if (port == 443) return std::string(host);
    return std::string(host) + ":" + std::to_string(port);
}

std::string fingerprint_text(std::string_view sha256) {
    std::string out;
    for (std::size_t i = 0; i < sha256.size(); ++i) {
        // A colon goes before every second digit except the first: "ab12cd" becomes "AB:12:CD".
        if (i > 0 && i % 2 == 0) out += ':';
        // toupper is undefined for negative values, hence the cast to unsigned char.
        out += static_cast<char>(std::toupper(static_cast<unsigned char>(sha256[i])));
    }
    return out;
}

std::string cert_problem_text(model::CertProblem problem) {
    using P = model::CertProblem;
    switch (problem) {
        case P::Expired:
            return std::string(i18n::translate("Expired"));
        case P::NotYetValid:
            return std::string(i18n::translate("Not yet valid"));
        case P::Untrusted:
            return std::string(i18n::translate("Not trusted"));
        case P::WrongName:
            return std::string(i18n::translate("Wrong name"));
        case P::Revoked:
            return std::string(i18n::translate("Revoked"));
        case P::NotForWebsites:
            return std::string(i18n::translate("Not for websites"));
        // Leaves the switch to share the last return with values outside the enum.
        case P::Other:
            break;
    }
    return std::string(i18n::translate("Other"));
}

std::vector<CertRow> cert_rows(const std::vector<model::AllowedCert>& certs) {
    std::vector<CertRow> rows;
    rows.reserve(certs.size());
    for (const model::AllowedCert& c : certs)
        rows.push_back({site_text(c.host, c.port), cert_problem_text(c.problem), fingerprint_text(c.sha256)});
    return rows;
}

bool remove_cert(std::vector<model::AllowedCert>& certs, std::optional<std::size_t> selected) {
    // No selection, or one past the end, changes nothing and returns false.
    if (!selected || *selected >= certs.size()) return false;
    certs.erase(certs.begin() + static_cast<std::ptrdiff_t>(*selected));
    return true;
}

}  // namespace kzo::app

/*
 * Turns the user's answer about a server's certificate into an allowance and starts the download
 * again. Questions wait in the tick state's queue, and the front one is both shown and answered.
 * An allowance is tied to host, port, fingerprint and problem; it is kept either for one download
 * id or in the settings.
 */
#include "app/core/tick/cert_answers.hpp"

#include <algorithm>

#include "app/core/commands/start_download.hpp"
#include "engine/net/http/allowed_cert.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return out;
}

model::CertProblem model_problem(net::CertProblem problem) {
    switch (problem) {
        case net::CertProblem::Expired:
            return model::CertProblem::Expired;
        case net::CertProblem::NotYetValid:
            return model::CertProblem::NotYetValid;
        case net::CertProblem::Untrusted:
            return model::CertProblem::Untrusted;
        case net::CertProblem::WrongName:
            return model::CertProblem::WrongName;
        case net::CertProblem::Revoked:
            return model::CertProblem::Revoked;
        case net::CertProblem::NotForWebsites:
            return model::CertProblem::NotForWebsites;
        // Leaves the switch for the return below, which also catches a value outside the enum.
        case net::CertProblem::Other:
            break;
    }
    return model::CertProblem::Other;
}

}  // namespace

// The pointer leads into the queue and dies when the question is answered.
const CertQuestion* current_cert_question(const TickState& tick) {
    return tick.cert_questions.empty() ? nullptr : &tick.cert_questions.front();
}

// Gives nothing for a problem that may not be allowed, or when host or fingerprint is empty, since
// such an entry would not name one certificate.
std::optional<model::AllowedCert> allowance_for(const net::CertInfo& info, net::CertProblem problem) {
    if (!net::can_be_allowed(problem) || info.host.empty() || info.sha256.empty()) return std::nullopt;
    return model::AllowedCert{lower(info.host), info.port, lower(info.sha256), model_problem(problem)};
}

bool allow_certificate(std::vector<model::AllowedCert>& allowed, const net::CertInfo& info,
                       net::CertProblem problem) {
    std::optional<model::AllowedCert> entry = allowance_for(info, problem);
    if (!entry) return false;
    // The fingerprint is left out of the match, so a new certificate replaces the old one:
    // allowing B for an expired host on port 443 drops A, while an entry for a wrong name there
    // stays.
    std::erase_if(allowed, [&](const model::AllowedCert& a) {
        return a.port == entry->port && a.problem == entry->problem && lower(a.host) == entry->host;
    });
    allowed.push_back(std::move(*entry));
    return true;
}

void answer_cert_question(const Starter& st, TickState& tick, CertAnswer answer) {
    if (tick.cert_questions.empty()) return;
    // Taken off the queue before the answer is looked at, so Cancel uses the question up too and
    // the download is not started.
    const CertQuestion q = std::move(tick.cert_questions.front());
    tick.cert_questions.pop_front();
    const std::string site = q.info.host + ":" + std::to_string(q.info.port);
    if (answer == CertAnswer::Cancel) {
        log::info("kzo_app::cert", "certificate of " + site + " refused by the user");
        return;
    }
    if (answer == CertAnswer::ContinueOnce) {
        const std::optional<model::AllowedCert> entry = allowance_for(q.info, q.problem);
        if (!entry) return;
        st.store.commands.starting.cert_allowed_once[q.id].push_back(
            net::AllowedCert{entry->host, entry->port, entry->sha256, q.problem});
        log::info("kzo_app::cert",
                  "certificate of " + site + " allowed once for download " + std::to_string(q.id));
    } else {
        // Stays false when no allowance can be made, and then nothing is started.
        bool stored = false;
        change_settings(st.settings, [&](model::Settings& s) {
            stored = allow_certificate(s.allowed_certs, q.info, q.problem);
        });
        if (!stored) return;
        log::info("kzo_app::cert", "certificate of " + site + " allowed for the site");
    }
    // Comes last, so the allowance is in place before the new run begins.
    start_download(st, q.id, true);
}

}  // namespace kzo::app

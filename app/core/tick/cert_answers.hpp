#pragma once
// The user's answers to the certificate question ("Security Alert") that the tick queues for a download
// the user started whose server certificate was refused: continue this download once with that
// certificate, trust it for the site from now on, or leave the download failed. Runs on the owning thread;
// questions are shown one at a time, oldest first.

#include <cstdint>
#include <vector>

#include "app/core/tick/tick_context.hpp"
#include "app/core/view/links/file_info_records.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// The question shown now, none while none waits.
const CertQuestion* current_cert_question(const TickState& tick);

// The certificate as an allowance: host and digest in lower case, the port and the problem it was refused
// for. None for a problem the engine never lets through (revoked, not for websites, other).
std::optional<model::AllowedCert> allowance_for(const net::CertInfo& info, net::CertProblem problem);
// Stores the allowance at the end of `allowed`, replacing the entry for the same host (in any case), port and
// problem, so the certificate allowed before is refused again; false, nothing stored, when the problem can
// never be allowed.
bool allow_certificate(std::vector<model::AllowedCert>& allowed, const net::CertInfo& info,
                       net::CertProblem problem);

// Takes the current question away and carries out the answer. Continue once: the download alone gets the
// certificate and starts again as the user's; Always: the settings keep it and the download starts again;
// Cancel: the download stays failed.
void answer_cert_question(const Starter& st, TickState& tick, CertAnswer answer);

}  // namespace kzo::app

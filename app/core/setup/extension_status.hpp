#pragma once
// How far the browser integration is, for the extension page and the setup's extension step: which
// browsers' extensions have connected, whether one ever has, and whether the browsers find the host. The
// answer is blocking (the registration check and the data folder's files), so the page asks for it on a
// thread of its own; `extension_step_needed` decides whether the first start shows the extension step.

#include <string>
#include <vector>

#include "app/core/setup/registration_check.hpp"
#include "app/core/view/setup/extension_page.hpp"
#include "ipc/browser_integration.hpp"

namespace kzo::app {

ExtensionStatus extension_status_from(const Registration& registration, bool seen,
                                      const std::vector<ipc::ExtensionSeenEntry>& records);
ExtensionStatus extension_status_answer();

struct ExtensionStepFacts {
    bool never_ask = false;
    bool advanced_integration = false;
    bool portable = false;
    bool extension_seen = false;
};
bool extension_step_needed(const ExtensionStepFacts& facts);
// The same over this copy's data folder.
bool extension_step_needed(bool never_ask, bool advanced_integration);

}  // namespace kzo::app

/*
 * Turns the registration check and the records of seen extensions into the page's status, and
 * decides from plain facts whether the extension step is shown. The functions taking facts read no
 * files, while their counterparts gather those facts first.
 */
#include "app/core/setup/extension_status.hpp"

#include <algorithm>

#include "ipc/data_folder.hpp"

namespace kzo::app {

ExtensionStatus extension_status_from(const Registration& registration, bool seen,
                                      const std::vector<ipc::ExtensionSeenEntry>& records) {
    ExtensionStatus status;
    for (const auto& record : records) status.connected_browsers.push_back(record.browser);
    // Sorting comes first because unique drops only neighbouring equals: B, A, B becomes A, B, B
    // and then A, B.
    std::ranges::sort(status.connected_browsers);
    const auto [first, last] = std::ranges::unique(status.connected_browsers);
    status.connected_browsers.erase(first, last);
    status.extension_seen = seen;
    status.host_ready = registration.kind == Registration::Kind::Found;
    return status;
}

ExtensionStatus extension_status_answer() {
    const Registration registration = check_host_registration();
    return extension_status_from(registration, ipc::extension_seen(), ipc::read_extension_seen());
}

bool extension_step_needed(const ExtensionStepFacts& facts) {
    if (!facts.advanced_integration || facts.never_ask) return false;
    if (facts.portable) return false;
    return !facts.extension_seen;
}

bool extension_step_needed(bool never_ask, bool advanced_integration) {
    // Settled from the settings alone, so the data folder is not looked at when the answer is
    // already no.
    if (!advanced_integration || never_ask) return false;
    return extension_step_needed(
        {never_ask, advanced_integration, ipc::portable_data_folder().has_value(), ipc::extension_seen()});
}

}  // namespace kzo::app

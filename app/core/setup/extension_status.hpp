#pragma once
// How far the browser integration is, for the extension page and the setup's extension step: which
// browsers' extensions have connected, whether one ever has, and whether the browsers find the host. The
// answer is blocking (the registration check and the data folder's files), so the page asks for it on a
// thread of its own; `extension_step_needed` decides whether the first start shows the extension step.
// The extension window once closed is not offered again: `<data>/extension-closed` says so (written with the
// safe save; a failed write is logged and the window comes back at the next start).

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/setup/registration_check.hpp"
#include "app/core/view/setup/extension_page.hpp"
#include "ipc/browser_integration.hpp"

namespace kzo::app {

ExtensionStatus extension_status_from(const Registration& registration, bool seen,
                                      const std::vector<ipc::ExtensionSeenEntry>& records);
ExtensionStatus extension_status_answer();

inline constexpr std::string_view kExtensionClosedFileName = "extension-closed";
bool extension_closed_in(const std::filesystem::path& data_folder);
// The window was closed: it is not offered again in this data folder (blocking, a small file).
void remember_extension_closed();

struct ExtensionStepFacts {
    bool never_ask = false;
    bool advanced_integration = false;
    bool portable = false;
    bool extension_seen = false;
    bool closed = false;  // the extension window was closed once
};
bool extension_step_needed(const ExtensionStepFacts& facts);
// The same over this copy's data folder.
bool extension_step_needed(bool never_ask, bool advanced_integration);

}  // namespace kzo::app

#pragma once
// The browser integration as a short checklist for the user, its lines (app/core/view/setup/
// integration_lines.hpp) built from the facts in one pass; `integration_status` gathers them (blocking: it
// runs the registration check), so callers run it off the window thread.

#include <optional>
#include <string>
#include <vector>

#include "app/core/setup/registration_check.hpp"
#include "app/core/view/setup/integration_lines.hpp"
#include "ipc/browser_integration.hpp"

namespace kzo::app {

struct IntegrationFacts {
    bool advanced = false;
    bool portable = false;
    bool temporary_folder = false;
    Registration registration;
    std::optional<IntegrationFailure> setup_error;
    std::vector<ipc::ExtensionSeenEntry> seen;
};

std::vector<IntegrationLine> integration_lines(const IntegrationFacts& facts);
// The lines for this copy now; `advanced` is the advanced-integration setting.
std::vector<IntegrationLine> integration_status(bool advanced);

// Whether this program runs from a temporary folder (TMPDIR, TMP, TEMP, the system's, or an archive
// program's extraction folder); worked out once per process.
bool runs_from_temp_folder();
// The rule on given places, for tests: `program` the program's path, `temporary` the folders to look in.
bool in_temporary_folder(const std::filesystem::path& program,
                         const std::vector<std::filesystem::path>& temporary);

}  // namespace kzo::app

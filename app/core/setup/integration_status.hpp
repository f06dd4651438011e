#pragma once
// The browser integration as a short checklist for the user: each line a translated sentence that holds (a
// tick) or is a problem (a cross), with an optional second line and the help section that explains the fix;
// a failed host set-up's line keeps the failure and is worded as the window draws (`integration_line_text`).
// Built from the facts in one pass; `integration_status` gathers them (blocking: it runs the registration
// check), so callers run it off the window thread.

#include <optional>
#include <string>
#include <vector>

#include "app/core/setup/integration_failure.hpp"
#include "app/core/setup/registration_check.hpp"
#include "ipc/browser_integration.hpp"

namespace kzo::app {

struct IntegrationLine {
    std::string text;  // none for a set-up's failure
    std::optional<IntegrationFailure> setup_failure;
    std::optional<std::string> detail;
    std::optional<std::string> note;
    std::optional<std::string> browser;     // a connected extension's browser, as recorded (may be empty)
    std::optional<std::string> help_topic;  // "not-installed" or "options"
    bool ok = false;
    bool operator==(const IntegrationLine&) const = default;
};

struct IntegrationFacts {
    bool advanced = false;
    bool portable = false;
    bool temporary_folder = false;
    Registration registration;
    std::optional<IntegrationFailure> setup_error;
    std::vector<ipc::ExtensionSeenEntry> seen;
};

std::vector<IntegrationLine> integration_lines(const IntegrationFacts& facts);
// The line's sentence in the interface language now: "Setting it up failed: {error}" for a set-up's failure,
// else its text.
std::string integration_line_text(const IntegrationLine& line);

// The lines for this copy now; `advanced` is the advanced-integration setting.
std::vector<IntegrationLine> integration_status(bool advanced);

// Whether this program runs from a temporary folder (TMPDIR, TMP, TEMP, the system's, or an archive
// program's extraction folder); worked out once per process.
bool runs_from_temp_folder();
// The rule on given places, for tests: `program` the program's path, `temporary` the folders to look in.
bool in_temporary_folder(const std::filesystem::path& program,
                         const std::vector<std::filesystem::path>& temporary);

}  // namespace kzo::app

#pragma once
// The browser integration as a short checklist for the user: each line a sentence that holds (a tick) or is
// a problem (a cross), with an optional second line and the help section that explains the fix. A line keeps
// its sentence's catalogue source and values (a failed host set-up's or the check's own failure to start as
// the failure) and is worded as the window draws (`integration_line_text`), so it follows a change of
// language. Built from the facts in one pass; `integration_status` gathers them (blocking: it runs the
// registration check), so callers run it off the window thread.

#include <optional>
#include <string>
#include <vector>

#include "app/core/setup/integration_failure.hpp"
#include "app/core/setup/registration_check.hpp"
#include "ipc/browser_integration.hpp"
#include "platform/runtime/thread_start_failure.hpp"

namespace kzo::app {

// Why the check itself did not run: nothing was given to run it on, or the system gave no thread.
struct CheckNotStarted {
    std::optional<platform::ThreadStartFailure> refused;  // none: no thread owner or check
    bool operator==(const CheckNotStarted&) const = default;
};

// The English words of why: "no threads", or the system's.
std::string check_not_started_words(const CheckNotStarted& why);

struct IntegrationLine {
    std::string text;  // the sentence's catalogue source, in English; none for a failure's line
    std::optional<IntegrationFailure> setup_failure;
    std::optional<CheckNotStarted> not_started;
    std::optional<std::string> detail;
    std::optional<std::string> note;
    std::optional<std::string> browser;     // a connected extension's browser, as recorded (may be empty)
    std::optional<std::string> version;     // its extension's version, when recorded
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
// "The check could not start: {error}" for the check's, else its text with the browser ("Your browser" when
// unnamed) and version.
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

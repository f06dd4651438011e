#pragma once
// One line of the browser integration's checklist as the window draws it: a sentence that holds (a tick) or
// is a problem (a cross), with an optional second line and the help section that explains the fix. A line
// keeps its sentence's catalogue source and values and is worded as the window draws, so it follows a change
// of language. The core gathers the lines (app/core/setup/integration_status.hpp).

#include <optional>
#include <string>

#include "app/core/view/setup/integration_failure.hpp"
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

// The line's sentence in the interface language now: "Setting it up failed: {error}" for a set-up's failure,
// "The check could not start: {error}" for the check's, else its text with the browser ("Your browser" when
// unnamed) and version.
std::string integration_line_text(const IntegrationLine& line);

}  // namespace kzo::app

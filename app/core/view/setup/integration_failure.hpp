#pragma once
// Why the browser host's run did not set the integration up: a value kept for the browser test window, which
// words it as it draws ("Setting it up failed: {error}" in the interface language), and for the log. The
// error itself is the same English in both: the system's or the host's words round the command that ran.

#include <chrono>
#include <cstdint>
#include <string>

namespace kzo::app {

struct IntegrationFailure {
    enum class Kind : std::uint8_t {
        NotStarted,  // the host could not be run
        NoAnswer,    // still running after `waited`, and ended
        Exited,      // an exit code other than 0
        Signalled,   // ended by a signal
        NoThread,    // no thread to run it on
    };
    Kind kind = Kind::NotStarted;
    std::string command;  // the host program, and its argument but for NotStarted; none for NoThread
    std::string words;    // the system's (NotStarted, NoThread) or the host's output (Exited, Signalled)
    int code = 0;         // Exited: the exit code (negative ones in hex); Signalled: the signal
    std::chrono::milliseconds waited{0};  // NoAnswer

    bool operator==(const IntegrationFailure&) const = default;
};

// "300ms", or "20s" for whole seconds.
std::string waited_text(std::chrono::milliseconds waited);

// "{program}: {words}", "{command}: no answer in 20s", "{command}: exit code: 1: {output}",
// "{command}: signal: 9: {output}", "no thread to set it up on: {words}".
std::string integration_failure_text(const IntegrationFailure& failure);

}  // namespace kzo::app

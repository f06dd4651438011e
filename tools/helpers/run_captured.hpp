#pragma once
// The failure of a helper run, and gallery-dl's command line (helper runs themselves:
// tools/runs/captured_run).

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/request/running.hpp"

namespace kzo::tools {

enum class ProcErrorKind { Start, Timeout, Failed, BadArgument, Adapter, PathTooLong };

// The one failure of a helper run.
struct ProcError {
    ProcErrorKind kind = ProcErrorKind::Failed;
    std::string tool;
    // Failed: its last "ERROR:" line (else last line); Start: why it could not start; Adapter: the adapter
    // error's own text; PathTooLong: the path.
    std::string message;
    bool operator==(const ProcError&) const = default;
};
// English, as the log takes it.
std::string fmt_proc_error(const ProcError& error);
// The same as a catalogue message, worded where it is shown; an adapter's text as its own words.
engine::RunError proc_error_message(const ProcError& error);

struct PreparedCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// gallery-dl's command: the extra arguments, "--ignore-config", "--no-input" (1.27.1 and later, or a
// version that does not read; never "system"), "--" and the address. The network set-up of helper runs
// (proxy variables or the relay) is added beneath this by the video runs.
std::expected<PreparedCommand, ProcError> gallery_base_args(const std::filesystem::path& program,
                                                            std::string_view version,
                                                            std::vector<std::string> extra,
                                                            std::string_view address);

// Whether gallery-dl can read the address: true when it answers, false for "Unsupported URL" or "No suitable
// extractor found", else the run's error. Up to 30 seconds.
std::expected<bool, ProcError> gallery_supports(const std::filesystem::path& program,
                                                std::string_view version, std::string_view address);

}  // namespace kzo::tools

#pragma once
// Running a helper program once and taking its standard output: argument vector, own process group, a time
// limit, and the in-use marks of the helper folders its program and arguments lie in, held for the run.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::tools {

enum class ProcErrorKind { Start, Timeout, Failed, BadArgument, Adapter, PathTooLong };

// The one failure of a helper run.
struct ProcError {
    ProcErrorKind kind = ProcErrorKind::Failed;
    std::string tool;
    // Failed: its last "ERROR:" line (else last line); Start: why it could not start; Adapter: the adapter
    // error's own text; PathTooLong: the path.
    std::string message;
};
std::string fmt_proc_error(const ProcError& error);

struct PreparedCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// The program's stdout when it ended with status 0 within the limit.
std::expected<std::string, ProcError> run_captured(const PreparedCommand& command, std::string_view tool,
                                                   std::chrono::milliseconds limit);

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

// The text of the last output line that begins with "ERROR:" (else of the last line), prefix and blanks
// removed; "it stopped without saying why" when nothing was printed.
std::string failure_message(std::string_view output);

}  // namespace kzo::tools

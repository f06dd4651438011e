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

enum class ProcErrorKind { Start, Timeout, Failed, BadArgument };

struct ProcError {
    ProcErrorKind kind = ProcErrorKind::Failed;
    std::string tool;
    std::string message;  // Failed: its last "ERROR:" line (else last line), or why it could not start
};
std::string fmt_proc_error(const ProcError& error);

struct PreparedCommand {
    std::filesystem::path program;
    std::vector<std::string> args;
};

// The program's stdout when it ended with status 0 within the limit.
std::expected<std::string, ProcError> run_captured(const PreparedCommand& command, std::string_view tool,
                                                   std::chrono::milliseconds limit);

// The text of the last output line that begins with "ERROR:" (else of the last line), prefix and blanks
// removed; "it stopped without saying why" when nothing was printed.
std::string failure_message(std::string_view output);

}  // namespace kzo::tools

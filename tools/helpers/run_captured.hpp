#pragma once
// The failure of a helper run, and gallery-dl's command line (helper runs themselves:
// tools/runs/captured_run).

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/request/running.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::tools {

enum class ProcErrorKind { Start, Timeout, Failed, BadArgument, Adapter, PathTooLong };

// What the program itself found of a run that failed or did not start, in place of outside words.
enum class ProcReason {
    None,
    Silent,              // Failed: it printed no line
    OutputTooLong,       // Failed: more than the 64 MiB kept
    NoVideoInformation,  // Failed: no record of the video
    Closing,             // Start: the program is closing
    NoCookieFolder,      // Start: no private folder for the cookie file
    NoThread,            // Start: no thread for the video download
    FolderNotMade,       // Start: the destination folder is not there
    AdapterDown,         // Adapter: the chosen network adapter, `message` its name, is not connected
    NoRelay,             // Start: no relay for the network adapter was handed to the run
    RelayRefused,        // Start: the network adapter's relay gave no address, in the system's words
};

// The one failure of a helper run.
struct ProcError {
    ProcErrorKind kind = ProcErrorKind::Failed;
    std::string tool;
    // Outside words. Failed: its last "ERROR:" line (else last line); Start: why it could not start (the
    // system's words); Adapter: the adapter error's own text; PathTooLong: the path. With a reason, a cookie
    // hint of the helper's own (Silent), the adapter's name (AdapterDown), the system's words (RelayRefused),
    // else nothing.
    std::string message;
    ProcReason reason = ProcReason::None;
    // Start: the file error it could not start with, in place of `message`.
    std::optional<platform::IoError> file_error = {};

    // Not started for the file error.
    static ProcError not_started(std::string_view tool, platform::IoError error);
    // The same kind, tool and words (a file error's sentence included), whatever the system's code.
    bool operator==(const ProcError& other) const;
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

#pragma once
// Short helper jobs that run to their end and want their standard output whole: ffprobe's JSON, ffmpeg
// rewriting a file or listing its encoders, a version answer, yt-dlp's information JSON. They go through
// the one launcher (spawn_helper), on the calling thread, with a time limit past which the helper and
// everything it started are ended.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "tools/helpers/helper_child.hpp"

namespace kzo::tools {

enum class HelperExitKind { Exited, Running, OverTime, Unreadable };

// A helper's state as one look sees it.
struct HelperExit {
    HelperExitKind kind = HelperExitKind::Running;
    int code = 0;       // Exited; a signal's end counts as -signal
    std::string error;  // Unreadable
};

// Looks without waiting, once the helper's output was taken (an ended helper is waited for, which drops
// lines still queued).
HelperExit check_helper_exit(HelperChild& helper, std::chrono::steady_clock::time_point deadline);

struct CapturedChild {
    std::string out;
    HelperChild helper;  // ended; its kept error lines and warnings stay readable
};
struct CapturedLines {
    std::string out;
    std::vector<std::string> warnings;
};

// The helper's standard output when it ended with status 0 within the limit. Past the limit it is stopped
// (Timeout); output over 64 MiB stops it too (Failed); another status gives error_line_text's failure.
// A helper whose child kept the output open is read for 2 s after its exit (logged).
std::expected<CapturedChild, ProcError> run_captured_child(const HelperCommand& command,
                                                           std::string_view tool,
                                                           std::chrono::milliseconds limit);
std::expected<CapturedLines, ProcError> run_captured_lines(const HelperCommand& command,
                                                           std::string_view tool,
                                                           std::chrono::milliseconds limit);
std::expected<std::string, ProcError> run_captured(const HelperCommand& command, std::string_view tool,
                                                   std::chrono::seconds limit);

// A copy of the warnings the helper's error reader kept.
std::vector<std::string> helper_warnings(const HelperChild& helper);

// "file:" and the path unchanged: ffmpeg and ffprobe then read it as a local file even when it starts
// with "-" or looks like a protocol.
std::string file_arg(const std::filesystem::path& path);

}  // namespace kzo::tools

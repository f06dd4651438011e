#pragma once
// The crash report: a plain English text beside the dump (or alone in crashes/ when the program just
// vanished), with the signature, the stack that matters, the last log lines and the system details;
// secrets and the home folder masked.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crash/messages.hpp"

namespace kzo::crash {

enum class ReportKind { Crash, Panic, Freeze, Exit };

using CrashSnapshot = MonitorState;

std::string_view report_kind_word(ReportKind kind);
ReportKind dump_kind(const CrashSnapshot& snapshot);

// "%Y-%m-%d_%H-%M-%S-<word>" in local time.
std::string crash_file_stem(ReportKind kind);

// What a dump told: the crashing thread's frames first, then the others; filled by the dump reader.
struct StackFrame {
    std::uint64_t address = 0;
    std::string function;  // demangled; empty when unknown
    std::string file;
    int line = 0;
    std::string module;
    std::uint64_t offset = 0;  // within the module
};
struct DumpThread {
    std::int32_t id = 0;
    std::string name;
    std::vector<StackFrame> frames;
};
struct DumpAnalysis {
    std::string crash_reason;
    std::uint64_t crash_address = 0;
    std::optional<std::int32_t> crashing_thread;
    std::vector<DumpThread> threads;
    std::vector<std::string> modules;
    std::vector<std::string> modules_without_symbols;
};

struct CrashReport {
    std::optional<DumpAnalysis> analysis;
    CrashSnapshot snapshot;
    ReportKind kind = ReportKind::Exit;
    std::string text;
    std::string signature;
    std::filesystem::path path;
    std::optional<std::filesystem::path> dump;
    bool written = false;
};

// Never fails: a part that cannot be had is left out. `analysis` comes from the dump when there is one.
CrashReport write_crash_report(const std::optional<std::filesystem::path>& dump, ReportKind kind,
                               CrashSnapshot snapshot, const std::filesystem::path& data_folder,
                               std::optional<DumpAnalysis> analysis);

std::string report_text(ReportKind kind, const CrashSnapshot& snapshot, const std::optional<DumpAnalysis>& a,
                        const std::optional<std::filesystem::path>& dump, std::string_view time_text,
                        const std::vector<std::string>& log_lines);

std::string crash_signature(ReportKind kind, const CrashSnapshot& snapshot,
                            const std::optional<DumpAnalysis>& a);

// Frame names as signatures and filters see them.
std::string short_frame_name(std::string_view name);
bool is_own_frame(std::string_view name);

// Addresses lose their user information, secret query values and Authorization or Cookie values become
// "***", the home folder becomes "~".
std::string redact_report(std::string text, std::optional<std::string_view> home);

// The newest 150 lines of logs/kzo.log and kzo.1.log, or of the lines the program sent when they are newer.
std::vector<std::string> chosen_log_lines(const std::filesystem::path& data_folder,
                                          const std::vector<std::string>& sent);

// "59 s", "1 min 0 s", "1 h 1 min"; none when negative.
std::optional<std::string> running_for(long long seconds);

}  // namespace kzo::crash

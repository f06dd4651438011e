#pragma once
// The crash report: a plain English text beside the dump (or alone in crashes/ when the program just
// vanished), with the signature, the stack that matters, the last log lines and the system details;
// secrets and the home folder masked.

#include <filesystem>
#include <optional>
#include <span>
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

// What a dump told: every thread's frames, top first, with one entry before a frame for each function
// inlined into it (innermost first); filled by the dump reader.
struct StackFrame {
    std::uint64_t address = 0;
    std::string function;  // demangled; empty when unknown
    std::string file;
    int line = 0;
    std::string module;        // empty when the address lies in no module
    std::uint64_t offset = 0;  // within the module; the address itself without one
};
struct DumpThread {
    std::int32_t id = 0;
    std::string name;
    std::vector<StackFrame> frames;
};
struct DumpModule {
    std::string name;
    std::string debug_id;  // the build-id in hex; empty without one
    std::uint64_t base = 0;
    std::uint64_t size = 0;
};
struct DumpAnalysis {
    std::string crash_reason;
    std::uint64_t crash_address = 0;
    bool simulated = false;  // asked for without a real fault (a panic)
    std::optional<std::int32_t> crashing_thread;
    std::vector<DumpThread> threads;
    std::vector<DumpModule> modules;  // the program first
    // Modules in which a frame had no function name; sorted, each once.
    std::vector<std::string> modules_without_symbols;
    std::string os = "linux";
    std::string os_version;
    std::string cpu = "amd64";
    std::string cpu_info;
    std::uint64_t cpu_count = 0;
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

// The thread a report centres on: the window thread for a freeze, else the crashing one.
const DumpThread* report_thread(ReportKind kind, const CrashSnapshot& snapshot,
                                const std::optional<DumpAnalysis>& a);

enum class FreezeCause { Loop, Waiting, Busy, NoVerdict };

// Whether the frozen window thread was already back in its event wait when the dump was taken.
bool window_thread_idle(ReportKind kind, const CrashSnapshot& snapshot, const std::optional<DumpAnalysis>& a);
bool sleeping_between_frames(std::span<const StackFrame> frames);
FreezeCause classify_frozen_thread(const CrashSnapshot& snapshot, const StackFrame* top,
                                   std::optional<std::string_view> own_module);
// The first frame of the panic machinery; 0 when there is none.
std::size_t panic_frame_index(std::span<const StackFrame> frames);
bool is_c_runtime_module(std::string_view name);

std::string crash_signature(ReportKind kind, const CrashSnapshot& snapshot,
                            const std::optional<DumpAnalysis>& a);

// Frame names as signatures and filters see them.
std::string short_frame_name(std::string_view name);
bool is_own_frame(std::string_view name);
// From `at` on: the next shortened name with a "::" (and, for next_own_frame, in `module` when given,
// outside the libraries that are never the cause); `at` moves past it.
std::optional<std::string> next_qualified_frame(std::span<const StackFrame> frames, std::size_t& at);
std::optional<std::string> next_own_frame(std::span<const StackFrame> frames, std::size_t& at,
                                          std::optional<std::string_view> module);

// "kzo-ipc (4242)", or the id alone for a thread without a name.
std::string thread_label(const DumpThread& t);
// Numbered frame lines; at most `limit`, then a line counting the rest.
void write_frames(std::string& out, std::span<const StackFrame> frames, std::size_t limit);
// A source path from the tree's own folder (or the standard library's) on, with forward slashes.
std::string short_source_path(std::string_view path);

// Addresses lose their user information, secret query values and Authorization or Cookie values become
// "***", the home folder becomes "~": a report is made to be posted where anyone reads it.
std::string redact_report(std::string text, std::optional<std::string_view> home);

// The newest 150 lines of logs/kzo.log and kzo.1.log, or of the lines the program sent when they are newer.
std::vector<std::string> chosen_log_lines(const std::filesystem::path& data_folder,
                                          const std::vector<std::string>& sent);

// "59 s", "1 min 0 s", "1 h 1 min"; none when negative.
std::optional<std::string> running_for(long long seconds);

}  // namespace kzo::crash

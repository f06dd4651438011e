#pragma once
// The crash monitor process: serves its parent's socket, keeps what the program said about itself,
// writes dumps on request and the report when the program crashed, panicked or vanished.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crash/monitor/report.hpp"

namespace kzo::crash {

// What the report window is given. It runs on a thread of its own while the monitor serves on (a frozen
// program goes on talking to it); the monitor waits for it before it ends.
struct ReportWindowAsk {
    CrashReport report;
    std::filesystem::path data_folder;
    pid_t program = 0;
    // Set when the frozen program's window answers again.
    std::shared_ptr<std::atomic<bool>> answered_again;
};
using ReportWindowOpener = std::function<void(const ReportWindowAsk& ask)>;
// The window program's monitor sets it before it runs. Without one, for a session that is not a window
// program's, or without a display, a crash's report is only written.
void set_report_window_opener(ReportWindowOpener opener);
// Whether a report of this kind, with this snapshot, opens the window here.
bool report_window_wanted(ReportKind kind, const CrashSnapshot& snapshot);

// The body of "--crash-monitor <socket> --data <folder> --parent <pid>"; the process's exit status.
int run_crash_monitor(const std::filesystem::path& socket_path, const std::filesystem::path& data_folder,
                      pid_t parent);

// The monitor's command line: "--crash-monitor <socket>", "--data <folder>" and "--parent <pid>".
struct MonitorCommand {
    std::filesystem::path socket_path;
    std::filesystem::path data_folder;
    std::uint32_t parent = 0;
    bool operator==(const MonitorCommand&) const = default;
};
// The program's arguments (its own name left out) as the monitor's command line: the first of each switch
// with the argument after it, each searched over the whole list, in any order; the process id an unsigned
// 32-bit decimal number (a leading "+" allowed). None when a switch or its value is missing or the number
// does not read: the program starts as it would without them.
std::optional<MonitorCommand> read_monitor_command(const std::vector<std::string>& arguments);

// The monitor's command line after "--crash-monitor"; 2 when it does not read.
int crash_monitor_main(const std::vector<std::string>& arguments);

// Where a report's dump analysis looks for debug files: the release's folder, symbols/, /usr/lib/debug.
std::vector<std::filesystem::path> report_symbol_dirs(const std::filesystem::path& data_folder,
                                                      const CrashSnapshot& snapshot);

// symbols/<name> in the data folder; whether a folder holds a ".debug" file down to `depth` levels.
std::filesystem::path resolve_symbols_folder(const std::filesystem::path& base, const std::string& name);
bool has_symbol_files(const std::filesystem::path& folder, int depth);

}  // namespace kzo::crash

#pragma once
// The monitor's dumps: an ELF core of the crashed process, written from outside with ptrace, and its
// reading back into stacks with libdw.

#include <sys/types.h>

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "crash/crash_context.hpp"
#include "crash/monitor/report.hpp"

namespace kzo::crash {

// Seizes every thread of the requesting process and writes the core to `path`. The crashing thread's
// registers come from the context block the handler filled, so its stack starts at the fault.
std::expected<void, std::string> write_core_dump(const DumpRequest& request,
                                                 const std::filesystem::path& path);

// Frames, functions, lines and modules of every thread; symbol folders are searched by build-id.
std::expected<DumpAnalysis, std::string> analyse_dump(const std::filesystem::path& dump,
                                                      const std::vector<std::filesystem::path>& symbol_dirs);

}  // namespace kzo::crash

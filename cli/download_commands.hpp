#pragma once
// `get` and `resume`: downloads that run inside the command-line process.

#include "cli/command.hpp"
#include "cli/dispatch.hpp"

namespace kzo::cli {

CommandOutcome run_get(const Get& get, const CommandSettings& settings, bool json, CommandIo& io);
CommandOutcome run_resume(const Resume& resume, const CommandSettings& settings, bool json, CommandIo& io);

}  // namespace kzo::cli

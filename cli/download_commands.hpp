#pragma once
// `get` and `resume`: downloads that run inside the command-line process.

#include "cli/command.hpp"
#include "cli/dispatch.hpp"

namespace kzo::cli {

CommandOutcome run_get(const Get& get, const CommandSettings& settings, bool json, CommandIo& io);
CommandOutcome run_resume(const Resume& resume, const CommandSettings& settings, bool json, CommandIo& io);

// `get` or `resume`, whichever `cli` holds; any other command is refused as one this build lacks (the
// download program links these two alone).
CommandOutcome run_download_command(const Cli& cli, const CommandSettings& settings, CommandIo& io);

}  // namespace kzo::cli

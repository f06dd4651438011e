#pragma once
// `get` and `resume`: downloads that run inside the command-line process.

#include "cli/command.hpp"
#include "cli/dispatch.hpp"

namespace kzo::cli {

CommandOutcome run_get(const Get& get, bool json, const AccountLookup& account_lookup, CommandIo& io);
CommandOutcome run_resume(const Resume& resume, bool json, const AccountLookup& account_lookup,
                          CommandIo& io);

}  // namespace kzo::cli

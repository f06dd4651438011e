#pragma once
// The torrent subcommands that run in the command-line process itself.

#include "cli/command.hpp"
#include "cli/dispatch.hpp"

namespace kzo::cli {

// Hashes the file or folder, writes OUTPUT through the safe save and prints the info hash and OUTPUT as
// typed.
CommandOutcome run_torrent_create(const TorrentCreate& command, bool json, CommandIo& io);

}  // namespace kzo::cli

#pragma once
// The torrent subcommands that run in the command-line process itself.

#include "cli/command.hpp"
#include "cli/dispatch.hpp"

namespace kzo::cli {

// Hashes the file or folder, writes OUTPUT through the safe save and prints the info hash and OUTPUT as
// typed.
CommandOutcome run_torrent_create(const TorrentCreate& command, bool json, CommandIo& io);

// Lists the torrent in a session of this process and prints its name, hash, size and numbered files.
CommandOutcome run_torrent_info(const TorrentInfo& command, bool json, CommandIo& io);

// Lists, refuses files already there unless told to use them, adds and reports once a second until the
// torrent is complete or `--seconds` have passed.
CommandOutcome run_torrent_get(const TorrentGet& command, bool json, CommandIo& io);

}  // namespace kzo::cli

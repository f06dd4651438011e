#pragma once
// The torrent subcommands that run in the command-line process itself. They alone need the torrent engine, so
// they are reached through a table: the console program opens it from a module of its own when a torrent
// command runs (a download never loads the engine), the other programs link it.

#include <expected>
#include <string>

#include "cli/command.hpp"
#include "cli/command_io.hpp"

namespace kzo::cli {

struct CommandSettings;  // cli/command_settings.hpp

// Hashes the file or folder, writes OUTPUT through the safe save and prints the info hash and OUTPUT as
// typed.
CommandOutcome run_torrent_create(const TorrentCreate& command, bool json, CommandIo& io);

// Lists the torrent in a session of this process and prints its name, hash, size and numbered files. The
// session goes by the torrent settings and the adapter of `settings`.
CommandOutcome run_torrent_info(const TorrentInfo& command, const CommandSettings& settings, bool json,
                                CommandIo& io);

// Lists, refuses files already there unless told to use them, adds and reports once a second until the
// torrent is complete or `--seconds` have passed.
CommandOutcome run_torrent_get(const TorrentGet& command, const CommandSettings& settings, bool json,
                               CommandIo& io);

// What the module hands the program; the program hands each command what its run goes by, so the module
// keeps no settings of its own.
struct TorrentCommandTable {
    CommandOutcome (*create)(const TorrentCreate&, bool json, CommandIo&);
    CommandOutcome (*info)(const TorrentInfo&, const CommandSettings&, bool json, CommandIo&);
    CommandOutcome (*get)(const TorrentGet&, const CommandSettings&, bool json, CommandIo&);
};

// The three functions above.
const TorrentCommandTable& linked_torrent_commands();

// The program's table: the linked one, unless the program brings its own (the console program's opens the
// module, which can fail: the text says why).
std::expected<const TorrentCommandTable*, std::string> torrent_commands();

// The symbol the module's table is found by: a function returning `linked_torrent_commands()`.
inline constexpr const char* kTorrentModuleEntry = "kzo_torrent_commands";
// The module's file, beside the console program (or in the installed tree's library folder).
inline constexpr const char* kTorrentModuleFile = "kivodownloadmanager-torrent.so";

}  // namespace kzo::cli

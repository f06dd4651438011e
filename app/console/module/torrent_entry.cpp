// The torrent commands' module of the console program: its one entry hands the program the commands' table.
// The rest of what the commands call (the engine, the settings, the texts) is the program's own.
#include "cli/torrent/torrent_commands.hpp"

extern "C" __attribute__((visibility("default"))) const kzo::cli::TorrentCommandTable*
kzo_torrent_commands() {
    return &kzo::cli::linked_torrent_commands();
}

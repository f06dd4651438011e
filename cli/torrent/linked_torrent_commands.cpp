// The torrent commands of a program that links them. Alone in its file: a program that brings its own
// `torrent_commands` (the console program's module) leaves this out and the engine with it.
#include "cli/torrent/torrent_commands.hpp"

namespace kzo::cli {

std::expected<const TorrentCommandTable*, std::string> torrent_commands() {
    return &linked_torrent_commands();
}

}  // namespace kzo::cli

// The console program's torrent commands: opened from their module on the first torrent command, so that a
// download (or any other command) neither loads nor pages in the torrent engine and its libraries.
#include "cli/torrent/torrent_commands.hpp"
#include "platform/runtime/shared_module.hpp"

namespace kzo::cli {

std::expected<const TorrentCommandTable*, std::string> torrent_commands() {
    auto entry =
        platform::open_module_symbol(platform::module_places(kTorrentModuleFile), kTorrentModuleEntry);
    if (!entry) return std::unexpected(std::move(entry.error()));
    using Entry = const TorrentCommandTable* (*)();
    return reinterpret_cast<Entry>(*entry)();
}

}  // namespace kzo::cli

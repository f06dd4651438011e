#pragma once
// The one way a torrent download's choice of files changes (its progress window's Files tab, the torrent
// files window): the choice kept on the download with its new size and a line in its log, and the torrent
// handed back to the session to fetch just those files. Runs on the owning thread; the session's part runs
// beside the loop and reports in a later pass.

#include <cstdint>

#include "app/core/commands/command_parts.hpp"
#include "app/core/ports/torrent_tabs.hpp"

namespace kzo::app {

// Nothing for a download that is gone or no torrent, for a choice of no file (the last wanted file cannot
// be left out) and for the choice it has already (the same files in the same order).
void apply_file_choice(const Store& store, TorrentPort& torrents, std::uint64_t id,
                       const TorrentFileChoice& choice);

}  // namespace kzo::app

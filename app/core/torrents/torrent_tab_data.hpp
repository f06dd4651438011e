#pragma once
// What a torrent download's progress window shows, copied from the torrent session once per frame on the
// owning thread: the torrent's figures, its file rows, and the peers, trackers and pieces the session keeps
// while a window asks for them (each ask renews the session's wish for those details; the first wakes its
// stats thread). The file rows are made again only when the torrent's file list or choice changed, since
// reading the list costs a read of the torrent's metadata.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/ports/torrent_tabs.hpp"
#include "torrent/session.hpp"

namespace kzo::app {

// The file rows last made, per torrent key, with what they were made from.
class FileRowsCache {
  public:
    struct Stamp {
        const torrent::TorrentSession* session = nullptr;
        std::optional<std::vector<std::uint64_t>> chosen;
        std::filesystem::file_time_type written{};
        std::uintmax_t bytes = 0;
        bool operator==(const Stamp&) const = default;
    };
    struct Rows {
        Stamp stamp;
        std::shared_ptr<const std::vector<TorrentFileRow>> files;
        std::uint32_t piece_length = 0;
    };
    std::map<std::string, Rows> by_key;
};

// One real file per row in torrent order ("/" between its parts), padding files skipped but counted in the
// numbering; a file is wanted without a choice or when its index is chosen.
std::vector<TorrentFileRow> torrent_file_rows(const std::vector<torrent::TorrentFileEntry>& files,
                                              const std::optional<std::vector<std::uint64_t>>& chosen);
// The files of the torrent that belong on the disk below `folder`: the wanted ones and every padding file.
std::vector<std::filesystem::path> torrent_wanted_paths(
    const std::vector<torrent::TorrentFileEntry>& files,
    const std::optional<std::vector<std::uint64_t>>& chosen, const std::filesystem::path& folder);

// None when the session has no entry for the key (and then no wish for details is noted).
std::optional<TorrentTabData> gather_torrent_tab_data(torrent::TorrentSession& session,
                                                      const std::string& key, FileRowsCache& cache);

}  // namespace kzo::app

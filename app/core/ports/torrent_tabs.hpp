#pragma once
// What a torrent download's progress window shows on its tabs, copied from the torrent session once per
// frame (files, peers, trackers and pieces), and the new choice of files its Files tab asks for. Plain
// values: the core fills them on the owning thread and hands them to the window through its door.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kzo::app {

// One real file of a torrent (padding files have no row but count in the numbering).
struct TorrentFileRow {
    std::uint64_t index = 0;  // in the torrent's own file list
    std::string path;         // below the torrent's folder, a saved rename applied
    std::uint64_t size = 0;
    bool wanted = true;
    bool operator==(const TorrentFileRow&) const = default;
};

struct TorrentPeerRow {
    std::string address;
    std::optional<std::string> client;
    std::uint64_t received = 0;
    std::uint64_t sent = 0;
    bool operator==(const TorrentPeerRow&) const = default;
};

struct TorrentTabData {
    // False when the download's run holds no session (or the session lost the torrent): every list empty.
    bool has_figures = false;
    std::uint64_t downloaded = 0;
    std::uint64_t live_peers = 0;
    std::uint64_t known_peers = 0;
    // Shared with the core's copy, which is made again only when the torrent's file list or choice changed:
    // a torrent of many thousand files is not copied every frame. Never null.
    std::shared_ptr<const std::vector<TorrentFileRow>> files =
        std::make_shared<const std::vector<TorrentFileRow>>();
    std::vector<std::uint64_t> file_done;  // bytes done by file index (padding included); may be shorter
    std::vector<TorrentPeerRow> peers;
    std::vector<std::string> trackers;
    std::vector<std::uint8_t> have;  // one per piece: 1 complete, 0 not
    std::uint32_t piece_length = 0;
};

// The files a torrent download is to fetch from now on: their indices in row order, their total size, and
// whether that is every file (then the download keeps no choice).
struct TorrentFileChoice {
    std::vector<std::uint64_t> files;
    std::uint64_t size = 0;
    bool all = false;
    bool operator==(const TorrentFileChoice&) const = default;
};

}  // namespace kzo::app

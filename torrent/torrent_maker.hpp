#pragma once
// A .torrent of a file or a folder: no trackers (peers find it through the DHT), 2 MiB pieces, named after
// the path's last part.

#include <filesystem>
#include <string>

#include "torrent/torrent_error.hpp"

namespace kzo::torrent {

struct MadeTorrent {
    std::string bytes;      // the bencoded metainfo
    std::string info_hash;  // 40 lower-case hexadecimal digits
};

inline constexpr int kMadePieceLength = 2097152;

// Reads and hashes every piece; a failure is the maker's text ("path {path} doesn't exist", ...).
std::expected<MadeTorrent, std::string> make_torrent_of(const std::filesystem::path& path);

}  // namespace kzo::torrent

#pragma once
// What a .torrent file says about its content, read with the torrent engine's decoder into our own record,
// so that the checks and readers never trust the engine's view of names before ours has passed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/torrent_error.hpp"

namespace kzo::torrent {

// One entry of a multi-file torrent's file list; texts are the torrent's raw bytes.
struct MetaFile {
    std::vector<std::string> path;                      // "path"
    std::optional<std::vector<std::string>> path_utf8;  // "path.utf-8"
    std::uint64_t length = 0;
    bool padding = false;  // the "attr" text holds "p"

    // "path.utf-8" when present and not empty, else "path".
    const std::vector<std::string>& parts() const;
};

struct Metainfo {
    std::optional<std::string> name;             // "name"
    std::optional<std::string> name_utf8;        // "name.utf-8"
    std::optional<std::uint64_t> single_length;  // "length" of a single-file torrent
    std::optional<std::vector<MetaFile>> files;  // "files" of a multi-file torrent
    std::uint64_t piece_length = 0;              // 0 when missing
    std::string pieces;
    std::string info_section;  // the info dictionary's bytes as they stand, for the info hash

    // "name.utf-8" when present and not empty, else "name".
    std::optional<std::string_view> chosen_name() const;
    // A single-file torrent's one name part: the chosen name, else "torrent-content".
    std::string single_part() const;
};

// The .torrent file's bytes decoded: NotATorrent for anything the decoder refuses or that lacks an info
// dictionary of the right shape.
TorrentResult<Metainfo> decode_metainfo(std::string_view bytes);

// The 20-byte SHA-1 of the info section as 40 lower-case hexadecimal digits.
std::string info_hash_of(const Metainfo& info);

}  // namespace kzo::torrent

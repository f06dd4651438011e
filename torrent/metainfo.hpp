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
    bool padding = false;     // the "attr" text holds "p"
    std::string pieces_root;  // a version 2 file's "pieces root" (32 bytes; none for an empty file)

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
    // Version 1 ("pieces" and a file list) and version 2 ("meta version" 2 and a "file tree"); a hybrid
    // has both. A torrent of version 2 only lists its "file tree" in `files`, with the padding the engine
    // puts after every file that does not end on a piece boundary, so that indices match the engine's.
    bool v1 = true;
    bool v2 = false;

    // "name.utf-8" when present and not empty, else "name".
    std::optional<std::string_view> chosen_name() const;
    // A single-file torrent's one name part: the chosen name, else "torrent-content".
    std::string single_part() const;
};

// The .torrent file's bytes decoded: NotATorrent for anything the decoder refuses, an info dictionary that
// is not canonical bencode (its reason given), or one that lacks the right shape.
TorrentResult<Metainfo> decode_metainfo(std::string_view bytes);

// The torrent's key as 40 lower-case hexadecimal digits: the SHA-1 of the info section when the torrent
// has version 1, else the first 20 bytes of its SHA-256, as the engine names such a torrent.
std::string info_hash_of(const Metainfo& info);
// The whole SHA-256 of the info section (64 digits) of a torrent with version 2; none for version 1 only.
std::optional<std::string> info_hash_v2_of(const Metainfo& info);

}  // namespace kzo::torrent

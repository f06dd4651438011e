#pragma once
// Where a torrent's files go and which of them are on disk, and the engine values of speed limits.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/torrent_data.hpp"

namespace kzo::torrent {

// A torrent listed without being started: what the Add torrent window and the command line show.
struct ListedTorrent {
    std::string name;
    std::string info_hash;  // 40 lower-case hexadecimal digits: the torrent's key (`info_hash_of`)
    std::vector<TorrentFileEntry> files;
    std::string bytes;                    // the bencoded metainfo
    std::vector<std::string> seen_peers;  // socket addresses met while the metadata came
    std::uint32_t piece_length = 0;
    std::optional<std::string> info_hash_v2;  // 64 digits, for a torrent of version 2 or a hybrid
};

// The engine keeps a limit as one int, 0 meaning unlimited: on and not 0 gives 16 KiB/s to 2 GiB/s.
inline constexpr std::uint64_t kMinTorrentLimit = 16384;
inline constexpr std::uint64_t kMaxTorrentLimit = 2147483647;
std::uint64_t engine_limit(bool on, std::uint64_t bytes_per_second);

// The torrent's name as a folder or file name: the characters Windows refuses and control characters as "_",
// blanks trimmed, the trailing dots dropped ("..", "..." leave nothing); the info hash when nothing is left.
std::string safe_torrent_name(std::string_view name, std::string_view info_hash);

// The destination itself, or for a torrent of several real files with the sub-folder choice, the destination
// joined with the torrent's name made safe (the info hash when nothing of it is left).
std::filesystem::path resolve_torrent_folder(const ListedTorrent& torrent,
                                             const std::filesystem::path& destination, bool create_subfolder);
// The same from the torrent's name, info hash and count of real (not padding) files.
std::filesystem::path resolve_torrent_folder(std::string_view name, std::string_view info_hash,
                                             std::size_t real_files, const std::filesystem::path& destination,
                                             bool create_subfolder);
// The torrent's real files that exist now, in file order.
std::vector<std::filesystem::path> list_torrent_file_paths(const ListedTorrent& torrent,
                                                           const std::filesystem::path& destination,
                                                           bool create_subfolder);

}  // namespace kzo::torrent

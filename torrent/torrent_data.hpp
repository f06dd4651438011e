#pragma once
// What the program reads from a torrent's bytes without starting it: its file list, info hash, magnet link,
// trackers and how much of each file a saved piece map covers. The name checks always run first.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/files/io_error.hpp"
#include "torrent/torrent_error.hpp"

namespace kzo::torrent {

struct RenameTable;

inline constexpr std::size_t kMaxTorrentFileBytes = 10485760;

struct TorrentFileEntry {
    std::string path;  // parts joined by "\", below the torrent's own folder; a saved rename replaces it
    std::uint64_t length = 0;
    bool padding = false;
    bool operator==(const TorrentFileEntry&) const = default;
};

// A file larger than a .torrent file can be: the program's refusal, not the system's.
struct TorrentFileTooLarge {};
// Why a .torrent file was not read: the system's failure or the program's size limit.
using TorrentFileFailure = std::variant<platform::IoError, TorrentFileTooLarge>;

// The whole file, at most 10 MiB; a larger one is refused, never cut.
std::expected<std::string, TorrentFileFailure> read_torrent_file(const std::filesystem::path& path);
// As a run keeps it: the system's words, or the limit's catalogue message.
engine::RunError torrent_file_failure(const TorrentFileFailure& failure);
// With a session's renames, a single-file torrent's saved rename replaces its path.
TorrentResult<std::vector<TorrentFileEntry>> read_torrent_files(std::string_view bytes,
                                                                RenameTable* renames = nullptr);
// The same as the metadata gives it, without a saved rename.
TorrentResult<std::vector<TorrentFileEntry>> metadata_files(std::string_view bytes);
// 40 lower-case hexadecimal digits.
TorrentResult<std::string> info_hash_hex(std::string_view bytes);
std::optional<std::string> magnet_link_of_torrent(std::string_view bytes);
// The announce-list's addresses tier after tier, else the announce address; trimmed, no empties or repeats.
std::vector<std::string> torrent_trackers(std::string_view bytes);
// Bytes done per file (padding included) by a piece map whose first byte's high bit is piece 0.
std::optional<std::vector<std::uint64_t>> bytes_done_per_file(std::string_view bytes,
                                                              std::string_view piece_map);
// A new name the user typed for a torrent's file.
std::expected<void, TorrentError> check_new_torrent_name(std::string_view name, bool windows_checks_first);

}  // namespace kzo::torrent

#pragma once
// Every name a torrent brings is proved safe to write before it becomes a path: nothing climbs out of the
// destination, names a device, holds a character Windows refuses, or collides with another file of the
// torrent once a case-insensitive file system sees them. The rules are English catalogue rows, translated
// where they are shown.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "torrent/metainfo.hpp"
#include "torrent/torrent_error.hpp"

namespace kzo::torrent {

inline constexpr std::string_view kBadDotName = "an empty, `.` or `..` name";
inline constexpr std::string_view kSeparatorInName = "a separator or control character in a name";
inline constexpr std::string_view kWindowsCharacter = "a character Windows doesn't allow in a name";
inline constexpr std::string_view kDotOrSpaceAtEnd = "a name ending with a dot or a space";
inline constexpr std::string_view kDeviceName = "a Windows device name (CON, NUL, COM1\u2026)";
inline constexpr std::string_view kFileAndFolder = "a file and a folder with the same name";
inline constexpr std::string_view kCaseTwins = "two files whose names differ only by letter case";
inline constexpr std::string_view kNoName = "a file without a name";

// The parts with the separator between them ("/" in texts, "\\" in listed paths).
std::string join_parts(const std::vector<std::string>& parts, std::string_view separator);

// The first rule one file or folder name breaks; none when it is safe.
std::optional<std::string_view> check_file_name(std::string_view name);

// One relative path ("/" and "\" both separate).
std::expected<void, TorrentError> check_torrent_path(std::string_view path);

// A torrent's files as text, in its order, padding marked.
struct ContentFile {
    std::vector<std::string> parts;
    bool padding = false;
};
// The name and clash rules over a decoded file list: the first problem in file order wins.
std::expected<void, TorrentError> check_content_names(const std::vector<ContentFile>& files);

// The piece length, the pieces and 16 KiB blocks they make, as the engine keeps them.
struct PieceLayout {
    std::uint64_t total_length = 0;
    std::uint32_t piece_length = 0;
    std::uint32_t pieces = 0;
    std::uint32_t last_piece_length = 0;
    std::uint32_t blocks_per_piece = 0;
};
std::expected<void, TorrentError> check_piece_layout(const Metainfo& info);

struct CheckedTorrentInfo {
    Metainfo info;
    PieceLayout layout;
    std::string encoding;  // what names that are not UTF-8 are read with
};
// The engine's own metadata rules; a refusal names the first rule broken.
std::expected<CheckedTorrentInfo, InfoRule> validate_torrent_info(Metainfo info);

// The torrent's files as `check_content_names` and the readers see them, decoded with its encoding.
std::vector<ContentFile> content_files(const CheckedTorrentInfo& checked);

// The whole .torrent file: decoded, its pieces, the engine's rules, then every name and pair of paths.
std::expected<void, TorrentError> check_torrent_files(std::string_view bytes);
// The same, giving what it checked.
TorrentResult<CheckedTorrentInfo> checked_torrent(std::string_view bytes);

}  // namespace kzo::torrent

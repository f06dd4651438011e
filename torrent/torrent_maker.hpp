#pragma once
// A .torrent of a file or a folder: no trackers (peers find it through the DHT), 2 MiB pieces, named after
// the path's last part.

#include <expected>
#include <filesystem>
#include <iosfwd>
#include <string>

namespace kzo::torrent {

struct MadeTorrent {
    std::string bytes;      // the bencoded metainfo
    std::string info_hash;  // 40 lower-case hexadecimal digits
};

inline constexpr int kMadePieceLength = 2097152;

// Why no .torrent was made: the maker's own finding, with the path as it was given.
struct MakeFailure {
    enum class Step { Missing, NoName, NoParent, Unreadable, NoInfoHash, NotEncoded };
    Step step = Step::Missing;
    std::string path;
    bool operator==(const MakeFailure&) const = default;
};

// Worded from its step's catalogue row: in the interface language, and in English for the log.
std::string make_failure_text(const MakeFailure& failure);
std::string make_failure_log_text(const MakeFailure& failure);
// The English, for a test's message.
std::ostream& operator<<(std::ostream& out, const MakeFailure& failure);

// Reads and hashes every piece.
std::expected<MadeTorrent, MakeFailure> make_torrent_of(const std::filesystem::path& path);

}  // namespace kzo::torrent

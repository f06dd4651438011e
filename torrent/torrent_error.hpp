#pragma once
// The one error of the torrent wrapper's operations, kept as this value until it is shown: worded by kind,
// in English for the log and in the interface language where a window, a row or the console shows it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "platform/files/io_error.hpp"
#include "torrent/bencode_scan.hpp"

namespace kzo::engine {
// Declared only: its header brings an asio the torrent engine's own would clash with.
struct RunError;
}  // namespace kzo::engine

namespace kzo::torrent {

struct NotATorrent {
    std::optional<BencodeFault> fault;  // an info section that is not canonical, when that is what is wrong
    bool operator==(const NotATorrent&) const = default;
};
struct BadPieces {
    bool operator==(const BadPieces&) const = default;
};
// A name of the torrent fails the name rules: the file's whole path (parts joined by "/") and the rule.
struct UnsafeName {
    std::string path;
    std::string why;
    bool operator==(const UnsafeName&) const = default;
};
struct MetadataTimeout {
    bool operator==(const MetadataTimeout&) const = default;
};
// A reference that names no torrent of the session, or is no reference at all.
struct Unknown {
    bool operator==(const Unknown&) const = default;
};
// The session was stopped before or while the operation ran.
struct SessionStopped {
    bool operator==(const SessionStopped&) const = default;
};
// The torrent has no file list yet (a magnet still waiting for it), so its files can't be named.
struct NotResolved {
    bool operator==(const NotResolved&) const = default;
};
// A pause asked of a torrent the engine holds in its error state.
struct PauseInError {
    bool operator==(const PauseInError&) const = default;
};
// A change of the wanted files while the engine still checks the torrent.
struct StillInitializing {
    bool operator==(const StillInitializing&) const = default;
};
// A wanted file's index past the torrent's last file.
struct NoSuchFile {
    std::uint64_t index = 0;
    bool operator==(const NoSuchFile&) const = default;
};
// The engine took the torrent in under another key than its own file gives.
struct OtherTorrent {
    std::string got;
    std::string expected;
    bool operator==(const OtherTorrent&) const = default;
};
// A magnet to list whose torrent the session already runs: listing it would take its handle away.
struct AlreadyStarted {
    bool operator==(const AlreadyStarted&) const = default;
};
// The torrent left the engine while a resume waited for its check.
struct GoneWhileChecking {
    bool operator==(const GoneWhileChecking&) const = default;
};
// A removal of a torrent the engine does not hold.
struct NotInEngine {
    bool operator==(const NotInEngine&) const = default;
};

// The engine's metadata rules a torrent's info section breaks, checked before the engine reads it.
enum class InfoRule : std::uint8_t {
    BothModes,        // a single file's length beside a file list
    NoFiles,          // an empty file list
    ZeroLength,       // nothing to fetch
    ZeroPieceLength,  // pieces of no length
    TooManyPieces,    // more pieces or blocks than the engine counts
    PathTraversal,    // a ".." part in a file's path
    NamelessFile,     // a file without a name
    DuplicateNames,   // two files of the same path
};
struct InfoRefused {
    InfoRule rule;
    bool operator==(const InfoRefused&) const = default;
};

// The torrent engine refused; its own message, untouched.
struct Engine {
    std::string text;
    bool operator==(const Engine&) const = default;
};

// The session's own folder could not be made: the system's failure, in its words.
struct SessionFolder {
    platform::IoError error;
    bool operator==(const SessionFolder&) const = default;
};

using TorrentError =
    std::variant<NotATorrent, BadPieces, UnsafeName, MetadataTimeout, Unknown, SessionStopped, NotResolved,
                 PauseInError, StillInitializing, NoSuchFile, OtherTorrent, AlreadyStarted, GoneWhileChecking,
                 NotInEngine, InfoRefused, Engine, SessionFolder>;

template <class T>
using TorrentResult = std::expected<T, TorrentError>;

// As a run keeps it: a catalogue message of the kind, the engine's own text and the system's as the words
// they were.
engine::RunError torrent_run_error(const TorrentError& error);
// "this is not a magnet link or a .torrent file", ... in the interface language; an engine text as held.
std::string torrent_failure_text(const TorrentError& error);
// The same in English, for the log.
std::string describe(const TorrentError& error);
// The kind's name; a kind with values as a record, Engine as a one-field tuple.
std::string debug_form(const TorrentError& error);

}  // namespace kzo::torrent

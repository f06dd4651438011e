#pragma once
// The one error of the torrent wrapper's operations. Its English display is for logs and the command line;
// the window picks its own translated text by kind.

#include <expected>
#include <string>
#include <variant>

namespace kzo::torrent {

struct NotATorrent {
    std::string why;  // what is wrong with a .torrent file, when that is known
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
// The torrent engine refused; its own message, untouched.
struct Engine {
    std::string text;
    bool operator==(const Engine&) const = default;
};

using TorrentError = std::variant<NotATorrent, BadPieces, UnsafeName, MetadataTimeout, Unknown, Engine>;

template <class T>
using TorrentResult = std::expected<T, TorrentError>;

// "this is not a magnet link or a .torrent file", ...; an engine text exactly as held.
std::string describe(const TorrentError& error);
// The kind's name; UnsafeName as a record, Engine as a one-field tuple.
std::string debug_form(const TorrentError& error);

}  // namespace kzo::torrent

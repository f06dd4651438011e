#pragma once
// Renaming what a torrent makes before it is added: its top folder, or its one real file as a name and an
// extension box. The checks decide whether the typed texts are safe to write (one name each, no separator,
// device name or character Windows refuses), the new name is formed from them, and applying a rename puts
// either the new name or, when it is refused or empty, the listed names into the listing; so a refused
// rename never reaches the torrent that is added. Pure functions on the window thread.

#include <cstddef>
#include <optional>
#include <string>

#include "app/core/view/torrents/torrent_records.hpp"
#include "torrent/torrent_error.hpp"

namespace kzo::app {

struct TorrentRename {
    std::optional<std::size_t> file;  // the renamed file's listing index; none: the folder
    std::string name;
    std::string extension;
    std::string listed_name;
    std::string listed_extension;
    std::optional<std::string> parent;  // the file's folder inside the torrent, "\" separated
    bool folder = false;
    bool operator==(const TorrentRename&) const = default;
};

// The record a new listing starts with: its one real file split at the last dot (none when that dot is the
// name's first or last character), else the torrent's name as a folder.
TorrentRename rename_for_listing(const TorrentListing& listing);

// A typed name as one file or folder name; `one_name` also refuses a folder's Windows characters first.
std::optional<torrent::UnsafeName> check_typed_torrent_name(const std::string& name, bool one_name);
std::optional<torrent::UnsafeName> check_rename_name(const TorrentRename& rename);
std::optional<torrent::UnsafeName> check_rename_extension(const TorrentRename& rename);
std::optional<torrent::UnsafeName> check_rename(const TorrentRename& rename);
std::string renamed_file_name(const TorrentRename& rename);
// The problem as the status line shows it; none when the rename may be applied.
std::optional<std::string> rename_problem_text(const TorrentRename& rename);
// The listing's name (and the renamed file's path) from the boxes when they pass, else from the listed names.
void apply_rename(const TorrentRename& rename, TorrentListing& listing);

}  // namespace kzo::app

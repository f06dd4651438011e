#pragma once
// The records the torrent windows share with the program: a looked-up torrent, the choices for adding it,
// and the counters of a magnet look-up that the window reads without a lock.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"
#include "platform/files/file_identity.hpp"
#include "torrent/lookup_progress.hpp"
#include "torrent/torrent_folder.hpp"

namespace kzo::app {

struct ListingFile {
    std::string path;  // relative, "\" separated as the torrent reader gives it
    std::uint64_t size = 0;
    bool padding = false;
    bool operator==(const ListingFile&) const = default;
};

struct TorrentListing {
    std::string name;
    std::string hash;  // 40 lower-case hexadecimal digits
    std::vector<ListingFile> files;
    std::string bytes;                    // the .torrent file
    std::vector<std::string> seen_peers;  // met while the metadata came, handed on to the add
    std::uint32_t piece_length = 0;
    std::optional<std::string> hash_v2;  // 64 digits, for a torrent of version 2 or a hybrid
    bool operator==(const TorrentListing&) const = default;
};

TorrentListing listing_from(const torrent::ListedTorrent& listed);
torrent::ListedTorrent listed_from(const TorrentListing& listing);

// A path found at the destination before the add: its canonical key and, when it could be read, identity.
struct PathFacts {
    std::string key;
    std::optional<platform::FileIdentity> identity;
    bool operator==(const PathFacts&) const = default;
};

// The choices for one torrent to add (the Add torrent window, the RSS rules, requests).
struct AddTorrentResult {
    std::optional<std::size_t> queue;
    std::vector<PathFacts> existing;
    TorrentListing listing;
    std::filesystem::path folder;
    std::optional<std::vector<std::uint64_t>> only_files;  // none: every file
    model::CategoryKind category{model::Category::Torrents};
    bool create_folder = true;
    bool start_now = true;
    bool magnet = false;
    bool sequential = false;
    bool no_progress_window = false;
    bool assistant = false;  // an assistant's add: its files are written only inside the download folders
};

using torrent::PeerCounters;

// A magnet look-up's progress, written by the look-up and read by the window.
struct PeerProgress : torrent::LookupProgress {};

// A claim's path (a listed file's, "\" separated) as a relative path below the torrent's folder.
std::filesystem::path claim_path(std::string_view path);

// The download's destination: the torrent's folder, or its one chosen real file inside it.
std::filesystem::path torrent_destination(const TorrentListing& listing, const std::filesystem::path& folder,
                                          const std::optional<std::vector<std::uint64_t>>& only_files,
                                          bool create_folder);

}  // namespace kzo::app

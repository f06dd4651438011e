/*
 * Turns a looked-up torrent into the listing the windows use and back, and works out where its
 * download will lie. Both conversions copy field by field, so a new field has to be added to each
 * or it is lost on the round trip. The destination is the resolved folder, plus the path of the
 * one real file if it is chosen.
 */
#include "app/core/view/torrents/torrent_records.hpp"

#include <algorithm>

namespace kzo::app {

namespace fs = std::filesystem;

TorrentListing listing_from(const torrent::ListedTorrent& listed) {
    TorrentListing listing;
    listing.name = listed.name;
    listing.hash = listed.info_hash;
    listing.hash_v2 = listed.info_hash_v2;
    for (const torrent::TorrentFileEntry& file : listed.files)
        listing.files.push_back({file.path, file.length, file.padding});
    listing.bytes = listed.bytes;
    listing.seen_peers = listed.seen_peers;
    listing.piece_length = listed.piece_length;
    return listing;
}

torrent::ListedTorrent listed_from(const TorrentListing& listing) {
    torrent::ListedTorrent listed;
    listed.name = listing.name;
    listed.info_hash = listing.hash;
    listed.info_hash_v2 = listing.hash_v2;
    for (const ListingFile& file : listing.files)
        listed.files.push_back({file.path, file.size, file.padding});
    listed.bytes = listing.bytes;
    listed.seen_peers = listing.seen_peers;
    listed.piece_length = listing.piece_length;
    return listed;
}

fs::path claim_path(std::string_view path) {
    std::string text(path);
    // On systems where "\" is an ordinary name character, "a\b" would otherwise be a single name
    // instead of b inside a.
    for (char& c : text)
        if (c == '\\') c = '/';
    return fs::path(text);
}

fs::path torrent_destination(const TorrentListing& listing, const fs::path& folder,
                             const std::optional<std::vector<std::uint64_t>>& only_files,
                             bool create_folder) {
    // Counted here rather than through a copy of the listing: the Add torrent window asks every frame.
    std::optional<std::size_t> only;
    std::size_t real = 0;
    for (std::size_t i = 0; i < listing.files.size(); ++i) {
        if (listing.files[i].padding) continue;
        ++real;
        // Holds the last real file's index, which is the only one just when real is 1.
        only = i;
    }
    const fs::path root =
        torrent::resolve_torrent_folder(listing.name, listing.hash, real, folder, create_folder);
    // The indices in only_files count padding too, as this one does. A listing without real files
    // leaves it empty, so it is tested before it is read.
    const bool chosen = only && (!only_files || std::ranges::find(*only_files, *only) != only_files->end());
    if (real == 1 && chosen) return root / claim_path(listing.files[*only].path);
    return root;
}

}  // namespace kzo::app

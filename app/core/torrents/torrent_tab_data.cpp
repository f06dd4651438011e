/*
 * Builds what a torrent's window shows, working from the session's live state.
 * gather_torrent_tab_data looks the entry up first, copies its figures, takes the file rows
 * through the cache, and asks for peers, trackers and pieces last. The rows come from
 * torrent_file_rows, which torrent_wanted_paths also uses, so the window and the list of paths on
 * disk agree on which files are wanted.
 */
#include "app/core/torrents/torrent_tab_data.hpp"

#include <algorithm>
#include <system_error>

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

// Taken on each cached_rows call, so it only asks the file system for a time and a size and never
// opens the file.
FileRowsCache::Stamp stamp_of(const torrent::TorrentSession& session, const std::string& key,
                              const std::optional<std::vector<std::uint64_t>>& chosen) {
    // The session's copy of the .torrent is written again when the list changes (a saved rename, a re-add).
    const fs::path copy = torrent::session_folder(session) / (key + ".torrent");
    std::error_code ec;
    FileRowsCache::Stamp stamp{&session, chosen, fs::last_write_time(copy, ec), 0};
    // A missing copy gets fixed values here and below, so its stamp stays equal from call to call,
    // and the copy appearing later changes it.
    if (ec) stamp.written = {};
    stamp.bytes = fs::file_size(copy, ec);
    if (ec) stamp.bytes = 0;
    return stamp;
}

// The reference points into the cache's map: it holds until this key is erased or its rows are
// made again, while inserting other keys leaves it valid.
const FileRowsCache::Rows& cached_rows(torrent::TorrentSession& session, const std::string& key,
                                       const std::optional<std::vector<std::uint64_t>>& chosen,
                                       FileRowsCache& cache) {
    // Stamped before the list is read: if the copy changes in between, the stored stamp is the
    // older one and the next call makes the rows again.
    FileRowsCache::Stamp stamp = stamp_of(session, key, chosen);
    auto it = cache.by_key.find(key);
    if (it != cache.by_key.end() && it->second.stamp == stamp) return it->second;
    FileRowsCache::Rows rows;
    rows.stamp = std::move(stamp);
    // Before the metadata arrives there is no list yet: no rows, and piece length 0.
    if (std::optional<torrent::TorrentFileList> list = torrent::torrent_file_list(session, key)) {
        rows.files =
            std::make_shared<const std::vector<TorrentFileRow>>(torrent_file_rows(list->files, chosen));
        rows.piece_length = list->piece_length;
    } else {
        // An empty list rather than a null pointer, since callers read through files without
        // testing it. It is cached like any other and stays until the stamp changes.
        rows.files = std::make_shared<const std::vector<TorrentFileRow>>();
    }
    return cache.by_key[key] = std::move(rows);
}

}  // namespace

// For files A, padding, B the rows carry the indexes 0 and 2; with chosen {2} only B is wanted. A
// choice that is present but empty wants nothing, unlike no choice at all.
std::vector<TorrentFileRow> torrent_file_rows(const std::vector<torrent::TorrentFileEntry>& files,
                                              const std::optional<std::vector<std::uint64_t>>& chosen) {
    std::vector<TorrentFileRow> rows;
    for (std::uint64_t index = 0; index < files.size(); ++index) {
        const torrent::TorrentFileEntry& file = files[index];
        if (file.padding) continue;
        const bool wanted = !chosen || std::ranges::find(*chosen, index) != chosen->end();
        std::string path = file.path;
        std::ranges::replace(path, '\\', '/');  // the torrent's own separator, shown as this system's
        rows.push_back({index, std::move(path), file.length, wanted});
    }
    return rows;
}

// Not in torrent order: the wanted files come first, the padding files after them. For A, padding,
// B with chosen {2} the result is B, then the padding file.
std::vector<std::filesystem::path> torrent_wanted_paths(
    const std::vector<torrent::TorrentFileEntry>& files,
    const std::optional<std::vector<std::uint64_t>>& chosen, const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> paths;
    for (const TorrentFileRow& row : torrent_file_rows(files, chosen))
        if (row.wanted) paths.push_back(folder / row.path);
    // Padding files lie on the disk too, whatever the choice.
    for (const torrent::TorrentFileEntry& file : files) {
        if (!file.padding) continue;
        std::string path = file.path;
        std::ranges::replace(path, '\\', '/');
        paths.push_back(folder / path);
    }
    return paths;
}

std::optional<TorrentTabData> gather_torrent_tab_data(torrent::TorrentSession& session,
                                                      const std::string& key, FileRowsCache& cache) {
    std::optional<torrent::TorrentEntry> entry = torrent::lookup_torrent_entry(session, key);
    if (!entry) {
        // The key is gone from the session, so its rows would otherwise stay in the map for as
        // long as the cache lives.
        cache.by_key.erase(key);
        return std::nullopt;
    }
    TorrentTabData data;
    data.has_figures = true;
    data.downloaded = entry->figures.done;
    data.live_peers = entry->figures.live_peers;
    data.known_peers = entry->figures.known_peers;
    data.file_done = std::move(entry->figures.file_done);
    const FileRowsCache::Rows& rows = cached_rows(session, key, entry->chosen_files, cache);
    // Shares the vector instead of copying it; the data keeps its rows alive even after the cache
    // replaces or erases its own.
    data.files = rows.files;
    data.piece_length = rows.piece_length;
    // Renews the wish for details; an entry dropped since the first look leaves the lists empty.
    if (std::optional<torrent::TorrentDetails> details = torrent::torrent_details(session, key)) {
        for (torrent::PeerRow& peer : details->peers)
            data.peers.push_back({std::move(peer.address), std::move(peer.client), peer.received, peer.sent});
        data.trackers = std::move(details->trackers);
        data.have = std::move(details->pieces);
    }
    return data;
}

}  // namespace kzo::app

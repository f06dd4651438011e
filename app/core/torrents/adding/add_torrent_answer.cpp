// The Add torrent window's rules that read the core's torrent services: a look-up's answer from the slot the
// look-up fills, and the files at the destination keyed as the session's claims key them.

#include "app/core/view/torrents/add_torrent_state.hpp"

#include <utility>

#include "app/core/torrents/torrent_claims.hpp"
#include "app/core/torrents/torrent_listing.hpp"
#include "platform/files/file_identity.hpp"
#include "torrent/torrent_folder.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

bool take_lookup_answer(AddTorrentState& state, const std::string& folder) {
    if (!state.lookup_result) return false;
    std::optional<TorrentListingOutcome> outcome;
    {
        std::lock_guard hold(state.lookup_result->mutex);
        outcome = std::exchange(state.lookup_result->outcome, std::nullopt);
    }
    if (!outcome) return false;
    stop_lookup(state);
    if (auto* failure = std::get_if<JobFailure>(&*outcome)) {
        state.error = std::move(*failure);
        return true;
    }
    TorrentListing listing = listing_from(std::get<torrent::ListedTorrent>(*outcome));
    if (state.list_torrents.contains(listing.hash)) {
        state.error = AddRefusal{AddRefusalKind::AlreadyListed, {}};
        return true;
    }
    show_listing(state, std::move(listing));
    if (!state.folder_edited) state.folder = folder;
    return true;
}

ExistingFiles existing_torrent_files(const TorrentListing& listing, const fs::path& folder,
                                     bool create_folder) {
    ExistingFiles found;
    for (const fs::path& path :
         torrent::list_torrent_file_paths(listed_from(listing), folder, create_folder)) {
        auto identity = platform::file_identity(path);
        found.facts.push_back({canonical_path_key(path), identity ? std::optional(*identity) : std::nullopt});
        if (found.first.empty()) found.first = path;
    }
    return found;
}

}  // namespace kzo::app

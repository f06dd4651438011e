/*
 * Flattens the downloads' claims into one list by appending, so a download may add no path, one
 * path or many.
 */
#include "app/core/commands/destination_claims.hpp"

namespace kzo::app {

void add_destination_claims(const model::Item& item, std::vector<std::filesystem::path>& out) {
    const auto* files = item.torrent && item.torrent->ownership ? &item.torrent->ownership->files : nullptr;
    if (!files) {
        if (!item.dest.empty()) out.push_back(item.dest);
        return;
    }
    // A torrent of one file is claimed at the item's destination rather than under the torrent's
    // folder. A known but empty list reaches the loop and claims nothing.
    if (files->size() == 1) {
        out.push_back(item.dest);
        return;
    }
    for (const model::Claim& claim : *files) out.push_back(item.torrent->folder / claim.path);
}

std::vector<std::filesystem::path> destination_claims(std::span<const model::Item> items,
                                                      std::optional<std::uint64_t> except,
                                                      std::span<const std::filesystem::path> torrent_claims) {
    std::vector<std::filesystem::path> out(torrent_claims.begin(), torrent_claims.end());
    for (const model::Item& item : items)
        if (!except || item.id != *except) add_destination_claims(item, out);
    return out;
}

}  // namespace kzo::app

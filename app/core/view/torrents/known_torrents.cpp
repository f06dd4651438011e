#include "app/core/view/torrents/known_torrents.hpp"

#include "app/core/view/links/links.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

std::set<std::string> known_torrents(const std::vector<model::Item>& items) {
    std::set<std::string> known;
    for (const model::Item& item : items) {
        if (item.torrent && !item.torrent->hash.empty())
            known.insert(platform::to_ascii_lower(item.torrent->hash));
        if (item.torrent && item.torrent->hash_v2 && !item.torrent->hash_v2->empty())
            known.insert(platform::to_ascii_lower(*item.torrent->hash_v2));
    }
    return known;
}

std::string magnet_known_hash(std::string_view magnet) {
    // "btmh" names a SHA-256 hash as a multihash: the code 0x12 and the length 0x20 before the digits.
    std::string hash = platform::to_ascii_lower(magnet_info_hash(magnet).value_or(""));
    if (hash.size() == 68 && hash.starts_with("1220")) hash.erase(0, 4);
    return hash;
}

}  // namespace kzo::app

#pragma once
// Which torrents the list holds already, by their hashes, so that a torrent being added is known as one.

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/item.hpp"

namespace kzo::app {

// The lower-case hashes of the list's torrents: each one's key and, for version 2, its whole hash.
std::set<std::string> known_torrents(const std::vector<model::Item>& items);
// A magnet link's hash as `known_torrents` holds it (a "btmh" multihash as its 64 digits); empty for none.
std::string magnet_known_hash(std::string_view magnet);

}  // namespace kzo::app

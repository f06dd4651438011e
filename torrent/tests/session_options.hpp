#pragma once
// The options of a torrent session a test starts: nothing but what the test itself serves or seeds.

#include <filesystem>

#include "torrent/session.hpp"

namespace kzo::torrent::testing {

// The session keeps its state in `folder`, and maps no port, joins no DHT and writes none of the program's
// own files.
inline TorrentOptions test_session_options(const std::filesystem::path& folder) {
    TorrentOptions o;
    o.folder = folder;
    o.upnp = false;
    o.dht = false;
    o.app_files = false;
    return o;
}

}  // namespace kzo::torrent::testing

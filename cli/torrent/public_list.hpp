#pragma once
// The public tracker list of a console torrent download: the cache the window program keeps too, brought
// up to date when it is due, before its trackers are added.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/request/options.hpp"
#include "torrent/public_list_download.hpp"

namespace kzo::cli {

using torrent::kPublicListLimit;

// Fetches the list at `address` into the cache in `folder` when the cache is due (`now` in Unix seconds);
// failures only leave a warning in the log. The trackers to add: the cache's, when it is of this address.
std::vector<std::string> refresh_public_trackers(const std::string& address,
                                                 const std::filesystem::path& folder,
                                                 engine::DownloadOptions options, std::uint64_t now);

}  // namespace kzo::cli

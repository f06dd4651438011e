#pragma once
// The public tracker list of a console torrent download: the cache the window program keeps too, brought
// up to date when it is due, before its trackers are added.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/request/options.hpp"

namespace kzo::cli {

inline constexpr std::size_t kPublicListLimit = 262144;

// Fetches the list at `address` into the cache in `folder` when the cache is due (`now` in Unix seconds);
// failures only leave a warning in the log. The trackers to add: the cache's, when it is of this address.
std::vector<std::string> refresh_public_trackers(const std::string& address,
                                                 const std::filesystem::path& folder,
                                                 engine::DownloadOptions options, std::uint64_t now);

}  // namespace kzo::cli

#pragma once
// The file paths the list's downloads occupy or will occupy, so that a new or moved download is never
// pointed at a file another download owns.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "model/item.hpp"

namespace kzo::app {

// The torrent integration's claimed paths first, then each download's in list order (`except` left out): a
// torrent with a known file list claims its files, any other download its destination. Duplicates stay.
std::vector<std::filesystem::path> destination_claims(std::span<const model::Item> items,
                                                      std::optional<std::uint64_t> except,
                                                      std::span<const std::filesystem::path> torrent_claims);
// One download's part of that list.
void add_destination_claims(const model::Item& item, std::vector<std::filesystem::path>& out);

}  // namespace kzo::app

#pragma once
// A torrent download's own files as its kept .torrent file lists them, each joined to the torrent's folder
// (the files its choice leaves out are not among them, padding files always are); none when that file cannot
// be found, read or decoded. Safe to call on any thread: the folder rules and the rename check ask it beside
// the loop.

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "model/item.hpp"

namespace kzo::app {

using TorrentWantedFiles =
    std::function<std::optional<std::vector<std::filesystem::path>>(const model::Item&)>;

}  // namespace kzo::app

#pragma once
// What the rename rules read besides the download itself: the save folders' settings, the RSS rules, the
// whole list and a torrent's own files. Copies, made on the owner's thread for a check that runs on another;
// a header of its own so the completion's rename check carries it without the rules' path helpers.

#include <filesystem>
#include <vector>

#include "app/core/ports/torrent_wanted_files.hpp"
#include "model/item.hpp"
#include "model/rss_store.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct RenameRulesInput {
    std::filesystem::path default_folder;
    model::Settings settings;
    std::vector<model::RssRule> rules;
    std::vector<model::Item> downloads;  // the whole list; the download itself is found by id
    // A torrent folder's own files when the download kept no record of what it wrote; null: none known.
    TorrentWantedFiles torrent_files;
};

}  // namespace kzo::app

#pragma once
// Fetching a plain download again from its first byte under the same id, and pointing a download at the
// new path of its file after a move or rename, with everything derived from the path following it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/core/commands/command_context.hpp"
#include "model/item.hpp"

namespace kzo::app {

// Deletes the download's file and partial state on the deleter's thread and starts it anew (a finished file
// becomes the file the new run replaces). An unknown id, or a download that is not plain, is left alone. The
// new run waits until the old files are gone.
void restart_from_start(const Starter& st, const Tell& tell, std::uint64_t id);

// The item follows its file to `new_path`: shown name, a torrent's save folder, the files it wrote. The
// answer is the name the torrent session must give the torrent's file (a single-file torrent renamed),
// or none.
std::optional<std::string> set_download_path(model::Item& item, std::filesystem::path new_path);

}  // namespace kzo::app

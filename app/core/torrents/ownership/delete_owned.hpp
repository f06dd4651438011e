#pragma once
// Deleting a torrent download's files: only those its ownership record lists as made by the program and
// that are still the same files; files that were there before, that the user allowed, that another
// download claims, or that were replaced or linked meanwhile stay. Folders the program made go when empty.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/torrents/ownership/prepare_files.hpp"

namespace kzo::app {

inline constexpr std::string_view kNoRecordKept =
    "The files were kept because this older download has no ownership record";

struct DeletionReport {
    std::vector<std::filesystem::path> deleted;
    std::vector<std::filesystem::path> kept;
    std::optional<engine::RunError> stopped;  // why nothing more was deleted
};

// `request` names the download's folder and files; `claimed` are paths other downloads hold. The record
// goes when the deletion finished.
DeletionReport delete_owned_files(const PrepareRequest& request,
                                  const std::vector<std::filesystem::path>& claimed);

// The user's text of the files a deletion left: eight of them named, one a line, then how many more.
std::string kept_files_text(std::string_view name, const std::vector<std::filesystem::path>& kept);

}  // namespace kzo::app

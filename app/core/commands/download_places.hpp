#pragma once
// Where a download may be written: the folders the user downloads to, and the checks a folder and a file
// name pass before anything is written there. An add handed in by a client and a download read back from
// the data folder (the list file, the journal) pass the same checks; an assistant's download is held to the
// download folders at its add and again at each write and delete (links resolved at that moment). Reads
// the file system for the links; never fails otherwise: a check answers the refusal or none.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/commands/add_downloads.hpp"
#include "model/item.hpp"
#include "model/settings.hpp"

namespace kzo::app {

struct ListState;

// The run's folders besides the settings' categories: its `--downloads` (none: not given), where a download
// goes when its request chose no folder, else the category's folder under the default download folder.
struct DownloadFolders {
    const std::optional<std::string>& downloads_folder_override;
    const std::filesystem::path& default_download_folder;
};

// Every folder a download may go to without the user naming one: the default download folder, the run's
// `--downloads` and each category's folder, as written (links unresolved).
std::vector<std::filesystem::path> download_roots(const DownloadFolders& folders,
                                                  const model::Settings& settings);

// Why a download may not go into the folder written `text`: NUL or other control characters, not a full
// path, "." or ".." parts, and for a `confined` one (an assistant's) a place outside every download root.
std::optional<RequestRefusal> folder_refusal(std::string_view text, bool confined,
                                             const DownloadFolders& folders, const model::Settings& settings);

// Why `name` cannot be a download's file name: it names folders too (a slash or a backslash).
std::optional<RequestRefusal> file_name_refusal(std::string_view name);

// The add's checks on a download read from the data folder: its file's folder (`confined` to the download
// folders for an assistant's), its file's own name (no "." or "..") and its `file_name`. None for one
// without a file yet.
std::optional<RequestRefusal> item_place_refusal(const model::Item& item, bool confined,
                                                 const DownloadFolders& folders,
                                                 const model::Settings& settings);

// The refusal's message as a download's error shows it, in the interface language.
std::string place_refusal_text(const RequestRefusal& refusal);

// The list just read (the list file and the journal): each unfinished download that fails the checks is
// kept, marked failed with why, and not started. Logged.
void hold_unsafe_places(ListState& list, const DownloadFolders& folders, const model::Settings& settings);

}  // namespace kzo::app

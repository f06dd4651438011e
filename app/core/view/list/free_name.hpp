#pragma once
// Free names in a destination folder: "name (1).ext", "name (2).ext", ... A stem counts as taken when a
// file in the folder carries it (with any extension), a running download holds it, or another list
// download aims at it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/list/live_item.hpp"
#include "engine/paths/path_tables.hpp"
#include "model/item.hpp"

namespace kzo::app {

// The list downloads and the one being named (it never blocks its own name), and the core's path tables,
// whose claimed names are taken too. `is_free` is the application's free-name test: a folder entry it
// finds free (a link to nothing) takes no name; without it every entry does.
struct NamingContext {
    std::span<const LiveItem> items;
    std::uint64_t naming_id = 0;
    const engine::PathTables& paths;
    std::function<bool(const std::filesystem::path&)> is_free = {};
};

// The folder's entry names, lossy text in lower case; unreadable entries are skipped, an unreadable folder
// gives nothing.
class FolderListing {
  public:
    explicit FolderListing(const std::filesystem::path& folder);
    // The next entry's name, none at the end.
    std::optional<std::string> next_entry_name();

  private:
    std::filesystem::directory_iterator it_;
};

// The whole listing at once.
std::vector<std::string> folder_names(const std::filesystem::path& folder);

// Whether the download still holds its file: running or in use, a complete one whose file exists, a
// fresh one whose place matches, or one with bytes written.
bool holds_its_file(const LiveItem& snapshot);
// The kept part file's has-data mark when it is the destination's, else whether the resume side file of
// the destination names this download's address.
bool place_matches(const LiveItem& snapshot);

// One search: the folder, the extension kept, the listing read once.
struct NameSearch {
    std::filesystem::path folder;
    std::string extension;
    std::vector<std::string> listing;
    NamingContext context;
};

// For a download that asked for numbering: another list download with the stem blocks it unless that one
// numbers too.
bool name_is_free(const NameSearch& search, std::string_view stem);
// For a download beside a shared destination: another list download blocks it only while it holds its file.
bool name_is_free_beside(const NameSearch& search, std::string_view stem);

std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view name,
                                const NamingContext& context);
std::filesystem::path free_name_beside(const std::filesystem::path& folder, std::string_view name,
                                       const NamingContext& context);
// The name first shortened to the path limits.
std::filesystem::path free_name_beside_fitted(const std::filesystem::path& folder, std::string_view name,
                                              const NamingContext& context);

}  // namespace kzo::app

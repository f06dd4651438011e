#pragma once
// Whether a download about to start keeps its destination or needs a free one, because another list item
// holds the same name in the same folder. Renames nothing: it only answers with a new target path.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/paths/path_tables.hpp"
#include "model/item.hpp"

namespace kzo::app {

// What the chooser needs beyond the items: run-time facts of the items and the free-name searches of the
// command layer. Empty searches take the list's free name (list/free_name.hpp).
struct StartFacts {
    std::function<bool(std::uint64_t)> has_task;    // a download of its own runs
    std::function<bool(std::uint64_t)> holds_flag;  // the run-time mark that makes it hold its name
    // A remembered resume check: (destination checked, it matched).
    std::function<std::optional<std::pair<std::filesystem::path, bool>>(std::uint64_t)> resume_check;
    using FreeName = std::function<std::filesystem::path(
        const std::filesystem::path& folder, std::string_view name, const std::vector<model::Item>& items)>;
    FreeName free_name_in_folder;
    FreeName free_video_name_in_folder;
};

// Stem and extension at the last dot; a name whose only dot is its first character is all stem.
std::pair<std::string, std::string> split_stem(std::string_view name);

// unique_path_in of the name, then of "stem (n).ext" for n = 1, 2, ... (skipping names taken on disk) until
// its lower-cased file name is not in `claimed`; that name is added to `claimed`.
std::filesystem::path unclaimed_path_in(const engine::PathTables& paths, const std::filesystem::path& folder,
                                        std::string_view name, std::set<std::string>& claimed);

// Whether the item holds its name (running, marked, complete with its file there, bytes received, or a
// matching resume state).
bool holds_its_name(const model::Item& item, const StartFacts& facts);

// None: the item keeps its destination.
std::optional<std::filesystem::path> choose_start_destination(const engine::PathTables& paths,
                                                              const model::Item& item,
                                                              const std::vector<model::Item>& items,
                                                              const StartFacts& facts = {});

}  // namespace kzo::app

#pragma once
// The names in a folder that a download of the program's list holds: a console video run takes up a stopped
// run's files only when no listed download calls them its own, so a download the window or the server lists
// (a paused one holds no lock) keeps its pieces. Read once from the list file, never written; a list file
// that is there but does not read holds every name.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kzo::cli {

class ListedStems {
  public:
    // No list file (or no data folder) lists nothing.
    static ListedStems read(const std::optional<std::filesystem::path>& list);
    // A listed download's file, part file or other file of its own lies in the folder and its name, in any
    // case, is the stem or begins with the stem and a dot.
    bool holds(const std::filesystem::path& folder, std::string_view stem) const;

  private:
    bool unreadable_ = false;
    std::vector<std::filesystem::path> paths_;  // every listed download's own paths
};

}  // namespace kzo::cli

#pragma once
// Whether a download's file or folder may be renamed or moved, or what that would break: a torrent whose
// folder it is, a set of archive volumes whose names must keep matching, a folder that a save setting or
// another download points to, a folder holding files the download did not write. The answer is an English
// text the window translates, or none. Reads the disk: the window asks it as a Question, off its thread.
// Paths compare byte for byte ("\" is a name character), then through the file system (links, "..").
// The rename planned when a download completes is refused by the same rules.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/core/jobs/rename_rules_input.hpp"

namespace kzo::app {

// Another download of the list, as the split-volume rule reads it.
struct ListedName {
    std::filesystem::path dest;
    std::string file_name;
};

// A volume of a split archive: any volume name but a plain "<base>.rar", which is one only with a
// continuation beside it (another download named "<base>.rNN" in that folder, or a "<base>.r00" on disk,
// letter case ignored).
bool is_split_volume(const std::string& name, const std::filesystem::path& folder,
                     std::span<const ListedName> others);

std::optional<std::string> rename_blocker(const model::Item& download, const RenameRulesInput& input);

// Whether the download's destination stands for a folder (a gallery, a pick from a ZIP, a torrent saved
// in its own folder, or an existing folder).
bool names_a_folder(const model::Item& download);
// The same folder: equal once rebuilt from their parts, or once canonicalised; an empty path is none.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b);
// The path is the folder or lies below it, as written or through the file system.
bool path_within(const std::filesystem::path& path, const std::filesystem::path& folder);
// The same over the list, the download itself not counted among it.
bool is_split_volume(std::uint64_t id, const std::string& name, const std::filesystem::path& folder,
                     std::span<const model::Item> downloads);
// The folder holds an entry that is none of `own` files and no folder on their way (a folder that exists
// but cannot be listed counts as holding one); a missing folder holds nothing.
bool holds_outside_files(const std::filesystem::path& folder, std::span<const std::filesystem::path> own);

// The Question key of the rules: a hash over what they read of every download, so a changed list asks
// again.
std::uint64_t rename_rules_key(std::span<const model::Item> downloads);

}  // namespace kzo::app

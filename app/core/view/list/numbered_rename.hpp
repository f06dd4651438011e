#pragma once
// Renames inside one folder that never replace another file: a taken name becomes the first free numbered
// variant ("film (1).mkv", "backup (2).tar.gz"), and a rename that only changes letter case works on file
// systems that ignore case, where old and new name are the same file. Also the check of a name the user
// typed and the plan of where a finished download goes under it. Everything here blocks on the disk.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "engine/paths/claims.hpp"
#include "platform/files/io_error.hpp"

namespace kzo::app {

inline constexpr int kCaseHops = 16;
inline constexpr int kMaxNumberedName = 9999;
inline constexpr std::size_t kMaxTypedName = 200;  // UTF-16 units
inline constexpr std::size_t kMaxNameBytes = 255;  // UTF-8 bytes of one file name

// Never over an existing file, never across file systems (nothing is copied).
platform::IoResult<void> rename_in_place(const std::filesystem::path& source,
                                         const std::filesystem::path& target);

// Not empty, no "/", "\", ":" or NUL, not "." or "..", one plain component.
bool is_single_name(std::string_view name);
// The target's parent is the folder and its last component a single name.
bool is_same_folder_name(const std::filesystem::path& folder, const std::filesystem::path& target);
// Both exist and are one file (the same device and inode), as a name in another letter case is where
// the file system ignores case.
bool is_same_file(const std::filesystem::path& a, const std::filesystem::path& b);

// A rename within the source's folder; a change of letter case only passes through a temporary name
// ".kzo-rename-<pid>-<n>.tmp" when the file system sees both names as one file.
platform::IoResult<void> rename_case_only(const std::filesystem::path& source,
                                          const std::filesystem::path& target);

// The path or its "<path>.kzo.part" exists.
bool path_or_part_exists(const std::filesystem::path& path);

// Stem and extension (with its dot, may be empty) for numbering: archive volumes keep ".part01.rar" and
// ".7z.001", ".tar.gz" and its kind stay whole, else the last dot.
std::pair<std::string, std::string> split_for_numbering(std::string_view name);

// Renames the source to the target in its folder; when the target is taken, to "<stem> (k)<ext>" for the
// first free k up to 9999 (the whole name as stem for a folder). The claim on the target is released in
// every case. The path the source now has.
platform::IoResult<std::filesystem::path> move_to_numbered_destination(const engine::PathTables& paths,
                                                                       const std::filesystem::path& source,
                                                                       std::filesystem::path target,
                                                                       std::optional<engine::NameClaim> claim,
                                                                       bool whole_name);

// Why a typed name is refused.
enum class NameProblem { Dots, TooLong, BadCharacter, Reserved };
// Nothing (blank), the problem, or the name trimmed of white space.
using NameCheck = std::variant<std::monostate, NameProblem, std::string>;
NameCheck check_new_name(std::string_view text);
// The user text of a refused name.
std::string_view name_problem_text(NameProblem problem);

// Where a finished download goes under a typed name: beside it, its extension kept (unless `whole_name`),
// fitted to the path limit, a side file's suffix mended (engine::without_side_suffix), numbered when taken.
// No claim means only letter case changes. None when there is nothing to do or the name cannot be used.
struct RenamePlan {
    std::filesystem::path target;
    std::optional<engine::NameClaim> claim;
};
// `also_taken` names more paths that count as taken (the other downloads' destinations).
std::optional<RenamePlan> plan_rename(
    const engine::PathTables& paths, const std::filesystem::path& source, std::string_view typed,
    bool whole_name, const std::function<bool(const std::filesystem::path&)>& also_taken = {});

}  // namespace kzo::app

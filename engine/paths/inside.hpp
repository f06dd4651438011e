#pragma once
// Whether a folder, its links resolved as they are right now, lies inside one of a set of folders: the check
// that confines an assistant's downloads to the download folders, made when the add is taken and again
// before each write and delete, since a folder can be swapped for a link after the add. Reads the file
// system (blocking); never fails: what cannot be resolved lies inside nothing.

#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "engine/failure/download_failure.hpp"
#include "platform/files/opened_folder.hpp"

namespace kzo::engine {

// The folder with its links resolved, "/proc/self/cwd" among them: the canonical path of its longest part
// that is there, the rest as written. None when a part is there but leads nowhere: a dangling link could
// point anywhere once its target appears.
std::optional<std::filesystem::path> resolved_folder(const std::filesystem::path& folder);

// `folder` resolved lies in (or is) one of `roots` resolved. A relative root (the working folder) is none.
bool resolves_inside(const std::filesystem::path& folder, std::span<const std::filesystem::path> roots);

// The absolute `roots`, each resolved; those that resolve to nothing left out. For many checks in a row.
std::vector<std::filesystem::path> resolved_roots(std::span<const std::filesystem::path> roots);
// `resolved` (its links resolved already, as a descriptor's path is) lies in or is one of `bases`, each
// resolved.
bool lies_inside(const std::filesystem::path& resolved, std::span<const std::filesystem::path> bases);

// OutsideFolders (the folder) when a download held to `roots` would write into `folder` while it leads
// elsewhere; none when it lies inside, or the download is held to nothing.
std::optional<DiskFailure> outside_roots(const std::optional<std::vector<std::filesystem::path>>& roots,
                                         const std::filesystem::path& folder);

// The folder a download writes and deletes in, opened once for all of it. Held to `roots`: resolved now,
// checked to lie inside them and opened without a link on the way, so that a link swapped in later leads
// none of its files elsewhere (OutsideFolders when it leads elsewhere now, or a link was put on the way
// since the check); held to nothing: as its path leads. Another failure is the system's on the folder.
std::expected<platform::OpenedFolder, DiskFailure> open_folder_inside(
    const std::optional<std::vector<std::filesystem::path>>& roots, const std::filesystem::path& folder);

}  // namespace kzo::engine

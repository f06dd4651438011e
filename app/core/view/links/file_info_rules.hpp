#pragma once
// The rules behind a Download File Info window that draw nothing: where its file goes (the destination
// chooser the window's "asked" thread runs, and the re-decision against the list's claims when the download
// is added), whether two folder texts name one place, what a ticked "Remember this path" gives the category,
// the path the Save As chooser gave back, and the save-folder check a window steps once a frame. The
// chooser and the check's thread may block on the disk; everything else is plain arithmetic on values and
// runs on any thread.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/paths/path_tables.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// What the destination chooser is asked.
struct DestinationRequest {
    std::filesystem::path folder;
    std::string file_name;
    std::optional<std::filesystem::path> own_path;  // the path chosen before: kept while it is the plain name
    bool unique = true;                             // false: an existing file there is overwritten
    // The core's path tables: a delete or move at work there answers first, a run's claimed name is taken.
    engine::SharedPathTables paths;
    bool operator==(const DestinationRequest&) const = default;
};

struct DestinationChoice {
    std::filesystem::path path;
    bool folder_exists = false;
    bool operator==(const DestinationChoice&) const = default;
};

// Waits while a delete or move holds the folder, then: the folder joined with the name (not unique), the
// own path when it is the folder joined with the fitted name, else a free numbered name in the folder.
DestinationChoice choose_destination(const DestinationRequest& request);

// The path a download added now takes: `wanted` when no listed download claims it (letter case aside),
// else "name (n).ext" beside it, the smallest n that is neither claimed nor on the disk. A window's unique
// name is only advice: two windows may have chosen the same one.
std::filesystem::path free_destination(const std::filesystem::path& wanted,
                                       std::span<const std::filesystem::path> claims);

// Whether two folder texts name different places, component by component: either slash, doubled and
// trailing separators make no difference; letter case does.
bool paths_differ(std::string_view a, std::string_view b);

// A ticked "Remember this path for ... category": the category (General under one_folder) and the Save As
// path's folder; none when unticked or when Save As has no folder part (a bare name would empty the
// category's own folder).
struct RememberedFolder {
    model::CategoryKind category;
    std::string folder;
    bool operator==(const RememberedFolder&) const = default;
};
std::optional<RememberedFolder> remembered_category_folder(bool remember, bool one_folder,
                                                           const model::CategoryKind& chosen,
                                                           const std::filesystem::path& save_as);

// Makes `folder` the category's save folder unless it is empty or already its folder (as a path) with
// `fallback` the folder the category has while `category_dirs` names none; true when the settings changed.
bool remember_category_folder(model::Settings& settings, const model::CategoryKind& category,
                              std::string_view folder, const std::filesystem::path& fallback);

// The path the Save As chooser gave back, while Save As (made absolute) still names it; else none.
std::optional<std::filesystem::path> picked_save_path(const std::optional<std::filesystem::path>& picked,
                                                      std::string_view save_as,
                                                      const std::filesystem::path& home);

// The action that waited for a missing folder: its decision byte is given back (and the record emptied)
// when one waited, else 2.
struct WaitingFolderAction {
    std::optional<std::filesystem::path> folder;
    bool waiting = false;
};
std::uint8_t take_waiting_decision(WaitingFolderAction& record, std::uint8_t outcome);

}  // namespace kzo::app

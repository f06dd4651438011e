/*
 * Settles where a download's file goes and which folder a category keeps, working on values passed
 * in and holding no state between calls. Two notions of "same path" live side by side: claimed()
 * compares whole normalised paths with ASCII case folded, while paths_differ() compares components
 * with case kept. The folder-memory and Save As rules build on paths_differ(), the choice of a
 * free name on claimed(). remember_category_folder and take_waiting_decision change the record
 * they are given, so their caller must own it at that moment.
 */
#include "app/core/view/links/file_info_rules.hpp"

#include <vector>

#include "app/core/view/categories/categories.hpp"
#include "engine/naming/fit.hpp"
#include "engine/paths/busy.hpp"
#include "model/download_info.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

bool claimed(const fs::path& path, std::span<const fs::path> claims) {
    const std::string wanted = platform::to_ascii_lower(path.lexically_normal().string());
    for (const fs::path& claim : claims)
        if (platform::to_ascii_lower(claim.lexically_normal().string()) == wanted) return true;
    return false;
}

// Empty pieces are dropped, so "C:\a//b/" gives "C:", "a", "b". Nothing is resolved: ".." stays a
// component like any other.
std::vector<std::string> components(std::string_view text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!part.empty()) parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) parts.push_back(std::move(part));
    return parts;
}

}  // namespace

DestinationChoice choose_destination(const DestinationRequest& request) {
    // The wait comes first because the name choice and the folder check below would otherwise look
    // at a folder still being deleted or moved. request.paths must be set.
    engine::wait_while_path_busy(*request.paths, request.folder);
    DestinationChoice choice;
    if (!request.unique) {
        choice.path = request.folder / request.file_name;
    } else {
        const fs::path plain = request.folder / engine::fitted_name(request.folder, request.file_name);
        choice.path = request.own_path && *request.own_path == plain
                          ? plain
                          : engine::unique_path_in(*request.paths, request.folder, request.file_name);
    }
    choice.folder_exists = platform::is_folder(request.folder);
    return choice;
}

fs::path free_destination(const fs::path& wanted, std::span<const fs::path> claims) {
    // An unclaimed path is returned without a look at the disk, even if a file lies there: it may
    // be one the user chose to overwrite.
    if (!claimed(wanted, claims)) return wanted;
    const fs::path folder = wanted.parent_path();
    const std::string stem = wanted.stem().string();
    const std::string extension = wanted.extension().string();
    // With "a.zip" and "a (1).zip" both claimed the result is "a (2).zip", unless that file or "a
    // (2).zip.kzo.part" is on the disk. The number goes before the last extension: "a.tar.gz"
    // becomes "a.tar (1).gz".
    for (std::uint32_t n = 1;; ++n) {
        fs::path next = folder / (stem + " (" + std::to_string(n) + ")" + extension);
        fs::path part = next;
        part += ".kzo.part";
        if (!claimed(next, claims) && !platform::path_present(next) && !platform::path_present(part))
            return next;
    }
}

bool paths_differ(std::string_view a, std::string_view b) {
    // components() loses a leading separator, so without this flag "/home/a" and "home/a" would
    // count as one place.
    const bool a_root = !a.empty() && (a.front() == '/' || a.front() == '\\');
    const bool b_root = !b.empty() && (b.front() == '/' || b.front() == '\\');
    return a_root != b_root || components(a) != components(b);
}

std::optional<RememberedFolder> remembered_category_folder(bool remember, bool one_folder,
                                                           const model::CategoryKind& chosen,
                                                           const fs::path& save_as) {
    if (!remember) return std::nullopt;
    const fs::path folder = save_as.parent_path();
    if (folder.empty()) return std::nullopt;
    RememberedFolder out;
    out.category = one_folder ? model::CategoryKind{} : chosen;
    out.folder = folder.string();
    return out;
}

bool remember_category_folder(model::Settings& settings, const model::CategoryKind& category,
                              std::string_view folder, const fs::path& fallback) {
    if (platform::trim_unicode_space(folder).empty()) return false;
    const std::string key = model::category_key(category, settings);
    fs::path current = fallback;
    // An entry with an empty folder counts as none and leaves the fallback in force.
    for (const auto& [k, dir] : settings.category_dirs)
        if (k == key && !dir.empty()) current = dir;
    if (!paths_differ(current.string(), folder)) return false;
    for (auto& [k, dir] : settings.category_dirs)
        if (k == key) {
            dir = std::string(folder);
            return true;
        }
    settings.category_dirs.emplace_back(key, std::string(folder));
    return true;
}

std::optional<fs::path> picked_save_path(const std::optional<fs::path>& picked, std::string_view save_as,
                                         const fs::path& home) {
    if (!picked) return std::nullopt;
    if (paths_differ(picked->string(), expand_user_folder(save_as, home).string())) return std::nullopt;
    return picked;
}

std::uint8_t take_waiting_decision(WaitingFolderAction& record, std::uint8_t outcome) {
    // Read before the reset, which empties the record whether or not an action waited; a second
    // call therefore gives 2.
    const bool waiting = record.waiting;
    record = WaitingFolderAction{};
    return waiting ? outcome : 2;
}

}  // namespace kzo::app

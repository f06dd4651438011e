/*
 * Decides whether a folder lies under one of the given roots by resolving the links on both sides
 * and comparing the results part by part. resolved_folder does the resolving and lies_inside the
 * comparing; the others combine them into a yes or no, a failure or an opened folder. Where the
 * roots are optional, no value means no limit, while an empty list lets nothing through because no
 * base can match.
 */
#include "engine/paths/inside.hpp"

#include <algorithm>
#include <iterator>
#include <system_error>
#include <vector>

#include "engine/part/disk_error.hpp"

namespace kzo::engine {

namespace fs = std::filesystem;

std::optional<fs::path> resolved_folder(const fs::path& folder) {
    fs::path existing = folder;
    std::vector<fs::path> rest;
    std::error_code ec;
    // symlink_status does not follow a final link, so a dangling link counts as present and stops
    // the walk; canonical then fails on it. For "/data/new/sub" with only "/data" there, rest
    // becomes "sub", "new" and the result is the canonical "/data" with "new/sub" appended.
    while (!fs::exists(fs::symlink_status(existing, ec))) {
        if (!existing.has_relative_path()) return std::nullopt;
        // A path ending in a separator has no file name; parent_path then only strips the
        // separator, and no part is lost.
        if (existing.has_filename()) rest.push_back(existing.filename());
        existing = existing.parent_path();
    }
    fs::path out = fs::canonical(existing, ec);
    if (ec) return std::nullopt;
    // The parts were gathered deepest first, so they go back on in reverse.
    for (auto part = rest.rbegin(); part != rest.rend(); ++part) out /= *part;
    return out;
}

std::vector<fs::path> resolved_roots(std::span<const fs::path> roots) {
    std::vector<fs::path> out;
    for (const fs::path& root : roots) {
        if (!root.is_absolute()) continue;
        if (auto base = resolved_folder(root)) out.push_back(std::move(*base));
    }
    return out;
}

bool lies_inside(const fs::path& resolved, std::span<const fs::path> bases) {
    for (const fs::path& base : bases) {
        // Whole parts are compared, not characters, so "/data" does not contain "/database".
        auto [b, r] = std::mismatch(base.begin(), base.end(), resolved.begin(), resolved.end());
        // A trailing separator leaves an empty last part in the base.
        if (b == base.end() || (std::next(b) == base.end() && b->empty())) return true;
    }
    return false;
}

bool resolves_inside(const fs::path& folder, std::span<const fs::path> roots) {
    const std::optional<fs::path> resolved = resolved_folder(folder);
    return resolved && lies_inside(*resolved, resolved_roots(roots));
}

std::optional<DiskFailure> outside_roots(const std::optional<std::vector<fs::path>>& roots,
                                         const fs::path& folder) {
    if (!roots || resolves_inside(folder, *roots)) return std::nullopt;
    return DiskFailure(fail::OutsideFolders{folder.string()});
}

std::expected<platform::OpenedFolder, DiskFailure> open_folder_inside(
    const std::optional<std::vector<fs::path>>& roots, const fs::path& folder) {
    // An empty path stands for the working folder. It has to be replaced first, since
    // resolved_folder gives nothing for an empty path.
    const fs::path place = folder.empty() ? fs::path(".") : folder;
    if (!roots) {
        auto opened = platform::OpenedFolder::open(place);
        if (!opened) return std::unexpected(disk_error(opened.error().os_code, place));
        return std::move(*opened);
    }
    // This one result is both checked and opened; resolving again for the open could give a
    // different place from the one checked.
    const std::optional<fs::path> resolved = resolved_folder(place);
    if (!resolved || !lies_inside(*resolved, resolved_roots(*roots)))
        return std::unexpected(DiskFailure(fail::OutsideFolders{folder.string()}));
    auto opened = platform::OpenedFolder::open_without_links(*resolved, place);
    if (opened) return std::move(*opened);
    if (platform::OpenedFolder::is_link_on_the_way(opened.error()))
        return std::unexpected(DiskFailure(fail::OutsideFolders{folder.string()}));
    return std::unexpected(disk_error(opened.error().os_code, place));
}

}  // namespace kzo::engine

/*
 * Turns entry names into relative paths that stay below the target folder, and checks what already
 * exists on disk there. check_entry_name works on the text alone, while passes_through_link and
 * file_in_the_way walk the existing components from the root down. find_unsafe_entries applies the
 * same name rules after the fact to a tree that something else wrote, and measure_tree adds up its
 * size. The disk checks use lstat, so a symbolic link is seen as itself and not followed.
 */
#include "extract/entry_names.hpp"

#include <sys/stat.h>

#include <limits>

#include "engine/naming/file_name.hpp"
#include "extract/text_case.hpp"
#include "platform/files/folder_list.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

// The components of folder below root; none when folder is not inside root.
std::optional<std::vector<fs::path>> components_below(const fs::path& root, const fs::path& folder) {
    // Purely textual, so nothing has to exist yet. Below /out, the folder /out/a/b gives a and b,
    // /out itself gives an empty list, and /other gives "../other" and is turned down.
    fs::path rel = folder.lexically_normal().lexically_relative(root.lexically_normal());
    if (rel.empty()) return std::nullopt;
    std::vector<fs::path> parts;
    for (const auto& part : rel) {
        if (part == "..") return std::nullopt;
        if (part == "." || part.empty()) continue;
        parts.push_back(part);
    }
    return parts;
}

// Walks from root down to folder; `blocks` says whether an existing component stops the way.
template <class Blocks>
bool walk_blocked(const fs::path& root, const fs::path& folder, Blocks blocks) {
    auto parts = components_below(root, folder);
    // A folder outside the root counts as blocked, so callers need no separate test for it. The
    // root itself is not examined.
    if (!parts) return true;
    fs::path at = root;
    for (const auto& part : *parts) {
        at /= part;
        struct stat st {};
        // Below a component that does not exist yet there can be nothing in the way, so the walk
        // ends here.
        if (::lstat(at.c_str(), &st) != 0) return false;
        if (blocks(st)) return true;
    }
    return false;
}

// The names in a folder, without "." and "..".
platform::IoResult<std::vector<std::string>> list_names(const fs::path& folder) {
    auto entries = platform::list_folder(folder);
    if (!entries) return std::unexpected(entries.error());
    std::vector<std::string> names;
    for (auto& entry : *entries) names.push_back(std::move(entry.name));
    return names;
}

}  // namespace

// Both slashes separate, and empty or "." pieces are dropped: "docs\./a//b.txt" becomes
// docs/a/b.txt with depth 3, as the file name counts too. ".." is refused anywhere, even in
// "a/../b", which would stay inside. An empty name has no pieces and ends as kEmptyName.
std::expected<fs::path, std::string> check_entry_name(std::string_view name, std::size_t max_depth) {
    if (!name.empty() && (name.front() == '/' || name.front() == '\\'))
        return std::unexpected(std::string(kAbsolutePath));
    fs::path result;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        std::string_view piece = name.substr(start, end - start);
        start = end + 1;
        if (piece.empty() || piece == ".") {
            if (end == name.size()) break;
            continue;
        }
        if (piece == "..") return std::unexpected(std::string(kOutsideFolder));
        if (piece.find(':') != std::string_view::npos) return std::unexpected(std::string(kDriveOrStream));
        result /= engine::safe_file_name(piece);
        if (++depth > max_depth) return std::unexpected(std::string(kTooDeep));
        if (end == name.size()) break;
    }
    if (depth == 0) return std::unexpected(std::string(kEmptyName));
    // The tests above saw the raw pieces; this one looks at what safe_file_name made of them, so a
    // change there can't let a special component through.
    for (const auto& part : result) {
        if (part.empty() || part == "." || part == ".." || part.has_root_directory())
            return std::unexpected(std::string(kNotPlainPath));
    }
    return result;
}

bool passes_through_link(const fs::path& root, const fs::path& folder) {
    return walk_blocked(root, folder, [](const struct stat& st) { return S_ISLNK(st.st_mode); });
}

bool file_in_the_way(const fs::path& root, const fs::path& folder) {
    // A symbolic link counts as in the way even when it points to a folder.
    return walk_blocked(root, folder, [](const struct stat& st) { return !S_ISDIR(st.st_mode); });
}

fs::path unique_path(const fs::path& path) {
    std::string name = path.filename().native();
    std::string stem = name;
    std::string ext;
    auto dot = name.rfind('.');
    // Only the last ending is split off, and a leading dot is not one: "a.tar.gz" gives "a.tar
    // (1).gz", ".profile" gives ".profile (1)".
    if (dot != std::string::npos && dot != 0) {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    for (std::uint64_t n = 1;; ++n) {
        fs::path candidate = path.parent_path() / (stem + " (" + std::to_string(n) + ")" + ext);
        struct stat st {};
        // With lstat, a link whose target is gone still counts as taken.
        if (::lstat(candidate.c_str(), &st) != 0) return candidate;
    }
}

platform::IoResult<std::vector<UnsafeEntry>> find_unsafe_entries(const fs::path& root,
                                                                 std::size_t max_depth) {
    std::vector<UnsafeEntry> found;
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        fs::path folder = std::move(stack.back());
        stack.pop_back();
        auto names = list_names(folder);
        if (!names) return std::unexpected(names.error());
        for (const auto& n : *names) {
            fs::path path = folder / n;
            struct stat st {};
            // An entry that can't be examined fails the whole audit, since a partial list would
            // look like a complete one.
            if (::lstat(path.c_str(), &st) != 0) return platform::last_os_error();
            std::string rel = lossy_utf8(path.lexically_relative(root).native());
            if (S_ISLNK(st.st_mode)) {
                found.push_back({path, rel, std::string(kLinkReason)});
                continue;
            }
            // The whole path below the root is checked, not just the last name, so the depth limit
            // counts from the root. Links and refused folders are not entered; one report stands
            // for everything beneath them.
            auto checked = check_entry_name(rel, max_depth);
            if (!checked) {
                found.push_back({path, rel, checked.error()});
                continue;
            }
            // The name passed but would have been written differently. A single file called "a\b",
            // for instance, comes back as a/b.
            if (checked->native() != rel) {
                found.push_back({path, rel, std::string(kUnsafeName)});
                continue;
            }
            if (S_ISDIR(st.st_mode)) stack.push_back(path);
        }
    }
    return found;
}

// The counters are added to, not reset, so several trees can be summed. Folders and entries that
// can't be read are passed over. Links count as entries but add no bytes.
ExtractResult<> measure_tree(const fs::path& root, TreeCounters& counters, const TreeLimits& limits) {
    std::vector<fs::path> stack{root};
    while (!stack.empty()) {
        fs::path folder = std::move(stack.back());
        stack.pop_back();
        auto names = list_names(folder);
        if (!names) continue;
        for (const auto& n : *names) {
            fs::path path = folder / n;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) continue;
            counters.entries += 1;
            if (S_ISDIR(st.st_mode)) {
                stack.push_back(path);
            } else if (!S_ISLNK(st.st_mode)) {
                auto size = static_cast<std::uint64_t>(st.st_size);
                // Adding stops at the largest value instead of wrapping to a small one, which
                // would slip under the limit.
                counters.bytes = counters.bytes > std::numeric_limits<std::uint64_t>::max() - size
                                     ? std::numeric_limits<std::uint64_t>::max()
                                     : counters.bytes + size;
            }
            if (limits.on) {
                // Reaching a limit exactly is allowed. The counters already include the entry that
                // crossed it.
                if (counters.entries > limits.max_entries)
                    return std::unexpected(ExtractError::too_many_entries());
                if (counters.bytes > limits.max_bytes)
                    return std::unexpected(ExtractError::too_large(counters.bytes, limits.max_bytes));
            }
        }
    }
    return {};
}

}  // namespace kzo::extract

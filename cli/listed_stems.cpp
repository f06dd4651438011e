/*
 * Gathers the paths that the listed downloads own and tells whether a name in a folder is one of
 * them. read fills either the paths or the unreadable mark, and holds answers from these alone,
 * without opening the list again. It compares names first and resolves folders only for those that
 * match.
 */
#include "cli/listed_stems.hpp"

#include <string>
#include <system_error>

#include "model/list_file.hpp"
#include "platform/text/text.hpp"

namespace kzo::cli {

namespace fs = std::filesystem;

namespace {

void add_own_paths(const model::Item& item, std::vector<fs::path>& out) {
    out.push_back(item.dest);
    if (item.video) {
        out.insert(out.end(), item.video->parts.begin(), item.video->parts.end());
        out.insert(out.end(), item.video->chapter_files.begin(), item.video->chapter_files.end());
    }
    if (item.written_files) out.insert(out.end(), item.written_files->begin(), item.written_files->end());
}

// A trailing separator leaves an empty file name after normalising, so "/a/b/" is cut to "/a/b"
// and equals the same folder written without it.
fs::path plain_folder(const fs::path& folder) {
    std::error_code ec;
    fs::path p = fs::absolute(folder, ec).lexically_normal();
    if (ec) p = folder.lexically_normal();
    return p.has_filename() || !p.has_parent_path() ? p : p.parent_path();
}

// Spelled alike, or the same folder once links are followed.
bool same_folder(const fs::path& a, const fs::path& b) {
    if (plain_folder(a) == plain_folder(b)) return true;
    std::error_code ea, eb;
    const fs::path ca = fs::weakly_canonical(a, ea);
    const fs::path cb = fs::weakly_canonical(b, eb);
    // A folder that can't be resolved counts as different here, leaving the spelling above to
    // decide.
    return !ea && !eb && plain_folder(ca) == plain_folder(cb);
}

bool names_stem(const fs::path& path, const std::string& lower_stem) {
    const std::string name = platform::to_ascii_lower(path.filename().string());
    // The index is in range, because a name that starts with the stem but isn't equal to it is
    // longer. The stem "clip" takes "clip.mp4" but not "clip2.mp4".
    return name == lower_stem || (name.starts_with(lower_stem) && name[lower_stem.size()] == '.');
}

}  // namespace

ListedStems ListedStems::read(const std::optional<fs::path>& list) {
    ListedStems out;
    if (!list) return out;
    auto bytes = model::read_list_bytes(*list);
    if (!bytes) {
        out.unreadable_ = bytes.error().kind != platform::IoErrorKind::NotFound;
        return out;
    }
    auto file = model::read_list_file(*bytes);
    if (!file) {
        out.unreadable_ = true;
        return out;
    }
    for (const model::Item& item : file->items) add_own_paths(item, out.paths_);
    return out;
}

bool ListedStems::holds(const fs::path& folder, std::string_view stem) const {
    if (unreadable_) return true;
    const std::string lower = platform::to_ascii_lower(stem);
    for (const fs::path& path : paths_)
        if (names_stem(path, lower) && same_folder(path.parent_path(), folder)) return true;
    return false;
}

}  // namespace kzo::cli

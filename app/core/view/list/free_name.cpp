/*
 * Finds a name in a folder that no file, claim or other download stands in the way of, adding "
 * (1)", " (2)" and so on until one fits. A search reads the folder once, then tests each candidate
 * against that listing, the claimed paths and the other downloads in the list. The two kinds of
 * search differ only in when another download with the same stem blocks: by its number_at_start
 * flag, or by whether it holds its file. Names are compared in lower case and mostly by stem, so
 * the extension alone does not make a name free.
 */
#include "app/core/view/list/free_name.hpp"

#include <algorithm>
#include <system_error>

#include "engine/naming/file_name.hpp"
#include "engine/naming/fit.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/part/resume_state.hpp"
#include "engine/paths/claims.hpp"
#include "engine/paths/normal_path.hpp"
#include "extract/text_case.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {
namespace {

// Names on disk may be invalid UTF-8, so they are made readable before the case is lowered. Both
// sides of a comparison need this same form.
std::string lower_name_of(std::string_view bytes) {
    return extract::lower_text(platform::lossy_utf8(bytes));
}

// The stem "song" is taken by "song", "song.mp3" and "song.mp3.x", but not by "songs.mp3" or "song
// (1).mp3". Both arguments must already be in lower case.
bool names_stem(std::string_view name, std::string_view lower_stem) {
    return name == lower_stem || (name.size() > lower_stem.size() && name.starts_with(lower_stem) &&
                                  name[lower_stem.size()] == '.');
}

// Folders compared as the path tables compare them, so "dl/" and "/abs/dl" name one folder.
std::filesystem::path folder_key(const std::filesystem::path& folder) {
    std::filesystem::path dir = engine::table_path(folder);
    // A path ending in a separator has an empty file name, and its parent is the same folder
    // without the separator. The root has no relative part and is left alone.
    if (!dir.has_filename() && dir.has_relative_path()) dir = dir.parent_path();
    return dir;
}

std::string dest_stem_lower(const std::filesystem::path& dest) {
    return extract::lower_text(engine::split_extension(platform::lossy_utf8(dest.filename().native())).stem);
}

// The destination is the part file or the side file of `lower_name` (in lower case): a download saved there
// would be overwritten by a download of that name, whatever its state.
bool is_side_file_of(const std::filesystem::path& dest, std::string_view lower_name) {
    const std::string theirs = lower_name_of(dest.filename().native());
    if (!theirs.starts_with(lower_name)) return false;
    const std::string_view rest = std::string_view(theirs).substr(lower_name.size());
    // The whole remainder must equal one of the suffixes; a name that merely begins the same way
    // does not count.
    return std::ranges::find(engine::kSideSuffixes, rest) != engine::kSideSuffixes.end();
}

// The listing and the claims block a stem outright, while a download with the same stem blocks
// only if the given test says so. A download whose destination is a side file of the candidate
// blocks without that test.
template <class Blocks>
bool stem_is_free(const NameSearch& search, std::string_view stem, Blocks blocks) {
    std::string lower = extract::lower_text(stem);
    const std::string lower_whole = extract::lower_text(std::string(stem) + search.extension);
    for (const auto& name : search.listing)
        if (names_stem(name, lower)) return false;
    const engine::PathTables& paths = search.context.paths;
    if (engine::is_file_name_claimed(paths, search.folder / (std::string(stem) + search.extension)))
        return false;
    if (engine::stem_claimed_in_folder(paths, search.folder, stem)) return false;
    std::filesystem::path folder = folder_key(search.folder);
    for (const auto& other : search.context.items) {
        // The download being named must not block its own name, or it would be numbered because of
        // itself.
        if (other.item.id == search.context.naming_id) continue;
        const bool side = is_side_file_of(other.item.dest, lower_whole);
        if (!side && dest_stem_lower(other.item.dest) != lower) continue;
        if (folder_key(other.item.dest.parent_path()) != folder) continue;
        if (side || blocks(other)) return false;
    }
    return true;
}

// The listing less the entries whose names are free all the same: a link to nothing or a loop of links. A
// download there writes by a fresh name and renames, which replaces the link instead of following it.
std::vector<std::string> names_in_use(const std::filesystem::path& folder, const NamingContext& context) {
    // Without a test for free entries, every entry in the folder counts as in use.
    if (!context.is_free) return folder_names(folder);
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder.empty() ? std::filesystem::path(".") : folder, ec);
    // A folder that cannot be opened gives an empty list, and a failed step ends the walk with the
    // names read so far; neither throws.
    for (; !ec && it != std::filesystem::directory_iterator{}; it.increment(ec))
        if (!context.is_free(it->path())) names.push_back(lower_name_of(it->path().filename().native()));
    return names;
}

template <class Free>
std::filesystem::path search_free(const std::filesystem::path& folder, std::string_view name,
                                  const NamingContext& context, Free is_free) {
    engine::NameParts parts = engine::split_extension(name);
    NameSearch search{folder, parts.ext, names_in_use(folder, context), context};
    // The plain name is tried first. If "a.zip" is taken, "a (1).zip" and then "a (2).zip" follow,
    // with the number before the extension.
    if (is_free(search, parts.stem)) return folder / (parts.stem + parts.ext);
    // No bound: every candidate is a new stem, and the tests above only see finitely many names.
    for (std::uint64_t n = 1;; ++n) {
        std::string candidate = parts.stem + " (" + std::to_string(n) + ")";
        if (is_free(search, candidate)) return folder / (candidate + parts.ext);
    }
}

}  // namespace

FolderListing::FolderListing(const std::filesystem::path& folder) {
    std::error_code ec;
    // An empty path means the current folder. A folder that cannot be read leaves the end
    // iterator, so the first call for a name returns none.
    it_ = std::filesystem::directory_iterator(folder.empty() ? std::filesystem::path(".") : folder, ec);
    if (ec) it_ = {};
}

std::optional<std::string> FolderListing::next_entry_name() {
    if (it_ == std::filesystem::directory_iterator{}) return std::nullopt;
    // The name is copied before the step, since the step replaces the entry it is read from.
    std::string name = lower_name_of(it_->path().filename().native());
    std::error_code ec;
    it_.increment(ec);
    if (ec) it_ = {};  // the rest cannot be read: the listing ends here
    return name;
}

std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    FolderListing listing(folder);
    while (auto name = listing.next_entry_name()) names.push_back(std::move(*name));
    return names;
}

bool place_matches(const LiveItem& snapshot) {
    const model::Item& item = snapshot.item;
    const auto& kept = snapshot.memory.kept_part;
    // What memory holds about this very path answers without touching the disk. Otherwise the
    // resume file beside the destination must exist and name the item's own address, so another
    // download's leftovers do not count.
    if (kept && kept->path == item.dest) return kept->has_data;
    auto state = engine::read_resume_state(engine::resume_file_path(item.dest));
    return state && state->url == item.url;
}

// A running or in-use download holds its name whatever the disk says. A complete one holds it only
// while its file exists, so a deleted file gives the name back, and a failed look at the disk
// counts as no file. With no bytes yet, the part's state decides; with some, the name is held.
bool holds_its_file(const LiveItem& snapshot) {
    if (snapshot.memory.running || snapshot.memory.in_use) return true;
    const model::Item& item = snapshot.item;
    if (item.status == model::DownloadStatus::Complete) {
        std::error_code ec;
        return std::filesystem::exists(item.dest, ec);
    }
    if (item.downloaded == 0) return place_matches(snapshot);
    return true;
}

bool name_is_free(const NameSearch& search, std::string_view stem) {
    // Another download marked number_at_start does not reserve its stem here, although files and
    // claims of that name still do.
    return stem_is_free(search, stem, [](const LiveItem& other) { return !other.item.number_at_start; });
}

bool name_is_free_beside(const NameSearch& search, std::string_view stem) {
    // This may look at the disk for another download, but only after its stem and folder have
    // matched.
    return stem_is_free(search, stem, [](const LiveItem& other) { return holds_its_file(other); });
}

std::filesystem::path free_name(const std::filesystem::path& folder, std::string_view name,
                                const NamingContext& context) {
    return search_free(folder, name, context, name_is_free);
}

std::filesystem::path free_name_beside(const std::filesystem::path& folder, std::string_view name,
                                       const NamingContext& context) {
    return search_free(folder, name, context, name_is_free_beside);
}

std::filesystem::path free_name_beside_fitted(const std::filesystem::path& folder, std::string_view name,
                                              const NamingContext& context) {
    // Fitting comes first, so the search numbers the fitted name; if fitting gives nothing, the
    // name is used as it came.
    auto fitted = engine::fit_file_name(folder, name);
    return free_name_beside(folder, fitted ? *fitted : name, context);
}

}  // namespace kzo::app

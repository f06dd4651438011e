/*
 * Answers with the first rule that forbids renaming a download, or with none. rename_blocker sends
 * a download that stands for a folder through folder_rules and the others through file_rules. The
 * folder rules compare paths with save folders and other downloads first and walk the disk last.
 * Paths are compared part by part as written, then in canonical form, so links and ".." do not
 * hide a match. No state is kept between calls; rename_rules_key condenses the list into a number
 * that tells when to ask again.
 */
#include "app/core/jobs/rename_blocker.hpp"

#include <algorithm>
#include <set>
#include <system_error>

#include "app/core/view/categories/categories.hpp"
#include "extract/volume_set.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

constexpr const char* kTorrentShares = "This torrent shares its destination folder";
constexpr const char* kSingleTorrent = "A single-file torrent keeps its name";
constexpr const char* kSplitVolumes = "Split archive volumes keep their names for extraction";
// rename_check_note spells this text and the next one out again, so a change of wording has to be
// made in both places.
constexpr const char* kOutsideFiles = "This folder holds files from outside this download";
constexpr const char* kShared = "This folder is shared with another download or save folder";

// The path rebuilt from its parts: no doubled or trailing separators, no "." parts.
fs::path rebuilt(const fs::path& p) {
    fs::path out;
    for (const auto& part : p) {
        // A trailing separator shows up as an empty last part: "/d//show/./" becomes "/d/show". A
        // ".." stays, because dropping it together with the part before it would be wrong when
        // that part is a link.
        if (part == "." || part.empty()) continue;
        out /= part;
    }
    return out;
}

// Compares whole parts, so "/d/show2" does not start with "/d/show". An empty folder would be a
// prefix of every path; path_within turns empty paths away before it asks.
bool starts_with(const fs::path& path, const fs::path& folder) {
    const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return f == folder.end();
}

// fs::canonical needs the path to exist, so a missing file or folder gives none and the callers
// fall back on the written form.
std::optional<fs::path> canonical_of(const fs::path& p) {
    std::error_code ec;
    auto c = fs::canonical(p, ec);
    if (ec) return std::nullopt;
    return c;
}

// The save folders a download folder must not be: the default one, the categories', the history's and the
// RSS rules', and the user's home, desktop, downloads and documents folders.
std::vector<fs::path> save_folders(const RenameRulesInput& in) {
    std::vector<fs::path> out = {in.default_folder};
    using model::Category;
    for (auto c : {Category::General, Category::Compressed, Category::Documents, Category::Music,
                   Category::Programs, Category::Video, Category::Torrents}) {
        out.push_back(category_folder(in.settings, {c, 0}, in.default_folder));
    }
    // The configured folders also go in as written, whatever category_folder answered for their
    // category above.
    for (const auto& dir : in.settings.category_dirs) {
        if (!dir.second.empty()) out.emplace_back(dir.second);
    }
    for (const auto& custom : in.settings.custom_categories) {
        out.push_back(
            category_folder(in.settings, model::CategoryKind::custom(custom.id), in.default_folder));
        if (custom.folder && !custom.folder->empty()) out.emplace_back(*custom.folder);
    }
    for (const auto& f : in.settings.folder_history) {
        if (!f.empty()) out.emplace_back(f);
    }
    for (const auto& rule : in.rules) {
        if (!rule.folder.empty()) out.emplace_back(rule.folder);
    }
    // The user's own folders: home, desktop, downloads and documents. The other desktop folders (music,
    // pictures, ...) are the user's to fill with downloads and stay free.
    for (const auto& f : {platform::home_folder(), platform::desktop_folder(), platform::downloads_folder(),
                          platform::documents_folder()}) {
        if (f) out.push_back(*f);
    }
    return out;
}

std::optional<std::string> folder_rules(const model::Item& d, const RenameRulesInput& in) {
    const fs::path& folder = d.dest;
    for (const auto& save : save_folders(in)) {
        if (same_folder(folder, save)) return kShared;
    }
    // Looks only for downloads at or below this folder: with "/d/show" asked about, another one at
    // "/d/show/a.mkv" blocks it. The opposite case, this folder inside another download's, is
    // covered by rename_check_note.
    for (const auto& other : in.downloads) {
        if (other.id == d.id) continue;
        if (path_within(other.dest, folder)) return kShared;
        if (other.torrent && path_within(other.torrent->folder, folder)) return kShared;
        if (other.remote && path_within(other.remote->folder, folder)) return kShared;
    }
    if (d.preexisting_folder) return kOutsideFiles;
    // A record of written files settles the matter alone, and the torrent's own list is asked for
    // only without one. When that list is unknown too, this rule lets the folder pass.
    if (d.written_files) {
        if (holds_outside_files(folder, *d.written_files)) return kOutsideFiles;
    } else if (d.torrent && d.torrent->folder == folder && in.torrent_files) {
        std::error_code ec;
        if (fs::is_directory(folder, ec)) {
            const auto own = in.torrent_files(d);
            if (own && holds_outside_files(folder, *own)) return kOutsideFiles;
        }
    }
    return std::nullopt;
}

std::optional<std::string> file_rules(const model::Item& d, const RenameRulesInput& in) {
    const fs::path folder = d.dest.parent_path();
    if (is_split_volume(d.id, d.file_name, folder, in.downloads)) return kSplitVolumes;
    const auto last = d.dest.filename().string();
    // The name on disk can differ from the recorded file_name, and either of them may be the one
    // that ties the file to its set.
    if (!last.empty() && last != d.file_name && is_split_volume(d.id, last, folder, in.downloads)) {
        return kSplitVolumes;
    }
    if (d.torrent) return kSingleTorrent;
    return std::nullopt;
}

// Every folder between an own file and the root.
std::set<fs::path> folders_on_the_way(const fs::path& root, const std::set<fs::path>& own) {
    // With root "/d/show" and an own file "/d/show/s1/e1/a.mkv", this yields the root, "s1/e1" and
    // "s1" below it. The climb stops at a folder already in the set, whose parents were added
    // before, and an own file outside the root adds nothing.
    std::set<fs::path> on_way = {root};
    for (const auto& f : own) {
        for (fs::path up = f.parent_path(); starts_with(up, root) && !on_way.contains(up);
             up = up.parent_path()) {
            on_way.insert(up);
            if (up == root || !up.has_relative_path()) break;
        }
    }
    return on_way;
}

// Both the own files and the entries found on disk go through this, so they meet in one form even
// when a link lies on the way. An own file that is gone keeps its written path as key and matches
// no entry.
fs::path key_of(const fs::path& p) {
    return canonical_of(p).value_or(rebuilt(p));
}

bool lower_equal(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Folds only A to Z, independent of the locale; other bytes, such as those of accented
        // UTF-8 letters, must be identical.
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

bool is_split_volume(const std::string& name, const fs::path& folder, std::span<const ListedName> others) {
    if (extract::zip_span_name(name)) return true;
    const auto volume = extract::volume_names(name);
    if (!volume) return false;
    // Only number 1 of the old RAR scheme, a plain "<base>.rar", is in doubt, since a complete
    // archive has the same name. The rest is a volume by its name alone.
    if (volume->scheme != extract::VolumeScheme::RarOld || volume->number != 1) return true;
    for (const ListedName& other : others) {
        if (other.dest.parent_path() != folder) continue;
        const auto v = extract::volume_names(other.file_name);
        if (v && v->scheme == extract::VolumeScheme::RarOld && v->number >= 2 &&
            lower_equal(v->base, volume->base))
            return true;
    }
    std::error_code ec;
    // Finds continuations that belong to no listed download: for "Show.rar" a file "show.R00" is
    // enough. A folder that cannot be opened sets ec, so the loop does not run and the name counts
    // as no volume.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (lower_equal(it->path().filename().string(), volume->base + ".r00")) return true;
    }
    return false;
}

std::optional<std::string> rename_blocker(const model::Item& download, const RenameRulesInput& input) {
    // Has to come before names_a_folder, which also says yes when the torrent's folder is its
    // destination and would lead to the folder rules instead.
    if (download.torrent && !download.torrent->create_subfolder &&
        download.torrent->folder == download.dest) {
        return kTorrentShares;
    }
    return names_a_folder(download) ? folder_rules(download, input) : file_rules(download, input);
}

// The record is asked before the disk, so a gallery, a ZIP pick or a torrent's own folder counts
// as a folder even before it has been created.
bool names_a_folder(const model::Item& d) {
    if (d.gallery || d.zip) return true;
    if (d.torrent && d.torrent->folder == d.dest) return true;
    return platform::is_folder(d.dest);
}

bool same_folder(const fs::path& a, const fs::path& b) {
    const fs::path x = rebuilt(a), y = rebuilt(b);
    if (x.empty() || y.empty()) return false;
    // Equal spelling is enough without touching the disk, so two missing folders can match; the
    // canonical comparison needs both to exist.
    if (x == y) return true;
    const auto cx = canonical_of(x), cy = canonical_of(y);
    return cx && cy && *cx == *cy;
}

bool path_within(const fs::path& path, const fs::path& folder) {
    const fs::path p = rebuilt(path), f = rebuilt(folder);
    if (p.empty() || f.empty()) return false;
    if (starts_with(p, f) || same_folder(p, f)) return true;
    // Only the folder has to exist from here on. The path may be the target of a download that has
    // not written anything yet.
    const auto cf = canonical_of(f);
    if (!cf) return false;
    return starts_with(platform::lenient_canonical_path(p), *cf);
}

bool is_split_volume(std::uint64_t id, const std::string& name, const fs::path& folder,
                     std::span<const model::Item> downloads) {
    std::vector<ListedName> others;
    for (const auto& other : downloads)
        if (other.id != id) others.push_back({other.dest, other.file_name});
    return is_split_volume(name, folder, others);
}

bool holds_outside_files(const fs::path& folder, std::span<const fs::path> own) {
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() == fs::file_type::not_found || ec) return false;
    const fs::path root = key_of(folder);
    std::set<fs::path> own_keys;
    for (const auto& f : own) own_keys.insert(key_of(f));
    const auto on_way = folders_on_the_way(root, own_keys);
    // An explicit stack replaces recursion; a folder is pushed only when it lies on the way to an
    // own file, so the walk ends at the first foreign entry.
    std::vector<fs::path> stack = {root};
    while (!stack.empty()) {
        const fs::path dir = stack.back();
        stack.pop_back();
        fs::directory_iterator it(dir, ec);
        // A folder that vanished since it was pushed holds nothing, while one that is still there
        // but cannot be opened counts as holding foreign files.
        if (ec) return platform::is_folder(dir);
        for (fs::directory_iterator end; it != end; it.increment(ec)) {
            if (ec) return true;
            // The link itself is looked at, not its target: a link to a folder is not descended
            // into, which keeps the walk inside the root and free of cycles.
            const auto status = it->symlink_status(ec);
            if (ec) return true;
            const fs::path entry = key_of(it->path());
            if (status.type() == fs::file_type::directory) {
                // Even an empty subfolder counts as foreign when no own file lies below it.
                if (!on_way.contains(entry)) return true;
                stack.push_back(entry);
            } else if (!own_keys.contains(entry)) {
                return true;
            }
        }
        // A failed increment leaves the iterator equal to the end, so the loop stops as if the
        // folder had been read through; only ec tells the two apart.
        if (ec) return true;
    }
    return false;
}

std::uint64_t rename_rules_key(std::span<const model::Item> downloads) {
    // FNV-1a over the fields the rules read.
    std::uint64_t h = 1469598103934665603ull;
    const auto mix = [&](std::string_view bytes) {
        for (const unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
        // Without an end mark the fields "ab", "c" and "a", "bc" would feed the same bytes and
        // give the same key.
        h = (h ^ 0xFF) * 1099511628211ull;  // ends each field
    };
    for (const auto& d : downloads) {
        mix(std::to_string(d.id));
        mix(d.dest.string());
        mix(d.file_name);
        // Only the step to or from Complete changes the key; moves between other states do not
        // cause a new question.
        mix(d.status == model::DownloadStatus::Complete ? "c" : "-");
        mix(std::string(d.gallery ? "g" : "-") + (d.zip ? "z" : "-") + (d.preexisting_folder ? "p" : "-"));
        if (d.torrent) {
            mix(d.torrent->folder.string());
            if (d.torrent->files) {
                for (auto f : *d.torrent->files) mix(std::to_string(f));
            }
        }
        if (d.remote) mix(d.remote->folder.string());
        if (d.written_files) {
            for (const auto& w : *d.written_files) mix(w.string());
        }
    }
    return h;
}

}  // namespace kzo::app

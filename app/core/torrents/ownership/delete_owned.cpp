/*
 * Goes through a download's ownership record under that record's lock and deletes each listed file
 * that passes every check; a file that fails one and still exists is reported as kept. Files come
 * first, then the folders, since a folder can go only once it is empty, and the record itself
 * last. An early stop returns before that point, so the record stays on the disk. Paths are
 * rebuilt from the request's folder and the record, and the identity noted there decides whether
 * the file or folder now at a path is still the one that was made.
 */
#include "app/core/torrents/ownership/delete_owned.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "torrent/names.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeptNamed = 8;

// Compares paths by text alone, without the disk. Ignoring ASCII case can make two different files
// look the same, such as "Movie.mkv" and "movie.mkv"; the result is then a file kept, not one
// deleted.
std::string path_key(const fs::path& path) {
    return platform::to_ascii_lower(platform::lossy_utf8(path.lexically_normal().string()));
}

// A name that shares its data with another stays: deleting it would not take the data away either.
bool single_link(const fs::path& path) {
    struct stat st {};
    // lstat doesn't follow a symbolic link, so a link fails the regular-file test. A path that
    // can't be examined fails too and isn't deleted.
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1;
}

void delete_folders(const PrepareRequest& request, const Ledger& ledger) {
    std::vector<Receipt> folders = ledger.directories;
    // The deepest first, the torrent's folder last.
    std::ranges::sort(folders,
                      [](const Receipt& a, const Receipt& b) { return a.path.size() > b.path.size(); });
    for (const Receipt& folder : folders) {
        if (!folder.path.empty() && !torrent::check_torrent_path(folder.path)) continue;
        const fs::path full = folder.path.empty() ? request.root : request.root / claim_path(folder.path);
        auto now = platform::file_identity(full);
        // rmdir refuses a folder that isn't empty, so a kept file also keeps its folders; that
        // refusal is expected and ignored. The identity test spares a folder that was replaced by
        // another of the same name.
        if (now && *now == folder.identity) (void)::rmdir(full.c_str());
    }
}

}  // namespace

DeletionReport delete_owned_files(const PrepareRequest& request, const std::vector<fs::path>& claimed) {
    DeletionReport report;
    // The local pointer is declared before the guard, so the mutex outlives the lock held on it.
    std::shared_ptr<std::mutex> lock = ownership_lock(request.ownership.token);
    std::lock_guard hold(*lock);
    auto ledger = read_ownership(request.ownership, request.torrents_folder);
    if (!ledger) {
        report.stopped = record_failure(ledger.error());
        return report;
    }
    std::set<std::string> others;
    for (const fs::path& path : claimed) others.insert(path_key(path));
    std::set<std::uint64_t> keep(ledger->protected_files.begin(), ledger->protected_files.end());
    // Files the user allowed to be used are held back by index, together with the protected ones.
    for (const Receipt& r : ledger->consented) keep.insert(r.index);
    for (const Receipt& made : ledger->files) {
        if (!torrent::check_torrent_path(made.path)) {
            // Stops at the first bad path. Files handled before it stay in the report as deleted
            // or kept.
            report.stopped =
                engine::RunError::Message{"The torrent ownership record contains an unsafe path", {}};
            return report;
        }
        const fs::path full = claim_full_path(request, {made.index, claim_path(made.path)});
        if (keep.contains(made.index) || others.contains(path_key(full)) || !single_link(full)) {
            std::error_code ec;
            // symlink_status looks at the link itself, so a link with a missing target is still
            // reported. A file that is already gone appears in neither list.
            if (fs::symlink_status(full, ec).type() != fs::file_type::not_found) report.kept.push_back(full);
            continue;
        }
        // A false result and an error are treated alike: the file is reported as kept.
        auto deleted = platform::delete_if_same_file(full, made.identity);
        if (deleted && *deleted)
            report.deleted.push_back(full);
        else
            report.kept.push_back(full);
    }
    // The loop above sees only files the record lists as made. This one adds the download's other
    // files that exist, so the user learns of them too.
    for (const model::Claim& claim : request.ownership.files) {
        const bool made =
            std::ranges::any_of(ledger->files, [&](const Receipt& r) { return r.index == claim.index; });
        const fs::path full = claim_full_path(request, claim);
        std::error_code ec;
        if (!made && fs::symlink_status(full, ec).type() != fs::file_type::not_found)
            report.kept.push_back(full);
    }
    delete_folders(request, *ledger);
    std::error_code ec;
    fs::remove(ownership_record_path(request.torrents_folder, request.ownership.token), ec);
    return report;
}

std::string kept_files_text(std::string_view name, const std::vector<fs::path>& kept) {
    std::string text =
        i18n::format_named(
            i18n::translate("{file}: these files stayed on the disk, because KZO didn't create "
                            "them or another download uses them:"),
            {{"file", i18n::isolate_text(U'\u2068', name)}}) +
        "\n\n";
    for (std::size_t i = 0; i < kept.size() && i < kKeptNamed; ++i)
        text += i18n::isolate_text(U'\u2068', platform::lossy_utf8(kept[i].string())) + "\n";
    // With ten files kept, eight are named and the last line counts 2 more; with exactly eight
    // there is no such line.
    if (kept.size() > kKeptNamed)
        text += i18n::plural_text(kept.size() - kKeptNamed, "And {n} other file.", "And {n} other files.");
    return text;
}

}  // namespace kzo::app

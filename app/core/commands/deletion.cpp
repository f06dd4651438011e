#include "app/core/commands/deletion.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <thread>

#include "app/core/view/jobs/job_failure.hpp"
#include "engine/naming/suffixes.hpp"
#include "engine/paths/inside.hpp"
#include "engine/paths/saving.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/opened_folder.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::deleter";
constexpr std::string_view kOutsideNow = "its folder leads outside the app's download folders now";

// Each download's file, or its name when it has no place yet.
std::vector<fs::path> request_places(const std::vector<DeleteEntry>& entries) {
    std::vector<fs::path> places;
    for (const DeleteEntry& entry : entries)
        places.push_back(entry.dest.empty() ? fs::path(entry.file_name) : entry.dest);
    return places;
}

// A request whose work threw said nothing itself: each of its downloads' files is told as one that could
// not be deleted, the way the request tells its own failures.
std::vector<DeletionFailure> unanswered(const std::vector<fs::path>& places) {
    const JobFailure failure = CatalogueText{kNoDiskAnswer};
    log::warn(kLogTarget, "delete: " + job_failure_log_text(failure) + "; the files of " +
                              std::to_string(places.size()) + " download(s) may be left, the first at " +
                              places.front().string());
    const platform::IoError ended{platform::IoErrorKind::Other, job_failure_text(failure), 0};
    std::vector<DeletionFailure> failures;
    for (const fs::path& place : places) failures.push_back({place, ended});
    return failures;
}

fs::path normal(const fs::path& path) {
    return path.lexically_normal();
}

// A path as a torrent's removal compares it: ASCII letters folded.
std::string folded_key(const std::string& path) {
    return platform::to_ascii_lower(platform::lossy_utf8(path));
}

// Inside `folder` (or one of its subfolders), with no way out through "..".
bool lies_inside(const fs::path& path, const fs::path& folder) {
    if (!path.is_absolute() || folder.empty()) return false;
    fs::path rel = normal(path).lexically_relative(normal(folder));
    if (rel.empty() || rel == ".") return false;
    return *rel.begin() != "..";
}

// Once no download saves to the entry's place, its name held while its files go: its own claim, or one
// taken when the holder gave the name back within the patience. False: another download keeps it.
bool hold_name(DeleteEntry& entry) {
    if (!entry.tables || entry.dest.empty()) return true;
    // Its own claim too: its run may still be writing the file as it ends.
    engine::wait_while_path_saving(*entry.tables, entry.dest);
    if (entry.claim) return true;
    const auto until = std::chrono::steady_clock::now() + kDeleteClaimPatience;
    for (;;) {
        entry.claim = engine::claim_file_name(*entry.tables, entry.dest);
        if (entry.claim) return true;
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(kDeleteClaimRetry);
    }
    log::warn(kLogTarget, "delete: another download is saving as " + entry.dest.string() +
                              " now; the deleted one's files stay");
    return false;
}

// Only the download's own file is told: what becomes of its side files is not the user's concern.
void fail_target(const DeleteEntry& entry, const fs::path& path, platform::IoError error,
                 std::vector<DeletionFailure>& failures) {
    if (!entry.complete || path != normal(entry.dest)) return;
    failures.push_back({path, std::move(error), entry.file_name});
}

void keep_outside(const DeleteEntry& entry, const fs::path& path, std::vector<DeletionFailure>& failures) {
    if (!platform::path_present(path)) return;
    log::warn(kLogTarget,
              "delete: " + path.string() + " kept: its folder leads outside the download folders now");
    fail_target(entry, path, platform::IoError::because(platform::IoErrorKind::PermissionDenied, kOutsideNow),
                failures);
}

// The folder of `rel` (a path below `top`), each subfolder opened the way `top` was.
platform::IoResult<platform::OpenedFolder> subfolder(const platform::OpenedFolder& top, const fs::path& rel) {
    auto at = top.folder(rel.begin()->string());
    for (auto part = std::next(rel.begin()); at && std::next(part) != rel.end(); ++part)
        at = at->folder(part->string());
    return at;
}

// Removes a file of the entry through its folder (or that folder's subfolder), opened already.
void remove_in(const DeleteEntry& entry, const platform::OpenedFolder& top, const fs::path& path,
               const RemoveFile& remove, std::vector<DeletionFailure>& failures) {
    const fs::path rel = path.lexically_relative(top.path());
    if (rel.empty() || *rel.begin() == "..") return;
    const std::string name = rel.filename().string();
    std::optional<platform::OpenedFolder> sub;
    if (rel.has_parent_path()) {
        auto opened = subfolder(top, rel);
        if (!opened) {
            if (platform::OpenedFolder::is_link_on_the_way(opened.error()))
                keep_outside(entry, path, failures);
            return;
        }
        sub = std::move(*opened);
    }
    const platform::OpenedFolder& in = sub ? *sub : top;
    const fs::file_type type = in.type_of(name);
    if (type == fs::file_type::not_found || type == fs::file_type::directory ||
        type == fs::file_type::unknown)
        return;
    if (auto error = remove(FileToRemove{in, name, path}))
        fail_target(entry, path, std::move(*error), failures);
}

// Checked now, not when the download was added: its folder may be a link by now. Opened once, so a link
// swapped in after the check leads none of the removals elsewhere.
void remove_entry_files(const DeleteEntry& entry, const RemoveFile& remove,
                        std::vector<DeletionFailure>& failures) {
    const std::vector<fs::path> files = entry_files(entry);
    if (files.empty()) return;
    auto folder = engine::open_folder_inside(entry.roots, normal(entry.dest.parent_path()));
    if (!folder) {
        // A folder that is not there holds nothing to delete.
        if (folder.error().get<engine::fail::OutsideFolders>())
            for (const fs::path& path : files) keep_outside(entry, path, failures);
        return;
    }
    for (const fs::path& path : files) remove_in(entry, *folder, path, remove, failures);
}

void add_own_files(const model::Item& item, std::vector<fs::path>& out) {
    if (!item.dest.empty()) {
        out.push_back(normal(item.dest));
        out.push_back(normal(engine::part_file_path(item.dest)));
        out.push_back(normal(engine::resume_file_path(item.dest)));
    }
    if (item.written_files)
        for (const fs::path& p : *item.written_files) out.push_back(normal(p));
    if (item.video) {
        for (const fs::path& p : item.video->parts) out.push_back(normal(p));
        for (const fs::path& p : item.video->chapter_files) out.push_back(normal(p));
    }
}

// The paths an entry would remove, in order, without repeats, before what it keeps.
std::vector<fs::path> entry_candidates(const DeleteEntry& entry) {
    std::vector<fs::path> out;
    std::set<fs::path> seen;
    auto add = [&](const fs::path& p) {
        fs::path n = normal(p);
        if (n.empty() || !seen.insert(n).second) return;
        out.push_back(std::move(n));
    };
    // The side file, the part file, the other files, and the download's own file last.
    if (!entry.dest.empty()) {
        add(engine::resume_file_path(entry.dest));
        add(engine::part_file_path(entry.dest));
        if (entry.complete) seen.insert(normal(entry.dest));
    }
    for (const fs::path& p : entry.recorded) add(p);
    if (!entry.dest.empty() && entry.complete) out.push_back(normal(entry.dest));
    return out;
}

}  // namespace

DeleteEntry new_delete_entry(const engine::PathTables& paths, const model::Item& item,
                             const std::optional<DownloadFolders>& folders, const model::Settings* settings) {
    DeleteEntry entry;
    if (folders && settings) {
        // An assistant's folder is held to the download folders file by file when the deleter runs.
        if (auto refused = item_place_refusal(item, false, *folders, *settings))
            entry.refused = place_refusal_text(*refused);
        if (item.assistant) entry.roots = download_roots(*folders, *settings);
    }
    entry.file_name = item.file_name;
    // A magnet still waiting for its file list has made no file: what lies at its name is another's.
    if (!item.torrent && !item.remote && model::is_magnet(item.url)) return entry;
    entry.dest = item.dest;
    entry.complete = item.status == model::DownloadStatus::Complete;
    fs::path folder = item.dest.parent_path();
    auto record = [&](const fs::path& p) {
        // A list file is outside input: a recorded path outside the download's folder is not believed.
        if (lies_inside(p, folder)) entry.recorded.push_back(normal(p));
    };
    if (item.written_files)
        for (const fs::path& p : *item.written_files) record(p);
    if (item.video) {
        for (const fs::path& p : item.video->parts) record(p);
        for (const fs::path& p : item.video->chapter_files) record(p);
    }
    if (!item.dest.empty()) {
        entry.claim = engine::claim_file_name(paths, item.dest);
        entry.tables = paths;
    }
    return entry;
}

OwnedFiles::OwnedFiles(std::span<const model::Item> items,
                       const std::function<bool(const model::Item&)>& counted) {
    std::vector<fs::path> files;
    for (const model::Item& item : items) {
        if (!counted(item)) continue;
        ++downloads_;
        files.clear();
        add_own_files(item, files);
        for (fs::path& file : files) exact_.insert(std::move(file).native());
    }
}

bool OwnedFiles::owns(const fs::path& path) const {
    return exact_.contains(normal(path).native());
}

std::vector<fs::path> OwnedFiles::kept_of(const DeleteEntry& entry) const {
    std::vector<fs::path> kept;
    if (exact_.empty()) return kept;
    for (fs::path& file : entry_candidates(entry))
        if (owns(file)) kept.push_back(std::move(file));
    return kept;
}

std::vector<fs::path> OwnedFiles::inside(const fs::path& folder, const fs::path& file) const {
    if (!folded_) {
        folded_.emplace();
        folded_->reserve(exact_.size());
        for (const std::string& path : exact_) folded_->emplace_back(folded_key(path), fs::path(path));
        std::ranges::sort(*folded_);
    }
    std::vector<fs::path> out;
    auto take_from = [&](const std::string& prefix, bool whole) {
        auto at = std::ranges::lower_bound(*folded_, prefix, {}, &std::pair<std::string, fs::path>::first);
        for (; at != folded_->end() && (whole ? at->first == prefix : at->first.starts_with(prefix)); ++at)
            out.push_back(at->second);
    };
    if (!folder.empty()) {
        std::string prefix = folded_key(normal(folder).native());
        if (!prefix.ends_with('/')) prefix.push_back('/');
        take_from(prefix, false);
    }
    if (!file.empty()) take_from(folded_key(normal(file).native()), true);
    return out;
}

std::vector<fs::path> kept_for_others(const DeleteEntry& entry, std::span<const model::Item> items,
                                      std::uint64_t id) {
    const OwnedFiles others(items, [id](const model::Item& item) { return item.id != id; });
    return others.kept_of(entry);
}

std::vector<fs::path> entry_files(const DeleteEntry& entry) {
    std::set<fs::path> keep;
    for (const fs::path& p : entry.keep) keep.insert(normal(p));
    std::vector<fs::path> out = entry_candidates(entry);
    std::erase_if(out, [&](const fs::path& p) { return keep.contains(p); });
    return out;
}

std::vector<DeletionFailure> run_delete_request(std::vector<DeleteEntry>& entries, const RemoveFile& remove) {
    std::vector<DeletionFailure> failures;
    for (DeleteEntry& entry : entries) {
        if (!entry.refused && !hold_name(entry)) {
            entry.busy.reset();
            continue;
        }
        if (entry.refused) {
            log::warn(kLogTarget,
                      "delete: nothing of " + entry.dest.string() + " deleted: its place is refused");
            failures.push_back({entry.dest,
                                platform::IoError(platform::IoErrorKind::InvalidInput, *entry.refused),
                                entry.file_name});
        }
        if (!entry.refused) remove_entry_files(entry, remove, failures);
        entry.claim.reset();
        entry.busy.reset();
    }
    return failures;
}

void request_file_delete(const Store& store, const std::shared_ptr<SystemPort>& system, const Tell& tell,
                         std::vector<DeleteEntry> entries) {
    if (entries.empty()) return;
    ++store.commands.next_delete_request;
    const std::size_t downloads = entries.size();
    // Shared, so the batch stays copyable while the entries (and their name claims) are owned once.
    auto owned = std::make_shared<std::vector<DeleteEntry>>(std::move(entries));
    // The batch holds the port and not the object, which may be gone before it runs.
    std::weak_ptr<AppFace> face = tell.face;
    store.jobs.deleter->delete_files(downloads, [owned, system, face] {
        const std::vector<fs::path> places = request_places(*owned);
        std::vector<DeletionFailure> failures;
        try {
            failures = run_delete_request(
                *owned, [&system](const FileToRemove& file) { return system->remove_file(file); });
        } catch (...) {
            failures = unanswered(places);
        }
        owned->clear();
        if (!failures.empty()) system->report_deletion_failures(face.lock().get(), failures);
    });
}

}  // namespace kzo::app

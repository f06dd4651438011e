/*
 * Opens or makes the files a torrent claims and brings its ownership record up to date.
 * prepare_torrent_files holds the token's lock throughout, loads the record into a Work, and lets
 * sort_claims settle what is already on disk. Missing files are made only if no wanted file still
 * needs the user's permission. What was touched or made gathers in the Work and is merged into the
 * record at the end, even when the preparation stopped early, so files already made are not
 * forgotten.
 */
#include "app/core/torrents/ownership/prepare_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>

#include "app/core/torrents/torrent_claims.hpp"
#include "engine/paths/inside.hpp"
#include "i18n/message_format.hpp"
#include "platform/text/text.hpp"
#include "torrent/names.hpp"

namespace kzo::app {

namespace fs = std::filesystem;
using platform::IoError;
using platform::IoErrorKind;

namespace {

std::string_view refused_source(PathRefused refused) {
    switch (refused) {
        case PathRefused::OutsideDestination:
            return "A torrent file's folder points outside its destination";
        case PathRefused::InvalidFolder:
            return "The output folder is invalid";
        case PathRefused::UnsafePath:
            // Falls to the text after the switch.
            break;
    }
    return "The torrent ownership record contains an unsafe path";
}

PrepareFailure as_prepare_failure(const RecordFailure& failure) {
    return std::visit([](const auto& cause) { return PrepareFailure(cause); }, failure);
}

// The path with its existing part made canonical, as text to compare.
std::string folder_key(const fs::path& path) {
    std::error_code ec;
    fs::path key = fs::weakly_canonical(path, ec);
    // If the path cannot be resolved, it is compared as given. The key drops ASCII case and may
    // replace invalid text, so it serves for comparing, not for opening.
    return platform::to_ascii_lower(platform::lossy_utf8((ec ? path : key).lexically_normal().string()));
}

bool inside(const std::string& key, const std::string& root) {
    // The separator test keeps look-alike names out: with root "/a/b", "/a/b/c" is inside and
    // "/a/bc" is not. A root ending in a slash, such as "/", needs no such test. A key that starts
    // with the root but differs from it is longer, so the index is in range.
    return key == root || (key.starts_with(root) && (root.ends_with('/') || key[root.size()] == '/'));
}

// What one preparation keeps while it runs.
struct Work {
    Work(const PrepareRequest& r, Ledger l) : request(r), ledger(std::move(l)) {}
    // Held by reference, as are the claims in to_create, so the request must outlive the Work.
    const PrepareRequest& request;
    Ledger ledger;
    std::string root_key;
    // The download folders it is held to, resolved once at its start: each folder it opens is held to them.
    std::optional<std::vector<fs::path>> roots;
    // False for exactly one claim, which may lie at its own path instead of under the root; the
    // checks against root_key are then left out.
    bool multi = true;
    // Identities from the made and the allowed receipts, by claim index. A file on disk that
    // matches one is opened without asking.
    std::map<std::uint64_t, std::vector<platform::FileIdentity>> known;
    // Claims whose old receipts record() drops before it adds the new ones.
    std::set<std::uint64_t> touched;
    std::vector<Receipt> new_files, new_consented, new_directories;
    std::vector<std::uint64_t> new_protected;
    // Keys by parent folder, so many files in one folder resolve it once. An entry goes stale when
    // the folder is made, and create_missing then erases it.
    std::map<std::string, std::string> parent_keys;
    torrent::PreparedFiles out;
    // Wanted files found on disk that no receipt knows; they stay open here until the user is
    // asked.
    std::vector<torrent::PreparedFile> foreign;
    std::vector<const model::Claim*> to_create;

    // A request without a stop flag cannot be stopped.
    bool stopped() const { return request.stop && request.stop->load(); }

    const std::string& parent_key(const fs::path& full) {
        const std::string parent = full.parent_path().string();
        auto found = parent_keys.find(parent);
        if (found == parent_keys.end())
            found = parent_keys.emplace(parent, folder_key(full.parent_path())).first;
        return found->second;
    }
    bool selected(std::uint64_t index) const {
        // No selection means every file is wanted.
        return !request.selected || std::ranges::find(*request.selected, index) != request.selected->end();
    }
    void protect(std::uint64_t index) {
        // Looks in both the record and the additions, so an index is not entered twice.
        if (std::ranges::find(ledger.protected_files, index) == ledger.protected_files.end() &&
            std::ranges::find(new_protected, index) == new_protected.end())
            new_protected.push_back(index);
    }
    void keep(torrent::PreparedFile file, std::optional<platform::FileIdentity> identity) {
        // A file without an identity stays open whatever the limit, because it could not be
        // recognised if opened again later. Only the others count against kOpenFilesKept: with 10
        // files open, 3 of them unidentified, the count is 7. Past the limit, just the index and
        // path are handed on.
        if (!identity) {
            out.unidentified.push_back(file.index);
            out.files.push_back(std::move(file));
        } else if (out.files.size() - out.unidentified.size() >= kOpenFilesKept) {
            out.closed.push_back({file.index, file.path});
        } else {
            out.files.push_back(std::move(file));
        }
    }
};

// The torrent's folder leads outside the download folders it is held to.
PrepareFailure outside_failure(const Work& work) {
    return engine::DownloadFailure(
        engine::DiskFailure(engine::fail::OutsideFolders{work.request.root.string()}));
}

// The folder `full` names, opened as it resolves now. Held to the download folders, it must lie in one:
// what is made or opened in it then lands in the folder checked, whatever link is swapped in meanwhile.
std::expected<torrent::FileHandle, PrepareFailure> open_parent(const fs::path& full, const Work& work) {
    // A bare name such as "a.bin" has no parent, so the current folder is used.
    const fs::path path = full.has_parent_path() ? full.parent_path() : fs::path(".");
    // O_PATH needs no read permission on the folder, yet the descriptor still serves openat,
    // mkdirat and the path check below.
    torrent::FileHandle folder(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return platform::last_os_error();
    if (work.roots) {
        auto real = platform::descriptor_path(folder.fd());
        // A folder whose real path cannot be read counts as outside.
        if (!real || !engine::lies_inside(*real, *work.roots)) return std::unexpected(outside_failure(work));
    }
    return folder;
}

std::expected<torrent::FileHandle, PrepareFailure> open_in_folder(const fs::path& full, bool create,
                                                                  const Work& work,
                                                                  const std::string& parent) {
    auto folder = open_parent(full, work);
    if (!folder) return std::unexpected(std::move(folder.error()));
    // O_NOFOLLOW refuses a link in the last part of the path. O_EXCL makes creation fail if the
    // name exists in any form, so a file that appeared meanwhile is never taken for one just made.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0);
    torrent::FileHandle file(::openat(folder->fd(), full.filename().c_str(), flags, 0644));
    if (!file) return platform::last_os_error();
    struct stat st {};
    // Asked of the open descriptor, so the answer is about the file opened and not about whatever
    // the name leads to by now.
    if (::fstat(file.fd(), &st) != 0) return platform::last_os_error();
    if (!S_ISREG(st.st_mode)) return std::unexpected(IoError::make(IoErrorKind::InvalidInput, full.string()));
    // The name may have led elsewhere on the way: the final path must still lie in the folder.
    auto final_path = platform::descriptor_path(file.fd());
    if (work.multi && (!final_path || !inside(folder_key(final_path->parent_path()), work.root_key)))
        return std::unexpected(PathRefused::OutsideDestination);
    (void)parent;
    return file;
}

// A file this program made that is no longer wanted and holds no byte goes, so a file left out never lies
// empty on disk; one the user allowed, or one with bytes, stays.
bool drop_empty_unwanted(Work& work, std::uint64_t index, const fs::path& full,
                         const torrent::PreparedFile& file, const platform::FileIdentity& identity) {
    if (work.selected(index)) return false;
    // Index and identity must both match one receipt of a made file; a receipt under consented is
    // not enough.
    const bool made = std::ranges::any_of(
        work.ledger.files, [&](const Receipt& r) { return r.index == index && r.identity == identity; });
    struct stat st {};
    if (!made || ::fstat(file.handle.fd(), &st) != 0 || st.st_size != 0) return false;
    // The name must still lead to the file checked.
    const auto now = platform::file_identity(full);
    if (!now || !(*now == identity) || ::unlink(full.c_str()) != 0) return false;
    // Touched with no new receipt, so record() removes the old one along with the file.
    work.touched.insert(index);
    work.out.skipped.push_back(static_cast<int>(index));
    return true;
}

// A stop of the start: thousands of files are not made or opened while the program waits to end.
IoError stopped_failure() {
    return IoError::make(IoErrorKind::Interrupted, "the start was stopped");
}

// Step through every claim: allowed files are kept, missing ones wait to be made, others are foreign.
std::optional<PrepareFailure> sort_claims(Work& work,
                                          std::map<std::uint64_t, torrent::PreparedFile>& consented) {
    for (const model::Claim& claim : work.request.ownership.files) {
        if (work.stopped()) return stopped_failure();
        const fs::path full = claim_full_path(work.request, claim);
        // Taking the entry out leaves in the map just the files that no claim matched, which the
        // check after the loop refuses.
        if (auto given = consented.extract(claim.index)) {
            torrent::PreparedFile file = std::move(given.mapped());
            if (file.path != full) return IoError::make(IoErrorKind::InvalidInput, full.string());
            // The user allowed this file but the program did not make it, so it is listed as there
            // before.
            work.protect(claim.index);
            work.touched.insert(claim.index);
            auto identity = platform::descriptor_identity(file.handle.fd());
            // With this receipt the next start finds the file among the known ones and does not
            // ask again.
            if (identity) work.new_consented.push_back({claim.path.generic_string(), claim.index, *identity});
            work.keep(std::move(file), identity ? std::optional(*identity) : std::nullopt);
            continue;
        }
        struct stat st {};
        // lstat looks at a link itself, so a link fails the regular file test below instead of
        // being followed.
        if (::lstat(full.c_str(), &st) != 0) {
            // Only ENOENT means the file is missing; after another error, such as a denied folder,
            // its state is unknown and the start stops.
            if (errno != ENOENT) return IoError::from_errno(errno);
            if (work.selected(claim.index))
                work.to_create.push_back(&claim);
            else
                work.out.skipped.push_back(static_cast<int>(claim.index));
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            // A folder or link in the place of a wanted file stops the start; an unwanted one is
            // left alone.
            if (work.selected(claim.index)) return IoError::make(IoErrorKind::InvalidInput, full.string());
            work.out.skipped.push_back(static_cast<int>(claim.index));
            continue;
        }
        const std::string& parent = work.parent_key(full);
        // Checked before opening, so a file reached through a link out of the torrent's folder is
        // not opened at all.
        if (work.multi && !inside(parent, work.root_key)) return PathRefused::OutsideDestination;
        auto file = open_in_folder(full, false, work, parent);
        if (!file) return std::move(file.error());
        auto identity = platform::descriptor_identity(file->fd());
        // An index without receipts gets an empty list here, so nothing matches and the file
        // counts as unknown.
        const auto& ids = work.known[claim.index];
        torrent::PreparedFile prepared{static_cast<int>(claim.index), full, std::move(*file)};
        if (identity && std::ranges::find(ids, *identity) != ids.end()) {
            if (drop_empty_unwanted(work, claim.index, full, prepared, *identity)) continue;
            work.keep(std::move(prepared), *identity);
        } else if (work.selected(claim.index))
            work.foreign.push_back(std::move(prepared));
        else
            work.out.skipped.push_back(static_cast<int>(claim.index));
    }
    if (!consented.empty())
        return IoError::make(IoErrorKind::InvalidInput, "a consented file is not claimed");
    return std::nullopt;
}

// Makes the folder and its missing parents, recording those inside the torrent's folder.
std::optional<PrepareFailure> create_owned_folders(Work& work, const fs::path& folder) {
    std::error_code ec;
    // Ends the recursion: a folder that already exists is not recorded as made by the program.
    if (fs::is_directory(folder, ec)) return std::nullopt;
    const fs::path root = work.request.root.lexically_normal();
    // With root /d/t, the folder /d/t/a gives "a", the root itself gives "." and /d gives "..".
    // Folders above or beside the root are made below without a receipt, while the root goes on
    // and gets one.
    const fs::path rel = folder.lexically_normal().lexically_relative(root);
    if (rel.empty() || *rel.begin() == "..") {
        if (folder.lexically_normal() != root) {
            fs::create_directories(folder, ec);
            if (ec) return IoError::from_errno(ec.value());
            return std::nullopt;
        }
    }
    // A bare name or "/" has no further parent to make, so the recursion must stop here.
    if (!folder.has_parent_path() || folder.parent_path() == folder) return PathRefused::InvalidFolder;
    // Parents come first, since mkdirat makes a single level.
    if (auto failed = create_owned_folders(work, folder.parent_path())) return failed;
    auto parent = open_parent(folder, work);
    if (!parent) return std::move(parent.error());
    if (::mkdirat(parent->fd(), folder.filename().c_str(), 0755) != 0) {
        // Someone else made it since the check above, so it gets no receipt.
        if (errno == EEXIST) return std::nullopt;
        return IoError::from_errno(errno);
    }
    if (auto identity = platform::file_identity(folder)) {
        // An empty path stands for the torrent's folder itself. kFolderIndex keeps folder receipts
        // apart from file indexes.
        const std::string path = folder.lexically_normal() == root ? std::string() : rel.generic_string();
        work.new_directories.push_back({path, kFolderIndex, *identity});
    }
    return std::nullopt;
}

std::optional<PrepareFailure> create_missing(Work& work) {
    for (const model::Claim* claim : work.to_create) {
        if (work.stopped()) return stopped_failure();
        const fs::path full = claim_full_path(work.request, *claim);
        // Tested before any folder is made, since folder_key also copes with a path whose last
        // parts do not exist yet.
        if (work.multi && !inside(folder_key(full.parent_path()), work.root_key))
            return PathRefused::OutsideDestination;
        if (auto failed = create_owned_folders(work, full.parent_path())) return failed;
        // The key may have been worked out before the folder existed, so it is resolved afresh and
        // tested again.
        work.parent_keys.erase(full.parent_path().string());
        const std::string& parent = work.parent_key(full);
        if (work.multi && !inside(parent, work.root_key)) return PathRefused::OutsideDestination;
        auto file = open_in_folder(full, true, work, parent);
        const auto* io = file ? nullptr : std::get_if<IoError>(&file.error());
        // The file was missing in sort_claims and has appeared since. It is opened without
        // creating and the user is asked about it alone; files made earlier in this loop still
        // reach the record.
        if (io && io->kind == IoErrorKind::AlreadyExists) {
            auto theirs = open_in_folder(full, false, work, parent);
            if (!theirs) return std::move(theirs.error());
            ConsentRequired ask;
            ask.files.push_back({static_cast<int>(claim->index), full, std::move(*theirs)});
            return ask;
        }
        if (!file) return std::move(file.error());
        auto identity = platform::descriptor_identity(file->fd());
        torrent::PreparedFile made{static_cast<int>(claim->index), full, std::move(*file)};
        if (identity) {
            work.touched.insert(claim->index);
            work.new_files.push_back({claim->path.generic_string(), claim->index, *identity});
            work.keep(std::move(made), *identity);
        } else {
            // Without an identity no receipt could recognise the file later, so it is treated like
            // one that was there before.
            work.protect(claim->index);
            work.keep(std::move(made), std::nullopt);
        }
    }
    return std::nullopt;
}

// The record learns what this preparation touched, made and was allowed.
RecordResult<void> record(Work& work) {
    Ledger& l = work.ledger;
    const auto touched = [&](const Receipt& r) { return work.touched.contains(r.index); };
    // Old receipts go before new ones come. If claim 3 had a receipt for a file since deleted and
    // was made again, only the new identity remains. Claims not touched keep theirs.
    std::erase_if(l.files, touched);
    std::erase_if(l.consented, touched);
    l.files.insert(l.files.end(), work.new_files.begin(), work.new_files.end());
    l.consented.insert(l.consented.end(), work.new_consented.begin(), work.new_consented.end());
    l.protected_files.insert(l.protected_files.end(), work.new_protected.begin(), work.new_protected.end());
    l.directories.insert(l.directories.end(), work.new_directories.begin(), work.new_directories.end());
    return write_ownership(l, work.request.torrents_folder);
}

}  // namespace

fs::path claim_full_path(const PrepareRequest& request, const model::Claim& claim) {
    // The separate path applies only if there is exactly one claim and the request names one;
    // otherwise the claim's path is joined to the root.
    if (request.ownership.files.size() == 1 && request.single_file) return *request.single_file;
    return request.root / claim.path;
}

Ledger first_ownership_record(const PrepareRequest& request, const std::vector<PathFacts>& existing) {
    Ledger ledger;
    ledger.token = request.ownership.token;
    std::map<std::string, const PathFacts*> found;
    // emplace keeps the first facts when two share a key.
    for (const PathFacts& facts : existing) found.emplace(facts.key, &facts);
    for (const model::Claim& claim : request.ownership.files) {
        const fs::path full = claim_full_path(request, claim);
        const PathFacts* entry = nullptr;
        // The key is worked out only if there are facts to look it up in.
        if (!found.empty())
            if (auto at = found.find(canonical_path_key(full)); at != found.end()) entry = at->second;
        std::error_code ec;
        // The status is that of a link itself, so a dangling link counts as there.
        const bool there = fs::symlink_status(full, ec).type() != fs::file_type::not_found && !ec;
        // Either sign is enough: a file found by the add window but deleted since is still listed
        // as protected.
        if (!there && !entry) continue;
        ledger.protected_files.push_back(claim.index);
        // A known identity becomes a receipt, so prepare_torrent_files later opens that same file
        // without asking; a different file under the name has another identity and is asked about.
        if (entry && entry->identity)
            ledger.consented.push_back({claim.path.generic_string(), claim.index, *entry->identity});
    }
    return ledger;
}

PrepareOutcome prepare_torrent_files(const PrepareRequest& request,
                                     std::vector<torrent::PreparedFile> consented) {
    // Before any file is made or opened: a folder swapped for a link since the add leads elsewhere now.
    if (auto outside = engine::outside_roots(request.write_roots, request.root))
        return std::unexpected(engine::DownloadFailure(std::move(*outside)));
    std::shared_ptr<std::mutex> lock = ownership_lock(request.ownership.token);
    // Held until the record is written, so no other holder of the lock can change the record
    // between the read and the write.
    std::lock_guard hold(*lock);
    auto ledger = read_ownership(request.ownership, request.torrents_folder);
    if (!ledger) return std::unexpected(as_prepare_failure(ledger.error()));
    Work work(request, std::move(*ledger));
    work.root_key = folder_key(request.root);
    if (request.write_roots) work.roots = engine::resolved_roots(*request.write_roots);
    work.multi = request.ownership.files.size() != 1;
    for (const Receipt& r : work.ledger.files) work.known[r.index].push_back(r.identity);
    for (const Receipt& r : work.ledger.consented) work.known[r.index].push_back(r.identity);
    // Every path is checked before the first file is touched, so one bad claim leaves the disk as
    // it was.
    for (const model::Claim& claim : request.ownership.files)
        if (!torrent::check_torrent_path(claim.path.generic_string()))
            return std::unexpected(PathRefused::UnsafePath);
    std::map<std::uint64_t, torrent::PreparedFile> allowed;
    for (torrent::PreparedFile& file : consented)
        allowed.insert_or_assign(static_cast<std::uint64_t>(file.index), std::move(file));

    std::optional<PrepareFailure> stop = sort_claims(work, allowed);
    // Nothing missing is made while permission is still needed, so a refusal leaves no new files
    // behind.
    if (!stop && !work.foreign.empty()) stop = ConsentRequired{std::move(work.foreign)};
    if (!stop) stop = create_missing(work);
    // Comes before the stop is returned, as files may already have been made or removed. If the
    // write fails too, its failure is the one reported.
    if (auto written = record(work); !written) return std::unexpected(as_prepare_failure(written.error()));
    if (stop) return std::unexpected(std::move(*stop));
    // A member of a local object is not moved by itself on return, so the move is spelled out.
    return std::move(work.out);
}

engine::RunError prepare_failure(const PrepareFailure& failure) {
    if (const auto* error = std::get_if<IoError>(&failure)) return engine::io_run_error(*error);
    if (const auto* fault = std::get_if<RecordFault>(&failure)) return record_failure(*fault);
    if (const auto* refused = std::get_if<PathRefused>(&failure))
        return engine::RunError::Message{refused_source(*refused), {}};
    if (const auto* download = std::get_if<engine::DownloadFailure>(&failure)) return *download;
    // The other four kinds have returned by now, so this get cannot throw.
    const auto& ask = std::get<ConsentRequired>(failure);
    // The message names only the first file, even if several wait for permission.
    const std::string file = ask.files.empty() ? std::string() : ask.files.front().path.string();
    return engine::RunError::Message{"This torrent needs permission to use {file} before it can start.",
                                     {{"file", i18n::isolate_text(U'\u2068', file)}}};
}

std::string prepare_failure_text(const PrepareFailure& failure) {
    return engine::run_error_text(prepare_failure(failure));
}

}  // namespace kzo::app

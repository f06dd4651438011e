/*
 * After a drop, this code works out where each dragged file went and queues a report for the
 * window thread. The drag thread reads inotify events in batches, pairs them into changes, and
 * puts each file through one decision per step: a rename seen, a single copy of the same name, a
 * search by device and inode, then a short grace period. The step loop owns the tracked files and
 * drops each one as it is resolved. Reports cross to the window thread through one process-wide
 * list behind a mutex. Identities have to be read before the drag starts, because the search
 * depends on them once the old path is empty.
 */
#include "platform/desktop/drag_follow.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "platform/files/known_folders.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::platform {

namespace fs = std::filesystem;

namespace {

// Both tests against this treat exactly 3 s as still waiting; only a longer absence gives up.
constexpr auto kMissingGrace = std::chrono::seconds(3);
// Bounds the creations remembered between batches. Past 4096, a creation still counts in the batch
// it arrives in but is not carried into later ones.
constexpr std::size_t kCreatedKept = 4096;
// The entries a look-up by identity reads at most: a home of many files is walked in a few tens of ms.
constexpr std::size_t kSearchEntries = 100000;
// IN_ONLYDIR makes adding a watch on something that is not a folder fail, so start() skips that
// path.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ONLYDIR;

// The following thread appends and the window thread takes, so `list` is touched only with `mutex`
// held.
struct Reports {
    std::mutex mutex;
    std::vector<DragMoveReport> list;
};
Reports& reports() {
    // Process-wide: the pointer is the session's; one list of its moves.
    static Reports r;
    return r;
}

struct RawEvent {
    std::uint32_t mask = 0, cookie = 0;
    fs::path path;
};

// Pairs the two halves of a rename by their cookie; a half alone left or entered the watched set.
std::vector<FsChange> pair_events(const std::vector<RawEvent>& raw) {
    std::vector<FsChange> out;
    // Lives for one call, so the two halves pair only when they are in the same batch.
    std::map<std::uint32_t, std::size_t> from_at;  // cookie -> index in out of an unpaired Deleted
    for (const auto& e : raw) {
        if ((e.mask & IN_MOVED_FROM) != 0) {
            from_at[e.cookie] = out.size();
            out.push_back({FsChange::Kind::Deleted, e.path, {}});
        } else if ((e.mask & IN_MOVED_TO) != 0) {
            const auto it = from_at.find(e.cookie);
            if (it != from_at.end()) {
                // The Deleted entry is rewritten where it stands, so the rename keeps the place of
                // its first half. From-a (cookie 7), create b, to-c (cookie 7) gives Renamed a to
                // c, then Created b.
                out[it->second] = {FsChange::Kind::Renamed, out[it->second].path, e.path};
                from_at.erase(it);
            } else {
                out.push_back({FsChange::Kind::Created, e.path, {}});
            }
        } else if ((e.mask & IN_CREATE) != 0) {
            out.push_back({FsChange::Kind::Created, e.path, {}});
        } else if ((e.mask & IN_DELETE) != 0) {
            out.push_back({FsChange::Kind::Deleted, e.path, {}});
        }
    }
    return out;
}

// The link itself is looked at, so a dangling link still exists. An error, such as a folder that
// may not be read, counts as not here.
bool exists_here(const fs::path& p) {
    std::error_code ec;
    return fs::symlink_status(p, ec).type() != fs::file_type::not_found && !ec;
}

// lstat gives a link's own identity, not its target's. None when the path cannot be read.
std::optional<std::pair<std::uint64_t, std::uint64_t>> identity_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{st.st_dev, st.st_ino};
}

}  // namespace

std::optional<fs::path> find_by_identity(const std::vector<fs::path>& folders,
                                         std::pair<std::uint64_t, std::uint64_t> identity) {
    std::deque<fs::path> queue;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    for (const auto& f : folders) {
        const auto id = identity_of(f);
        // An inode number is unique only within its device, so a folder on another device cannot
        // hold the file. `seen` keeps a folder that is both listed and reached from a parent from
        // being read twice.
        if (id && id->first == identity.first && seen.insert(*id).second) queue.push_back(f);
    }
    // Then the rest of the volume, from the folders' own parents up to its mount point: nearest first, so a
    // drop beside the watched folders is found long before the walk's bound.
    std::vector<fs::path> up;
    for (const auto& f : folders) up.push_back(f.lexically_normal());
    // Raises every starting path by one parent and queues the parents not seen yet. It returns
    // true while some path still climbs, even if nothing new was queued. A path stops at the root,
    // or is cleared where its parent cannot be read or lies on another device.
    const auto next_level = [&] {
        bool any = false;
        for (auto& at : up) {
            if (at.empty() || at == at.parent_path()) continue;
            at = at.parent_path();
            const auto id = identity_of(at);
            if (!id || id->first != identity.first) {
                at.clear();
                continue;
            }
            any = true;
            if (seen.insert(*id).second) queue.push_back(at);
        }
        return any;
    };
    std::size_t read = 0;
    while ((!queue.empty() || next_level()) && read < kSearchEntries) {
        // Every parent on this level was seen already, so climb again.
        if (queue.empty()) continue;
        const fs::path folder = std::move(queue.front());
        queue.pop_front();
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        while (const dirent* e = ::readdir(dir)) {
            // Leaves `read` above the bound, which ends the outer loop too once the folder is
            // closed.
            if (++read > kSearchEntries) break;
            const std::string_view name = e->d_name;
            if (name == "." || name == ".." || e->d_type == DT_LNK) continue;
            // The entry's own inode number is a cheap first test that spares an lstat for each
            // name. The full identity then confirms the device, since another file system mounted
            // here can make the two differ.
            if (e->d_ino == identity.second) {
                const fs::path at = folder / std::string(name);
                if (identity_of(at) == identity) {
                    ::closedir(dir);
                    return at;
                }
            }
            // Some file systems report DT_UNKNOWN for every entry; the lstat below then decides.
            if (e->d_type != DT_DIR && e->d_type != DT_UNKNOWN) continue;
            const fs::path sub = folder / std::string(name);
            struct stat st {};
            // lstat keeps the walk from entering a link whose type was unknown, and the device
            // test keeps it out of other mounts.
            if (::lstat(sub.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_dev != identity.first)
                continue;
            if (seen.insert({st.st_dev, st.st_ino}).second) queue.push_back(sub);
        }
        ::closedir(dir);
    }
    return std::nullopt;
}

std::vector<fs::path> FolderWatch::folders() const {
    std::vector<fs::path> out;
    for (const auto& f : folders_) out.push_back(f.second);
    return out;
}

std::unique_ptr<FolderWatch> FolderWatch::start(const std::vector<fs::path>& folders) {
    // Non-blocking, so take() can read until the queue is empty without hanging; close-on-exec, so
    // programs we start do not inherit the descriptor.
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    std::unique_ptr<FolderWatch> w(new FolderWatch());
    // Handed over before any watch is added: from here the destructor closes it.
    w->fd_ = fd;
    for (const auto& f : folders) {
        const int wd = ::inotify_add_watch(fd, f.c_str(), kWatchMask);
        if (wd >= 0) w->folders_.emplace_back(wd, f);
    }
    return w;
}

FolderWatch::~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
}

std::vector<FsChange> FolderWatch::take(std::chrono::milliseconds wait) {
    pollfd pfd{fd_, POLLIN, 0};
    // A timeout and a poll error both come back as no changes. Events queued since start() make
    // this return at once.
    if (::poll(&pfd, 1, static_cast<int>(wait.count())) <= 0) return {};
    std::vector<RawEvent> raw;
    alignas(inotify_event) char buffer[16384];
    for (;;) {
        const auto n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            inotify_event ev{};
            std::memcpy(&ev, buffer + at, sizeof ev);
            const char* name = buffer + at + sizeof(inotify_event);
            // Advanced before the skip below, or a skipped event would be read again forever. Each
            // record is the header plus `len` bytes of name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + ev.len);
            const auto folder = std::find_if(folders_.begin(), folders_.end(),
                                             [&](const auto& f) { return f.first == ev.wd; });
            // An event without a name is not about an entry of the folder, and an unknown
            // descriptor has no folder to join the name to.
            if (folder == folders_.end() || ev.len == 0) continue;
            // The kernel pads the name with zero bytes up to `len`; strnlen cuts them off.
            raw.push_back({ev.mask, ev.cookie, folder->second / std::string(name, ::strnlen(name, ev.len))});
        }
    }
    return pair_events(raw);
}

std::vector<fs::path> drag_watch_folders(const std::vector<fs::path>& files) {
    std::vector<fs::path> out;
    const auto add = [&](const fs::path& p) {
        if (!p.empty() && std::find(out.begin(), out.end(), p) == out.end()) out.push_back(p);
    };
    // The files' own folders come first because find_by_identity walks the folders in this order.
    for (const auto& f : files) add(f.parent_path());
    for (const auto& f : user_folders()) add(f);
    if (auto home = home_folder()) add(*home);
    if (auto data = user_data_home()) {
        std::error_code ec;
        if (fs::is_directory(*data / "Trash" / "files", ec)) add(*data / "Trash" / "files");
    }
    return out;
}

bool in_trash(const fs::path& path) {
    if (auto data = user_data_home()) {
        const auto trash = *data / "Trash";
        // Compares whole path components, so a sibling such as "Trash2" does not match "Trash".
        auto [end, ignored] = std::mismatch(trash.begin(), trash.end(), path.begin(), path.end());
        if (end == trash.end()) return true;
    }
    for (const auto& part : path) {
        const auto s = part.string();
        if (s == ".Trash" || s.starts_with(".Trash-")) return true;
    }
    return false;
}

FollowAnswer follow_dragged_file(const std::vector<FsChange>& changes, bool timed_out, TrackedFile& file,
                                 std::chrono::steady_clock::time_point now,
                                 const std::vector<fs::path>& search) {
    fs::path cur = file.current;
    bool moved = false, deleted = false;
    for (const auto& c : changes) {
        if (c.kind == FsChange::Kind::Deleted && c.path == file.current) deleted = true;
        // Compared with `cur`, not `file.current`, so a chain is followed: a to b, then b to c,
        // ends at c. This needs the changes in the order they happened.
        if (c.kind == FsChange::Kind::Renamed && c.path == cur) {
            cur = c.to;
            moved = true;
        }
    }
    if (!moved && deleted && !cur.filename().empty()) {
        std::optional<fs::path> copy;
        bool ambiguous = false;
        for (const auto& c : changes) {
            // A file created again at its old path is not a copy elsewhere.
            if (c.kind != FsChange::Kind::Created || c.path == file.current ||
                c.path.filename() != cur.filename()) {
                continue;
            }
            if (!copy) {
                copy = c.path;
            } else if (*copy != c.path) {
                ambiguous = true;
            }
        }
        if (copy && !ambiguous) {
            cur = *copy;
            moved = true;
        }
    }
    // Moved to a folder that is not watched (a sub-folder) on the same volume: the file keeps its inode.
    // Looked for when it went, when it is first missed and before giving up.
    const bool gone = !moved && (deleted || !exists_here(file.current));
    const bool grace_over = file.missing_since && now - *file.missing_since > kMissingGrace;
    if (gone && file.identity && !search.empty() && (deleted || !file.missing_since || grace_over)) {
        if (auto found = find_by_identity(search, *file.identity)) {
            cur = *found;
            moved = true;
        }
    }
    if (moved) {
        std::optional<fs::path> to;
        // In the trash `to` stays empty, yet `moved` is set: the file is resolved with no new
        // place.
        if (!in_trash(cur)) to = cur;
        return {false, to, "drag out: a file was moved"};
    }
    if (exists_here(file.current)) {
        file.missing_since.reset();
        // Only a file that is still in place is ended by the time limit, and then without a
        // report. A missing one gets its full grace period.
        return {!timed_out, std::nullopt, {}};
    }
    // Set after the search above, so the first miss searches once and later steps do not until the
    // grace is over.
    if (!file.missing_since) file.missing_since = now;
    if (now - *file.missing_since <= kMissingGrace) return {true, std::nullopt, {}};
    // An engaged outer optional holding an empty one: a report is posted saying the place is
    // unknown. A plain nullopt here would post nothing.
    return {false, std::optional<fs::path>{}, "drag out: a file was moved where we couldn't follow it"};
}

void post_drag_moves(const DragReportTarget& target, const fs::path& old_path,
                     const std::optional<fs::path>& new_path) {
    {
        auto& r = reports();
        std::lock_guard lock(r.mutex);
        for (const auto& d : target.downloads) {
            if (d.path == old_path) r.list.push_back({old_path, new_path, d.id, target.from_complete_window});
        }
    }
    // Called after the lock is released, so a wake that leads straight to take_drag_moves() cannot
    // deadlock. It runs even when no download matched.
    if (target.wake) target.wake();
}

std::vector<DragMoveReport> take_drag_moves() {
    auto& r = reports();
    std::lock_guard lock(r.mutex);
    std::vector<DragMoveReport> out;
    // The swap empties the shared list, so each report is handed out once.
    out.swap(r.list);
    return out;
}

std::vector<TrackedFile> track_before_drag(const std::vector<std::pair<fs::path, fs::path>>& pairs) {
    std::vector<TrackedFile> files;
    for (const auto& [dragged, real] : pairs)
        files.push_back({dragged, real, std::nullopt, identity_of(real)});
    return files;
}

void follow_after_drop(std::vector<TrackedFile> files, DropAction action, std::unique_ptr<FolderWatch> watch,
                       const DragReportTarget& target, FollowLimits limits) {
    // The source stays where it was. The watch is owned by this call, so returning closes it.
    if (action == DropAction::Copy || action == DropAction::Link) return;
    const auto limit = action == DropAction::Move
                           ? std::chrono::duration_cast<std::chrono::milliseconds>(limits.move_limit)
                           : std::chrono::duration_cast<std::chrono::milliseconds>(limits.unknown_limit);
    std::vector<fs::path> search;
    if (watch) {
        search = watch->folders();
    } else {
        std::vector<fs::path> reals;
        for (const auto& f : files) reals.push_back(f.current);
        // Without inotify there are no changes to read, so each step only checks that the file
        // exists and searches by identity.
        search = drag_watch_folders(reals);
    }
    const auto start = std::chrono::steady_clock::now();
    // A copy to another volume is created before its source goes, often in an earlier batch: the creations
    // seen so far come first in every batch.
    std::vector<FsChange> created;
    while (!files.empty()) {
        std::vector<FsChange> changes = created;
        if (watch) {
            for (auto& c : watch->take(limits.step)) {
                // Kept before the move below empties `c`.
                if (c.kind == FsChange::Kind::Created && created.size() < kCreatedKept) created.push_back(c);
                changes.push_back(std::move(c));
            }
        } else {
            std::this_thread::sleep_for(limits.step);
        }
        const auto now = std::chrono::steady_clock::now();
        const bool timed_out = now - start > limit || (limits.stopped && limits.stopped());
        for (auto it = files.begin(); it != files.end();) {
            const auto answer = follow_dragged_file(changes, timed_out, *it, now, search);
            if (!answer.log_line.empty()) log::info(kDragOutLog, answer.log_line);
            if (answer.moved) post_drag_moves(target, it->dragged, *answer.moved);
            // erase() returns the next file, so the loop must not advance again.
            it = answer.keep ? it + 1 : files.erase(it);
        }
    }
}

}  // namespace kzo::platform

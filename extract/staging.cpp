/*
 * Gives each extraction a private folder inside the destination and moves the result out of it at
 * the end. make_staging_folder first sweeps away folders whose process is gone, then creates one
 * named after the process id and a counter. The StagingFolder it returns owns that folder and
 * deletes it when destroyed. move_out_of_staging takes over the owner and uses renames within the
 * destination, so whatever has not been moved by the time it returns is removed with the folder.
 */
#include "extract/staging.hpp"

#include "safesave/rename.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <atomic>
#include <cerrno>
#include <optional>
#include <string_view>
#include <system_error>

#include "engine/naming/file_name.hpp"
#include "extract/entry_names.hpp"
#include "platform/files/folder_list.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"

namespace kzo::extract {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTarget = "kzo_extract";

// Process-wide: with the process id, it keeps the staging folders of every extraction in the process apart.
std::atomic<std::uint64_t> staging_counter{0};

platform::IoError from_error_code(const std::error_code& ec) {
    return platform::IoError::from_errno(ec.value());
}

// The whole listing is gathered first, so callers can rename items without disturbing a directory
// read in progress.
platform::IoResult<std::vector<fs::path>> list_items(const fs::path& folder) {
    auto entries = platform::list_folder(folder);
    if (!entries) return std::unexpected(entries.error());
    std::vector<fs::path> items;
    for (const auto& entry : *entries) items.push_back(folder / entry.name);
    return items;
}

// lstat does not follow links, so a link to a folder is not a folder here.
bool is_plain_folder(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The pid in ".kzo-extract-<pid>-<n>", or none for any other name.
std::optional<pid_t> staging_owner(std::string_view name) {
    constexpr std::string_view kPrefix = ".kzo-extract-";
    if (!name.starts_with(kPrefix)) return std::nullopt;
    name.remove_prefix(kPrefix.size());
    auto dash = name.find('-');
    // Both numbers must be present: ".kzo-extract-4312-7" gives 4312, while ".kzo-extract-4312"
    // and ".kzo-extract--7" give none.
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
    auto digits = [](std::string_view t) {
        return t.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // At most 9 digits keeps the id within a 32-bit pid_t and keeps stol from throwing. A further
    // dash in the second part fails the digit test.
    if (!digits(name.substr(0, dash)) || !digits(name.substr(dash + 1)) || dash > 9) return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(name.substr(0, dash))));
}

// A program's path from its /proc link, without the mark of a replaced file.
std::optional<fs::path> program_path(const fs::path& exe_link) {
    std::error_code ec;
    std::string target = fs::read_symlink(exe_link, ec).string();
    if (ec) return std::nullopt;
    // Linux adds this mark to the link's target once the running program's file has been deleted
    // or replaced. Without the trim, a copy started before an update would seem to be a different
    // program.
    constexpr std::string_view kReplaced = " (deleted)";
    if (target.ends_with(kReplaced)) target.resize(target.size() - kReplaced.size());
    return fs::path(target);
}

// Gone for good only when no process has the id, or the one that has it now is plainly another program (not
// ours, nor one installed beside ours, as the console is); a process we cannot look into is taken to be a
// copy of ours that is still extracting.
bool owner_gone(pid_t pid) {
    if (pid == ::getpid()) return false;
    const fs::path proc = fs::path("/proc") / std::to_string(pid);
    // A missing /proc entry alone proves nothing, so kill with signal 0 asks the kernel. Only
    // ESRCH means that no such process exists; EPERM means there is one that we may not signal.
    if (!entry_exists(proc)) return ::kill(pid, 0) != 0 && errno == ESRCH;
    auto theirs = program_path(proc / "exe");
    auto ours = program_path("/proc/self/exe");
    if (!theirs || !ours) return false;
    // Name and folder must both differ. If ours is /opt/a/x, then /opt/a/y and /usr/bin/x still
    // count as owners, and only something like /usr/bin/y does not.
    return theirs->filename() != ours->filename() && theirs->parent_path() != ours->parent_path();
}

}  // namespace

// A best-effort sweep: a folder that cannot be listed or removed is passed over without an error,
// and only those fully removed are returned.
std::vector<fs::path> remove_stale_staging(const fs::path& dest) {
    std::vector<fs::path> removed;
    auto entries = platform::list_folder(dest);
    if (!entries) return removed;
    for (const auto& entry : *entries) {
        auto owner = staging_owner(entry.name);
        const fs::path path = dest / entry.name;
        // All three tests must hold before anything is deleted: the name has our form, the entry
        // is a real folder and not a link, and its owner is gone.
        if (!owner || !is_plain_folder(path) || !owner_gone(*owner)) continue;
        std::error_code ec;
        fs::remove_all(path, ec);
        if (ec) continue;
        log::info(kTarget, "extract: removed " + platform::lossy_utf8(path.native()) +
                               ", left behind by an extraction whose program ended before it did");
        removed.push_back(path);
    }
    return removed;
}

// Since lstat does not follow links, a dangling link counts as existing, and a target name it
// occupies is treated as a clash.
bool entry_exists(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

StagingFolder::StagingFolder(StagingFolder&& other) noexcept
    : dest_(std::move(other.dest_)), path_(std::move(other.path_)) {
    // A moved-from path has no guaranteed value. Were it left filled, the old object's destructor
    // would delete the folder the new one now owns.
    other.path_.clear();
}

StagingFolder& StagingFolder::operator=(StagingFolder&& other) noexcept {
    // Without this test, assigning an object to itself would delete its own folder. For another
    // object, the folder held so far is removed before the new one is taken over.
    if (this != &other) {
        remove_staging(*this);
        dest_ = std::move(other.dest_);
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

StagingFolder::~StagingFolder() {
    remove_staging(*this);
}

void remove_staging(const StagingFolder& staging) {
    // Once the whole folder has been renamed to its final place, nothing exists under the old path
    // and the destructor has no work to do.
    if (staging.path().empty() || !entry_exists(staging.path())) return;
    std::error_code ec;
    fs::remove_all(staging.path(), ec);
}

ExtractResult<StagingFolder> make_staging_folder(const fs::path& dest) {
    std::error_code ec;
    fs::create_directories(dest, ec);
    if (ec) return std::unexpected(ExtractError::from_io(from_error_code(ec)));
    (void)remove_stale_staging(dest);
    // The atomic step gives each caller its own number, even when extractions start at the same
    // moment.
    std::uint64_t n = staging_counter.fetch_add(1);
    fs::path path = dest / (".kzo-extract-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    // The counter never repeats a number here, so an existing folder of this name stems from an
    // earlier process with the same id. The sweep above leaves it alone, because owner_gone is
    // false for our own id.
    if (entry_exists(path)) {
        fs::remove_all(path, ec);
        if (ec) return std::unexpected(ExtractError::from_io(from_error_code(ec)));
    }
    // Plain mkdir fails if the path has appeared since the check, so a folder made by someone else
    // is not adopted. The umask narrows the mode.
    if (::mkdir(path.c_str(), 0777) != 0)
        return std::unexpected(ExtractError::from_io(platform::IoError::from_errno(errno)));
    return StagingFolder(dest, path);
}

// Walks the tree with its own stack instead of recursion, so deep nesting cannot exhaust the call
// stack. Folders are entered but not counted.
platform::IoResult<std::size_t> list_moved_files(const fs::path& folder, const FileCallback& on_file) {
    std::size_t count = 0;
    std::vector<fs::path> stack{folder};
    while (!stack.empty()) {
        fs::path at = std::move(stack.back());
        stack.pop_back();
        auto items = list_items(at);
        if (!items) return std::unexpected(items.error());
        for (auto& item : *items) {
            struct stat st {};
            if (::lstat(item.c_str(), &st) != 0) return platform::last_os_error();
            // Links are neither followed, counted nor reported, so the walk cannot loop or leave
            // the folder.
            if (S_ISLNK(st.st_mode)) continue;
            if (S_ISDIR(st.st_mode)) {
                stack.push_back(item);
                continue;
            }
            if (on_file) on_file(item);
            ++count;
        }
    }
    return count;
}

ExtractResult<MoveOutcome> move_out_of_staging(StagingFolder staging, const std::string& base_name,
                                               FolderMode mode, const FileCallback& on_file) {
    auto fail = [](const platform::IoError& e) { return std::unexpected(ExtractError::from_io(e)); };
    auto items = list_items(staging.path());
    if (!items) return fail(items.error());
    MoveOutcome outcome;
    outcome.folder = staging.dest();
    // Mode 1 always makes a new folder, mode 0 only for two or more top-level items. A single
    // "photos" folder in mode 0 is therefore moved directly into the destination.
    bool new_folder = mode == 1 || (mode == 0 && items->size() >= 2);
    if (new_folder) {
        fs::path target = staging.dest() / engine::safe_file_name(base_name);
        if (entry_exists(target)) {
            target = unique_path(target);
            outcome.clashes = 1;
        }
        // The staging folder itself becomes the new folder in one rename. If the target name has
        // been taken since the check, the rename fails instead of replacing what is there.
        if (auto r = safesave::rename_no_replace(staging.path(), target); !r) return fail(r.error());
        outcome.folder = target;
        auto files = list_moved_files(target, on_file);
        if (!files) return fail(files.error());
        outcome.files = *files;
        return outcome;
    }
    for (const auto& item : *items) {
        if (!item.has_filename()) continue;
        fs::path target = staging.dest() / item.filename();
        if (entry_exists(target)) {
            target = unique_path(target);
            ++outcome.clashes;
        }
        // Items move one at a time, so a failure here leaves the earlier ones in the destination,
        // already reported; the rest go with the staging folder.
        if (auto r = safesave::rename_no_replace(item, target); !r) return fail(r.error());
        if (is_plain_folder(target)) {
            // Listing happens after the rename, so the callback gets the final paths.
            auto files = list_moved_files(target, on_file);
            if (!files) return fail(files.error());
            outcome.files += *files;
        } else {
            if (on_file) on_file(target);
            ++outcome.files;
        }
    }
    return outcome;
}

}  // namespace kzo::extract

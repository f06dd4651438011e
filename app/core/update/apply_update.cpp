/*
 * Installs a program update according to how this copy was installed. A package is handed to the
 * desktop, a source build is refused, and an archive copy goes through three steps in a fixed
 * order: unpack, replace the program's files, start the new program. Replacer records each change
 * as it makes it, so that a failed replacement can be undone in reverse. The renamed old files
 * stay on disk after a success, and their names pass through the manifest to
 * remove_update_leftovers in a later run.
 */
#include "app/core/update/apply_update.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <sstream>

#include "app/core/update/program_update.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/regular_file.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/process.hpp"

namespace kzo::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLogTarget = "kzo_app::update";

// The system's or a step's own words, shown and logged as they are.
std::unexpected<UpdateFailure> words(std::string text) {
    return std::unexpected(UpdateFailure(PlainText{std::move(text)}));
}

std::unexpected<UpdateFailure> refused(UpdateRefusalKind kind, std::string detail = {}) {
    return std::unexpected(UpdateFailure(UpdateRefusal{kind, std::move(detail)}));
}

std::unexpected<UpdateFailure> disk(const std::error_code& ec, std::string_view path = {}) {
    return std::unexpected(UpdateFailure(disk_refusal(ec, path)));
}

// Must run while the archive is still open, since the message belongs to it. The library may have
// no message, hence the fallback.
std::unexpected<UpdateFailure> bad_archive(archive* a) {
    const char* said = archive_error_string(a);
    return refused(UpdateRefusalKind::BadRelease, said ? said : "read failed");
}

// A relative name that stays inside: no empty, "." or ".." part, not absolute.
std::optional<fs::path> enclosed_name(std::string_view name) {
    // Empty and "." parts are dropped, not refused: "./app//bin/" becomes app/bin. One ".."
    // refuses the whole name, even where it would stay inside, as in "a/../b". A name with nothing
    // left, such as "./", is refused too.
    if (name.empty() || name.front() == '/') return std::nullopt;
    fs::path out;
    std::size_t at = 0;
    // The bound includes size() so that the last part is handled by the same code; after it, at is
    // size() + 1 and the loop ends.
    while (at <= name.size()) {
        std::size_t end = name.find('/', at);
        if (end == std::string_view::npos) end = name.size();
        std::string_view part = name.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == ".." || part.find('\0') != std::string_view::npos) return std::nullopt;
        out /= std::string(part);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Writes the data of the entry whose header was read last, so it has to be called before the next
// header is read. The file is created private and gets its final mode once the data is in: 04777
// becomes 0755, and 0444 becomes 0644.
std::expected<void, UpdateFailure> write_entry(archive* a, const fs::path& target, mode_t mode) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec) return disk(ec);
    // A link or a pipe planted at the name is never written through or waited on.
    auto opened = platform::open_own_file(target, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!opened) return disk(std::error_code(opened.error().os_code, std::generic_category()));
    const int fd = *opened;
    const int copied = archive_read_data_into_fd(a, fd);
    // Set-id and sticky bits never survive; the owner can always read and write.
    ::fchmod(fd, (mode & 0755) | 0600);
    ::close(fd);
    // Tested only after the descriptor is closed, so a failed read does not leak it. The partial
    // file stays until the next unpack empties the folder.
    if (copied != ARCHIVE_OK) return bad_archive(a);
    return {};
}

std::expected<void, UpdateFailure> empty_folder(const fs::path& folder) {
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    if (ec) return words(ec.message());
    return {};
}

// Adds the suffix to the whole file name, so "app.so" becomes "app.so.old" in the same folder.
// Staying in that folder keeps the rename on one file system in the usual case, and undo derives
// the same name again from the target alone.
std::optional<fs::path> old_name(const fs::path& path) {
    return path.parent_path() / (path.filename().string() + std::string(kOldSuffix));
}

// What one step of replace_tree did, to undo it.
struct Step {
    fs::path target;
    bool had_old = false;  // the target was renamed to its ".old"
    bool folder = false;   // a folder this run created
};

// The journal of one replacement. Steps holds each change in the order it was made, for undo; olds
// holds just the renamed files, for the manifest. An entry in steps has to be there before
// anything is put at its target, or undo would miss it.
struct Replacer {
    std::vector<Step> steps;
    std::vector<fs::path> olds;

    std::expected<void, UpdateFailure> tree(const fs::path& source, const fs::path& target,
                                            std::string_view skip);
    std::expected<void, UpdateFailure> file(const fs::path& s, const fs::path& t);
    void undo();
};

// Moves one new file into place, first setting aside whatever has the name. Renaming instead of
// overwriting leaves a running program's file intact under its new name, where writing into it
// could fail or disturb the process.
std::expected<void, UpdateFailure> Replacer::file(const fs::path& s, const fs::path& t) {
    std::error_code ec;
    Step step{t, false, false};
    // Looks at the name itself without following a link, so a dangling link counts as present and
    // is renamed as a link.
    if (fs::symlink_status(t, ec).type() != fs::file_type::not_found) {
        const fs::path o = *old_name(t);
        // Clears a leftover from an earlier update; a folder with contents at that name would make
        // the rename fail.
        fs::remove_all(o, ec);
        fs::rename(t, o, ec);
        if (ec) return disk(ec);
        step.had_old = true;
        olds.push_back(o);
    }
    // Recorded before the new file arrives: if both the move and the copy below fail, undo still
    // removes a partial copy and brings the old file back.
    steps.push_back(step);
    fs::rename(s, t, ec);
    if (ec) {
        // A rename cannot cross file systems, which happens when the updates folder and the
        // program folder are on different ones. The copy covers that case.
        ec.clear();
        fs::copy_file(s, t, fs::copy_options::overwrite_existing, ec);
        if (ec) return disk(ec);
    }
    return {};
}

// Walks the source, not the target, so program files that the update does not contain are left as
// they are. Entries that are neither folders nor regular files are passed over.
std::expected<void, UpdateFailure> Replacer::tree(const fs::path& source, const fs::path& target,
                                                  std::string_view skip) {
    std::error_code ec;
    fs::directory_iterator it(source, ec);
    if (ec) return disk(ec);
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!skip.empty() && name == skip) continue;
        const fs::path t = target / name;
        const fs::file_type type = entry.symlink_status(ec).type();
        if (type == fs::file_type::directory) {
            // An existing folder is merged into and gets no step, so undo leaves it alone. A file
            // or a link at the folder's name stops the update instead of being replaced or
            // followed.
            if (fs::symlink_status(t, ec).type() == fs::file_type::not_found) {
                fs::create_directory(t, ec);
                if (ec) return disk(ec);
                // Recorded before its contents, so that undo, going backwards, takes the files out
                // first and finds the folder empty.
                steps.push_back(Step{t, false, true});
            } else if (!fs::is_directory(fs::symlink_status(t, ec))) {
                return disk(std::make_error_code(std::errc::not_a_directory), t.string());
            }
            // The skip name is not passed down: a "data" at the top is left out, while "lib/data"
            // is replaced like anything else.
            if (auto done = tree(entry.path(), t, {}); !done) return done;
        } else if (type == fs::file_type::regular) {
            if (auto done = file(entry.path(), t); !done) return done;
        }
    }
    return {};
}

// Runs backwards through the steps. The new file has to go before the old one is renamed back to
// its name. Errors are ignored so that one file that cannot be restored does not keep the others
// from being tried.
void Replacer::undo() {
    std::error_code ec;
    for (auto step = steps.rbegin(); step != steps.rend(); ++step) {
        if (step->folder) {
            fs::remove(step->target, ec);  // empty by now
            continue;
        }
        fs::remove(step->target, ec);
        if (step->had_old) fs::rename(*old_name(step->target), step->target, ec);
    }
    steps.clear();
    olds.clear();
}

// Appends one path per line, so names from an earlier update that have not been cleaned up yet
// stay listed. It reports no failure: by now the files are in place, and a missing manifest only
// means the old files are not deleted later.
void write_manifest(const fs::path& manifest, const std::vector<fs::path>& olds) {
    std::error_code ec;
    fs::create_directories(manifest.parent_path(), ec);
    std::string lines;
    for (const fs::path& o : olds) lines += o.string() + '\n';
    auto opened = platform::open_own_file(manifest, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (!opened) return;
    (void)platform::write_all(*opened, lines);
    ::close(*opened);
}

// A null pointer means the caller offers no way to cancel.
bool cancelled(const std::atomic<bool>* cancel) {
    return cancel && cancel->load();
}

// Reads in.program without a test, so the caller must have checked that it is set, as
// apply_program_update does.
std::expected<UpdateInstalled, UpdateFailure> apply_tar(const ApplyInputs& in,
                                                        const fs::path& program_folder) {
    if (!in.updates_folder) return refused(UpdateRefusalKind::NoDataFolder);
    const fs::path unpacked = *in.updates_folder / "unpacked";
    if (auto done = unpack_update(in.update_file, unpacked); !done) return std::unexpected(done.error());
    const fs::path root = single_top_folder(unpacked);
    if (auto done =
            replace_tree(root, program_folder, kSkipName, *in.updates_folder / kReplacedManifest, in.cancel);
        !done)
        return std::unexpected(done.error());
    if (auto started = relaunch_updated(in.cancel, *in.program); !started)
        return std::unexpected(started.error());
    return UpdateInstalled{};
}

}  // namespace

// Checks folders, not files, because renaming and creating entries needs write permission on the
// folder that holds them. The first folder that fails is named in the refusal.
std::expected<void, UpdateFailure> check_folder_writable(const fs::path& folder) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The replacement leaves the top-level entry of this name alone, so its permissions do not
        // matter. A deeper folder of the same name is checked.
        if (it->path().filename() == kSkipName && it.depth() == 0) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->symlink_status(ec).type() == fs::file_type::directory &&
            ::access(it->path().c_str(), W_OK) != 0)
            return refused(UpdateRefusalKind::FolderNotWritable, it->path().string());
    }
    // A walk that broke off counts as not writable, since the rest was not seen; the folder itself
    // is tested here because the walk yields only what is below it.
    if (ec || ::access(folder.c_str(), W_OK) != 0)
        return refused(UpdateRefusalKind::FolderNotWritable, folder.string());
    return {};
}

// Reads entry by entry until the end of the archive. A failure returns at once and leaves the part
// already unpacked, which the next call empties.
std::expected<void, UpdateFailure> unpack_update(const fs::path& archive_path, const fs::path& into) {
    if (auto made = empty_folder(into); !made) return std::unexpected(made.error());
    std::unique_ptr<archive, ArchiveCloser> a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    archive_read_support_format_gnutar(a.get());
    if (archive_read_open_filename(a.get(), archive_path.c_str(), 65536) != ARCHIVE_OK)
        return bad_archive(a.get());
    for (;;) {
        archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a.get(), &entry);
        if (r == ARCHIVE_EOF) return {};
        // A warning still comes with a usable entry, so only worse results stop the unpacking.
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) return bad_archive(a.get());
        const char* raw = archive_entry_pathname(entry);
        std::optional<fs::path> name = raw ? enclosed_name(raw) : std::nullopt;
        const mode_t type = archive_entry_filetype(entry);
        // Links of either kind, devices and the like are left out.
        if (!name || (type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) != nullptr) {
            log::warn(kLogTarget, std::string("update archive: skipped ") + (raw ? raw : "an unnamed entry"));
            // The data of a skipped entry need not be read: the next header call passes over it.
            continue;
        }
        const fs::path target = into / *name;
        std::error_code ec;
        if (type == AE_IFDIR) {
            fs::create_directories(target, ec);
            if (ec) return disk(ec);
            continue;
        }
        if (auto done = write_entry(a.get(), target, archive_entry_perm(entry)); !done) return done;
    }
}

// Release archives often wrap everything in one folder: with only "app-2" inside, that folder is
// the source. Two entries, one lone file or a link to a folder give the outer folder back.
fs::path single_top_folder(const fs::path& folder) {
    std::error_code ec;
    std::optional<fs::path> only;
    int count = 0;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        ++count;
        only = it->path();
    }
    if (count == 1 && fs::is_directory(fs::symlink_status(*only, ec))) return *only;
    return folder;
}

// Cancel is looked at once, before the first change; after that the replacement runs to its end or
// is undone. The manifest is written only on success, since undo gives the old files their names
// back.
std::expected<void, UpdateFailure> replace_tree(const fs::path& source, const fs::path& target,
                                                std::string_view skip, const fs::path& manifest,
                                                const std::atomic<bool>* cancel) {
    if (cancelled(cancel)) return refused(UpdateRefusalKind::Cancelled);
    Replacer replacer;
    auto done = replacer.tree(source, target, skip);
    if (!done) {
        log::warn(kLogTarget, "the update's copy failed, putting the old files back: " +
                                  update_failure_log_text(done.error()));
        replacer.undo();
        return done;
    }
    write_manifest(manifest, replacer.olds);
    return {};
}

// Without a readable manifest of at most 4 MiB nothing is deleted. Lines that do not qualify are
// skipped, and files that are already gone do no harm.
void remove_old_leftovers(const fs::path& folder, const fs::path& manifest) {
    auto kept = platform::read_regular_file(manifest, 4 << 20);
    if (!kept) return;
    std::istringstream in(*kept);
    std::error_code ec;
    const fs::path base = fs::weakly_canonical(folder, ec);
    std::string line;
    while (std::getline(in, line)) {
        const fs::path old = line;
        // Only a ".old" this copy's update made, and only inside its program folder.
        if (!line.ends_with(kOldSuffix) || !old.is_absolute()) continue;
        const fs::path parent = fs::weakly_canonical(old.parent_path(), ec);
        // Compares whole path parts: with the base /opt/app, the parent /opt/app/lib runs through
        // all of the base and qualifies, while /opt/app2 stops at its second name and does not.
        // Both sides are resolved first, so links and ".." do not distort the result.
        auto [b, p] = std::mismatch(base.begin(), base.end(), parent.begin(), parent.end());
        if (b != base.end()) continue;
        fs::remove(old, ec);
    }
    // Deleted last, so a run that is cut short still finds the list next time.
    fs::remove(manifest, ec);
}

void remove_update_leftovers() {
    std::optional<fs::path> program = platform::program_path();
    std::optional<fs::path> updates = updates_folder();
    if (!program || !updates) return;
    // The same folder and manifest name that the archive install uses; both have to match for the
    // old files to be found.
    remove_old_leftovers(program->parent_path(), *updates / kReplacedManifest);
}

std::expected<void, UpdateFailure> relaunch_updated(const std::atomic<bool>* cancel,
                                                    const fs::path& program) {
    // In an archive install the files are already replaced at this point: a cancel here only keeps
    // the new program from starting and puts nothing back.
    if (cancelled(cancel)) return refused(UpdateRefusalKind::Cancelled);
    platform::ProcessSpec spec;
    spec.program = program.string();
    spec.args = {"/updated"};
    auto started = platform::start_detached(spec);
    if (!started) return words(started.error().text);
    log::info(kLogTarget, "started the updated program: " + program.string());
    return {};
}

namespace {

// The verified .deb opened as the desktop opens one (its package installer); the command is the way left
// when nothing takes it.
UpdateInstalled hand_to_package_installer(const ApplyInputs& in) {
    // Not being opened is no error. The result keeps the package's path with opened set to false,
    // so the caller can tell this apart from a failed update.
    UpdateInstalled installed{in.update_file};
    const platform::FileActionResult opened = platform::open_with_desktop(in.update_file, in.opener);
    installed.opened = opened.outcome == platform::FileActionOutcome::Done;
    if (installed.opened)
        log::info(kLogTarget,
                  "the update's package is open in the package installer: " + in.update_file.string());
    else
        log::info(kLogTarget, "the update's package was not opened: " +
                                  (opened.failure ? platform::opener_failure_text(*opened.failure)
                                                  : std::string("the desktop took nothing")));
    return installed;
}

}  // namespace

// The program's path is needed only for an archive copy, so it is checked after the other kinds
// have returned. Its parent folder is what gets replaced; a bare file name has none and is
// refused.
std::expected<UpdateInstalled, UpdateFailure> apply_program_update(const ApplyInputs& in) {
    switch (in.kind) {
        case InstallKind::FromSource:
            return refused(UpdateRefusalKind::BuiltFromSource);
        case InstallKind::Deb:
            return hand_to_package_installer(in);
        case InstallKind::TarGz:
            break;
    }
    if (!in.program) return refused(UpdateRefusalKind::NoProgramPath);
    const fs::path folder = in.program->parent_path();
    if (folder.empty()) return refused(UpdateRefusalKind::NoProgramFolder);
    return apply_tar(in, folder);
}

}  // namespace kzo::app

/*
 * Decides when a newly installed helper version replaces the one in use, and lets running programs
 * hold that switch back. A run brackets its work with take_tool_use and release_tool_use;
 * place_new_version either switches at once through switch_now or leaves a staged.json, which
 * release_tool_use later passes to apply_staged and so back into place_new_version. The shared
 * state lies on disk, in the json records of each helper folder and the lock files. Where both
 * marks are needed, apply_staged takes the installing mark first and the in-use mark second.
 */
#include "tools/helpers/marks.hpp"

#include <chrono>
#include <system_error>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "tools/helpers/updates/update_state.hpp"

namespace kzo::tools {

namespace fs = std::filesystem;

namespace {
constexpr std::string_view kLogTarget = "kzo_tools::autoupdate";

std::string folder_name(const fs::path& folder) {
    return platform::lossy_utf8(folder.filename().string());
}

InstallError record_unwritten(RecordWriteFailure failure) {
    if (auto* refusal = std::get_if<json::Error>(&failure))
        return InstallError::io_refused(std::move(*refusal));
    return InstallError::io_refused(engine::RunError::Message{
        "the path {path} is not valid Unicode", {{"path", std::get<RecordNotUnicode>(failure).path}}});
}

std::expected<void, InstallError> save_record(const fs::path& file, const Installed& record) {
    auto text = serialize_installed(record);
    if (!text) return std::unexpected(record_unwritten(std::move(text.error())));
    if (auto saved = safesave::save_file(file, *text); !saved)
        return std::unexpected(InstallError::io(saved.error()));
    return {};
}

// Names the folder directly under the helper folder that holds the record's program, so that
// delete_unneeded can spare it. For /t/node and /t/node/22.1.0-a/bin/node the answer is 22.1.0-a.
// A program outside the helper folder has no such name, and the version stands in for it.
std::string keep_name(const fs::path& folder, const Installed& record) {
    fs::path relative = record.exe.lexically_relative(folder);
    if (relative.empty() || relative.begin()->string() == ".." || relative.is_absolute())
        return record.version;
    std::string first = relative.begin()->string();
    if (first.empty() || first == "." || !platform::is_valid_utf8(first)) return record.version;
    return first;
}

// Plain files are passed over, so the json records stay. is_directory follows symbolic links,
// hence the separate test for them. A folder that cannot be deleted is left without telling the
// caller.
void delete_unneeded(const fs::path& folder, const std::vector<std::string>& keep) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
        std::string name = it->path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) != keep.end()) continue;
        std::error_code rm_ec;
        fs::remove_all(it->path(), rm_ec);
    }
}

// Runs under the exclusive in-use lock handed over by place_new_version. The records are written
// before any folder is deleted, so a failed save returns with the version folders still on disk.
std::expected<Placed, InstallError> switch_now(const fs::path& folder, const Installed& record,
                                               platform::FileLock lock) {
    std::optional<Installed> old = read_installed_record(folder / "current.json");
    // Placing the same version and program again must not copy the current record into
    // previous.json, or the rollback copy would be lost.
    if (old && old->version == record.version && old->exe.lexically_normal() == record.exe.lexically_normal())
        old.reset();
    if (auto saved = save_record(folder / "current.json", record); !saved)
        return std::unexpected(saved.error());
    if (old)
        if (auto saved = save_record(folder / "previous.json", *old); !saved)
            return std::unexpected(saved.error());
    std::optional<Installed> prev = read_installed_record(folder / "previous.json");
    std::vector<std::string> keep{keep_name(folder, record)};
    // With 1.0 previous and 2.0 current, placing 3.0 keeps 3.0 and 2.0, while placing 2.0 again
    // keeps 2.0 and 1.0.
    if (old)
        keep.push_back(keep_name(folder, *old));
    else if (prev)
        keep.push_back(keep_name(folder, *prev));
    std::error_code ec;
    // Removed while the lock is still held, because this switch supersedes a waiting record; a
    // missing file is no error. The lock is then given up before the deletion, so waiting runs
    // need not sit through it.
    fs::remove(folder / "staged.json", ec);
    { platform::FileLock released = std::move(lock); }
    // On the caller's thread, kept by its owner: no deletion outlives the run that switched.
    delete_unneeded(folder, keep);
    note_helper_change();
    return Placed{false, record};
}

bool is_helper_folder_name(std::string_view name) {
    return name == "yt-dlp" || name == "ffmpeg" || name == "gallery-dl" || name == "node" || name == "deno";
}

// Climbs from the candidate's parent towards the root and stops at the first folder that has both
// a helper's name and a current.json. For /t/node/22.1.0/bin/node that is /t/node. A relative
// path, such as a bare program name, gives none.
std::optional<fs::path> helper_folder_of(const fs::path& candidate) {
    if (!candidate.is_absolute()) return std::nullopt;
    fs::path at = candidate.lexically_normal().parent_path();
    for (;;) {
        std::error_code ec;
        if (is_helper_folder_name(at.filename().string()) && fs::is_regular_file(at / "current.json", ec))
            return at;
        if (at == at.root_path() || at.empty()) return std::nullopt;
        at = at.parent_path();
    }
}
}  // namespace

platform::IoResult<fs::path> mark_path(const fs::path& helper_folder, std::string_view suffix) {
    fs::path parent = helper_folder.has_parent_path() ? helper_folder.parent_path() : helper_folder;
    fs::path locks = parent / ".locks";
    if (auto made = platform::create_private_folder(locks); !made) return std::unexpected(made.error());
    return locks / (folder_name(helper_folder) + std::string(suffix));
}

std::expected<platform::FileLock, InstallError> installing_marker(const fs::path& helper_folder,
                                                                  std::string_view name) {
    auto mark = mark_path(helper_folder, ".installing");
    if (!mark) return std::unexpected(InstallError::io(mark.error()));
    auto lock = platform::FileLock::lock(*mark, platform::LockMode::ExclusiveTry);
    if (lock) return std::move(*lock);
    if (lock.error().kind == platform::IoErrorKind::WouldBlock)
        return std::unexpected(InstallError::plain(InstallKind::Busy, std::string(name)));
    return std::unexpected(InstallError::io(lock.error()));
}

std::expected<Placed, InstallError> place_new_version(const fs::path& folder, const Installed& record) {
    auto mark = mark_path(folder, ".in-use");
    if (!mark) return std::unexpected(InstallError::io(mark.error()));
    auto lock = platform::FileLock::lock(*mark, platform::LockMode::ExclusiveTry);
    if (lock) return switch_now(folder, record, std::move(*lock));
    if (lock.error().kind != platform::IoErrorKind::WouldBlock)
        return std::unexpected(InstallError::io(lock.error()));
    if (auto saved = save_record(folder / "staged.json", record); !saved)
        return std::unexpected(saved.error());
    note_helper_change();
    log::info(kLogTarget, folder_name(folder) + " " + record.version +
                              " is ready: switched to once the runs using it end");
    return Placed{true, record};
}

// Holds the installing mark until it returns, so an installer and a staged switch cannot overlap.
// None covers an empty slot, a busy mark, a failed switch and a version staged again because a run
// still uses the old one.
std::optional<Installed> apply_staged(const fs::path& folder) {
    std::optional<Installed> staged = read_staged(folder);
    if (!staged) return std::nullopt;
    std::string name = folder_name(folder);
    if (name.empty()) return std::nullopt;
    auto guard = installing_marker(folder, name);
    if (!guard) return std::nullopt;
    // Read before place_new_version overwrites current.json, since the update record below needs
    // the old version.
    std::optional<Installed> old = read_current(folder);
    auto placed = place_new_version(folder, *staged);
    if (!placed || placed->staged) return std::nullopt;
    log::info(kLogTarget, name + " switched to " + staged->version);
    // A staged version that is not newer than the old one is switched to without being recorded as
    // an update.
    if (folder.has_parent_path() && old && version_newer(staged->version, old->version))
        record_update(folder.parent_path(), name, old->version, staged->version, read_unix_time());
    return staged;
}

fs::path path_argument(std::string_view argument) {
    if (fs::path whole(argument); whole.is_absolute()) return whole;
    // A runtime argument "node:/path/node" names its program after the kind.
    const std::size_t colon = argument.find(':');
    // "node:/opt/node" has its colon at index 4 and gives /opt/node; "C:x" has it at index 1 and
    // stays whole, as a drive letter needs.
    if (colon != std::string_view::npos && colon >= 2) return fs::path(argument.substr(colon + 1));
    return fs::path(argument);
}

HelperUse take_tool_use(const fs::path& program, const std::vector<std::string>& args) {
    HelperUse use;
    std::vector<fs::path> candidates{program};
    // Arguments count too, because a helper can be handed the path of another one, such as a
    // JavaScript runtime, which must then stay in place for the whole run.
    for (const std::string& a : args) candidates.push_back(path_argument(a));
    for (const fs::path& candidate : candidates) {
        std::optional<fs::path> folder = helper_folder_of(candidate);
        if (!folder) continue;
        bool known = false;
        for (const auto& [f, lock] : use.marks) known = known || f == *folder;
        if (known) continue;
        auto mark = mark_path(*folder, ".in-use");
        if (!mark) continue;
        auto lock = platform::FileLock::lock(*mark, platform::LockMode::SharedWait);
        if (lock) use.marks.emplace_back(*folder, std::move(*lock));
    }
    return use;
}

void release_tool_use(HelperUse uses) {
    // Each lock is closed before apply_staged runs: flock treats two opens of one file as separate
    // holders even within a process, so a mark still held here would make the exclusive try fail.
    for (auto& [folder, lock] : uses.marks) {
        { platform::FileLock released = std::move(lock); }
        std::error_code ec;
        if (fs::exists(folder / "staged.json", ec)) apply_staged(folder);
    }
}

// Without a usable previous.json the disk is searched for the newest version older than the
// current one, whose folder directly holds a program of the same file name. With 3.0 in use and
// folders 1.0 and 2.0-b, the suffix is cut off and 2.0 is the answer.
std::optional<Installed> rollback_target(const fs::path& folder) {
    if (auto previous = read_installed_file(folder / "previous.json")) return previous;
    std::optional<Installed> current = read_current(folder);
    if (!current || !current->exe.has_filename()) return std::nullopt;
    const fs::path program = current->exe.filename();
    const fs::path holder = current->exe.parent_path().lexically_normal();
    std::optional<Installed> best;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!it->is_directory(type_ec) || it->path().lexically_normal() == holder) continue;
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        std::string version = name.substr(0, name.find('-'));
        fs::path exe = it->path() / program;
        if (!fs::is_regular_file(exe, type_ec) || !version_newer(current->version, version)) continue;
        if (!best || !version_newer(best->version, version)) best = Installed{version, exe};
    }
    return best;
}

// The staged copy is asked first, so it wins when both records carry the version.
std::optional<Installed> kept_version(const fs::path& folder, std::string_view version) {
    if (auto staged = read_staged(folder); staged && staged->version == version) return staged;
    if (auto previous = read_installed_file(folder / "previous.json");
        previous && previous->version == version)
        return previous;
    return std::nullopt;
}

std::int64_t read_unix_time() {
    auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    return now.count() < 0 ? 0 : now.count();
}

}  // namespace kzo::tools

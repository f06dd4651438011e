/*
 * Picks the process's data folder: an override if one was stored, else the environment variable,
 * else a writable folder beside the program, else one under the user's data home. The choice
 * depends on its inputs alone; the callers around it gather those inputs and keep the results in
 * one shared set of slots, each filled once. The override is looked at on every request for the
 * folder, so one stored after the rule has run still wins from then on.
 */
#include "ipc/data_folder.hpp"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <system_error>

#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"

namespace kzo::ipc {

namespace fs = std::filesystem;

namespace {

// Each value has its own once_flag, so resolving can ask for the portable folder inside its own
// call_once without waiting on itself. The override also needs an atomic flag, because
// data_folder() reads it without going through call_once.
struct Slots {
    std::once_flag override_once;
    std::optional<fs::path> override_path;
    std::atomic<bool> override_set{false};
    std::once_flag resolved_once;
    std::optional<fs::path> resolved;
    std::once_flag portable_once;
    std::optional<fs::path> portable;
};

Slots& slots() {
    // Process-wide: the data folder is the process's, chosen at start.
    static Slots s;
    return s;
}

bool is_directory_followed(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

fs::path make_absolute(const fs::path& path) {
    if (path.empty()) return path;
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    return ec ? path : abs;
}

std::optional<fs::path> find_portable_folder(const std::optional<fs::path>& program) {
    if (!program || !program->has_parent_path()) return std::nullopt;
    // A program at /opt/app/prog gives /opt/app/data.
    fs::path candidate = program->parent_path() / kPortableFolderName;
    if (!is_directory_followed(candidate)) return std::nullopt;
    // Only a real write shows that the folder takes files; permission bits can allow it on a
    // read-only mount.
    fs::path probe = candidate / kWriteTestName;
    // Saved as any file of the folder is, so a link or a pipe at the probe's name is replaced, not opened.
    if (!safesave::save_file(probe, "")) return std::nullopt;
    ::unlink(probe.c_str());
    return candidate;
}

std::optional<fs::path> compute_data_folder(const DataFolderInputs& in) {
    // Set, even empty: an empty folder is the current one, where every state file then resolves.
    if (in.env_value) return make_absolute(*in.env_value);
    if (in.portable_folder) return in.portable_folder;
    if (!in.user_data_home) return std::nullopt;
    fs::path current = *in.user_data_home / kUserFolderName;
    fs::path legacy = *in.user_data_home / kLegacyFolderName;
    std::error_code ec;
    (void)fs::symlink_status(current, ec);
    // The error is set when nothing can be examined at the new name. A link there counts as
    // present even if its target is gone, since symlink_status does not follow it, and the old
    // folder then stays where it is.
    if (ec && is_directory_followed(legacy)) {
        // A failed rename leaves both as they are; the new folder is made empty by whoever needs it.
        fs::rename(legacy, current, ec);
    }
    return current;
}

std::optional<fs::path> portable_data_folder() {
    Slots& s = slots();
    std::call_once(s.portable_once, [&] { s.portable = find_portable_folder(platform::program_path()); });
    return s.portable;
}

std::optional<fs::path> resolve_data_folder() {
    Slots& s = slots();
    std::call_once(s.resolved_once, [&] {
        DataFolderInputs in;
        in.env_value = platform::env_var(kDataDirVariable);
        // The portable test writes a probe file, so it runs only when the variable is unset.
        if (!in.env_value) {
            in.portable_folder = portable_data_folder();
            if (!in.portable_folder) in.user_data_home = platform::user_data_home();
        }
        s.resolved = compute_data_folder(in);
    });
    return s.resolved;
}

void set_data_folder_override(const fs::path& path) {
    Slots& s = slots();
    std::call_once(s.override_once, [&] {
        s.override_path = make_absolute(path);
        // Stored after the path, with release order: a thread that sees the flag also sees the
        // finished path.
        s.override_set.store(true, std::memory_order_release);
    });
}

std::optional<fs::path> data_folder() {
    Slots& s = slots();
    if (s.override_set.load(std::memory_order_acquire)) return s.override_path;
    return resolve_data_folder();
}

bool is_archive_temp_folder(std::string_view component) {
    std::string name = platform::to_ascii_lower(component);
    auto is_hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::string_view n = name;
    // "7zO1A2B" is compared as "7zo1a2b": the third letter is "o" and the rest, "1a2b", is all
    // hex.
    if (n.starts_with("7z") && n.size() >= 7 && (n[2] == 'o' || n[2] == 'e' || n[2] == 's')) {
        bool all_hex = true;
        for (char c : n.substr(3)) all_hex = all_hex && is_hex(c);
        if (all_hex) return true;
    }
    // Eight characters keep "temp" and ".zip" from overlapping. "temp1_report.zip" has its
    // underscore at 5, leaving "1" as the digits; "temp_report.zip" has it at 4, with no digits,
    // and does not match.
    if (n.starts_with("temp") && n.ends_with(".zip") && n.size() >= 8) {
        auto underscore = n.find('_', 4);
        if (underscore != std::string_view::npos && underscore > 4) {
            bool digits = true;
            for (char c : n.substr(4, underscore - 4)) digits = digits && is_digit(c);
            if (digits) return true;
        }
    }
    return n.starts_with("rar$");
}

}  // namespace kzo::ipc

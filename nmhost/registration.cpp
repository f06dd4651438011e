/*
 * Finds where each browser looks for the host's manifest, and writes, checks, repairs or removes
 * the manifests there. The commands walk the list that browser_folders builds from the fixed table
 * and the given places, and collect their report in a CommandResult. Writing a manifest outside a
 * package also leaves a record of the folders that had to be made; removal reads that record back
 * and deletes those folders once they are empty. A failed write ends a command at once, and what
 * it wrote before that stays in place.
 */
#include "nmhost/registration.hpp"

#include <unistd.h>

#include <algorithm>

#include "platform/files/fs_helpers.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/files/test_hooks.hpp"
#include "safesave/safe_save.hpp"

#ifndef KZO_EXTENSION_ID
// This default and those below apply only while the macro is undefined, so a value from the
// build's own definitions wins.
#define KZO_EXTENSION_ID ""
#endif
#ifndef KZO_STORE_EXTENSION_ID
#define KZO_STORE_EXTENSION_ID ""
#endif
#ifndef KZO_FIREFOX_ADDON_ID
#define KZO_FIREFOX_ADDON_ID ""
#endif
#ifndef KZO_STORE_UPDATE_URL
#define KZO_STORE_UPDATE_URL ""
#endif

namespace kzo::nmhost {

namespace fs = std::filesystem;
using ipc::ManifestKind;

namespace {

// Both paths are relative on purpose: joining an absolute path with the / operator would discard
// the root before it. With system_root "/tmp/pkg", Chromium's system folder becomes
// /tmp/pkg/etc/chromium/native-messaging-hosts.
struct FolderRow {
    std::string_view browser;
    ManifestKind kind;
    bool in_config;  // under the configuration folder, else under the home folder
    std::string_view user;
    std::string_view system;  // empty: the browser reads no system-wide manifest
};

// The order of the rows is the order in which the commands write, remove and report. An empty
// system path makes the commands for all users pass over that browser.
constexpr FolderRow kRows[] = {
    {"Google Chrome", ManifestKind::Chromium, true, "google-chrome/NativeMessagingHosts",
     "etc/opt/chrome/native-messaging-hosts"},
    {"Chromium", ManifestKind::Chromium, true, "chromium/NativeMessagingHosts",
     "etc/chromium/native-messaging-hosts"},
    {"Microsoft Edge", ManifestKind::Chromium, true, "microsoft-edge/NativeMessagingHosts",
     "etc/opt/edge/native-messaging-hosts"},
    {"Brave", ManifestKind::Chromium, true, "BraveSoftware/Brave-Browser/NativeMessagingHosts", ""},
    {"Vivaldi", ManifestKind::Chromium, true, "vivaldi/NativeMessagingHosts", ""},
    {"Mozilla Firefox", ManifestKind::Firefox, false, ".mozilla/native-messaging-hosts",
     "usr/lib/mozilla/native-messaging-hosts"},
};

// The file name is the extension's id, so callers check that the id is valid before they use this
// path.
fs::path store_key_path(const fs::path& system_root) {
    return system_root / "usr/share/google-chrome/extensions" /
           (std::string(KZO_STORE_EXTENSION_ID) + ".json");
}

bool test_extension_allowed() {
    return platform::offscreen_test_mode_now();
}

// Beside the manifest, the folders its writing made, deepest first, so that unregistering takes away what
// registering left in a browser's folder and nothing that was there before.
fs::path made_record(const fs::path& manifest) {
    // The copy is needed because replace_extension changes the path it is called on. Only the last
    // extension is swapped: a.b.json gives a.b.folders.
    return fs::path(manifest).replace_extension(".folders");
}

// Climbs from the folder to the first ancestor that exists, so the result runs from the deepest
// up. If ~/.config exists but google-chrome does not, it gives google-chrome/NativeMessagingHosts
// and then google-chrome. Because symlink_status does not follow links, a dangling link counts as
// existing.
std::vector<fs::path> missing_folders(const fs::path& folder) {
    std::vector<fs::path> missing;
    std::error_code ec;
    for (fs::path f = folder; !f.empty() && f != f.root_path() && !fs::exists(fs::symlink_status(f, ec));
         f = f.parent_path())
        missing.push_back(f);
    return missing;
}

platform::IoResult<bool> write_recording(const fs::path& manifest, ManifestKind kind, const fs::path& host) {
    // Has to be worked out before the manifest is written; afterwards the folders exist and
    // nothing would seem missing.
    const std::vector<fs::path> made = missing_folders(manifest.parent_path());
    auto written = ipc::write_host_manifest(manifest, kind, host, manifest_allowed());
    // With no folder made, a record from an earlier registration is left as it is. Registering a
    // second time finds the folders present, and writing an empty record then would lose the list
    // that unregistering needs.
    if (!written || made.empty()) return written;
    std::string text;
    for (const fs::path& f : made) text += f.string() + "\n";
    safesave::SaveOptions options;
    options.new_file_mode = 0644;
    if (auto saved = safesave::save_file(made_record(manifest), text, options); !saved)
        return std::unexpected(saved.error());
    return written;
}

// The manifest and its record; the folders the record names are added to `made`.
bool remove_manifest(const fs::path& manifest, std::vector<fs::path>& made) {
    std::error_code ec;
    const bool removed = fs::remove(manifest, ec);
    // The record is read even if the manifest was already gone, so the folders can still be
    // cleaned up. The return value tells only whether the manifest itself was removed.
    auto record = platform::read_regular_file(made_record(manifest), 64 * 1024);
    if (!record) return removed;
    fs::remove(made_record(manifest), ec);
    // Takes one path per line and skips empty lines. For "/a/b\n/a\n" the first newline is at 4,
    // giving "/a/b"; the search goes on from 5 and finds the next at 7, giving "/a". Text after
    // the last newline is ignored, but write_recording ends each path with one.
    for (std::size_t at = 0, end; (end = record->find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at) made.emplace_back(record->substr(at, end - at));
    return removed;
}

// Innermost first, so a folder that two browsers' records share (~/.config) goes once the last of them is
// gone, whatever their order; only the recorded folders, and only when empty.
void remove_empty_folders(std::vector<fs::path> made) {
    // Counts path components, the root included: /home/u/.config has 4. A folder always has more
    // than its parent, so sorting by falling depth puts children first.
    auto depth = [](const fs::path& f) { return std::distance(f.begin(), f.end()); };
    std::ranges::sort(made, [&](const fs::path& a, const fs::path& b) { return depth(a) > depth(b); });
    std::error_code ec;
    // Emptiness is tested just before each removal, so a parent emptied by the previous steps goes
    // too. A link to a folder is not a directory to symlink_status and stays.
    for (const fs::path& folder : made)
        if (fs::is_directory(fs::symlink_status(folder, ec)) && fs::is_empty(folder, ec))
            fs::remove(folder, ec);
}

// The files dpkg installed for the package, as its database lists them: those stay, whoever asks to
// unregister; the package manager removes them with the package. A list is the one sound witness: a
// manifest that registration found "unchanged" may be either.
std::vector<fs::path> package_files(const fs::path& system_root) {
    std::vector<fs::path> files;
    auto list = platform::read_regular_file(system_root / "var/lib/dpkg/info/kivodownloadmanager.list",
                                            4 * 1024 * 1024);
    if (!list) return files;
    // The listed paths are absolute, so the leading slash is cut off to let them join system_root.
    // For "/usr/bin/x" the newline is at 10, and substr(1, 9) gives "usr/bin/x". A line holding
    // only "/" is skipped.
    for (std::size_t at = 0, end; (end = list->find('\n', at)) != std::string::npos; at = end + 1)
        if (end > at + 1 && (*list)[at] == '/')
            files.push_back(system_root / fs::path(list->substr(at + 1, end - at - 1)));
    return files;
}

// A package's manifests keep no record: the package manager owns their folders.
std::optional<std::string> write_manifest(CommandResult& out, const fs::path& manifest, ManifestKind kind,
                                          const fs::path& host, bool packaged = false) {
    // Returns the failure's text, or nothing on success; only a success adds a line to the report.
    // The bool inside the result tells a manifest that was written from one that already matched.
    auto written = packaged ? ipc::write_host_manifest(manifest, kind, host, manifest_allowed())
                            : write_recording(manifest, kind, host);
    if (!written) return written.error().text;
    out.lines.push_back(manifest.string() + (*written ? ": written" : ": unchanged"));
    return std::nullopt;
}

std::string status_text(Status s) {
    return std::string(status_name(s));
}

}  // namespace

std::vector<std::string> allowed_extension_ids() {
    std::vector<std::string> ids;
    // An id that does not pass the check is left out without an error, so the list can be shorter
    // than the settings, or empty.
    for (std::string_view id : {std::string_view(KZO_EXTENSION_ID), std::string_view(KZO_STORE_EXTENSION_ID)})
        if (ipc::is_valid_extension_id(id)) ids.emplace_back(id);
    // Tests load an extension of their own; its id is trusted only in a test run.
    if (auto test_id = platform::test_hook("KZO_TEST_EXTENSION_ID");
        test_id && test_extension_allowed() && ipc::is_valid_extension_id(*test_id))
        ids.push_back(*test_id);
    return ids;
}

std::string firefox_addon_id() {
    return KZO_FIREFOX_ADDON_ID;
}

ipc::ManifestAllowed manifest_allowed() {
    ipc::ManifestAllowed allowed;
    allowed.chromium_extension_ids = allowed_extension_ids();
    if (!firefox_addon_id().empty()) allowed.firefox_addon_ids.push_back(firefox_addon_id());
    return allowed;
}

std::string_view status_name(Status status) {
    switch (status) {
        case Status::Absent:
            return "none";
        case Status::Alive:
            return "Alive";
        case Status::ManifestGone:
            return "ManifestGone";
        case Status::ProgramGone:
            return "ProgramGone";
    }
    // Reached only by a value outside the enum. With no default case, the compiler can warn when a
    // new Status is not handled above.
    return "";
}

std::optional<Places> current_places() {
    return ipc::manifest_places();
}

std::vector<BrowserFolders> browser_folders(const Places& places) {
    std::vector<BrowserFolders> out;
    for (const FolderRow& row : kRows) {
        BrowserFolders f{
            row.browser, row.kind, ipc::user_manifest_folder(row.in_config, row.user, places), {}};
        // Left unset when the browser has no system-wide folder; callers test system before they
        // dereference it.
        if (!row.system.empty()) f.system = places.system_root / row.system;
        out.push_back(std::move(f));
    }
    return out;
}

// The checks go from the file to what it names: no file is Absent, a file from which no host
// program can be read is ManifestGone, and a named program that is not a regular file is
// ProgramGone. A manifest that is a dangling link counts as Absent, because exists follows links.
Status manifest_status(const fs::path& manifest) {
    std::error_code ec;
    if (!fs::exists(manifest, ec)) return Status::Absent;
    auto program = ipc::manifest_host_program(manifest);
    if (!program) return Status::ManifestGone;
    if (!fs::is_regular_file(*program, ec)) return Status::ProgramGone;
    return Status::Alive;
}

CommandResult register_host(const Places& places, const fs::path& host, bool all_users) {
    CommandResult out;
    // Refused before anything is touched, so a caller without root rights leaves no partial
    // registration.
    if (all_users && ::geteuid() != 0) {
        out.failure = "--all-users: only root writes the manifests for every user";
        return out;
    }
    const std::string name = ipc::manifest_file_name();
    for (const BrowserFolders& f : browser_folders(places)) {
        if (all_users && !f.system) continue;
        fs::path manifest = (all_users ? *f.system : f.user) / name;
        if (auto failed = write_manifest(out, manifest, f.kind, host)) {
            out.failure = failed;
            return out;
        }
    }
    // The store's offer is made only system-wide, and only when the build names both a valid store
    // id and an update address.
    if (all_users && ipc::is_valid_extension_id(KZO_STORE_EXTENSION_ID) && *KZO_STORE_UPDATE_URL) {
        fs::path key = store_key_path(places.system_root);
        std::error_code ec;
        // The error is not looked at here: if the folder could not be made, the save below fails
        // and reports it.
        fs::create_directories(key.parent_path(), ec);
        std::string text = "{\n  \"external_update_url\": \"" + std::string(KZO_STORE_UPDATE_URL) + "\"\n}";
        safesave::SaveOptions options;
        options.new_file_mode = 0644;
        if (auto saved = safesave::save_file(key, text, options); !saved) {
            out.failure = saved.error().text;
            return out;
        }
        out.lines.push_back(key.string() + ": the store's extension offered to Google Chrome");
    }
    out.lines.push_back("registered " + std::string(ipc::kHostName) +
                        (all_users ? " for every user" : " for this user"));
    return out;
}

CommandResult unregister_host(const Places& places, bool all_users) {
    CommandResult out;
    if (all_users && ::geteuid() != 0) {
        out.failure = "--all-users: only root removes the manifests for every user";
        return out;
    }
    const std::string name = ipc::manifest_file_name();
    std::vector<fs::path> files;
    for (const BrowserFolders& f : browser_folders(places))
        if (!all_users || f.system) files.push_back((all_users ? *f.system : f.user) / name);
    if (all_users && ipc::is_valid_extension_id(KZO_STORE_EXTENSION_ID))
        files.push_back(store_key_path(places.system_root));
    // The package list matters only for the system-wide files. Its paths are built on the same
    // system_root as the manifests' paths, which lets the plain comparison below match them.
    const std::vector<fs::path> packaged =
        all_users ? package_files(places.system_root) : std::vector<fs::path>{};
    std::vector<fs::path> made;
    for (const fs::path& file : files) {
        if (std::ranges::find(packaged, file) != packaged.end()) {
            std::error_code ec;
            if (fs::exists(file, ec)) out.lines.push_back(file.string() + ": kept, the package's own");
            continue;
        }
        // Folders from all the records gather in made and are removed after the loop, since a
        // shared parent is empty only when the last browser's folder has gone. A manifest that was
        // not there adds no line.
        if (remove_manifest(file, made)) out.lines.push_back(file.string() + ": removed");
    }
    remove_empty_folders(std::move(made));
    out.lines.push_back("unregistered " + std::string(ipc::kHostName));
    return out;
}

CommandResult repair_registration(const Places& places, const fs::path& host) {
    CommandResult out;
    const std::string name = ipc::manifest_file_name();
    std::size_t actions = 0;
    for (const BrowserFolders& f : browser_folders(places)) {
        fs::path user = f.user / name;
        Status mine = manifest_status(user);
        Status system = f.system ? manifest_status(*f.system / name) : Status::Absent;
        // Absent counts as serving because there is nothing broken to mend: a browser with no
        // manifest in either place is left unregistered. If the user's is Absent but the system's
        // is ProgramGone, the loop goes on and writes a manifest for the user.
        bool system_serves = system == Status::Absent || system == Status::Alive;
        if (mine == Status::Alive || (mine == Status::Absent && system_serves)) continue;
        ++actions;
        std::string before =
            std::string(f.browser) + ": " + status_text(mine) + ", for every user " + status_text(system);
        // A broken user manifest is removed, not rewritten, when the system-wide one works. With
        // the user's ProgramGone and the system's Absent, it is rewritten further down instead.
        if (mine != Status::Absent && system == Status::Alive) {
            std::error_code ec;
            // remove also returns false when the file has already vanished, with no error set;
            // only a real error stops the repair.
            if (!fs::remove(user, ec) && ec) {
                out.failure = user.string() + ": " + ec.message();
                return out;
            }
            std::vector<fs::path> made;
            // The manifest is already gone here; this call is for its record, which it deletes
            // after reading the folder names into made.
            remove_manifest(user, made);
            remove_empty_folders(std::move(made));  // the folders its registration made, when empty
            out.lines.push_back(before + ": " + user.string() + " removed (the system-wide manifest serves)");
            continue;
        }
        auto written = write_recording(user, f.kind, host);
        if (!written) {
            out.failure = written.error().text;
            return out;
        }
        out.lines.push_back(before + ": now " + user.string());
    }
    if (actions == 0) out.lines.push_back(std::string(ipc::kHostName) + ": nothing to repair");
    return out;
}

CommandResult package_manifests(const fs::path& root, const fs::path& installed_host) {
    CommandResult out;
    const std::string name = ipc::manifest_file_name();
    // Only the system-wide folders are used below, so only the third use of root matters for the
    // result. The manifests name installed_host as given, without root in front, since that is its
    // path once the package is installed.
    Places places{root, root, root};
    for (const BrowserFolders& f : browser_folders(places)) {
        if (!f.system) continue;
        if (auto failed = write_manifest(out, *f.system / name, f.kind, installed_host, true)) {
            out.failure = failed;
            return out;
        }
    }
    out.lines.push_back("manifests for " + installed_host.string() + " under " + root.string());
    return out;
}

}  // namespace kzo::nmhost

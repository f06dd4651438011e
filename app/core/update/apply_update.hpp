#pragma once
// Installing a verified update by the kind of this copy. A .tar.gz copy is unpacked into
// updates/unpacked (plain files and folders only: no links, devices or set-id bits, nothing outside) and
// moved over the program folder, every replaced file renamed to "<name>.old" and listed in a manifest;
// a copy that fails midway is put back as it was. The new copy is then started with "/updated", detached.
// A .deb copy keeps the verified package and hands it to the system's package installer (the desktop's
// opener of .deb files), leaving the package manager's command where none takes it; a copy built from source
// is never changed.

#include <atomic>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/update/install_kind.hpp"
#include "app/core/view/setup/update_records.hpp"
#include "platform/desktop/desktop_open.hpp"

namespace kzo::app {

inline constexpr std::string_view kOldSuffix = ".old";
inline constexpr std::string_view kReplacedManifest = "replaced.txt";
inline constexpr std::string_view kSkipName = "data";

struct ApplyInputs {
    std::filesystem::path update_file;
    InstallKind kind = InstallKind::FromSource;
    const std::atomic<bool>* cancel = nullptr;
    std::optional<std::filesystem::path> program;  // the running program's file
    std::optional<std::filesystem::path> updates_folder;
    platform::DesktopOpenOptions opener;  // what hands a .deb to the package installer
};

// Success says what the install came to; a failure why.
std::expected<UpdateInstalled, UpdateFailure> apply_program_update(const ApplyInputs& in);

// Whether the program folder can take the update: every folder in it writable by us.
std::expected<void, UpdateFailure> check_folder_writable(const std::filesystem::path& folder);

// Unpacks a .tar.gz into `into` (made empty first).
std::expected<void, UpdateFailure> unpack_update(const std::filesystem::path& archive,
                                                 const std::filesystem::path& into);
// The single top folder of an unpacked update, else the folder itself.
std::filesystem::path single_top_folder(const std::filesystem::path& folder);
// Moves the source's files over the target (the top-level `skip` entry left out), listing each replaced
// file's ".old" name in the manifest; on a failure or a cancel before the copy everything is put back.
std::expected<void, UpdateFailure> replace_tree(const std::filesystem::path& source,
                                                const std::filesystem::path& target, std::string_view skip,
                                                const std::filesystem::path& manifest,
                                                const std::atomic<bool>* cancel = nullptr);
// Deletes the ".old" files the manifest lists (inside `folder` only), then the manifest.
void remove_old_leftovers(const std::filesystem::path& folder, const std::filesystem::path& manifest);
// At start: the leftovers of the last update of this copy.
void remove_update_leftovers();

// Starts the program with "/updated" on its own; why not when it cannot.
std::expected<void, UpdateFailure> relaunch_updated(const std::atomic<bool>* cancel,
                                                    const std::filesystem::path& program);

}  // namespace kzo::app

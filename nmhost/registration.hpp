#pragma once
// Registering the host with the browsers: one manifest named after the host in each browser's folder.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/browser_integration.hpp"

namespace kzo::nmhost {

// The extension ids whose origins may start the host: the valid ones of the build's settings, in order.
std::vector<std::string> allowed_extension_ids();
std::string firefox_addon_id();
ipc::ManifestAllowed manifest_allowed();

enum class Status { Absent, Alive, ManifestGone, ProgramGone };
std::string_view status_name(Status status);

// Where a manifest lies for one browser: per user, and for the whole system when the browser has such a
// folder.
struct BrowserFolders {
    std::string_view browser;
    ipc::ManifestKind kind;
    std::filesystem::path user;
    std::optional<std::filesystem::path> system;
};

// The same places the program's pages read the manifests from.
using Places = ipc::ManifestPlaces;
std::optional<Places> current_places();
std::vector<BrowserFolders> browser_folders(const Places& places);

// Absent when no manifest is there.
Status manifest_status(const std::filesystem::path& manifest);

struct CommandResult {
    std::vector<std::string> lines;  // the report, one line each
    std::optional<std::string> failure;
};

CommandResult register_host(const Places& places, const std::filesystem::path& host, bool all_users);
CommandResult unregister_host(const Places& places, bool all_users);
CommandResult repair_registration(const Places& places, const std::filesystem::path& host);
// The system-wide manifests under `root` for a package, naming the installed host.
CommandResult package_manifests(const std::filesystem::path& root,
                                const std::filesystem::path& installed_host);

}  // namespace kzo::nmhost

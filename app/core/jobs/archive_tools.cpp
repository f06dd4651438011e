/*
 * Locates the external 7-Zip and hatchzip programs and names the folder for hatchzip runs. Both
 * searches let the hook value decide first and end with PATH; 7-Zip's tries the configured path in
 * between. Nothing is started or cached, so an answer reflects the disk at the time of the call,
 * and the runs folder is named but not created here.
 */
#include "app/core/jobs/archive_tools.hpp"

#include <unistd.h>

#include <algorithm>
#include <string_view>
#include <system_error>

#include "ipc/data_folder.hpp"
#include "platform/files/known_folders.hpp"

namespace kzo::app {

namespace {

namespace fs = std::filesystem;

bool runnable(const fs::path& p) {
    // The regular-file test matters because a folder usually passes X_OK too.
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<fs::path> on_path(std::string_view name) {
    const auto path = platform::env_var("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = *path;
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // Empty PATH entries are skipped, though a shell would read them as the current folder.
        if (!folder.empty() && runnable(fs::path(folder) / name)) return fs::path(folder) / name;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

// The test hook: "" or "none" in any case means no program; any other value is the program, unseen.
std::optional<std::optional<fs::path>> hooked(const std::optional<std::string>& value) {
    // Outer nullopt means no hook, so the search goes on; an empty inner value ends it with no
    // program.
    if (!value) return std::nullopt;
    std::string lower = *value;
    std::ranges::transform(lower, lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower.empty() || lower == "none") return std::optional<fs::path>{};
    return std::optional<fs::path>(fs::path(*value));
}

}  // namespace

std::optional<fs::path> find_7zip(const std::string& configured, std::optional<std::string> hook) {
    if (auto hooked_path = hooked(hook)) return *hooked_path;
    if (!configured.empty()) {
        // May be the program or its folder; if neither fits, PATH is searched.
        const fs::path p(configured);
        if (runnable(p)) return p;
        for (const char* name : {"7zz", "7z", "7za"}) {
            if (runnable(p / name)) return p / name;
        }
    }
    // Name outranks folder order: with PATH "/a:/b", /b/7zz wins over /a/7z.
    for (const char* name : {"7zz", "7z"})
        if (auto found = on_path(name)) return found;
    // The standalone program of the older packages, which reads 7z archives but not every RAR.
    return on_path("7za");
}

std::optional<fs::path> find_hatchzip(std::optional<std::string> hook) {
    if (auto hooked_path = hooked(hook)) return *hooked_path;
    return on_path("hatchzip");
}

std::optional<fs::path> hatchzip_runs_folder() {
    auto data = ipc::data_folder();
    if (!data) return std::nullopt;
    return *data / "hatchzip-runs";
}

}  // namespace kzo::app

/*
 * Turns directory entries into a sorted theme listing. folder_themes walks the folder and hands
 * each entry to theme_folder_entry, which names a folder by its own name and a file through
 * theme_file_name; both names must pass valid_theme_name.
 */
#include "ui/theme/theme_names.hpp"

#include <algorithm>
#include <system_error>

#include "platform/text/text.hpp"

namespace kzo::ui::theme {

bool valid_theme_name(std::string_view name) {
    if (name.empty() || !platform::is_valid_utf8(name)) return false;
    // The length 3 is spelled out because a view built from the bare literal would stop before the
    // NUL and let that byte through.
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    if (name == "." || name.find("..") != std::string_view::npos) return false;
    return !std::filesystem::path(name).has_root_path();
}

std::optional<std::string> theme_file_name(const std::filesystem::path& file) {
    const std::string ext = platform::to_ascii_lower(file.extension().string());
    if (ext != ".toml" && ext != ".json" && ext != ".yaml" && ext != ".yml") return std::nullopt;
    std::string stem = file.stem().string();
    if (!valid_theme_name(stem)) return std::nullopt;
    return stem;
}

std::optional<ThemeEntry> theme_folder_entry(const std::filesystem::directory_entry& entry) {
    std::error_code ec;
    if (entry.is_directory(ec)) {
        std::string name = entry.path().filename().string();
        if (!valid_theme_name(name)) return std::nullopt;
        for (const char* file : {"theme.toml", "theme.json"}) {
            const auto path = entry.path() / file;
            if (std::filesystem::is_regular_file(path, ec)) return ThemeEntry{std::move(name), path};
        }
        // A folder never falls through to the file rule, so one called "x.toml" with neither file
        // inside is no theme.
        return std::nullopt;
    }
    if (!entry.is_regular_file(ec)) return std::nullopt;
    auto name = theme_file_name(entry.path());
    if (!name) return std::nullopt;
    return ThemeEntry{std::move(*name), entry.path()};
}

std::vector<ThemeEntry> folder_themes(const std::filesystem::path& folder) {
    std::vector<ThemeEntry> themes;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (auto theme = theme_folder_entry(*it)) themes.push_back(std::move(*theme));
    // Directory order is unspecified; the file tie-break fixes it, so "nord.json" precedes
    // "nord.toml" though both are named "nord".
    std::stable_sort(themes.begin(), themes.end(), [](const ThemeEntry& a, const ThemeEntry& b) {
        if (a.name != b.name) return a.name < b.name;
        return a.file.native() < b.file.native();
    });
    return themes;
}

}  // namespace kzo::ui::theme

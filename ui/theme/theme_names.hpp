#pragma once
// Which entries of a themes folder are themes, what they are called and in which order they are listed.
// A theme's name is one path component, so looking a name up can never leave the folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::ui::theme {

// Not empty, not ".", valid UTF-8, and free of "/", "\", "..", NUL and any root.
bool valid_theme_name(std::string_view name);

// The stem of a ".toml", ".json", ".yaml" or ".yml" file (extension in any case) when it is a valid name.
std::optional<std::string> theme_file_name(const std::filesystem::path& file);

struct ThemeEntry {
    std::string name;
    std::filesystem::path file;
    friend bool operator==(const ThemeEntry&, const ThemeEntry&) = default;
};

// A folder holding "theme.toml" or else "theme.json" is the theme of the folder's name; a theme file is
// the theme of its stem; anything else is none.
std::optional<ThemeEntry> theme_folder_entry(const std::filesystem::directory_entry& entry);

// The folder's themes by name (byte order), then by file for equal names. A missing folder has none.
std::vector<ThemeEntry> folder_themes(const std::filesystem::path& folder);

}  // namespace kzo::ui::theme

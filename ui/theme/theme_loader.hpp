#pragma once
// Theme files: a theme name (or a file's path) becomes a ResolvedTheme plus warnings, or one refusal text.
// A file starts from the theme it inherits ("classic" unless it says otherwise); built-in ids always win
// over files, and a chain holds at most nine files so two files that inherit each other end.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/theme/theme_reader.hpp"

namespace kzo::ui::theme {

// A file's last write time (file-clock ticks) and size; none when its metadata can't be read.
struct FileStamp {
    std::int64_t modified = 0;
    std::uint64_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

// A file a theme was read from, as it was just before the reading. Where pywal's colours were read from is
// one, filled whenever a theme of the chain is "pywal".
struct PywalSource {
    std::filesystem::path file;
    std::optional<FileStamp> stamp;
    friend bool operator==(const PywalSource&, const PywalSource&) = default;
};

struct LoadedTheme {
    ResolvedTheme theme;
    Notes warnings;
    std::vector<PywalSource> files;  // the theme files of the chain, the chosen one first (pywal's apart)
};
using LoadResult = std::expected<LoadedTheme, std::string>;

// The deepest inheritance a chain may reach (depths 0 to this one).
inline constexpr int kMaxThemeDepth = 8;

// pywal's colours file: $PYWAL_CACHE_DIR, $XDG_CACHE_HOME/wal, else $HOME/.cache/wal, each "colors.json"
// (empty variables skipped). Whether the file exists is not asked.
std::optional<std::filesystem::path> pywal_colors_path();

// "theme.toml", else "theme.json", in the folder, when it is a file.
std::optional<std::filesystem::path> theme_folder_file(const std::filesystem::path& folder);

// The document of a theme text and the notes of a colour-scheme import, by the path's extension:
// ".yaml"/".yml" a Base16 scheme, ".json" JSON (pywal's shape imported), anything else TOML.
std::expected<std::pair<json::Value, Notes>, std::string> parse_theme_text(const std::filesystem::path& path,
                                                                           std::string_view text);

// One theme of a chain: `name` is looked up in `folder`; depth 0 for a caller.
LoadResult load_theme_file(const std::filesystem::path& folder, std::string_view name, int depth,
                           std::optional<PywalSource>& pywal);

// An existing file loads from its own folder under its stem; anything else is a theme name looked up in
// `themes_folder` (the working directory when there is none).
LoadResult load_theme(const std::filesystem::path& name_or_path,
                      const std::optional<std::filesystem::path>& themes_folder,
                      std::optional<PywalSource>& pywal);

}  // namespace kzo::ui::theme

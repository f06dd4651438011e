#pragma once
// "Add a theme file": the picked file is checked as a theme, copied byte for byte into the themes folder
// under a free theme name (never a built-in's, "native" or "pywal"; the same file added again is found
// rather than copied twice), loaded once to be sure, and becomes the active theme. A failure leaves
// nothing behind and says why in the notice "Add a theme file".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "platform/files/io_error.hpp"
#include "ui/core/ui.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::window {

struct MainWindow;

inline constexpr std::string_view kThemeFileKey = "app-theme-file";

// Letters and digits (any script) and "_" in lower case; a run of anything else is one "-"; no "-" at
// either end. "Solarized Dark" gives "solarized-dark".
std::string theme_name_slug(std::string_view text);

// Why a picked file was not added: a value until the notice and the log line that tell it are written (the
// theme reader's and the system's words are their own).
struct ThemeAddFailure {
    enum class Kind : std::uint8_t {
        NoDataFolder,   // the program has no data folder
        NotAThemeFile,  // `path` has no theme's extension
        System,         // reading `path`, or making or writing it in the themes folder: `io`
        NoFreeName,     // every name tried in the folder `path` is taken
        NotATheme,      // the theme reader refused it: `reader_words`
    };
    Kind kind = Kind::NoDataFolder;
    std::filesystem::path path;
    platform::IoError io;
    std::string reader_words;
};

// "KZO has no data folder", "{path}: not a theme file (.toml, .json, .yaml, .yml)", "{path}: {system's
// words}", "{folder}: no free theme name", or the theme reader's words: in the interface language now.
std::string theme_add_failure_text(const ThemeAddFailure& failure);
// The same in English, for the log.
std::string theme_add_failure_log_text(const ThemeAddFailure& failure);

// The copy into `themes_folder` (none: the program has no data folder); the theme's name, else why not.
std::expected<std::string, ThemeAddFailure> copy_theme_file(
    const std::optional<std::filesystem::path>& themes_folder, const std::filesystem::path& picked);

// The open dialog for a theme file, starting where pywal keeps its colours when that file is there.
void start_theme_file_pick(Ui& ui, host::ChooserRunner runner = host::desktop_chooser());
// Its answer, once a frame: the copy is made and chosen, or the notice tells what went wrong.
void take_theme_file_pick(WindowModel& door, Ui& ui);
void add_theme_file(WindowModel& door, const std::filesystem::path& picked);

}  // namespace kzo::window

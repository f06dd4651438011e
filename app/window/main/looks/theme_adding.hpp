#pragma once
// "Add a theme file": the picked file is checked as a theme, copied byte for byte into the themes folder
// under a free theme name (never a built-in's, "native" or "pywal"; the same file added again is found
// rather than copied twice), loaded once to be sure, and becomes the active theme. A failure leaves
// nothing behind and says why in the notice "Add a theme file".

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/window/door/window_model.hpp"
#include "ui/core/ui.hpp"
#include "ui/host/file_dialogs.hpp"

namespace kzo::ui {

struct MainWindow;

inline constexpr std::string_view kThemeFileKey = "app-theme-file";

// Letters and digits (any script) and "_" in lower case; a run of anything else is one "-"; no "-" at
// either end. "Solarized Dark" gives "solarized-dark".
std::string theme_name_slug(std::string_view text);

// The copy into `themes_folder` (none: the program has no data folder); the theme's name, else the error.
std::expected<std::string, std::string> copy_theme_file(
    const std::optional<std::filesystem::path>& themes_folder, const std::filesystem::path& picked);

// The open dialog for a theme file, starting where pywal keeps its colours when that file is there.
void start_theme_file_pick(Ui& ui, host::ChooserRunner runner = host::desktop_chooser());
// Its answer, once a frame: the copy is made and chosen, or the notice tells what went wrong.
void take_theme_file_pick(WindowModel& door, Ui& ui);
void add_theme_file(WindowModel& door, const std::filesystem::path& picked);

}  // namespace kzo::ui

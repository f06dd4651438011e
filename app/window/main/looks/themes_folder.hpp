#pragma once
// The program's themes folder: the data folder's "themes".

#include <filesystem>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::window {

// The data folder's "themes"; none when there is no data folder.
std::optional<std::filesystem::path> themes_folder();

// A theme file or a name looked up in the program's themes folder.
theme::LoadResult load_theme(const std::filesystem::path& name_or_path,
                             std::optional<theme::PywalSource>& pywal);

}  // namespace kzo::window

/*
 * Joins "themes" to the data folder's path without creating or checking it, and passes that
 * optional path to the theme loader for lookups.
 */
#include "app/window/main/looks/themes_folder.hpp"

#include "ipc/data_folder.hpp"

namespace kzo::window {

std::optional<std::filesystem::path> themes_folder() {
    auto data = ipc::data_folder();
    if (!data) return std::nullopt;
    return *data / "themes";
}

theme::LoadResult load_theme(const std::filesystem::path& name_or_path,
                             std::optional<theme::PywalSource>& pywal) {
    return theme::load_theme(name_or_path, themes_folder(), pywal);
}

}  // namespace kzo::window

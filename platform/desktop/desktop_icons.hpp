#pragma once
// The desktop's own file-type icons, found the freedesktop way: an extension becomes a MIME type by
// shared-mime-info's "globs2" files, the type names icons through the "icons" and "generic-icons" files
// (and the type itself with "/" made "-"), and an icon name becomes a file by the Icon Theme rules: the
// chosen theme and the themes it inherits, then Adwaita, then hicolor; in each, an SVG of a scalable folder
// whose range holds the size, else the PNG of the nearest fixed size not smaller (else the largest). Blocking
// file reads: never call it on the window thread. Malformed lines of any of these files are skipped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::platform {

// $XDG_DATA_DIRS (default /usr/local/share:/usr/share) after $XDG_DATA_HOME (default ~/.local/share).
std::vector<std::filesystem::path> xdg_data_dirs();

// The MIME type of `*.{extension}` by the globs2 files of `data_dirs` (highest weight; the first file that
// names it wins on a tie); the extension is compared without case.
std::optional<std::string> mime_type_of_extension(std::string_view extension,
                                                  const std::vector<std::filesystem::path>& data_dirs);

// The icon names to try for a MIME type, in order: its "icons" entry, the type with "-" for "/", its
// "generic-icons" entry.
std::vector<std::string> mime_icon_names(std::string_view mime,
                                         const std::vector<std::filesystem::path>& data_dirs);

// GTK's gtk-icon-theme-name from ~/.config/gtk-3.0/settings.ini (or $XDG_CONFIG_HOME's), else from
// GTK 4's gtk-4.0/settings.ini beside it.
std::optional<std::string> gtk_icon_theme();

// The themes an icon is looked for in, in order: `theme` and what its index.theme inherits (depth first,
// each theme once), then Adwaita and what it inherits, hicolor last. A name with a "/" is no theme.
std::vector<std::string> icon_theme_chain(const std::optional<std::string>& theme,
                                          const std::vector<std::filesystem::path>& data_dirs);

struct DesktopIconFile {
    std::filesystem::path path;
    bool svg = false;
    int size = 0;  // the folder's nominal size; 0 for a scalable SVG
};
// The first of `names` found in the theme chain (icon_theme_chain).
std::optional<DesktopIconFile> find_desktop_icon(const std::vector<std::string>& names, int size,
                                                 const std::optional<std::string>& theme,
                                                 const std::vector<std::filesystem::path>& data_dirs);

}  // namespace kzo::platform

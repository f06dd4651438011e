#pragma once
// The user's standard folders (XDG base directories) and the running program's own file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::platform {

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share; none without a home.
std::optional<std::filesystem::path> user_data_home();
// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; none without a home.
std::optional<std::filesystem::path> user_config_home();
// $XDG_CACHE_HOME when it is an absolute path, else $HOME/.cache; none without a home.
std::optional<std::filesystem::path> user_cache_home();
// The user's home folder ($HOME, else the password database).
std::optional<std::filesystem::path> home_folder();
// The user's download folder where the desktop rules put it, made or not: XDG_DOWNLOAD_DIR of
// user-dirs.dirs, else the variable XDG_DOWNLOAD_DIR when it is a full path, else ~/Downloads. None without a
// home: the working folder is never a download folder.
std::optional<std::filesystem::path> downloads_folder();
// The user's desktop and documents folders where the desktop rules put them, made or not: their line of
// user-dirs.dirs, else ~/Desktop and ~/Documents. None without a home.
std::optional<std::filesystem::path> desktop_folder();
std::optional<std::filesystem::path> documents_folder();
// The XDG user folders (desktop, downloads, documents, ...) of user-dirs.dirs that exist, home excluded.
std::vector<std::filesystem::path> user_folders();

// The full path of the running program file, from /proc/self/exe.
std::optional<std::filesystem::path> program_path();
// A help page ("console.md") where an installed copy keeps them, beside its programs' folder:
// <prefix>/share/doc/kivodownloadmanager/help for programs in <prefix>/bin (the build tree lays its programs
// and pages out alike); there or not.
std::filesystem::path help_page_file(std::string_view page);

// The environment variable's value; none when it is not set (an empty value is returned as empty).
std::optional<std::string> env_var(const char* name);

}  // namespace kzo::platform

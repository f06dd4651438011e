/*
 * Finds the user's folders from environment variables, the password database and the desktop's
 * user-dirs.dirs file, and the program's own place from /proc. Nothing is cached: each call reads
 * its sources again, so a changed variable or file shows at the next call. The home folder is the
 * base of the rest, and the lookups that need it give none when it cannot be found. The paths are
 * worked out, not created.
 */
#include "platform/files/known_folders.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace kzo::platform {

namespace fs = std::filesystem;

std::optional<std::string> env_var(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr) return std::nullopt;
    return std::string(v);
}

std::optional<fs::path> home_folder() {
    // An empty HOME counts as unset and falls through to the password database.
    if (auto h = env_var("HOME"); h && !h->empty()) return fs::path(*h);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no size, hence the fixed fallback.
    std::vector<char> buf(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd pw{};
    passwd* result = nullptr;
    // getpwuid_r also returns 0 when the user has no entry, and then leaves `result` null, so both
    // are tested. pw_dir points into `buf`, which is why the path is copied out before returning.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result && result->pw_dir &&
        result->pw_dir[0] != '\0')
        return fs::path(result->pw_dir);
    return std::nullopt;
}

namespace {

// `fallback` is relative to home, and home is looked up only when the variable gives no usable
// value.
std::optional<fs::path> xdg_dir(const char* var, const char* fallback) {
    // The base-directory rules ignore relative values.
    if (auto v = env_var(var); v && !v->empty() && fs::path(*v).is_absolute()) return fs::path(*v);
    auto home = home_folder();
    if (!home) return std::nullopt;
    return *home / fallback;
}

// One value of user-dirs.dirs: XDG_DOWNLOAD_DIR="$HOME/Downloads".
std::optional<fs::path> user_dir_from_file(const fs::path& file, const std::string& key,
                                           const fs::path& home) {
    // A file that cannot be opened yields no lines and so ends as none, the same as a missing key.
    std::ifstream in(file);
    std::string line;
    // The first line with a usable value wins; a line that is malformed or holds a relative path
    // is passed over and the search goes on.
    while (std::getline(in, line)) {
        auto start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#') continue;
        if (line.compare(start, key.size(), key) != 0) continue;
        auto eq = line.find('=', start + key.size());
        if (eq == std::string::npos) continue;
        std::string value = line.substr(eq + 1);
        // Trailing blanks and the "\r" of a CRLF file go first, as the closing quote must be the
        // last character for the test below.
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
        value = value.substr(1, value.size() - 2);
        if (value.rfind("$HOME", 0) == 0) {
            std::string rest = value.substr(5);
            // The slash has to go because joining an absolute path would replace home altogether.
            // "$HOME/Music" leaves "/Music", then "Music", and gives <home>/Music; "$HOME" or
            // "$HOME/" gives home itself.
            if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
            return rest.empty() ? home : home / rest;
        }
        if (!value.empty() && value.front() == '/') return fs::path(value);
    }
    return std::nullopt;
}

}  // namespace

std::optional<fs::path> user_data_home() {
    return xdg_dir("XDG_DATA_HOME", ".local/share");
}
std::optional<fs::path> user_config_home() {
    return xdg_dir("XDG_CONFIG_HOME", ".config");
}
std::optional<fs::path> user_cache_home() {
    return xdg_dir("XDG_CACHE_HOME", ".cache");
}

std::optional<fs::path> downloads_folder() {
    auto home = home_folder();
    if (!home) return std::nullopt;
    // A download folder equal to home means "not configured" in the XDG rules.
    if (auto config = user_config_home()) {
        auto dir = user_dir_from_file(*config / "user-dirs.dirs", "XDG_DOWNLOAD_DIR", *home);
        if (dir && *dir != *home) return *dir;
    }
    // Reached when the file has no usable line or names home. An empty or relative variable is not
    // absolute and is skipped.
    if (auto v = env_var("XDG_DOWNLOAD_DIR"); v && fs::path(*v).is_absolute() && fs::path(*v) != *home)
        return fs::path(*v);
    return *home / "Downloads";
}

namespace {

// The same order as downloads_folder, but without the step that reads an environment variable of
// the key's name.
std::optional<fs::path> named_user_folder(const std::string& key, const char* fallback) {
    auto home = home_folder();
    if (!home) return std::nullopt;
    if (auto config = user_config_home()) {
        auto dir = user_dir_from_file(*config / "user-dirs.dirs", key, *home);
        if (dir && *dir != *home) return *dir;
    }
    return *home / fallback;
}

}  // namespace

std::optional<fs::path> desktop_folder() {
    return named_user_folder("XDG_DESKTOP_DIR", "Desktop");
}
std::optional<fs::path> documents_folder() {
    return named_user_folder("XDG_DOCUMENTS_DIR", "Documents");
}

std::vector<fs::path> user_folders() {
    std::vector<fs::path> out;
    const auto home = home_folder();
    const auto config = user_config_home();
    if (!home || !config) return out;
    for (const char* key :
         {"XDG_DESKTOP_DIR", "XDG_DOWNLOAD_DIR", "XDG_DOCUMENTS_DIR", "XDG_MUSIC_DIR", "XDG_PICTURES_DIR",
          "XDG_VIDEOS_DIR", "XDG_TEMPLATES_DIR", "XDG_PUBLICSHARE_DIR"}) {
        auto dir = user_dir_from_file(*config / "user-dirs.dirs", key, *home);
        std::error_code ec;
        // With `ec` given, a folder that cannot be examined is left out instead of throwing. The
        // order is that of the keys, and two keys naming one folder list it twice.
        if (dir && *dir != *home && fs::is_directory(*dir, ec)) out.push_back(*dir);
    }
    return out;
}

std::optional<fs::path> program_path() {
    std::error_code ec;
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

fs::path help_page_file(std::string_view page) {
    const std::optional<fs::path> program = program_path();
    // Two steps up from the program file: /opt/app/bin/tool gives /opt/app. /usr stands in when
    // the program's path cannot be read.
    const fs::path prefix = program ? program->parent_path().parent_path() : fs::path("/usr");
    return prefix / "share/doc/kivodownloadmanager/help" / page;
}

}  // namespace kzo::platform

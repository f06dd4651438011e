/*
 * Finds an icon file for a file type by reading the MIME and icon theme files under the data
 * folders. The usual path runs from an extension to a MIME type, from there to a list of icon
 * names, and from those names through the theme chain to a picture of a suitable size. The data
 * folders are passed in by the caller and their order matters, since earlier ones win where
 * entries are equal. Nothing is cached: each call reads the files again, and a file that cannot be
 * opened counts as one without lines.
 */
#include "platform/desktop/desktop_icons.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"

namespace kzo::platform {
namespace {
namespace fs = std::filesystem;

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The whole trimmed text must be a number: "48" is accepted, "48px" and an empty text are not.
// Negative values pass, so callers check the range where it matters.
std::optional<int> number(std::string_view s) {
    int v = 0;
    s = trim(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// "mime:value" lines of a shared-mime-info file.
std::optional<std::string> lookup_pair(const fs::path& file, std::string_view mime) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        const auto colon = line.find(':');
        if (colon == std::string::npos || line.starts_with('#')) continue;
        if (std::string_view(line).substr(0, colon) == mime) {
            const auto value = trim(std::string_view(line).substr(colon + 1));
            // An entry with an empty value does not end the search; a later line for the same type
            // may still answer.
            if (!value.empty()) return std::string(value);
        }
    }
    return std::nullopt;
}

// `min` and `max` are consulted for scalable folders only; a folder of one size is judged by
// `size`.
struct ThemeDir {
    fs::path path;
    int size = 0, min = 0, max = 0;
    bool scalable = false;
};

using IniGroups = std::map<std::string, std::map<std::string, std::string>>;

// The groups of an index.theme; unreadable or malformed lines are skipped.
IniGroups read_index(const fs::path& theme_root) {
    std::ifstream in(theme_root / "index.theme");
    IniGroups groups;
    std::string line, group;
    while (std::getline(in, line)) {
        const auto t = trim(line);
        if (t.empty() || t.front() == '#') continue;
        if (t.front() == '[' && t.back() == ']') {
            group = std::string(t.substr(1, t.size() - 2));
            continue;
        }
        const auto eq = t.find('=');
        // Keys before the first header belong to no group and are dropped.
        if (eq == std::string_view::npos || group.empty()) continue;
        // A key given twice keeps its last value, and groups of the same name merge. A header
        // without keys leaves no group behind.
        groups[group][std::string(trim(t.substr(0, eq)))] = std::string(trim(t.substr(eq + 1)));
    }
    return groups;
}

std::vector<std::string> comma_list(std::string_view list) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const auto comma = list.find(',');
        if (auto item = trim(list.substr(0, comma)); !item.empty()) out.emplace_back(item);
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return out;
}

// The folders an index.theme lists, with their sizes; malformed groups are skipped.
std::vector<ThemeDir> theme_dirs(const fs::path& theme_root, IniGroups groups) {
    std::vector<ThemeDir> out;
    // `groups` is a copy of the caller's map because the lookups with [] insert empty entries for
    // missing keys. A missing "Directories" thus reads as an empty list.
    for (const std::string& name : comma_list(groups["Icon Theme"]["Directories"])) {
        const auto g = groups.find(name);
        if (g == groups.end()) continue;
        const auto size = number(g->second["Size"]);
        // Without a positive Size the folder cannot be ranked, so it is left out.
        if (!size || *size <= 0) continue;
        // The range starts as the nominal size alone: Size=48 without MinSize and MaxSize fits 48
        // and nothing else. Every Type other than "Scalable" is handled as one fixed size.
        ThemeDir d{theme_root / name, *size, *size, *size, g->second["Type"] == "Scalable"};
        if (auto v = number(g->second["MinSize"])) d.min = *v;
        if (auto v = number(g->second["MaxSize"])) d.max = *v;
        out.push_back(std::move(d));
    }
    return out;
}

// The name becomes one component of a path below "icons", so a slash, "." or ".." would lead to
// some other folder.
bool plain_theme_name(const std::string& name) {
    return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// A theme, then what its index.theme inherits, depth first, each theme once; hicolor is left for the end.
void add_with_parents(const std::string& theme, const std::vector<fs::path>& data_dirs,
                      std::vector<std::string>& chain) {
    if (!plain_theme_name(theme) || theme == "hicolor" || std::ranges::find(chain, theme) != chain.end())
        return;
    // The theme is added before its parents are visited, so themes that inherit each other end the
    // recursion at the check above. If A inherits B and C, and B inherits C, the chain is A, B, C.
    chain.push_back(theme);
    for (const fs::path& dir : data_dirs) {
        IniGroups groups = read_index(dir / "icons" / theme);
        if (groups.empty()) continue;
        // The first folder holding the theme's index says what it inherits.
        for (const std::string& parent : comma_list(groups["Icon Theme"]["Inherits"]))
            add_with_parents(parent, data_dirs, chain);
        return;
    }
}

// Group headers are not looked at: the first line with this key and a value that is not empty
// decides.
std::optional<std::string> icon_theme_in(const fs::path& settings_ini) {
    std::ifstream in(settings_ini);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && trim(std::string_view(line).substr(0, eq)) == "gtk-icon-theme-name") {
            const auto v = trim(std::string_view(line).substr(eq + 1));
            if (!v.empty()) return std::string(v);
        }
    }
    return std::nullopt;
}

// The error code overload makes an unreadable path count as "no file" instead of throwing.
bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::optional<DesktopIconFile> find_in_theme(const std::vector<ThemeDir>& dirs, const std::string& name,
                                             int size) {
    std::optional<DesktopIconFile> best;
    for (const ThemeDir& d : dirs) {
        // A scalable match ends the search at once, even when an earlier folder has already
        // supplied a fixed size.
        if (d.scalable && d.min <= size && size <= d.max && is_file(d.path / (name + ".svg")))
            return DesktopIconFile{d.path / (name + ".svg"), true, 0};
        // Outside its range, or without the SVG, a scalable folder offers nothing; its PNG files
        // are not considered.
        if (d.scalable) continue;
        // Either picture format may stand in a folder of one size (some themes draw theirs all as SVG).
        const bool png = is_file(d.path / (name + ".png"));
        if (!png && !is_file(d.path / (name + ".svg"))) continue;
        const bool fits = d.size >= size;
        // A size that is large enough beats one that is too small; among the large enough the
        // smallest wins, among the too small the largest. For size 32 and folders 16, 48, 24, 64
        // the best goes from 16 to 48 and stays there; with just 16 and 24 it ends at 24. Equal
        // sizes keep the first.
        const bool better = !best || (fits && (best->size < size || d.size < best->size)) ||
                            (!fits && best->size < size && d.size > best->size);
        if (better) best = DesktopIconFile{d.path / (name + (png ? ".png" : ".svg")), !png, d.size};
    }
    return best;
}

}  // namespace

// The user's own folder comes first, which lets its files win over the system's. A variable that
// is set but empty counts as unset, and empty parts between colons are skipped.
std::vector<fs::path> xdg_data_dirs() {
    std::vector<fs::path> out;
    if (auto home = env_var("XDG_DATA_HOME"); home && !home->empty())
        out.emplace_back(*home);
    else if (auto h = env_var("HOME"); h && !h->empty())
        out.push_back(fs::path(*h) / ".local" / "share");
    std::string_view dirs = "/usr/local/share:/usr/share";
    const auto set = env_var("XDG_DATA_DIRS");
    if (set && !set->empty()) dirs = *set;
    while (!dirs.empty()) {
        const auto colon = dirs.find(':');
        if (const auto d = dirs.substr(0, colon); !d.empty()) out.emplace_back(std::string(d));
        dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    return out;
}

std::optional<std::string> mime_type_of_extension(std::string_view extension,
                                                  const std::vector<fs::path>& data_dirs) {
    // The extension comes without its dot: "PNG" becomes "*.png", and "tar.gz" works as
    // "*.tar.gz".
    const std::string wanted = "*." + to_ascii_lower(extension);
    std::optional<std::string> best;
    int best_weight = -1;
    for (const fs::path& dir : data_dirs) {
        std::ifstream in(dir / "mime" / "globs2");
        std::string line;
        while (std::getline(in, line)) {
            if (line.empty() || line.front() == '#') continue;
            const auto a = line.find(':');
            // A missing first colon is passed on as npos, so one test below refuses lines with
            // fewer than two colons.
            const auto b = a == std::string::npos ? a : line.find(':', a + 1);
            if (b == std::string::npos) continue;
            const auto weight = number(std::string_view(line).substr(0, a));
            std::string_view glob = std::string_view(line).substr(b + 1);
            glob = glob.substr(0, glob.find(':'));  // flags after the pattern
            // The comparison with `<=` keeps the earlier entry on equal weights, and the start
            // value of -1 lets a weight of 0 count.
            if (!weight || to_ascii_lower(glob) != wanted || *weight <= best_weight) continue;
            best_weight = *weight;
            // In "50:image/png:*.png" the colons are at 2 and 12, so 9 characters from position 3
            // give "image/png".
            best = line.substr(a + 1, b - a - 1);
        }
    }
    return best;
}

// The names run from the most specific to the most general, and find_desktop_icon tries them in
// this order. In either lookup the first data folder with an entry ends the search. The dashed
// name is always present, so the list is never empty.
std::vector<std::string> mime_icon_names(std::string_view mime, const std::vector<fs::path>& data_dirs) {
    std::vector<std::string> names;
    for (const fs::path& dir : data_dirs)
        if (auto icon = lookup_pair(dir / "mime" / "icons", mime)) {
            names.push_back(*icon);
            break;
        }
    std::string dashed(mime);
    for (char& c : dashed)
        if (c == '/') c = '-';
    names.push_back(dashed);
    for (const fs::path& dir : data_dirs)
        if (auto generic = lookup_pair(dir / "mime" / "generic-icons", mime)) {
            names.push_back(*generic);
            break;
        }
    return names;
}

std::optional<std::string> gtk_icon_theme() {
    fs::path config;
    if (auto c = env_var("XDG_CONFIG_HOME"); c && !c->empty())
        config = *c;
    else if (auto h = env_var("HOME"); h && !h->empty())
        config = fs::path(*h) / ".config";
    else
        return std::nullopt;
    if (auto theme = icon_theme_in(config / "gtk-3.0" / "settings.ini")) return theme;
    return icon_theme_in(config / "gtk-4.0" / "settings.ini");
}

std::vector<std::string> icon_theme_chain(const std::optional<std::string>& theme,
                                          const std::vector<fs::path>& data_dirs) {
    std::vector<std::string> chain;
    if (theme) add_with_parents(*theme, data_dirs, chain);
    // Adds nothing when the chosen theme is Adwaita or already inherits it.
    add_with_parents("Adwaita", data_dirs, chain);
    // add_with_parents refuses hicolor, so this is its single place in the chain.
    chain.emplace_back("hicolor");
    return chain;
}

std::optional<DesktopIconFile> find_desktop_icon(const std::vector<std::string>& names, int size,
                                                 const std::optional<std::string>& theme,
                                                 const std::vector<fs::path>& data_dirs) {
    // The theme outranks the name: a generic icon from the chosen theme is taken before an exact
    // one from hicolor. Within a theme, each data folder is tried with all names before the next
    // folder.
    for (const std::string& t : icon_theme_chain(theme, data_dirs)) {
        for (const fs::path& dir : data_dirs) {
            const fs::path root = dir / "icons" / t;
            const auto dirs = theme_dirs(root, read_index(root));
            // A root without an index.theme, or whose index lists no usable folder, is passed
            // over.
            if (dirs.empty()) continue;
            for (const std::string& name : names)
                if (auto found = find_in_theme(dirs, name, size)) return found;
        }
    }
    return std::nullopt;
}

}  // namespace kzo::platform

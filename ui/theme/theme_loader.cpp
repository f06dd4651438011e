/*
 * Turns a theme name or theme file into a complete theme, with its warnings and the stamped files
 * it came from. load_theme picks the folder and name; load_theme_file finds and parses the file,
 * loads the theme it inherits by calling itself, then applies its own keys over that result, so a
 * chain is built up from a built-in base. The pywal argument travels down the chain and is filled
 * in when pywal's colours file is the one found.
 */
#include "ui/theme/theme_loader.hpp"

#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "json/reader.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/colour_schemes.hpp"
#include "ui/theme/icons/icon_folder.hpp"
#include "ui/theme/theme_names.hpp"
#include "ui/theme/toml_document.hpp"

namespace kzo::ui::theme {
namespace fs = std::filesystem;
namespace {

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

// Tries files named after the theme, then the theme's own folder, and for "pywal" alone the
// generated colours. pywal is set only in that last case, so a pywal theme in the folder leaves it
// untouched.
std::optional<fs::path> find_theme_file(const fs::path& folder, std::string_view name,
                                        std::optional<PywalSource>& pywal) {
    for (const char* ext : {".toml", ".json", ".yaml", ".yml"}) {
        const fs::path file = folder / (std::string(name) + ext);
        if (is_file(file)) return file;
    }
    if (auto file = theme_folder_file(folder / std::string(name))) return file;
    if (name != "pywal") return std::nullopt;
    auto colours = pywal_colors_path();
    if (!colours || !is_file(*colours)) return std::nullopt;
    pywal = PywalSource{*colours, file_stamp(*colours)};
    return colours;
}

std::expected<std::string, std::string> read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::unexpected(std::error_code(errno, std::generic_category()).message());
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::unexpected(std::string("read error"));
    return text;
}

// A "special" table is enough by itself, so a JSON theme holding one is read as pywal's output; a
// "colors" table counts only with "color0" inside.
bool is_pywal_document(const json::Value& doc) {
    const json::Members members = sorted_members(doc);
    const json::Value* special = member_value(members, "special");
    if (special && special->is_object()) return true;
    const json::Value* colors = member_value(members, "colors");
    return colors && colors->is_object() && member_value(sorted_members(*colors), "color0");
}

// The parent a table names, or the refusal of its "inherits" value.
std::expected<std::string, std::string> parent_of(const json::Members& members, std::string_view name) {
    const json::Value* inherits = member_value(members, "inherits");
    if (!inherits) return std::string("classic");
    const std::string* parent = inherits->if_string();
    if (!parent) return std::unexpected(fmt::format("{}: inherits names a theme", name));
    // Stops a direct loop at once; a longer one, a to b to a, runs until the depth limit in
    // load_theme_file.
    if (*parent == name) return std::unexpected(fmt::format("{}: a theme can't inherit itself", name));
    return *parent;
}

// A theme that names no icon set may bring its own in `{name}/icons` beside its file.
void apply_icon_folder(const fs::path& folder, std::string_view name, const json::Members& members,
                       LoadedTheme& out) {
    std::error_code ec;
    const fs::path icons = folder / std::string(name) / "icons";
    if (member_value(members, "icon-set") || !fs::is_directory(icons, ec)) return;
    const json::Value* mono = member_value(members, "icon-mono");
    const bool* mono_flag = mono ? mono->if_bool() : nullptr;
    // When no icon loads, the icon set inherited from the parent stays. An "icon-mono" that is
    // absent or no boolean counts as false.
    if (load_icon_folder(std::string(name), icons, mono_flag && *mono_flag))
        out.theme.icon_set = std::string(name);
    else
        out.warnings.push_back("icons: no icon KZO knows in the folder");
}

}  // namespace

// Meant for equality tests: the time is a raw count in the file clock's units. A missing file has
// no stamp, so a deletion shows as a change too.
std::optional<FileStamp> file_stamp(const fs::path& file) {
    std::error_code ec;
    const auto modified = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    const auto size = fs::file_size(file, ec);
    if (ec) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(modified.time_since_epoch().count()), size};
}

// An empty variable counts as unset. PYWAL_CACHE_DIR is used as it is, while the others get "wal"
// added: HOME=/h gives /h/.cache/wal/colors.json. The file itself may not exist.
std::optional<fs::path> pywal_colors_path() {
    auto set = [](const char* var) -> std::optional<fs::path> {
        auto value = platform::env_var(var);
        if (!value || value->empty()) return std::nullopt;
        return fs::path(*value);
    };
    if (auto dir = set("PYWAL_CACHE_DIR")) return *dir / "colors.json";
    if (auto dir = set("XDG_CACHE_HOME")) return *dir / "wal" / "colors.json";
    if (auto dir = set("HOME")) return *dir / ".cache" / "wal" / "colors.json";
    return std::nullopt;
}

std::optional<fs::path> theme_folder_file(const fs::path& folder) {
    for (const char* file : {"theme.toml", "theme.json"})
        if (is_file(folder / file)) return folder / file;
    return std::nullopt;
}

std::expected<std::pair<json::Value, Notes>, std::string> parse_theme_text(const fs::path& path,
                                                                           std::string_view text) {
    // Extensions other than YAML's and JSON's are read as TOML. A JSON document may come back as
    // something other than an object, so callers test that before using its members.
    const std::string ext = platform::to_ascii_lower(path.extension().string());
    if (ext == ".yaml" || ext == ".yml") return import_base16(path, text);
    if (ext == ".json") {
        auto doc = json::parse(text);
        if (!doc) return std::unexpected(doc.error().text());
        if (doc->is_object() && is_pywal_document(*doc)) return import_pywal(*doc);
        return std::pair{std::move(*doc), Notes{}};
    }
    auto doc = parse_toml_document(text);
    if (!doc) return std::unexpected(std::move(doc.error()));
    return std::pair{std::move(*doc), Notes{}};
}

LoadResult load_theme_file(const fs::path& folder, std::string_view name, int depth,
                           std::optional<PywalSource>& pywal) {
    // Looked up before the depth check and the folder, so a built-in can end a chain at any depth
    // and a folder file of the same name is not read.
    if (const ThemePtr builtin = find_builtin_theme(name)) return LoadedTheme{*builtin, {}, {}};
    if (depth > kMaxThemeDepth)
        return std::unexpected(fmt::format("{}: too many themes inherit one another", name));
    // A name is one path component: "../x" or "a/b" can't reach outside the folder.
    const auto file = valid_theme_name(name) ? find_theme_file(folder, name, pywal) : std::nullopt;
    if (!file) return std::unexpected(fmt::format("{}: no such theme", name));
    // Stamped before the read, so a save in between leaves the older stamp here and the poller
    // sees a difference.
    const std::optional<FileStamp> stamp = file_stamp(*file);
    const auto text = read_text(*file);
    if (!text) return std::unexpected(fmt::format("{}: {}", file->string(), text.error()));
    auto parsed = parse_theme_text(*file, *text);
    if (!parsed) return std::unexpected(fmt::format("{}: {}", file->string(), parsed.error()));
    auto& [doc, import_notes] = *parsed;
    if (!doc.is_object()) return std::unexpected(fmt::format("{}: a theme is a table of keys", name));
    const json::Members members = sorted_members(doc);
    const auto parent = parent_of(members, name);
    if (!parent) return std::unexpected(parent.error());
    auto inherited = load_theme_file(folder, *parent, depth + 1, pywal);
    if (!inherited) return inherited;
    LoadedTheme out{std::move(inherited->theme), std::move(import_notes), {}};
    out.warnings.insert(out.warnings.end(), inherited->warnings.begin(), inherited->warnings.end());
    // The colours file is reported through pywal instead of being listed twice. A theme "mine"
    // that inherits "pywal" from the colours file ends with mine.toml in files and colors.json in
    // pywal.
    if (!(pywal && pywal->file == *file)) out.files.push_back({*file, stamp});
    out.files.insert(out.files.end(), inherited->files.begin(), inherited->files.end());
    out.theme.id = std::string(name);
    const json::Value* display = member_value(members, "name");
    const std::string* display_text = display ? display->if_string() : nullptr;
    out.theme.name = display_text ? *display_text : std::string(name);
    apply_theme_table(doc, out.theme, out.warnings);
    apply_icon_folder(folder, name, members, out);
    return out;
}

// An existing file is taken as a path, otherwise the argument is a name. pywal is never cleared
// here and may be set even when the load fails, so callers pass it in empty.
LoadResult load_theme(const fs::path& name_or_path, const std::optional<fs::path>& themes_folder,
                      std::optional<PywalSource>& pywal) {
    if (is_file(name_or_path)) {
        const auto name = theme_file_name(name_or_path);
        if (!name)
            return std::unexpected(fmt::format("{}: not a .toml or .json file", name_or_path.string()));
        // Inherited themes are then looked up beside the file, not in themes_folder; a bare
        // "x.toml" has an empty parent and uses the working directory.
        const fs::path parent = name_or_path.parent_path();
        return load_theme_file(parent.empty() ? fs::path(".") : parent, *name, 0, pywal);
    }
    return load_theme_file(themes_folder.value_or(fs::path()), name_or_path.string(), 0, pywal);
}

}  // namespace kzo::ui::theme

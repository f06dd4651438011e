/*
 * Brings a picked file into the themes folder and makes it the current theme. The dialog is
 * started in one frame and its answer collected in a later one under the same key; the path then
 * goes through copy_theme_file, which yields a theme name or a ThemeAddFailure. The extension, the
 * bytes and the theme text are checked before the folder is touched. A failure travels as a value
 * so that one switch can word it both for the notice and for the log.
 */
#include "app/window/main/looks/theme_adding.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <system_error>

#include "app/core/view/face.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/looks/look_follow.hpp"
#include "app/window/main/looks/themes_folder.hpp"
#include "i18n/io_error_text.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "json/reader.hpp"
#include "platform/files/fs_helpers.hpp"
#include "platform/files/io_error_from_code.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "safesave/safe_save.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_loader.hpp"

namespace kzo::window {

namespace {

namespace fs = std::filesystem;

// Lower case and without the dot, as copy_theme_file prepares the extension. name_taken tries them
// all, so two files never get the same theme name through different extensions.
constexpr std::array<std::string_view, 4> kKinds{"toml", "json", "yaml", "yml"};

// A path need not be valid UTF-8, but the notice and the log need text.
std::string shown(const fs::path& path) {
    return platform::lossy_utf8(path.string());
}

// The unsigned char parameter matters: std::tolower is undefined for negative values, which bytes
// above 127 could give as plain char.
std::string lower_ascii(std::string text) {
    std::ranges::transform(text, text.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

using Kind = ThemeAddFailure::Kind;

std::unexpected<ThemeAddFailure> failed_at(const fs::path& path, platform::IoError io) {
    return std::unexpected(ThemeAddFailure{Kind::System, path, std::move(io), {}});
}

std::unexpected<ThemeAddFailure> refused(Kind kind, fs::path path = {}, std::string reader_words = {}) {
    return std::unexpected(ThemeAddFailure{kind, std::move(path), {}, std::move(reader_words)});
}

std::expected<std::string, ThemeAddFailure> read_bytes(const fs::path& path) {
    // A pipe or a device is refused, never waited on.
    auto bytes = platform::read_regular_file(path, 64 << 20);
    if (!bytes) return failed_at(path, std::move(bytes.error()));
    return std::move(*bytes);
}

// Either mark is enough: an object "special", or an object "colors" holding "color0". A "colors"
// that is an array does not count, so other JSON schemes keep their file name.
bool is_pywal(const json::Value& doc) {
    if (!doc.is_object()) return false;
    if (const json::Value* special = doc.find("special"); special && special->is_object()) return true;
    const json::Value* colors = doc.find("colors");
    return colors && colors->is_object() && colors->find("color0") != nullptr;
}

// The text the name is made from: a pywal file's own "name", else the file's stem.
std::string base_text(const fs::path& picked, std::string_view kind, std::string_view text) {
    // A pywal document never falls back to the stem: without a string "name" it gives empty text,
    // which copy_theme_file turns into "theme". Other JSON goes on to the stem.
    if (kind == "json") {
        if (auto doc = json::parse(text); doc && is_pywal(*doc)) {
            const json::Value* name = doc->find("name");
            return name && name->if_string() ? *name->if_string() : std::string();
        }
    }
    // A stem that is not valid UTF-8 also gives empty text.
    const std::string stem = picked.stem().string();
    return platform::is_valid_utf8(stem) ? stem : std::string();
}

// The match is exact; place_copy passes names that theme_name_slug has already lowered.
bool reserved(std::string_view name) {
    if (name == "native" || name == "pywal") return true;
    return std::ranges::find(theme::builtin_theme_keys(), name) != theme::builtin_theme_keys().end();
}

// A name counts as taken with any theme extension or with none: ocean.yaml blocks "ocean" for a
// new ocean.toml. symlink_status does not follow links, so a dangling link blocks the name too.
bool name_taken(const fs::path& folder, const std::string& name) {
    std::error_code ec;
    if (fs::exists(fs::symlink_status(folder / name, ec))) return true;
    return std::ranges::any_of(kKinds, [&](std::string_view k) {
        return fs::exists(fs::symlink_status(folder / (name + "." + std::string(k)), ec));
    });
}

// Steps through base, base-2, base-3 ... to the first name that is this file already or can be written.
std::expected<std::string, ThemeAddFailure> place_copy(const fs::path& folder, const std::string& base,
                                                       const std::string& kind, const std::string& bytes) {
    // With base "metro", a built-in's key, the first pass is skipped and "metro-2" is tried. The
    // count covers reserved names as well, and the search gives up after 10000.
    for (unsigned counter = 1;; ++counter) {
        const std::string name = counter == 1 ? base : base + "-" + std::to_string(counter);
        if (counter > 10000) return refused(Kind::NoFreeName, folder);
        if (reserved(name)) continue;
        const fs::path target = folder / (name + "." + kind);
        // Must come before name_taken, which would send the same file on to the next number. A
        // failed read, as when no such file exists, just moves on.
        if (auto there = read_bytes(target); there && *there == bytes) return name;
        if (name_taken(folder, name)) continue;
        safesave::SaveOptions shared_mode;
        shared_mode.new_file_mode = 0644;
        // A failed save ends the search: the next name would go to the same folder.
        if (auto saved = safesave::save_file(target, bytes, shared_mode); !saved)
            return failed_at(target, std::move(saved.error()));
        std::optional<theme::PywalSource> pywal;
        // Loads the copy by its name from the folder, which the earlier parse of the picked file
        // did not test. On failure the target is removed; the checks above found that name free,
        // so it is the copy just written. An error in the removal is dropped in favour of the
        // reader's words.
        if (auto loaded = theme::load_theme_file(folder, name, 0, pywal); !loaded) {
            std::error_code ec;
            fs::remove(target, ec);
            return refused(Kind::NotATheme, target, loaded.error());
        }
        return name;
    }
}

using Wording = std::string_view (*)(std::string_view source);

// The word parameter is either a translation or the identity, so both texts share these sentences.
// It is applied before the path is filled in, so the lookup sees the fixed source text.
std::string worded(const ThemeAddFailure& failure, Wording word, const std::string& io_words) {
    const std::string path = shown(failure.path);
    switch (failure.kind) {
        case Kind::NoDataFolder:
            return std::string(word("KZO has no data folder"));
        case Kind::NotAThemeFile:
            return i18n::format_named(word("{path}: not a theme file (.toml, .json, .yaml, .yml)"),
                                      {{"path", path}});
        case Kind::System:
            return path + ": " + io_words;
        case Kind::NoFreeName:
            return i18n::format_named(word("{folder}: no free theme name"), {{"folder", path}});
        case Kind::NotATheme:
            return failure.reader_words;
    }
    // No default above, so that a compiler can warn when a new Kind has no wording.
    return {};
}

}  // namespace

// "Ocean & Sand" gives "ocean-sand": the first space adds "-", then "&" and the second space add
// nothing. Text without a letter, digit or "_" gives an empty string, which the caller must
// handle.
std::string theme_name_slug(std::string_view text) {
    std::string out;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        UChar32 c = 0;
        // Moves i past the character read. Malformed bytes give a negative c and so act as a
        // separator.
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), i, length, c);
        if (c >= 0 && (u_isalnum(c) || c == '_')) {
            // Lowered as a string because one character can become several.
            icu::UnicodeString lower(c);
            lower.toLower();
            lower.toUTF8String(out);
        } else if (!out.empty() && !out.ends_with('-')) {
            out += '-';
        }
    }
    while (out.ends_with('-')) out.pop_back();
    return out;
}

std::string theme_add_failure_text(const ThemeAddFailure& failure) {
    return worded(
        failure, [](std::string_view source) { return i18n::translate(source); },
        i18n::io_error_text(failure.io));
}

std::string theme_add_failure_log_text(const ThemeAddFailure& failure) {
    return worded(
        failure, [](std::string_view source) { return source; }, failure.io.text);
}

// The order keeps a refused file from leaving traces: the folder is created only after the text
// has parsed and a base name is ready.
std::expected<std::string, ThemeAddFailure> copy_theme_file(const std::optional<fs::path>& themes_folder,
                                                            const fs::path& picked) {
    if (!themes_folder) return refused(Kind::NoDataFolder);
    const std::string extension = picked.extension().string();
    // "Sea.TOML" gives "toml". A file called just ".toml" has no extension for std::filesystem,
    // and "sea." has only the dot; both leave the kind empty and are refused below.
    const std::string kind = extension.size() > 1 ? lower_ascii(extension.substr(1)) : std::string();
    if (!platform::is_valid_utf8(extension) || std::ranges::find(kKinds, kind) == kKinds.end())
        return refused(Kind::NotAThemeFile, picked);
    auto bytes = read_bytes(picked);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    const std::string text = platform::lossy_utf8(*bytes);
    // Only a check: the copy keeps the file's own bytes.
    if (auto parsed = theme::parse_theme_text(picked, text); !parsed)
        return refused(Kind::NotATheme, picked, parsed.error());
    std::string base = theme_name_slug(base_text(picked, kind, text));
    // A file named "!!!.toml" ends up as "theme", or "theme-2" if that is taken by other content.
    if (base.empty()) base = "theme";
    std::error_code ec;
    fs::create_directories(*themes_folder, ec);
    // A folder that exists already is no error here.
    if (ec) return failed_at(*themes_folder, platform::io_error_from(ec));
    return place_copy(*themes_folder, base, kind, *bytes);
}

void start_theme_file_pick(Ui& ui, host::ChooserRunner runner) {
    host::FileDialogRequest request =
        host::open_file_request(std::string(i18n::translate("Add a theme file")),
                                std::string(i18n::translate("Themes and colour schemes")), "toml");
    // "All files" only widens what the dialog lists: copy_theme_file still refuses a pick with
    // another extension.
    request.chooser.filters = {
        {std::string(i18n::translate("Themes and colour schemes")), {"*.toml", "*.json", "*.yaml", "*.yml"}},
        {std::string(i18n::translate("All files")), {"*"}}};
    request.chooser.folder.reset();
    // The starting folder is set only when pywal's file exists; otherwise the request names none.
    if (const auto pywal = theme::pywal_colors_path()) {
        std::error_code ec;
        if (fs::is_regular_file(*pywal, ec)) request.chooser.folder = pywal->parent_path();
    }
    host::start_file_dialog(ui, kThemeFileKey, std::move(request), std::move(runner));
}

void add_theme_file(WindowModel& door, const fs::path& picked) {
    const auto added = copy_theme_file(themes_folder(), picked);
    if (!added) {
        log::warn("kzo_ui::main", "add a theme file: " + theme_add_failure_log_text(added.error()));
        // Carries the failure with both wording functions instead of one finished text.
        const app::NoticeText why =
            app::NoticeText::of(added.error(), theme_add_failure_text, theme_add_failure_log_text);
        door.notify(app::Notice{
            "Add a theme file",
            app::notice_message("This file can't be used as a theme: {error}", {{"error", why}})});
        return;
    }
    log::info("kzo_ui::main", "theme file added as " + *added);
    // Chosen as the Theme menu chooses: kept in the settings, drawn at once.
    door.change_settings([&](model::Settings& s) { s.theme = *added; });
    // Runs after the settings hold the new name; the failure path returns earlier, so a refused
    // file leaves the current theme alone.
    apply_theme_choice(*added, door.repaint());
}

void take_theme_file_pick(WindowModel& door, Ui& ui) {
    // An empty answer means there is nothing to add in this frame.
    if (const auto picked = host::take_pick_answer(ui, kThemeFileKey)) add_theme_file(door, *picked);
}

}  // namespace kzo::window

/*
 * Turns the carried theme texts into finished themes and hands them out by id. Each theme starts
 * as a copy of classic; its text is found among the embedded files, parsed, checked for its parent
 * and then applied over that copy. A text refused on the way leaves plain classic and one note.
 * The registry runs this for the keys after the first and shares the results as pointers to const.
 */
#include "ui/theme/builtin_themes.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <array>
#include <vector>

#include "json/reader.hpp"
#include "ui/assets/embedded.hpp"
#include "ui/theme/toml_document.hpp"

namespace kzo::ui::theme {
namespace {

// classic must stay first: make_registry builds that one from code and reads a text for the keys
// after it.
constexpr std::array<std::string_view, 9> kKeys{"classic", "high-contrast", "metro", "adwaita", "breeze",
                                                "luna",    "aero",          "aqua",  "emerald"};

// The parent a built-in text names: only classic may be inherited. Nothing when it may go on.
std::optional<std::string> inherit_refusal(std::string_view key, const json::Value& table) {
    const json::Members members = sorted_members(table);
    const json::Value* inherits = member_value(members, "inherits");
    if (!inherits) return std::nullopt;
    const std::string* parent = inherits->if_string();
    if (!parent) return fmt::format("{}: inherits names a theme", key);
    // Tested before the general rule so that a theme naming itself gets this message; it also
    // refuses "classic" as its own parent.
    if (*parent == key) return fmt::format("{}: a theme can't inherit itself", key);
    if (*parent != "classic")
        return fmt::format("{}: a built-in theme inherits the classic look only", *parent);
    return std::nullopt;
}

std::vector<ThemePtr> make_registry() {
    std::vector<ThemePtr> themes;
    themes.push_back(std::make_shared<const ResolvedTheme>(classic_theme()));
    for (std::string_view key : std::span(kKeys).subspan(1))
        themes.push_back(std::make_shared<const ResolvedTheme>(builtin_theme(key, builtin_theme_text(key))));
    return themes;
}

}  // namespace

std::span<const std::string_view> builtin_theme_keys() {
    return kKeys;
}

std::string_view builtin_theme_text(std::string_view key) {
    const auto bytes = assets::find_file(assets::theme_texts(), std::string(key) + ".toml");
    if (!bytes) return {};
    // The view points straight at the embedded bytes and copies nothing.
    return {reinterpret_cast<const char*>(bytes->data()), bytes->size()};
}

std::pair<ResolvedTheme, Notes> read_builtin_theme(std::string_view key, std::string_view text) {
    Notes notes;
    const auto doc = parse_toml_document(text);
    if (!doc) {
        notes.push_back(fmt::format("{}: {}", key, doc.error()));
        return {classic_theme(), std::move(notes)};
    }
    if (!doc->is_object()) {
        notes.push_back(fmt::format("{}: a theme is a table of keys", key));
        return {classic_theme(), std::move(notes)};
    }
    if (auto refusal = inherit_refusal(key, *doc)) {
        notes.push_back(std::move(*refusal));
        // The refusal comes before anything is applied, so the result is whole classic, its id
        // included, and not a half-made theme.
        return {classic_theme(), std::move(notes)};
    }
    ResolvedTheme theme = classic_theme();
    theme.id = key;
    const json::Members members = sorted_members(*doc);
    const json::Value* name = member_value(members, "name");
    const std::string* display = name ? name->if_string() : nullptr;
    // Without a "name" key, or with one that isn't a string, the key itself is shown: "metro"
    // stays "metro".
    theme.name = display ? *display : std::string(key);
    apply_theme_table(*doc, theme, notes);
    return {std::move(theme), std::move(notes)};
}

ResolvedTheme builtin_theme(std::string_view key, std::string_view text) {
    return read_builtin_theme(key, text).first;
}

std::span<const ThemePtr> theme_registry() {
    // Kept to the end of the process: a "theme" thread may still be reading it while statics go.
    static const auto* themes = new std::vector<ThemePtr>(make_registry());
    // The vector isn't changed after it is made, so spans and references into it stay good.
    return *themes;
}

// A linear search by the theme's id, not by kKeys. The caller gets its own share of the theme, not
// a copy of it.
ThemePtr find_builtin_theme(std::string_view id) {
    for (const ThemePtr& t : theme_registry())
        if (t->id == id) return t;
    return nullptr;
}

}  // namespace kzo::ui::theme

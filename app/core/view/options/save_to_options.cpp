/*
 * Reads and changes where each category's downloads go, in the settings the caller passes. A user
 * category carries its folder in its own record, found by id, while a built-in one has a pair in
 * `category_dirs` under its builtin_category_name; no folder there means the default applies. The
 * page's chosen index is a position in category_choices, worked out afresh from the settings on
 * each use, so it must come from the same list. Committing compares the typed text with the
 * default and the stored folder before anything is written.
 */
#include "app/core/view/options/save_to_options.hpp"

#include <algorithm>
#include <array>

#include "app/core/view/categories/categories.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

using model::Category;

// For comparing only; stored texts keep the separators they were typed with. "/data//" and "/data"
// compare equal, and "/" becomes empty. The result points into the caller's text, which must
// outlive it.
std::string_view without_trailing_separators(std::string_view text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    return text;
}

// Changes a to z alone, whatever the locale, so the bytes of UTF-8 letters outside ASCII pass
// through whole.
std::string upper_ascii(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// A category's own folder as stored; none while it follows its default.
std::optional<std::string> own_folder(const model::Settings& s, const model::CategoryKind& category) {
    if (category.kind == Category::Custom) {
        for (const model::CustomCategory& c : s.custom_categories)
            if (c.id == category.id) return c.folder;
        return std::nullopt;
    }
    // The key must be built as in set_category_folder, or a stored folder would not be found
    // again.
    const std::string key = builtin_category_name(s, category);
    for (const model::CategoryDir& d : s.category_dirs)
        if (d.first == key) return d.second;
    return std::nullopt;
}

}  // namespace

std::string extension_list_text(const std::vector<std::string>& extensions) {
    std::string out;
    for (const std::string& e : extensions) {
        if (!out.empty()) out += ' ';
        out += upper_ascii(e);
    }
    return out;
}

std::string category_description(const model::Settings& settings, const model::CategoryKind& category) {
    if (category.kind == Category::General)
        return std::string(i18n::translate("The file types that are not listed in any other category"));
    if (category.kind == Category::Torrents)
        return std::string(i18n::translate("Torrent downloads (magnet links and .torrent files)"));
    // A user category's types are shown as stored, without upper-casing. One that is gone gives an
    // empty text.
    if (category.kind == Category::Custom) {
        for (const model::CustomCategory& c : settings.custom_categories)
            if (c.id == category.id) return c.types;
        return {};
    }
    return extension_list_text(category_types(settings, category));
}

// The folder is taken as the caller worked it out and is shown without an added "/".
CategoryRow category_row(const model::Settings& settings, const model::CategoryKind& category,
                         const std::filesystem::path& folder) {
    return {category_name(settings, category), category_description(settings, category), folder.string(),
            category};
}

std::string with_trailing_separator(const std::filesystem::path& path) {
    std::string text = path.string();
    if (!text.ends_with('/')) text += '/';
    return text;
}

void set_category_folder(model::Settings& settings, const model::CategoryKind& category,
                         const std::optional<std::string>& folder) {
    if (category.kind == Category::Custom) {
        for (model::CustomCategory& c : settings.custom_categories)
            if (c.id == category.id) c.folder = folder;
        return;
    }
    const std::string key = builtin_category_name(settings, category);
    // Dropping the old pair first keeps one pair at most for a key, and is the whole job when
    // `folder` is empty.
    std::erase_if(settings.category_dirs, [&](const model::CategoryDir& d) { return d.first == key; });
    if (folder) settings.category_dirs.emplace_back(key, *folder);
}

void commit_category_folder(OptionsOpening& open, std::size_t chosen,
                            const std::filesystem::path& default_folder) {
    model::Settings& s = open.edited;
    const std::vector<model::CategoryKind> rows = category_choices(s);
    if (chosen >= rows.size()) return;
    const model::CategoryKind& category = rows[chosen];
    // General's default is the given folder itself. The other categories' defaults are built on
    // the General folder as now set, so a change to General moves what counts as their default.
    const std::filesystem::path base = category.kind == Category::General
                                           ? default_folder
                                           : general_category_folder(default_folder, s.category_dirs);
    const std::string default_text = with_trailing_separator(category_folder_name(s, category, base));
    const std::string_view typed = platform::trim_unicode_space(open.folder_text);
    std::optional<std::string> folder;
    // `folder` stays empty for a blank text or for the default, and the call at the end then
    // removes the category's own folder. With a default of "/home/u/Music/", typing
    // "/home/u/Music" stores nothing, so the category goes on following the default.
    if (!typed.empty() && without_trailing_separators(typed) != without_trailing_separators(default_text))
        folder = std::string(typed);
    // The folder shown as stored, with its "/" added, is no edit: the stored text stays as it was (as typed
    // or as it reads expanded, "~/x" shown as "/home/u/x/").
    const std::optional<std::string> stored = own_folder(s, category);
    const std::string shown = category_folder(s, category, default_folder).string();
    // Reads `*folder`, so it may be called only once `folder` is known to hold a value; the
    // condition below tests that first.
    const auto same = [&](std::string_view a) {
        return without_trailing_separators(a) == without_trailing_separators(*folder);
    };
    // Returns early only for a category that has its own folder and was given the same one again.
    // A removal, or a first own folder, goes on to be written.
    if (folder && stored && (same(*stored) || same(shown))) return;
    set_category_folder(s, category, folder);
}

namespace {

// One list serves both the restoring and the question, so the user is asked about exactly the
// categories that change.
constexpr std::array kRestored{Category::Compressed, Category::Documents, Category::Music, Category::Programs,
                               Category::Video};

bool restored(Category kind) {
    return std::ranges::find(kRestored, kind) != kRestored.end();
}

}  // namespace

// Restoring only removes: no shipped values are written back, since a category without an edit or
// a folder pair falls back to its built-in ones.
void restore_builtin_categories(model::Settings& settings) {
    std::erase_if(settings.builtin_categories,
                  [](const model::BuiltinEdit& e) { return restored(e.category.kind); });
    for (const Category kind : kRestored) {
        const std::string key = builtin_category_name(settings, {kind});
        std::erase_if(settings.category_dirs, [&](const model::CategoryDir& d) { return d.first == key; });
    }
}

std::string restore_categories_question() {
    std::string names;
    for (const Category kind : kRestored) {
        if (!names.empty()) names += ", ";
        // The title is asked for by kind alone, without the settings and the edits they hold.
        names += builtin_category_title(kind);
    }
    return i18n::format_named(
        i18n::translate(
            "Bring back {names} as they were shipped: their names, file types and folders? Your own "
            "categories, General and Torrents stay as they are. Downloads already moved to General "
            "stay there."),
        {{"names", names}});
}

std::size_t clamp_category_choice(const model::Settings& settings, std::size_t chosen) {
    const std::size_t n = category_choices(settings).size();
    // With 7 categories, 9 becomes 6. The test for zero matters because `n - 1` would wrap round
    // to the largest size.
    return n == 0 ? 0 : std::min(chosen, n - 1);
}

std::string category_folder_text(const model::Settings& settings, std::size_t chosen,
                                 const std::filesystem::path& default_folder) {
    const std::vector<model::CategoryKind> rows = category_choices(settings);
    if (rows.empty()) return with_trailing_separator(default_folder);
    // Cuts the index itself, so a choice past the end shows the last category, whereas
    // commit_category_folder ignores such an index.
    return with_trailing_separator(
        category_folder(settings, rows[std::min(chosen, rows.size() - 1)], default_folder));
}

}  // namespace kzo::app

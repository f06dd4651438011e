/*
 * Turns the settings' category definitions into names, ordered lists and save folders. Custom
 * categories are found by id in custom_categories, while built-ins start from a fixed English name
 * that the edits in builtin_categories may cover for display. That English name also keys
 * category_dirs and names the built-in's folder, so display and storage stay apart. Folder
 * questions first look for a folder the user gave and then fall back to one named after the
 * category under the General folder. Nothing is kept between calls, and questions about file types
 * are passed on with the settings' vectors.
 */
#include "app/core/view/categories/categories.hpp"

#include <algorithm>
#include <array>

#include "app/core/view/categories/extension_index.hpp"
#include "engine/naming/file_name.hpp"
#include "i18n/translate.hpp"
#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace fs = std::filesystem;
using model::Category;
using model::CategoryKind;

namespace {

// General is absent because category_choices puts it in front itself. The order also decides which
// category category_named finds first.
constexpr std::array kBuiltinOrder{Category::Compressed, Category::Documents, Category::Music,
                                   Category::Programs,   Category::Video,     Category::Torrents};

// The first edit of the category wins. The pointer leads into the settings' vector, so it must not
// outlive the settings or a change of that vector.
const model::BuiltinEdit* edit_of(const model::Settings& s, const CategoryKind& category) {
    for (const model::BuiltinEdit& edit : s.builtin_categories)
        if (same_category(edit.category, category)) return &edit;
    return nullptr;
}

// Null both for a built-in and for a custom category that is gone, so callers can pass a category
// of either sort and test just the result.
const model::CustomCategory* custom_of(const model::Settings& s, const CategoryKind& category) {
    if (category.kind != Category::Custom) return nullptr;
    const auto it = std::ranges::find(s.custom_categories, category.id, &model::CustomCategory::id);
    return it == s.custom_categories.end() ? nullptr : &*it;
}

std::string_view english_name(Category kind) {
    return model::builtin_category_name(kind);
}

}  // namespace

// The id counts for custom categories alone: {Video, 0} equals {Video, 5}, but custom 3 differs
// from custom 4.
bool same_category(const CategoryKind& a, const CategoryKind& b) {
    return a.kind == b.kind && (a.kind != Category::Custom || a.id == b.id);
}

// Leaves out a built-in's edited name on purpose of the key: with Video renamed to "Films" this
// still gives "Video", so its category_dirs pair is still found.
std::string builtin_category_name(const model::Settings& settings, const CategoryKind& category) {
    if (category.kind == Category::Custom) return category_display_name(settings, category);
    return std::string(english_name(category.kind));
}

std::string category_display_name(const model::Settings& settings, const CategoryKind& category) {
    if (category.kind == Category::Custom) {
        const model::CustomCategory* custom = custom_of(settings, category);
        return custom ? custom->name : "?";
    }
    // An edit can exist without a name, for instance one that only deletes or changes types, so
    // both are tested before the name is read.
    if (const model::BuiltinEdit* edit = edit_of(settings, category); edit && edit->name) return *edit->name;
    return std::string(english_name(category.kind));
}

std::string builtin_category_title(Category kind) {
    if (kind == Category::Custom) return {};
    return std::string(i18n::translate(english_name(kind)));
}

// Names typed by the user are returned before the translation step; only a built-in's English name
// goes through it.
std::string category_name(const model::Settings& settings, const CategoryKind& category) {
    if (category.kind == Category::Custom) return category_display_name(settings, category);
    if (const model::BuiltinEdit* edit = edit_of(settings, category); edit && edit->name) return *edit->name;
    return builtin_category_title(category.kind);
}

bool is_builtin_deleted(const model::Settings& settings, const CategoryKind& category) {
    if (category.kind == Category::Custom) return false;
    const model::BuiltinEdit* edit = edit_of(settings, category);
    return edit && edit->deleted;
}

std::vector<CategoryKind> categories_in_order(const model::Settings& settings) {
    std::vector<CategoryKind> out;
    // An upper bound: deleted built-ins leave some of the space unused.
    out.reserve(kBuiltinOrder.size() + settings.custom_categories.size());
    for (Category kind : kBuiltinOrder)
        if (!is_builtin_deleted(settings, {kind, 0})) out.push_back({kind, 0});
    for (const model::CustomCategory& custom : settings.custom_categories)
        out.push_back(CategoryKind::custom(custom.id));
    return out;
}

std::vector<CategoryKind> category_choices(const model::Settings& settings) {
    // A default CategoryKind is General, which makes it the first choice.
    std::vector<CategoryKind> out{CategoryKind{}};
    std::ranges::copy(categories_in_order(settings), std::back_inserter(out));
    return out;
}

// The first choice with the key wins. A custom category named "Video" is therefore reached only
// when the built-in Video is deleted, because deleted built-ins are not among the choices and the
// others come before the custom ones.
std::optional<CategoryKind> category_named(const model::Settings& settings, std::string_view key) {
    for (const CategoryKind& category : category_choices(settings))
        if (builtin_category_name(settings, category) == key) return category;
    return std::nullopt;
}

std::optional<fs::path> profile_folder() {
    return platform::home_folder();
}

fs::path expand_user_folder(std::string_view text) {
    return expand_user_folder(text, profile_folder());
}

// With the profile /home/u, " ~/x " and "x" both give /home/u/x, while "/x" stays /x. Without a
// profile "~/x" is returned as the relative path it is. Only "~" and "~/" are special: "~bob" is
// an ordinary relative name and gives /home/u/~bob.
fs::path expand_user_folder(std::string_view text, const std::optional<fs::path>& profile) {
    const std::string_view trimmed = platform::trim_unicode_space(text);
    if (trimmed.starts_with('/') || !profile) return fs::path(trimmed);
    if (trimmed == "~") return *profile;
    std::string_view rest = trimmed;
    if (rest.starts_with("~/")) rest.remove_prefix(2);
    // Joining an empty rest would add a trailing slash, and a path with one compares unequal to
    // the same path without it.
    return rest.empty() ? *profile : *profile / rest;
}

namespace {
// The first pair with the key counts; a blank folder text is no folder (never the home folder itself).
std::optional<fs::path> own_folder(const std::vector<model::CategoryDir>& dirs, std::string_view key) {
    for (const auto& [dir_key, folder] : dirs) {
        if (dir_key != key) continue;
        if (platform::trim_unicode_space(folder).empty()) return std::nullopt;
        return expand_user_folder(folder);
    }
    return std::nullopt;
}
}  // namespace

fs::path general_category_folder(const fs::path& default_folder,
                                 const std::vector<model::CategoryDir>& dirs) {
    return own_folder(dirs, "General").value_or(default_folder);
}

// The English name is used even for a renamed built-in, so neither a rename nor another interface
// language moves its folder. A custom name is free text and goes through safe_file_name before it
// becomes a part of the path.
fs::path category_folder_name(const model::Settings& settings, const CategoryKind& category,
                              const fs::path& base) {
    if (category.kind == Category::General) return base;
    if (category.kind != Category::Custom) return base / english_name(category.kind);
    const model::CustomCategory* custom = custom_of(settings, category);
    return custom ? base / engine::safe_file_name(custom->name) : base;
}

// The stored text is neither trimmed nor expanded here: "~/x" comes back as "~/x". category_folder
// is the one that resolves it to a place for saving.
fs::path category_own_folder(const model::Settings& settings, const CategoryKind& category,
                             const fs::path& base) {
    const model::CustomCategory* custom = custom_of(settings, category);
    if (custom && custom->folder) return fs::path(*custom->folder);
    return category_folder_name(settings, category, base);
}

fs::path category_folder(const model::Settings& settings, const CategoryKind& category,
                         const fs::path& default_folder) {
    // Resolved first because the fallbacks below lie under it. With the default /d and no pairs,
    // Video saves into /d/Video; a "General" pair of /g makes that /g/Video, and a "Video" pair of
    // /v gives /v whatever General is.
    const fs::path general = general_category_folder(default_folder, settings.category_dirs);
    if (category.kind == Category::Custom) {
        const model::CustomCategory* custom = custom_of(settings, category);
        // Typed folders are the user's, as a built-in's are: "~/" and relative ones are under the home.
        if (custom && custom->folder && !platform::trim_unicode_space(*custom->folder).empty())
            return expand_user_folder(*custom->folder);
        return category_folder_name(settings, category, general);
    }
    if (auto own = own_folder(settings.category_dirs, english_name(category.kind))) return *own;
    return category_folder_name(settings, category, general);
}

// Builds the category's folder anew from the given folder's own parent and compares: for Video,
// /d/Video passes and /d/Films doesn't. The parent is not checked against the General folder. A
// category with a folder of its own, General and a custom category that is gone are ruled out
// beforehand.
bool is_category_subfolder(const model::Settings& settings, const CategoryKind& category,
                           const fs::path& folder) {
    if (category.kind == Category::General) return false;
    if (category.kind == Category::Custom) {
        const model::CustomCategory* custom = custom_of(settings, category);
        if (!custom || (custom->folder && !platform::trim_unicode_space(*custom->folder).empty()))
            return false;
    } else if (own_folder(settings.category_dirs, english_name(category.kind))) {
        return false;
    }
    return category_folder_name(settings, category, folder.parent_path()) == folder;
}

bool make_category_subfolder(const model::Settings& settings, const CategoryKind& category,
                             const fs::path& folder) {
    std::error_code ec;
    // A folder that is already there is accepted before the category is looked at, so a category's
    // own folder passes when it exists.
    if (fs::is_directory(folder, ec)) return true;
    if (!is_category_subfolder(settings, category, folder) || !fs::is_directory(folder.parent_path(), ec))
        return false;
    // Makes one level only, which is why the parent was checked. create_directory returns false
    // when the folder appeared in the meantime, so the second look turns that case into success.
    // Errors land in ec instead of being thrown.
    return fs::create_directory(folder, ec) || fs::is_directory(folder, ec);
}

std::vector<std::string> default_category_types(const model::Settings& settings,
                                                const CategoryKind& category) {
    return default_category_types_in(settings.custom_categories, category);
}

// The extension index gets its patterns from this same function, so the types shown for a category
// are the ones that are matched.
std::vector<std::string> category_types(const model::Settings& settings, const CategoryKind& category) {
    return category_types_in(settings.custom_categories, settings.builtin_categories, category);
}

}  // namespace kzo::app

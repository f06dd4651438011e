/*
 * An edit goes into the record in two steps, name and types first, then the folder. A user
 * category is changed in its own entry, while a built-in one gets a separate edit entry that lasts
 * only as long as it holds something. The folder step comes last because it looks up the category
 * and its standard folder in the record as already edited, and a new category must be in the list
 * by then.
 */
#include "app/core/settings/category_save.hpp"

#include <algorithm>
#include <string>

#include "app/core/setup/extension_list.hpp"
#include "app/core/view/categories/categories.hpp"
#include "app/core/view/categories/category_edit.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

using model::Category;
namespace fs = std::filesystem;

// Both sides of the comparison in save_folder pass through here, so a trailing separator never
// makes two equal folders look different. Text made only of separators ends up empty.
std::string without_trailing_separators(std::string_view text) {
    while (!text.empty() && (text.back() == '/' || text.back() == '\\')) text.remove_suffix(1);
    return std::string(text);
}

// The pointer leads into s.custom_categories, so use it before the list is added to or erased
// from. Null means no entry has this id.
model::CustomCategory* custom_of(model::Settings& s, std::uint32_t id) {
    auto it = std::ranges::find(s.custom_categories, id, &model::CustomCategory::id);
    return it == s.custom_categories.end() ? nullptr : &*it;
}

model::BuiltinEdit& builtin_edit_for(model::Settings& s, Category kind) {
    auto it = std::ranges::find_if(s.builtin_categories,
                                   [&](const model::BuiltinEdit& e) { return e.category.kind == kind; });
    if (it != s.builtin_categories.end()) return *it;
    // This blank entry overrides nothing; edit_builtin removes it again if it is still blank at
    // the end.
    s.builtin_categories.push_back(model::BuiltinEdit{{kind, 0}, {}, {}, false});
    return s.builtin_categories.back();
}

void edit_builtin(model::Settings& s, Category kind, std::string_view name, const std::string& types) {
    const model::CategoryKind category{kind, 0};
    const std::string english = builtin_category_name(model::Settings{}, category);
    // The defaults are read from a record without edits: the typed text is compared with them, not with
    // the edit it replaces.
    const std::string defaults = category_types_text(default_category_types(model::Settings{}, category));
    model::BuiltinEdit& edit = builtin_edit_for(s, kind);
    // Clearing the field or typing either form of the built-in name removes the override instead
    // of storing a copy of the default.
    if (name.empty() || name == english || name == builtin_category_title(kind))
        edit.name.reset();
    else
        edit.name = std::string(name);
    // Letter case is ignored, but the texts are compared whole, so the same extensions in another
    // order count as an edit. An empty text that differs from the defaults is stored as an empty
    // override, which is not the same as having none.
    if (platform::to_ascii_lower(types) == platform::to_ascii_lower(defaults))
        edit.types.reset();
    else
        edit.types = types;
    // This has to stay last, since erasing can leave `edit` dangling. An entry marked deleted
    // survives even without a name or types.
    std::erase_if(s.builtin_categories,
                  [](const model::BuiltinEdit& e) { return !e.name && !e.types && !e.deleted; });
}

// None: the category's folder under the General folder.
void set_category_folder(model::Settings& s, const model::CategoryKind& category,
                         const std::optional<std::string>& folder) {
    if (category.kind == Category::Custom) {
        if (model::CustomCategory* custom = custom_of(s, category.id)) custom->folder = folder;
        return;
    }
    const std::string key = builtin_category_name(s, category);
    auto it = std::ranges::find(s.category_dirs, key, &model::CategoryDir::first);
    // A missing entry is what stands for the standard folder, so the entry is erased, not blanked.
    if (!folder) {
        if (it != s.category_dirs.end()) s.category_dirs.erase(it);
    } else if (it != s.category_dirs.end()) {
        it->second = *folder;
    } else {
        s.category_dirs.emplace_back(key, *folder);
    }
}

void save_folder(model::Settings& s, const model::CategoryKind& category, std::string_view typed,
                 const fs::path& default_folder) {
    const std::string folder = without_trailing_separators(platform::trim_unicode_space(typed));
    // The General category cannot be placed relative to itself, so it is measured from
    // default_folder; the others are measured from the General folder in force.
    const fs::path base = category.kind == Category::General
                              ? default_folder
                              : general_category_folder(default_folder, s.category_dirs);
    const std::string standard =
        without_trailing_separators(category_folder_name(s, category, base).string());
    if (category.kind == Category::Custom && !custom_of(s, category.id)) return;
    set_category_folder(
        s, category,
        folder.empty() || folder == standard ? std::nullopt : std::optional<std::string>(folder));
}

}  // namespace

model::CategoryKind apply_category_edit(model::Settings& settings, const CategoryEditorState& state,
                                        const fs::path& default_folder) {
    const std::string name(platform::trim_unicode_space(state.name_text));
    const std::string types = normalise_extension_list(state.types_text);
    model::CategoryKind category;
    if (!state.category) {
        // Gaps are not filled: with ids 2 and 5 present the new category gets 6.
        std::uint32_t top = 0;
        for (const model::CustomCategory& c : settings.custom_categories) top = std::max(top, c.id);
        category = model::CategoryKind::custom(top + 1);
        settings.custom_categories.push_back(model::CustomCategory{top + 1, name, types, std::nullopt});
    } else {
        category = *state.category;
        if (category.kind == Category::Custom) {
            if (model::CustomCategory* custom = custom_of(settings, category.id)) {
                custom->name = name;
                custom->types = types;
            }
        } else if (!category_locked(state)) {
            // A locked category skips this and keeps its name and types, yet its folder is still
            // saved below.
            edit_builtin(settings, category.kind, name, types);
        }
    }
    save_folder(settings, category, state.folder_text, default_folder);
    return category;
}

}  // namespace kzo::app

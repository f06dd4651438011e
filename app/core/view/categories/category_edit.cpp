/*
 * Fills the category editor's record from the settings and judges the name typed into it. The
 * record either comes complete from category_editor_for or starts with just its category and
 * loaded set to false, to be filled later. For the check, category_name_list and category_own_name
 * supply the names, category_name_problem compares them with the typed one, and
 * category_name_problem_text puts the result into words. The functions change no settings.
 */
#include "app/core/view/categories/category_edit.hpp"

#include "app/core/view/categories/categories.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"

namespace kzo::app {

namespace {

using model::Category;

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return i18n::lower_text(a) == i18n::lower_text(b);
}

}  // namespace

// {"zip", "r0*"} gives "ZIP R0*". Nothing is lost by the upper case, since parse_type_list splits
// at the spaces and lowers the patterns again.
std::string category_types_text(const std::vector<std::string>& patterns) {
    std::string out;
    for (const std::string& p : patterns) {
        if (!out.empty()) out += ' ';
        out += platform::to_ascii_upper(p);
    }
    return out;
}

// A new category has no kind yet and is never locked.
bool category_locked(const CategoryEditorState& state) {
    return state.category &&
           (state.category->kind == Category::General || state.category->kind == Category::Torrents);
}

CategoryEditorState new_category_editor() {
    return CategoryEditorState{};
}

// Needs no settings, so the request can be recorded before they are at hand; the texts stay empty
// until then.
CategoryEditorState category_editor_to_load(const model::CategoryKind& category) {
    CategoryEditorState state;
    state.category = category;
    state.loaded = false;
    return state;
}

CategoryEditorState category_editor_for(const model::Settings& settings, const model::CategoryKind& category,
                                        const std::filesystem::path& default_folder) {
    CategoryEditorState state;
    state.category = category;
    state.name_text = category_name(settings, category);
    switch (category.kind) {
        case Category::General:
            state.types_text = i18n::translate("The file types that are not listed in any other category");
            break;
        case Category::Torrents:
            state.types_text = i18n::translate("Torrent downloads (magnet links and .torrent files)");
            break;
        case Category::Custom:
            // Copied as typed, with the user's own separators and letter case. When the id is gone
            // the types stay empty.
            for (const model::CustomCategory& c : settings.custom_categories)
                if (c.id == category.id) state.types_text = c.types;
            break;
        default:
            state.types_text = category_types_text(category_types(settings, category));
    }
    state.folder_text = category_folder(settings, category, default_folder).string();
    return state;
}

std::vector<std::string> category_name_list(const model::Settings& settings) {
    std::vector<std::string> names;
    for (const model::CategoryKind& c : category_choices(settings))
        names.push_back(category_name(settings, c));
    return names;
}

std::string category_own_name(const model::Settings& settings, const CategoryEditorState& state) {
    return state.category ? category_name(settings, *state.category) : std::string();
}

// Checks in the order locked, empty, dot names, clash. With the names "General" and "Films" and
// the own name "Films", typing "films" is fine and typing "general" is Taken. A new category has
// an empty own name, so a match with a listed name is a clash.
CategoryNameProblem category_name_problem(const CategoryEditorState& state,
                                          const std::vector<std::string>& names, std::string_view own_name) {
    if (category_locked(state)) return CategoryNameProblem::None;
    const std::string_view name = platform::trim_unicode_space(state.name_text);
    if (name.empty()) return CategoryNameProblem::Empty;
    // Only these two whole names are refused: joined to the base they would lead to the base
    // itself or to the folder above it.
    if (name == "." || name == "..") return CategoryNameProblem::NoFolder;
    for (const std::string& listed : names) {
        const std::string_view shown = i18n::translate(listed);
        // Both the listed name and its translation count, so a built-in's name is taken in English
        // as well as in the interface language when the list holds it in English.
        if (!same_ignoring_case(listed, name) && !same_ignoring_case(shown, name)) continue;
        // The own name is compared in the same two forms, or a category whose listed and shown
        // names differ would clash with itself.
        const bool own = !own_name.empty() &&
                         (same_ignoring_case(listed, own_name) || same_ignoring_case(shown, own_name));
        if (!own) return CategoryNameProblem::Taken;
    }
    return CategoryNameProblem::None;
}

std::string category_name_problem_text(CategoryNameProblem problem) {
    switch (problem) {
        case CategoryNameProblem::None:
            return {};
        case CategoryNameProblem::Empty:
            return std::string(i18n::translate("Type the category's name"));
        case CategoryNameProblem::Taken:
            return std::string(i18n::translate("There is already a category with this name"));
        case CategoryNameProblem::NoFolder:
            return std::string(i18n::translate("This name cannot be a folder's name"));
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can warn when a new problem lacks its text.
    return {};
}

}  // namespace kzo::app

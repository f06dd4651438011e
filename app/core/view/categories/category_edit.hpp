#pragma once
// The category editor's record and rules: what the editor opens with for a category or a new one and the
// check of a typed name against the other categories. The window draws and edits the record, the core
// keeps it while the editor is open and writes the saved edit (app/core/settings/category_save.hpp). Nothing
// here fails.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/settings.hpp"

namespace kzo::app {

struct CategoryEditorState {
    std::string name_text;
    std::string types_text;
    std::string folder_text;
    std::optional<model::CategoryKind> category;  // none: a new user category
    bool focus_sent = false;                      // the name box had the keyboard focus once
    bool loaded = true;                           // false: the texts are still to be read from the settings
    bool operator==(const CategoryEditorState&) const = default;
};

// A category's file types as the editor shows them: upper case, one space apart.
std::string category_types_text(const std::vector<std::string>& patterns);

// General and Torrents keep their names and types; only their folder may change.
bool category_locked(const CategoryEditorState& state);

// An empty editor for a new category.
CategoryEditorState new_category_editor();
// The editor asked for on a category, its texts read when it is first shown (category_editor_for).
CategoryEditorState category_editor_to_load(const model::CategoryKind& category);
// The editor on an existing category: its shown name, its types (a user category's as stored, a built-in's
// patterns upper-cased with single spaces, a sentence for General and Torrents) and its save folder.
CategoryEditorState category_editor_for(const model::Settings& settings, const model::CategoryKind& category,
                                        const std::filesystem::path& default_folder);

// The shown names of every category the pickers offer, in their order.
std::vector<std::string> category_name_list(const model::Settings& settings);
// The edited category's own shown name; empty for a new one.
std::string category_own_name(const model::Settings& settings, const CategoryEditorState& state);

enum class CategoryNameProblem : std::uint8_t { None, Empty, Taken, NoFolder };
// The typed name, trimmed, against the listed names: a clash when a listed name or its translation equals
// it ignoring letter case, unless that name is the category's own. "." and ".." would name no folder of
// their own. A locked editor has no problem.
CategoryNameProblem category_name_problem(const CategoryEditorState& state,
                                          const std::vector<std::string>& names, std::string_view own_name);
// The text shown for a problem (translated); empty for None.
std::string category_name_problem_text(CategoryNameProblem problem);

}  // namespace kzo::app

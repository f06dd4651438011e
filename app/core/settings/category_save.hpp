#pragma once
// The category editor's saved edit written into the settings: the name trimmed, the file types in their one
// form (extension_list.hpp), a built-in category's edit dropped when it is back at its defaults, and the
// folder kept only when it differs from the category's folder under the General folder. The caller swaps
// the edited record in (the definitions are published then) and saves it with the list. Nothing fails: an
// edit of a user category that is gone changes no name, types or folder.

#include <filesystem>

#include "app/core/view/categories/category_edit.hpp"
#include "model/settings.hpp"

namespace kzo::app {

// Gives the category saved; a new one becomes a user category with the largest id plus one (1 for the
// first), appended to the others.
model::CategoryKind apply_category_edit(model::Settings& settings, const CategoryEditorState& state,
                                        const std::filesystem::path& default_folder);

}  // namespace kzo::app

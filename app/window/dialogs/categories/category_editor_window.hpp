#pragma once
// The category editor (id "category-edit", "Add category" or "Category properties", 420 x 196 pt): a
// category's name, file types and save folder, the folder picked with the system's chooser. A name that
// another category has (in any letter case, or as a built-in's translated name), an empty one, "." or ".."
// cannot be saved; General and Torrents keep their name and types. OK or Enter saves through the door,
// which writes the settings; Cancel, Escape and the close box drop the edit. The record is the core's,
// behind the door, while the editor is open.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kCategoryEditId = "category-edit";
inline constexpr float kCategoryEditWidth = 420;   // pt
inline constexpr float kCategoryEditHeight = 196;  // pt

enum class CategoryEditAnswer : std::uint8_t { StillOpen = 0, Saved = 1, Cancelled = 2 };

// One frame of the body at `content`; `names` are the categories' shown names, `own_name` the edited
// category's (empty for a new one).
CategoryEditAnswer category_dialog(Ui& ui, app::CategoryEditorState& state,
                                   const std::vector<std::string>& names, std::string_view own_name,
                                   Rect content);

// The window's step of the main window's frame: shown while the door holds an editor, its answer handed
// back once. Gives the category saved, in the pass it was.
std::optional<model::CategoryKind> category_editor_step(WindowModel& door, WindowsState& windows, Ui& root);

// How the editor closed last, for a window that asked for it (a later pass reads it): each close counts,
// with the category saved, none when the edit was dropped. Kept in the context's memory.
struct CategoryEditorClose {
    std::uint64_t closes = 0;
    std::optional<model::CategoryKind> saved;
};
CategoryEditorClose last_category_editor_close(Context& ctx);

}  // namespace kzo::window

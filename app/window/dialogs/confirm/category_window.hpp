#pragma once
// The window "Delete category" (id "delete-category"): asked before a category is deleted, with the choice
// of what becomes of its downloads: moved to General, or removed from the list (running ones move to
// General). It is 500 pt wide and 150 pt high plus the question's lines beyond two. Delete is the default:
// Enter answers Delete, Escape, Cancel and the close box answer Cancel. The choice is the question's own,
// kept behind the door.

#include <cstdint>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/question_door.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::string_view kDeleteCategoryId = "delete-category";
inline constexpr float kDeleteCategoryWidth = 500;   // pt
inline constexpr float kDeleteCategoryHeight = 150;  // pt, before the question's extra lines

// Zero is what a pass that did not run the window (another window's own pass) gives: nothing answered.
enum class DeleteCategoryAnswer : std::uint8_t { StillOpen = 0, Chosen = 1, Cancelled = 2 };

// The body for a content `content`; `remove_downloads` is the choice, edited in place; `grown` is the
// question's recorded extra height the window was opened with.
DeleteCategoryAnswer delete_category_dialog(Ui& ui, std::string_view question, bool& remove_downloads,
                                            float grown, Rect content);

// The window's step: shown while the door holds a question, the choice handed back as the user leaves it
// and the answer given once. Gives the category deleted, in the pass it was.
std::optional<model::CategoryKind> delete_category_step(QuestionDoor& door, WindowsState& state, Ui& root);

}  // namespace kzo::window

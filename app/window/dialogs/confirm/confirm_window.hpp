#pragma once
// The general confirmation window: a Yes/No question that its caller words, under a title that also names
// the window ("confirm-" and the English title, so the id does not change with the interface language). The
// window is 400 pt wide, stays above the other windows and grows downwards for a question of more than three
// lines; Yes is the default, so Enter answers Yes and Escape No; its close box answers No. The body keeps
// nothing between passes.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr float kConfirmWidth = 400;  // pt
inline constexpr float kConfirmHeight = 96;  // pt, before the question's extra lines

enum class ConfirmAnswer : std::uint8_t { Keep = 0, Yes = 1, No = 2 };

struct YesNoQuestion {
    std::string_view question;   // shown as given
    std::string_view window_id;  // where the extra height is recorded
    float extra_height = 0;      // pt, what the window was opened with this pass
};

// The body for a content `content`, laid out for 400 pt.
ConfirmAnswer confirm_dialog(Ui& ui, const YesNoQuestion& question, Rect content);

// The window's id for an English title.
std::string confirm_window_id(std::string_view title);

// One pass of the window for `message` (already in the user's language) titled `title` (English).
ConfirmAnswer confirm_window(Ui& root, WindowsState& state, std::string_view message, std::string_view title);

}  // namespace kzo::window

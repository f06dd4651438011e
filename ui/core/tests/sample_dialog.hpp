#pragma once
// The first dialog drawn by the core: a 300 × 120 pt panel with a label, a painted field frame and two
// core-level test buttons (not the real push button), in its own window.

#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui::sample {

enum class Answer { None, Ok, Cancel };

inline constexpr Rect kOkRect{{130.1f, 86.1f}, {200.3f, 109.3f}};
inline constexpr Rect kCancelRect{{210.1f, 86.1f}, {280.3f, 109.3f}};

ViewportId sample_key();
// A button made of core parts: true when clicked (on release) or activated from the keyboard.
bool test_button(Ui& ui, Rect r, std::string_view caption);
// Shows the dialog for this pass; its answer, from this pass.
Answer sample_dialog(Ui& root);

}  // namespace kzo::ui::sample

#pragma once
// The duplicate window (window "duplicate", "Duplicate download link"): a link handed in, or a video asked
// for, is already a download of the list; the user chooses what becomes of the new one.

#include <cstdint>
#include <string_view>

#include "ui/core/context.hpp"

namespace kzo::ui {

inline constexpr Vec2 kDuplicateWindowSize{460, 156};

enum class DuplicateAnswer : std::uint8_t { StillOpen = 0, Chosen = 1, Cancelled = 2 };

// The body at (x, y) of a window `width` wide for the existing download's `name`; `choice` (1 to 3) is
// edited in place. Cancel or Escape answer Cancelled; OK or Enter (no modifier) answer Chosen.
DuplicateAnswer duplicate_dialog(Ui& ui, float width, std::string_view name, std::uint8_t& choice, float x,
                                 float y);

}  // namespace kzo::ui

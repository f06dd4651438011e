#pragma once
// The duplicate window (window "duplicate", "Duplicate download link"): a link handed in, or a video asked
// for, is already a download of the list; the user chooses what becomes of the new one.

#include <cstdint>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kDuplicateWindowSize{460, 156};

enum class DuplicateAnswer : std::uint8_t { StillOpen = 0, Chosen = 1, Cancelled = 2 };

// The address form (a link already in the list: three choices) or the file form (a file already at a
// destination, shown by its path: the first two choices, the buttons 20 pt higher).
enum class DuplicateForm : std::uint8_t { Address, File };

// The body at (x, y) of a window `width` wide for the existing download's `name` (the file's path in the
// file form); `choice` (1 to 3, or 2) is edited in place. Cancel or Escape answer Cancelled; OK or Enter (no
// modifier) answer Chosen.
DuplicateAnswer duplicate_dialog(Ui& ui, float width, std::string_view name, std::uint8_t& choice, float x,
                                 float y, DuplicateForm form = DuplicateForm::Address);

}  // namespace kzo::window

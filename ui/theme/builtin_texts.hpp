#pragma once
// The carried texts of the eight built-in themes after classic.

#include <string_view>

namespace kzo::ui::theme {

// The text of that built-in key; empty for any other key.
std::string_view builtin_text(std::string_view key);

}  // namespace kzo::ui::theme

#pragma once
// The choice values of the three columns that filter by choice; the other columns filter by a text.

#include <cstddef>
#include <span>
#include <string_view>

#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// English, in the column's order; empty for a text column.
std::span<const std::string_view> filter_choices(std::size_t column);

}  // namespace kzo::window

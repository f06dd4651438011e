#pragma once
// The flag a language shows (the language table's flag code, iso-flags-svg's 4:3 picture), as an image
// source "bytes://flag-{language code}.svg" for the language picker to draw 20 x 15 px.

#include <cstddef>
#include <optional>
#include <string_view>

#include "ui/core/context.hpp"
#include "ui/icons/svg_icons.hpp"

namespace kzo::ui {

std::optional<ImageSource> language_flag(std::string_view language_code);

// The flag sheet: cell k (row-major in 16 columns) holds the flag of country number k + 1, the countries in
// the order of the country table's codes (without the table, of their ISO 3166 codes).
inline constexpr int kFlagSheetWidth = 512, kFlagSheetHeight = 384, kFlagCellWidth = 32, kFlagCellHeight = 24;
// The lower-case ISO code of a country number (1 ...); none beyond the sheet.
std::optional<std::string_view> flag_sheet_code(std::size_t country);
// The texture "country-flags" of a context (linear, clamped), the picture decoded once per process;
// none when the picture does not decode.
std::optional<TextureId> country_flags(Context& ctx);
// Whether the sheet has a picture for the country number (a code without flag art leaves its cell empty).
bool flag_cell_drawn(std::size_t country);
// The cell of a country number in texture coordinates.
Rect flag_cell_uv(std::size_t country);

}  // namespace kzo::ui

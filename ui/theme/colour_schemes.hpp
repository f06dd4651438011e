#pragma once
// Colour schemes made for other programs, read as themes: a Base16 scheme (YAML, read by a line reader
// of its own: only "key: value" lines and one "palette" block matter) and pywal's colours file. Each
// becomes the theme table a user could have written: nine seeds, the same for both variants, and the
// muted text colour; text, muted text and accent are raised until they read, and each raise is a note.

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "ui/theme/theme_reader.hpp"

namespace kzo::ui::theme {

// In this order: background, surface, header, text, text.muted, accent, error, warning, success.
using SchemeRoles = std::array<Colour, 9>;
using SchemeImport = std::expected<std::pair<json::Value, Notes>, std::string>;

// "#rgb" or "#rrggbb" (any number of '#', white space round it, either case); always opaque.
std::optional<Colour> parse_scheme_colour(std::string_view text);

// Raises text and muted text to 4.5:1 and the accent to 3:1 against background, surface and header.
Notes raise_scheme_contrast(SchemeRoles& roles);
json::Value scheme_theme_table(const SchemeRoles& roles, std::string_view name);

std::expected<std::pair<json::Value, Notes>, std::string> import_base16(const std::filesystem::path& path,
                                                                        std::string_view text);
std::expected<std::pair<json::Value, Notes>, std::string> import_pywal(const json::Value& document);

}  // namespace kzo::ui::theme

#pragma once
// Files built into the program by the build step of this folder (CMakeLists.txt): each table lists its
// files by name, in the order the build step was given them. The bytes live for the whole run.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kzo::ui::assets {

struct EmbeddedFile {
    std::string_view name;
    std::span<const std::uint8_t> bytes;
};

// Our own line drawings: "{icon id}.svg".
std::span<const EmbeddedFile> metro_icons();
// Tango: "16/{name}.png", "24/{name}.png", "32/{name}.png" and "scalable/{name}.svg".
std::span<const EmbeddedFile> tango_icons();
// Silk: "{name}", 16 x 16 PNG.
std::span<const EmbeddedFile> silk_icons();
// The flags the language table names, 4:3 SVG: "{flag code}" ("gb", "es-ct").
std::span<const EmbeddedFile> language_flags();
// "flag-sheet.png" (512 x 384, 16 x 16 cells of 32 x 24) and "codes" (its ISO codes in cell order, a line
// each).
std::span<const EmbeddedFile> flag_sheet();

std::optional<std::span<const std::uint8_t>> find_file(std::span<const EmbeddedFile> files,
                                                       std::string_view name);

}  // namespace kzo::ui::assets

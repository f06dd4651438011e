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

// The program's own icon: "kzo.svg" and "kzo-{16, 24, 32, 48, 64, 128, 256}.png".
std::span<const EmbeddedFile> app_icons();

// The built-in themes after classic, as theme files (TOML): "{theme key}.toml".
std::span<const EmbeddedFile> theme_texts();

// Where the window asks for a built-in picture by a fixed address rather than with its bytes: the program's
// icon is "bytes://kzo/app/{file of app_icons}".
inline constexpr std::string_view kAppIconAddress = "bytes://kzo/app/";
// The bytes behind a fixed picture address; none for an address no built-in picture has.
std::optional<std::span<const std::uint8_t>> named_picture(std::string_view address);

std::optional<std::span<const std::uint8_t>> find_file(std::span<const EmbeddedFile> files,
                                                       std::string_view name);

}  // namespace kzo::ui::assets

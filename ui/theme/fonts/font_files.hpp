#pragma once
// Where the interface's fonts come from on this system, and the reading of a font file. Each font the set
// names has a Debian path and a fontconfig family to ask when that path is missing; KZO_FONTS_DIR, when
// set, replaces every path by the file of the same name in that one folder and fontconfig is not asked
// (tests build their own fonts there).
//
// Process-wide, each behind its own lock held for one lookup or insertion: the path -> face index map and
// the set of paths already warned about.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "ui/theme/fonts/font_check.hpp"

namespace kzo::ui::fonts {

struct FontSource {
    std::string_view path;    // the Debian file
    std::string_view family;  // asked of fontconfig when the file is missing; empty: not asked
    std::string_view style = "Regular";
    // In a collection, the face whose family this is; empty: the regular-face rule.
    std::string_view face_family = {};
};

// The folder of KZO_FONTS_DIR, when it is set and not empty.
std::optional<std::filesystem::path> fonts_folder();

struct FoundFile {
    std::filesystem::path path;
    std::optional<std::uint32_t> face;  // fontconfig's face in a collection
};
// The file for a source: KZO_FONTS_DIR's file of that name, else the Debian path, else fontconfig's file of
// exactly that family and style. None when there is none.
std::optional<FoundFile> find_font_file(const FontSource& source);

// The bytes of a font the interface can draw with, its face (`collection_face_index`) recorded for the
// path. Missing or unreadable: none, silently. Not a font: none and, the first time for the path,
// "fonts: {path} is not a TrueType or OpenType font, passed over".
std::optional<FontBytes> read_font_file(const std::filesystem::path& path);

// 0 for a single font, else the collection's regular face.
std::uint32_t collection_face_index(std::span<const std::byte> bytes);

void remember_face_index(const std::filesystem::path& path, std::uint32_t face);
std::optional<std::uint32_t> remembered_face_index(const std::filesystem::path& path);

// Shared bytes of a whole file; none when it cannot be read.
std::optional<FontBytes> read_bytes(const std::filesystem::path& path);

}  // namespace kzo::ui::fonts

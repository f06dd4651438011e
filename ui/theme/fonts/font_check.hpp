#pragma once
// The one check a font file passes before the interface draws with it, for the fonts the set is built from
// and for a file the user chose: the face opens in FreeType, every table of its directory lies inside the
// file, "head", "hhea", "maxp" and "cmap" read, every mapped glyph id exists, and a sample of at most 65
// mapped glyphs has outlines with finite points within 4 em of the origin. Pure work on bytes; any thread.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "ui/core/text/font_blob.hpp"

namespace kzo::ui::fonts {

using FontBytes = FontBytesRef;

// 0 for a single font; in a collection face 0 when it is an upright, normal-width face of weight 300 to 500
// whose subfamily names say nothing of bold, italic, condensed ..., else the nearest such face to weight 400
// (the lower index on a tie), else 0.
std::uint32_t regular_face_index(std::span<const std::byte> bytes);

// The face of a collection whose family name is `family`; none when there is no such face.
std::optional<std::uint32_t> face_named(std::span<const std::byte> bytes, std::string_view family);

// The face opens, its directory's tables lie inside the file, "head" and "hhea" read, "maxp" has at least
// 6 bytes and "cmap" reads.
bool font_face_usable(std::span<const std::byte> bytes, std::uint32_t face);

// Sampled outlines: at most 64 evenly spaced mappings and the last one; none may fail to draw or put a
// point past 4 x units_per_em; at least one must draw a point.
bool outlines_drawable(std::span<const std::byte> bytes, std::uint32_t face);

// Everything above plus numGlyphs and unitsPerEm above 0, every mapping below numGlyphs and at least one
// mapping: whether the interface's text renderer can draw with the face.
bool font_drawable(std::span<const std::byte> bytes, std::uint32_t face);

// Whether the face maps every character of `utf8` to a glyph.
bool face_maps_all(std::span<const std::byte> bytes, std::uint32_t face, std::string_view utf8);

}  // namespace kzo::ui::fonts

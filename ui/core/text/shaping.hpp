#pragma once
// Itemisation and shaping of one paragraph: the text is cut into items of one bidi level, one script and
// one face, and each item is shaped by HarfBuzz into clusters that keep their logical byte ranges.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

struct hb_font_t;

namespace kzo::ui {

// What is known per code point before itemising.
struct CodePointInfo {
    std::uint32_t byte = 0;  // offset in the paragraph text
    char32_t cp = 0;
    std::uint8_t level = 0;
    std::uint32_t face = 0;
    std::uint32_t run = 0;  // the TextJob run it belongs to
};

struct Item {
    std::uint32_t begin = 0, end = 0;  // bytes
    std::uint8_t level = 0;
    std::int32_t script = 0;  // ICU UScriptCode; Common and Inherited take their neighbours' script
    std::uint32_t face = 0;
    std::uint32_t run = 0;
};

std::vector<Item> itemise(std::span<const CodePointInfo> cps, std::uint32_t text_end);

struct ShapedGlyph {
    std::uint32_t id = 0;
    float x_offset = 0, y_offset = 0, advance = 0;  // px
};

struct ShapedCluster {
    std::uint32_t begin = 0, end = 0;  // bytes
    float advance = 0;                 // px
    std::uint8_t level = 0;
    std::uint32_t face = 0;
    std::uint32_t run = 0;
    bool invisible = false;           // default-ignorable controls (bidi isolates, soft hyphen ...)
    std::vector<ShapedGlyph> glyphs;  // left to right as shown
};

// Shapes `item` of `text` with the font at its current size; clusters come back in logical order. Classic
// rendering rounds each advance and offset to whole pixels.
std::vector<ShapedCluster> shape_item(hb_font_t* font, std::string_view text, const Item& item,
                                      const char* language, bool whole_pixels);

// Default-ignorable code points are never drawn and never ask for a fallback face.
bool is_default_ignorable(char32_t cp);
// Combining marks and joiners stay in the face of the character they attach to.
bool attaches_to_previous(char32_t cp);

}  // namespace kzo::ui

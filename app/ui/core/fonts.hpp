#pragma once
// Text layout for the window thread: font faces from bytes (FreeType), shaping (HarfBuzz), glyphs in the
// atlas and a layout cache. This first form lays out left-to-right text on one line per paragraph, with
// the first face of the family; bidi, fallback faces and wrapping come with the full text engine.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "app/ui/core/atlas.hpp"
#include "app/ui/core/text.hpp"
#include "platform/io_error.hpp"

namespace kzo::ui {

struct FontData {
    std::shared_ptr<const std::vector<std::byte>> bytes;
    std::uint32_t face = 0;
};

struct FontDefinitions {
    std::map<std::string, FontData> data;
    std::map<Family, std::vector<std::string>> families;  // ordered fallback lists of data names
};

enum class TextRenderMode : std::uint8_t { Classic, Smooth };

// DejaVu Sans (Debian's fonts-dejavu-core) for every family: what tests and the first windows use.
inline constexpr std::string_view kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::expected<FontDefinitions, platform::IoError> font_definitions_from_file(const std::filesystem::path& file);

class Fonts {
public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Faces that cannot be read are left out with a warning; text in a family without faces is empty.
    void set_fonts(FontDefinitions defs);
    void set_ppp(float ppp);
    float ppp() const { return ppp_; }
    void set_language(std::string code);

    std::shared_ptr<const TextBlock> layout(const TextJob& job);
    std::shared_ptr<const TextBlock> line(std::string_view text, FontId font, std::optional<Rgba8> colour = {},
                                          Dir dir = Dir::Ltr);
    float width(std::string_view text, FontId font);
    float row_height(FontId font);
    // Ascent above the baseline, in pt.
    float ascent(FontId font);

    const FontAtlas& atlas() const { return atlas_; }
    std::size_t cached_layouts() const { return cache_.size(); }

private:
    struct Face;
    struct GlyphKey {
        std::uint32_t face, glyph, px;
        friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const {
            return (static_cast<std::size_t>(k.face) * 1000003u) ^ (static_cast<std::size_t>(k.glyph) << 12) ^ k.px;
        }
    };
    struct GlyphSlot {
        Rect uv;
        int width = 0, height = 0, left = 0, top = 0;
        bool blank = true;
    };

    Face* face_for(const Family& family);
    const GlyphSlot& glyph(Face& face, std::uint32_t face_index, std::uint32_t glyph, std::uint32_t px);
    std::shared_ptr<TextBlock> shape(const TextJob& job);
    std::string cache_key(const TextJob& job) const;

    void* library_ = nullptr;  // FT_Library
    std::vector<std::unique_ptr<Face>> faces_;
    FontDefinitions defs_;
    std::map<std::string, std::size_t> face_by_name_;
    FontAtlas atlas_;
    std::unordered_map<GlyphKey, GlyphSlot, GlyphKeyHash> glyphs_;
    std::unordered_map<std::string, std::shared_ptr<const TextBlock>> cache_;
    std::string language_ = "en";
    float ppp_ = 1;
};

}  // namespace kzo::ui

#pragma once
// Text layout for the window thread: font faces from bytes (FreeType), bidi paragraphs (fribidi), items of
// one level, script and face, shaping (HarfBuzz), a fallback face per cluster, line breaking (ICU), glyphs in
// the atlas and a layout cache.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/files/io_error.hpp"
#include "ui/core/images/atlas.hpp"
#include "ui/core/text/font_blob.hpp"
#include "ui/core/text/layout_cache.hpp"
#include "ui/core/text/text.hpp"

namespace kzo::ui {

struct FontData {
    FontBytesRef bytes;
    std::uint32_t face = 0;
    std::string name{};  // a fallback provider's name for the face; empty: the toolkit numbers it
};

struct FontDefinitions {
    std::map<std::string, FontData> data;
    std::map<Family, std::vector<std::string>> families;  // ordered fallback lists of data names
};

// Classic: the px size rounded, hinted, whole-pixel advances. Smooth: fractional px, light hinting,
// fractional advances, glyphs on quarter pixels, coverage with gamma 1.8.
enum class TextRenderMode : std::uint8_t { Classic, Smooth };

// Asked for a character that no face of a family's list has; none: nothing better is known.
using FallbackProvider = std::function<std::optional<FontData>(char32_t, const Family&)>;

// DejaVu Sans (Debian's fonts-dejavu-core) for every family: what tests and the first windows use.
inline constexpr std::string_view kDefaultFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::expected<FontDefinitions, platform::IoError> font_definitions_from_file(
    const std::filesystem::path& file);

class Fonts {
  public:
    Fonts();
    ~Fonts();
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;

    // Faces that cannot be read are left out with a warning; text in a family without faces is empty.
    void set_fonts(FontDefinitions defs);
    // The definitions last set.
    const FontDefinitions& definitions() const { return defs_; }
    // Forgets every layout, glyph and fallback answer, keeping the faces: the next texts ask again.
    void mark_changed();
    void set_ppp(float ppp);
    float ppp() const { return ppp_; }
    // The window whose texts are laid out next, and the windows closed: the layouts only they used go.
    void set_window(std::uint64_t window) { cache_.set_owner(window); }
    std::size_t forget_windows(std::span<const std::uint64_t> closed) { return cache_.forget_owners(closed); }
    void set_language(std::string code);
    void set_render_mode(TextRenderMode mode);
    TextRenderMode render_mode() const { return mode_; }
    // Asked in order after a family's own faces; their faces are kept until the next set_fonts.
    void add_fallback_provider(FallbackProvider provider);

    std::shared_ptr<const TextBlock> layout(const TextJob& job);
    std::shared_ptr<const TextBlock> line(std::string_view text, FontId font,
                                          std::optional<Rgba8> colour = {}, Dir dir = Dir::Ltr);
    float width(std::string_view text, FontId font);
    float row_height(FontId font);
    // Ascent above the baseline, in pt.
    float ascent(FontId font);

    // Whether the face of `data` maps the character to a glyph.
    bool has_glyph(const FontData& data, char32_t cp);
    // The data name of a loaded face ("fallback N" for the providers' faces).
    std::string face_name(std::uint32_t face) const;

    const FontAtlas& atlas() const { return atlas_; }
    std::size_t cached_layouts() const { return cache_.size(); }
    // Bytes of text laid out since the start (cache hits not counted): what text costs to measure.
    std::uint64_t shaped_bytes() const { return shaped_bytes_; }

  private:
    struct Face;
    struct GlyphKey {
        std::uint32_t face, glyph, size26;  // size in 1/64 px
        std::uint8_t mode, bin;             // bin: quarter-pixel offset in smooth mode
        friend bool operator==(const GlyphKey&, const GlyphKey&) = default;
    };
    struct GlyphKeyHash {
        std::size_t operator()(const GlyphKey& k) const {
            return (static_cast<std::size_t>(k.face) * 1000003u) ^ (static_cast<std::size_t>(k.glyph) << 12) ^
                   (static_cast<std::size_t>(k.size26) << 36) ^ (static_cast<std::size_t>(k.mode) << 2) ^
                   k.bin;
        }
    };
    struct GlyphSlot {
        Rect uv;
        int width = 0, height = 0, left = 0, top = 0;
        bool blank = true;
    };
    struct RowMetrics {
        float ascent = 0, descent = 0;  // px, whole
    };

    std::optional<std::uint32_t> load_face(const std::string& name, const FontData& data);
    // The faces of a family in order (the proportional list when the family has none).
    const std::vector<std::uint32_t>& chain(const Family& family);
    // The face for a character: the first of the chain that has it, else a provider's, else the chain's
    // first.
    std::uint32_t face_for(const Family& family, char32_t cp);
    std::uint32_t size26(const FontId& font) const;
    void use_size(Face& face, std::uint32_t size26);
    RowMetrics metrics(std::uint32_t face, std::uint32_t size26);
    const GlyphSlot& glyph(std::uint32_t face, std::uint32_t glyph, std::uint32_t size26, std::uint8_t bin);
    std::shared_ptr<TextBlock> shape(const TextJob& job);
    // The layout cache's key of a job, written into `key` (cleared first). The head and each run are
    // written by the same two functions for a one-run line, so `line` finds a block without building a job.
    void cache_key(const TextJob& job, std::string& key) const;
    void key_head(std::string& key, float wrap_width, Dir paragraph, std::size_t runs) const;
    std::shared_ptr<const TextBlock> layout_keyed(const TextJob& job);

    void* library_ = nullptr;  // FT_Library
    std::vector<std::unique_ptr<Face>> faces_;
    FontDefinitions defs_;
    std::map<std::string, std::uint32_t> face_by_name_;
    std::map<Family, std::vector<std::uint32_t>> chains_;
    std::map<std::pair<Family, char32_t>, std::optional<std::uint32_t>> fallback_faces_;
    std::vector<FallbackProvider> providers_;
    FontAtlas atlas_;
    std::unordered_map<GlyphKey, GlyphSlot, GlyphKeyHash> glyphs_;
    static constexpr std::size_t kLayouts = 20000;  // blocks kept; a busy window shows a few thousand
    LayoutCache cache_{kLayouts};
    std::string language_ = "en";
    std::string key_;  // the last look-up's key, its room kept: a hit allocates nothing
    float ppp_ = 1;
    std::uint64_t shaped_bytes_ = 0;
    TextRenderMode mode_ = TextRenderMode::Classic;
};

}  // namespace kzo::ui

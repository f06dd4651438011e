/*
 * Lays out text and draws its glyphs into a shared atlas, with FreeType for the bitmaps and
 * metrics and HarfBuzz for the shaping. set_fonts loads the faces; layout then answers from a
 * cache of finished blocks or has shape build one, which fetches each glyph through a second cache
 * that fills the atlas. Sizes are worked out in whole pixels: rows and clusters are handed out
 * divided by ppp_, while glyph quads stay in pixels. The block cache, the glyph cache and the
 * atlas depend on each other, so whatever empties the atlas must empty both caches.
 */
#include "app/ui/core/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/fs_helpers.hpp"
#include "platform/log.hpp"

namespace kzo::ui {

struct Fonts::Face {
    // FreeType reads a memory face straight from these bytes without copying them, so they must
    // live as long as ft does.
    std::shared_ptr<const std::vector<std::byte>> bytes;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    std::uint32_t px = 0;

    ~Face() {
        // The HarfBuzz font holds its own reference to the FreeType face, so it is released first.
        // The bytes go last, after this body has run.
        if (hb != nullptr) hb_font_destroy(hb);
        if (ft != nullptr) FT_Done_Face(ft);
    }
    void set_px(std::uint32_t size) {
        if (size == px) return;
        FT_Set_Pixel_Sizes(ft, 0, size);
        // HarfBuzz keeps scale values taken from the face; without this call it would go on
        // shaping at the previous size.
        hb_ft_font_changed(hb);
        px = size;
    }
};

std::expected<FontDefinitions, platform::IoError> font_definitions_from_file(const std::filesystem::path& file) {
    auto bytes = platform::read_file(file);
    if (!bytes) return std::unexpected(bytes.error());
    auto shared = std::make_shared<std::vector<std::byte>>(bytes->size());
    std::transform(bytes->begin(), bytes->end(), shared->begin(), [](auto c) { return static_cast<std::byte>(c); });
    FontDefinitions defs;
    // The file name without its extension becomes the font's name, and both families point to it:
    // "Sans.ttf" serves proportional and monospace text as "Sans".
    const std::string name = file.stem().string();
    defs.data[name] = FontData{std::move(shared), 0};
    defs.families[Family{Family::Proportional, {}}] = {name};
    defs.families[Family{Family::Monospace, {}}] = {name};
    return defs;
}

Fonts::Fonts() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        log::error("ui", "fonts: FreeType could not be started; text stays empty");
    }
    // Stays null when FreeType didn't start; set_fonts then loads no face, and shape produces rows
    // without glyphs or height.
    library_ = lib;
}

Fonts::~Fonts() {
    cache_.clear();
    // The faces have to go before the library, since FT_Done_FreeType frees the faces still open
    // and FT_Done_Face would then touch freed memory.
    faces_.clear();
    if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

// Replaces all fonts. Glyph keys hold a face's position in faces_, and the new fonts reuse those
// positions, so old glyphs and blocks would show the wrong font if they were kept.
void Fonts::set_fonts(FontDefinitions defs) {
    cache_.clear();
    glyphs_.clear();
    atlas_.clear();
    faces_.clear();
    face_by_name_.clear();
    defs_ = std::move(defs);
    if (library_ == nullptr) return;
    for (const auto& [name, data] : defs_.data) {
        if (!data.bytes || data.bytes->empty()) continue;
        auto face = std::make_unique<Face>();
        face->bytes = data.bytes;
        if (FT_New_Memory_Face(static_cast<FT_Library>(library_), reinterpret_cast<const FT_Byte*>(data.bytes->data()),
                               static_cast<FT_Long>(data.bytes->size()), static_cast<FT_Long>(data.face),
                               &face->ft) != 0) {
            face->ft = nullptr;
            log::warn("ui", "fonts: the font data \"" + name + "\" is not a font FreeType reads; left out");
            continue;
        }
        face->hb = hb_ft_font_create_referenced(face->ft);
        // The index is taken before the push, and fonts that were left out don't count, so it is
        // always the face's position in faces_.
        face_by_name_[name] = faces_.size();
        faces_.push_back(std::move(face));
    }
}

// Zero, negative and NaN values become 1, which keeps the divisions by ppp_ valid. No cache is
// cleared: ppp_ is part of the block key, and the pixel size is part of the glyph key.
void Fonts::set_ppp(float ppp) { ppp_ = ppp > 0 ? ppp : 1; }

void Fonts::set_language(std::string code) {
    if (code == language_) return;
    language_ = std::move(code);
    // Only laid-out blocks go. A glyph's bitmap depends on face, glyph index and pixel size, not
    // on the language, so the atlas can stay.
    cache_.clear();
}

// Picks one face for a whole run: the first loaded name of the family, then of the proportional
// family, then the first face there is. The result is null only when no face is loaded.
Fonts::Face* Fonts::face_for(const Family& family) {
    auto try_family = [this](const Family& f) -> Face* {
        auto it = defs_.families.find(f);
        if (it == defs_.families.end()) return nullptr;
        for (const auto& name : it->second) {
            if (auto fi = face_by_name_.find(name); fi != face_by_name_.end()) return faces_[fi->second].get();
        }
        return nullptr;
    };
    if (Face* f = try_family(family)) return f;
    if (Face* f = try_family(Family{Family::Proportional, {}})) return f;
    return faces_.empty() ? nullptr : faces_.front().get();
}

// Returns the glyph's place in the atlas, rendering it on first use. The reference lasts until
// glyphs_ is next cleared, which another call can do when the atlas is full, so read the slot
// before asking for the next glyph.
const Fonts::GlyphSlot& Fonts::glyph(Face& face, std::uint32_t face_index, std::uint32_t glyph_index, std::uint32_t px) {
    const GlyphKey key{face_index, glyph_index, px};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    GlyphSlot slot;
    face.set_px(px);
    if (FT_Load_Glyph(face.ft, glyph_index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0 &&
        FT_Render_Glyph(face.ft->glyph, FT_RENDER_MODE_NORMAL) == 0) {
        const FT_Bitmap& bm = face.ft->glyph->bitmap;
        if (bm.width > 0 && bm.rows > 0) {
            auto place = atlas_.allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows));
            if (!place) {
                // A full page starts over; blocks laid out before hold stale places, so they go too.
                atlas_.clear();
                glyphs_.clear();
                cache_.clear();
                // The second try runs on an empty page; a glyph that still doesn't fit is larger
                // than the page and gets no place.
                place = atlas_.allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows));
            }
            if (place) {
                atlas_.write(*place, bm.buffer, bm.pitch);
                slot.uv = atlas_.uv_of(*place);
                slot.width = static_cast<int>(bm.width);
                slot.height = static_cast<int>(bm.rows);
                slot.left = face.ft->glyph->bitmap_left;
                slot.top = face.ft->glyph->bitmap_top;
                slot.blank = false;
            }
        }
    }
    // Glyphs without a bitmap, such as a space, and those that failed to render are stored too, so
    // they aren't tried again on each use.
    return glyphs_.emplace(key, slot).first->second;
}

// Builds the key from the text and the values that may change its layout. "Hi" at ppp 1.5 with a
// wrap width of 200 starts as "Hi|1.5|200|", followed by the paragraph direction, the language and
// each run's range, size, family and colour.
std::string Fonts::cache_key(const TextJob& job) const {
    std::string key = job.text;
    char buf[96];
    std::snprintf(buf, sizeof buf, "|%g|%g|%d|", static_cast<double>(ppp_), static_cast<double>(job.wrap_width),
                  static_cast<int>(job.paragraph));
    key += buf;
    key += language_;
    for (const auto& r : job.runs) {
        std::snprintf(buf, sizeof buf, "|%zu-%zu:%g:%d:", r.begin, r.end, static_cast<double>(r.font.size_pt),
                      static_cast<int>(r.font.family.kind));
        key += buf;
        key += r.font.family.name;
        key += r.colour ? r.colour->hex() : "-";
    }
    return key;
}

std::shared_ptr<const TextBlock> Fonts::layout(const TextJob& job) {
    std::string key = cache_key(job);
    if (auto it = cache_.find(key); it != cache_.end()) return it->second;
    auto block = shape(job);
    // The whole cache is dropped at 20000 blocks. Callers share ownership of their blocks, so
    // those they still hold stay alive.
    if (cache_.size() >= 20000) cache_.clear();
    // Shaping may have cleared the cache (a full atlas); the block itself is consistent with the atlas now.
    cache_.emplace(std::move(key), block);
    return block;
}

std::shared_ptr<TextBlock> Fonts::shape(const TextJob& job) {
    auto block = std::make_shared<TextBlock>();
    block->text = job.text;
    block->ppp = ppp_;
    const FontId first_font = job.runs.empty() ? FontId{} : job.runs.front().font;

    float top_px = 0;
    std::size_t line_begin = 0;
    // The "<=" gives empty text one row, and "a\n" a second, empty row after the break.
    while (line_begin <= job.text.size()) {
        std::size_t line_end = job.text.find('\n', line_begin);
        if (line_end == std::string::npos) line_end = job.text.size();
        Row row;
        float pen = 0;
        float ascent_px = 0, descent_px = 0;
        bool any_run = false;
        for (const auto& run : job.runs) {
            // Clips the run to this row: a run over bytes 0 to 5 gives a row over bytes 3 to 7
            // only bytes 3 to 5.
            const std::size_t b = std::max(run.begin, line_begin), e = std::min(run.end, line_end);
            if (b >= e) continue;
            Face* face = face_for(run.font.family);
            if (face == nullptr) continue;
            const auto face_index = static_cast<std::uint32_t>(
                std::find_if(faces_.begin(), faces_.end(), [face](const auto& f) { return f.get() == face; }) -
                faces_.begin());
            // Rounds to whole pixels and never below 1: 10 points at ppp 1.25 are 12.5, so 13
            // pixels.
            const auto px = static_cast<std::uint32_t>(std::max(1.0f, std::round(run.font.size_pt * ppp_)));
            face->set_px(px);
            const auto& m = face->ft->size->metrics;
            // FreeType gives metrics in 64ths of a pixel and the descender as a negative number,
            // hence the division and the sign change. The row takes the largest values of its
            // runs.
            ascent_px = std::max(ascent_px, std::round(static_cast<float>(m.ascender) / 64.0f));
            descent_px = std::max(descent_px, std::round(static_cast<float>(-m.descender) / 64.0f));
            any_run = true;

            hb_buffer_t* buf = hb_buffer_create();
            // The whole text is passed with an offset, so cluster values are byte positions in
            // job.text rather than in the run; the byte ranges below rely on this.
            hb_buffer_add_utf8(buf, job.text.data(), static_cast<int>(job.text.size()), static_cast<unsigned>(b),
                               static_cast<int>(e - b));
            hb_buffer_set_direction(buf, HB_DIRECTION_LTR);
            hb_buffer_set_language(buf, hb_language_from_string(language_.c_str(), -1));
            // Fills in only what is still unset, here the script; the direction and language set
            // above stay.
            hb_buffer_guess_segment_properties(buf);
            hb_shape(face->hb, buf, nullptr, 0);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
            const std::size_t first_cluster = row.clusters.size();
            for (unsigned i = 0; i < count; ++i) {
                // Whole-pixel advances: the classic look, and crisp glyph edges.
                const float advance = std::round(static_cast<float>(pos[i].x_advance) / 64.0f);
                // Glyphs that share a cluster value, such as a letter and its accent, become one
                // cluster with their widths added up. The first test stops a run from joining the
                // cluster of the run before it.
                if (row.clusters.size() == first_cluster || row.clusters.back().byte_begin != info[i].cluster) {
                    row.clusters.push_back(Cluster{info[i].cluster, info[i].cluster, pen / ppp_, 0, false});
                }
                row.clusters.back().width += advance / ppp_;
                const GlyphSlot& g = glyph(*face, face_index, info[i].codepoint, px);
                if (!g.blank) {
                    const float x = pen + std::round(static_cast<float>(pos[i].x_offset) / 64.0f) + static_cast<float>(g.left);
                    // Screen y grows downwards while the glyph's top and HarfBuzz's offset count
                    // upwards from the baseline, so both are subtracted: with the row at 0, an
                    // ascent of 12 and a top of 9, the glyph starts at y 3.
                    const float y = top_px + ascent_px - std::round(static_cast<float>(pos[i].y_offset) / 64.0f) -
                                    static_cast<float>(g.top);
                    row.quads.push_back(GlyphQuad{Rect{{x, y}, {x + static_cast<float>(g.width), y + static_cast<float>(g.height)}},
                                                  g.uv, run.colour});
                }
                pen += advance;
            }
            hb_buffer_destroy(buf);
            // A cluster's end is known only once the next one has begun, so the ends are filled in
            // after the run; the last cluster ends where the clipped run does.
            for (std::size_t c = first_cluster; c < row.clusters.size(); ++c) {
                row.clusters[c].byte_end =
                    c + 1 < row.clusters.size() ? row.clusters[c + 1].byte_begin : static_cast<std::uint32_t>(e);
            }
        }
        // A row without shaped text still needs a height, so it takes the metrics of the job's
        // first font. row_height and ascent count on this when they lay out an empty string.
        if (!any_run) {
            if (Face* face = face_for(first_font.family)) {
                face->set_px(static_cast<std::uint32_t>(std::max(1.0f, std::round(first_font.size_pt * ppp_))));
                ascent_px = std::round(static_cast<float>(face->ft->size->metrics.ascender) / 64.0f);
                descent_px = std::round(static_cast<float>(-face->ft->size->metrics.descender) / 64.0f);
            }
        }
        row.rect = Rect{{0, top_px / ppp_}, {pen / ppp_, (top_px + ascent_px + descent_px) / ppp_}};
        row.baseline = (top_px + ascent_px) / ppp_;
        top_px += ascent_px + descent_px;
        block->rows.push_back(std::move(row));
        if (line_end >= job.text.size()) break;
        line_begin = line_end + 1;
    }
    Rect r{{0, 0}, {0, 0}};
    for (const auto& row : block->rows) {
        r.max.x = std::max(r.max.x, row.rect.max.x);
        r.max.y = std::max(r.max.y, row.rect.max.y);
    }
    block->rect = r;
    return block;
}

std::shared_ptr<const TextBlock> Fonts::line(std::string_view text, FontId font, std::optional<Rgba8> colour, Dir dir) {
    TextJob job;
    job.text = std::string(text);
    job.runs.push_back(TextJob::Run{0, text.size(), std::move(font), colour});
    job.paragraph = dir;
    return layout(job);
}

float Fonts::width(std::string_view text, FontId font) { return line(text, std::move(font))->rect.width(); }

float Fonts::row_height(FontId font) {
    auto block = line("", std::move(font));
    return block->rows.empty() ? 0 : block->rows.front().rect.height();
}

float Fonts::ascent(FontId font) {
    auto block = line("", std::move(font));
    // The first row starts at 0, so its baseline equals the ascent, already divided by ppp_.
    return block->rows.empty() ? 0 : block->rows.front().baseline;
}

// Finds the byte position nearest to a point. Points above the text fall in the first row and
// points below it in the last.
std::size_t TextBlock::hit(Vec2 p) const {
    if (rows.empty()) return 0;
    const Row* row = &rows.back();
    for (const auto& r : rows) {
        if (p.y < r.rect.max.y) {
            row = &r;
            break;
        }
    }
    if (row->clusters.empty()) return 0;
    for (const auto& c : row->clusters) {
        // The middle of a cluster decides the side: with two one-byte clusters 10 wide, x 4 gives
        // byte 0, x 6 gives byte 1 and x 16 gives byte 2, the end of the row.
        if (p.x < c.x + c.width / 2) return c.byte_begin;
    }
    return row->clusters.back().byte_end;
}

}  // namespace kzo::ui

/*
 * Lays text out into rows of positioned glyph quads and keeps the glyph bitmaps those quads refer
 * to. A request becomes a byte key; a cached block is returned at once, otherwise the text is
 * split into paragraphs, given levels and faces, shaped, cut into lines, put in visual order and
 * rasterised into a shared atlas. Faces are named by their index in one list and quads hold atlas
 * positions, so whatever empties the list or the atlas must also drop the caches built on it. A
 * face has one current size at a time, set before it is shaped, measured or rendered.
 */
#include "ui/core/text/fonts.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>

#include "platform/files/fs_helpers.hpp"
#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "ui/core/text/bidi.hpp"
#include "ui/core/text/shaping.hpp"
#include "ui/core/text/text_breaks.hpp"

namespace kzo::ui {

// One opened FreeType face and the HarfBuzz font made from it. FreeType does not copy memory it
// opens a face from, so `bytes` has to outlive `ft`. `size26` and `mode` record what was last
// applied, which lets `use_size` skip repeated work.
struct Fonts::Face {
    std::string name;
    FontBytesRef bytes;
    std::uint32_t index = 0;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    std::uint32_t size26 = 0;
    TextRenderMode mode = TextRenderMode::Classic;

    ~Face() {
        // The HarfBuzz font holds its own reference to the FreeType face, so both are released
        // here. This body runs before the members are destroyed, so the font bytes are still
        // there.
        if (hb != nullptr) hb_font_destroy(hb);
        if (ft != nullptr) FT_Done_Face(ft);
    }
};

namespace {

// Embedded bitmap strikes are refused in each set of flags, so glyphs come from their outlines.
constexpr int kClassicLoad = FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP;
constexpr int kSmoothLoad = FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP;
// Shaping in smooth mode reads unhinted advances, so they stay fractional.
constexpr int kSmoothShapeLoad = FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;
// Horizontal positions per pixel in smooth mode: four, so a step is 16 of FreeType's 64 units.
constexpr int kBins = 4;
constexpr double kSmoothGamma = 1.8;

}  // namespace

std::expected<FontDefinitions, platform::IoError> font_definitions_from_file(
    const std::filesystem::path& file) {
    auto bytes = font_bytes_from_file(file);
    if (!bytes) return std::unexpected(bytes.error());
    FontDefinitions defs;
    const std::string name = file.stem().string();
    defs.data[name] = FontData{std::move(*bytes), 0};
    // Both generic families name the same single font, so a monospace request resolves to this
    // file as well.
    defs.families[Family{Family::Proportional, {}}] = {name};
    defs.families[Family{Family::Monospace, {}}] = {name};
    return defs;
}

Fonts::Fonts() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        // With `library_` null, `load_face` refuses all fonts, the face list stays empty and
        // `shape` produces rows without glyphs.
        log::error("ui", "fonts: FreeType could not be started; text stays empty");
    }
    library_ = lib;
}

Fonts::~Fonts() {
    cache_.clear();
    // Faces must go before the library: FT_Done_FreeType destroys any face still open, and
    // releasing one after that would touch freed memory.
    faces_.clear();
    if (library_ != nullptr) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

std::optional<std::uint32_t> Fonts::load_face(const std::string& name, const FontData& data) {
    if (library_ == nullptr || !data.bytes || data.bytes->empty()) return std::nullopt;
    // The byte pointers are compared, not the contents, so the same font read twice into two blobs
    // counts as two faces. A match keeps the name it was first loaded under.
    for (std::size_t i = 0; i < faces_.size(); ++i) {
        if (faces_[i]->bytes == data.bytes && faces_[i]->index == data.face)
            return static_cast<std::uint32_t>(i);
    }
    auto face = std::make_unique<Face>();
    face->name = name;
    face->bytes = data.bytes;
    face->index = data.face;
    if (FT_New_Memory_Face(
            static_cast<FT_Library>(library_), reinterpret_cast<const FT_Byte*>(data.bytes->data()),
            static_cast<FT_Long>(data.bytes->size()), static_cast<FT_Long>(data.face), &face->ft) != 0) {
        // The destructor tests this pointer, so it must be null when the face is dropped here.
        face->ft = nullptr;
        log::warn("ui", "fonts: the font data \"" + name + "\" is not a font FreeType reads; left out");
        return std::nullopt;
    }
    face->hb = hb_ft_font_create_referenced(face->ft);
    faces_.push_back(std::move(face));
    return static_cast<std::uint32_t>(faces_.size() - 1);
}

// The face list restarts at index 0, so everything that stores an index, directly or in a glyph
// key or a laid-out block, is emptied before the new fonts load. A font that cannot be opened gets
// no entry by name, and `chain` passes over it.
void Fonts::set_fonts(FontDefinitions defs) {
    cache_.clear();
    glyphs_.clear();
    atlas_.clear();
    faces_.clear();
    face_by_name_.clear();
    chains_.clear();
    fallback_faces_.clear();
    defs_ = std::move(defs);
    for (const auto& [name, data] : defs_.data) {
        if (auto f = load_face(name, data)) face_by_name_[name] = *f;
    }
}

// Faces and family chains stay, so face indices remain valid. Forgetting the fallback answers
// makes the providers be asked again, including for characters none of them had before.
void Fonts::mark_changed() {
    cache_.clear();
    glyphs_.clear();
    atlas_.clear();
    fallback_faces_.clear();
}

void Fonts::set_ppp(float ppp) {
    // Zero, negative and NaN values become 1, which keeps later divisions by it valid. No cache is
    // cleared because the block key contains this value and the glyph key contains the resulting
    // size.
    ppp_ = ppp > 0 ? ppp : 1;
}

void Fonts::set_language(std::string code) {
    if (code == language_) return;
    language_ = std::move(code);
    cache_.clear();
}

void Fonts::set_render_mode(TextRenderMode mode) {
    if (mode == mode_) return;
    mode_ = mode;
    // Glyph bitmaps are kept: their key includes the mode, so bitmaps of both modes can sit in the
    // atlas together.
    cache_.clear();
}

void Fonts::add_fallback_provider(FallbackProvider provider) {
    providers_.push_back(std::move(provider));
    // The new provider may have characters that were recorded as missing, and blocks laid out
    // without them would otherwise stay in use.
    fallback_faces_.clear();
    cache_.clear();
}

bool Fonts::has_glyph(const FontData& data, char32_t cp) {
    // A font not met before is added to the face list under this name and stays there until the
    // next `set_fonts`; one already loaded is reused. Glyph index 0 is FreeType's answer for a
    // character the font lacks.
    auto f = load_face("probe", data);
    return f && FT_Get_Char_Index(faces_[*f]->ft, cp) != 0;
}

std::string Fonts::face_name(std::uint32_t face) const {
    return face < faces_.size() ? faces_[face]->name : std::string{};
}

// Turns a family into an ordered list of face indices and remembers it. The list can be empty when
// no defined font loaded, which callers have to handle.
const std::vector<std::uint32_t>& Fonts::chain(const Family& family) {
    if (auto it = chains_.find(family); it != chains_.end()) return it->second;
    std::vector<std::uint32_t> out;
    auto add_list = [&](const Family& f) {
        auto it = defs_.families.find(f);
        if (it == defs_.families.end()) return false;
        for (const auto& name : it->second) {
            if (auto fi = face_by_name_.find(name); fi != face_by_name_.end()) out.push_back(fi->second);
        }
        return true;
    };
    // A family that is defined but whose fonts all failed to load is treated like an unknown one,
    // and takes the proportional list.
    if (!add_list(family) || out.empty()) add_list(Family{Family::Proportional, {}});
    if (out.empty() && !face_by_name_.empty()) out.push_back(face_by_name_.begin()->second);
    return chains_.emplace(family, std::move(out)).first->second;
}

// Tries the family's own faces in order, then the providers. When nobody has the character it
// returns the first face of the chain, whose missing-glyph shape is then drawn. With an empty
// chain that value is 0, which is a valid index only if some face is loaded.
std::uint32_t Fonts::face_for(const Family& family, char32_t cp) {
    const auto& list = chain(family);
    for (auto f : list) {
        if (FT_Get_Char_Index(faces_[f]->ft, cp) != 0) return f;
    }
    const std::uint32_t none = list.empty() ? 0 : list.front();
    if (providers_.empty()) return none;
    // A miss is stored as well as a hit, so the providers are not asked again for the same family
    // and character until these answers are cleared.
    const auto key = std::make_pair(family, cp);
    auto it = fallback_faces_.find(key);
    if (it == fallback_faces_.end()) {
        std::optional<std::uint32_t> found;
        for (const auto& p : providers_) {
            auto data = p(cp, family);
            if (!data) continue;
            auto f = load_face(data->name.empty() ? "fallback " + std::to_string(faces_.size()) : data->name,
                               *data);
            // The provider's word is checked against the face itself; if the character is not
            // there, the next provider gets its turn.
            if (f && FT_Get_Char_Index(faces_[*f]->ft, cp) != 0) {
                found = f;
                break;
            }
        }
        it = fallback_faces_.emplace(key, found).first;
    }
    return it->second.value_or(none);
}

std::uint32_t Fonts::size26(const FontId& font) const {
    // Sizes are in 1/64 pixel and never under one pixel. A 13.3 point font at scale 1.25 is 16.625
    // pixels: classic mode rounds to 17 and gives 1088, smooth mode keeps the fraction and gives
    // 1064.
    const float px = std::max(1.0f, font.size_pt * ppp_);
    return mode_ == TextRenderMode::Classic ? static_cast<std::uint32_t>(std::round(px)) * 64u
                                            : static_cast<std::uint32_t>(std::round(px * 64.0f));
}

void Fonts::use_size(Face& face, std::uint32_t size) {
    // A new face starts with size 0, and requested sizes are at least 64, so its first use is
    // never skipped.
    if (face.size26 == size && face.mode == mode_) return;
    if (mode_ == TextRenderMode::Classic) {
        FT_Set_Pixel_Sizes(face.ft, 0, size / 64u);
        hb_ft_font_set_load_flags(face.hb, kClassicLoad);
    } else {
        // At 72 dots per inch a point equals a pixel, so the size passes through as pixels.
        FT_Set_Char_Size(face.ft, 0, static_cast<FT_F26Dot6>(size), 72, 72);
        hb_ft_font_set_load_flags(face.hb, kSmoothShapeLoad);
    }
    // HarfBuzz keeps its own scale from the face; without this call it would go on shaping at the
    // previous size.
    hb_ft_font_changed(face.hb);
    face.size26 = size;
    face.mode = mode_;
}

Fonts::RowMetrics Fonts::metrics(std::uint32_t face, std::uint32_t size) {
    Face& f = *faces_[face];
    use_size(f, size);
    const auto& m = f.ft->size->metrics;
    // FreeType gives the descender as a negative number below the baseline, so it is negated.
    // Rounding both to whole pixels keeps row tops and baselines, which are sums of these, on
    // whole pixels too.
    return {std::round(static_cast<float>(m.ascender) / 64.0f),
            std::round(static_cast<float>(-m.descender) / 64.0f)};
}

// Finds or rasterises one glyph at one size, mode and sub-pixel position. A glyph with no ink or
// one that fails to load is stored as a blank slot and not tried again. Use the returned reference
// before the next call, since a full atlas empties the map it points into.
const Fonts::GlyphSlot& Fonts::glyph(std::uint32_t face_index, std::uint32_t glyph_index, std::uint32_t size,
                                     std::uint8_t bin) {
    const GlyphKey key{face_index, glyph_index, size, static_cast<std::uint8_t>(mode_), bin};
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
    GlyphSlot slot;
    Face& face = *faces_[face_index];
    use_size(face, size);
    const bool smooth = mode_ == TextRenderMode::Smooth;
    if (FT_Load_Glyph(face.ft, glyph_index, smooth ? kSmoothLoad : kClassicLoad) == 0) {
        FT_GlyphSlot g = face.ft->glyph;
        if (smooth && bin != 0 && g->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Bins 1, 2 and 3 move the outline right by 16, 32 and 48 units, that is a quarter,
            // half and three quarters of a pixel, before it is rendered.
            FT_Outline_Translate(&g->outline, static_cast<FT_Pos>(bin) * (64 / kBins), 0);
        }
        if (FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) == 0 && g->bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            const FT_Bitmap& bm = g->bitmap;
            if (bm.width > 0 && bm.rows > 0) {
                std::vector<std::uint8_t> pixels(static_cast<std::size_t>(bm.width) * bm.rows);
                for (unsigned y = 0; y < bm.rows; ++y) {
                    // Rows in FreeType's bitmap are `pitch` bytes apart, which may be more than
                    // the width, so they are copied one by one into a tightly packed buffer.
                    const std::uint8_t* src = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
                    std::copy(src, src + bm.width,
                              pixels.begin() + static_cast<std::ptrdiff_t>(y * bm.width));
                }
                if (smooth) {
                    for (auto& p : pixels) {
                        // The curve lifts partial coverage and leaves 0 and 255 alone: a value of
                        // 128 becomes 174, which makes thin unhinted strokes look fuller.
                        p = static_cast<std::uint8_t>(
                            std::lround(255.0 * std::pow(p / 255.0, 1.0 / kSmoothGamma)));
                    }
                }
                auto place = atlas_.allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows));
                if (!place) {
                    // A full page starts over; blocks laid out before hold stale places, so they go too.
                    atlas_.clear();
                    glyphs_.clear();
                    cache_.clear();
                    place = atlas_.allocate(static_cast<int>(bm.width), static_cast<int>(bm.rows));
                }
                // If even the emptied atlas has no room, the slot stays blank and the glyph is not
                // drawn.
                if (place) {
                    atlas_.write(*place, pixels.data(), static_cast<int>(bm.width));
                    slot.uv = atlas_.uv_of(*place);
                    slot.width = static_cast<int>(bm.width);
                    slot.height = static_cast<int>(bm.rows);
                    slot.left = g->bitmap_left;
                    slot.top = g->bitmap_top;
                    slot.blank = false;
                }
            }
        }
    }
    return glyphs_.emplace(key, slot).first->second;
}

namespace {

template <typename T>
void append_raw(std::string& key, const T& value) {
    // Copies the object's own bytes, so it suits plain values without pointers or padding. Floats
    // are compared by bit pattern: 0 and -0 give different keys.
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void append_counted(std::string& key, std::string_view text) {
    // With the length in front, "ab" then "c" cannot produce the same bytes as "a" then "bc".
    append_raw(key, text.size());
    key += text;
}

}  // namespace

// Raw bytes, each variable part after its length, so two jobs share a key only when they are the same; a
// formatted key cost more than the lookup it served.
namespace {

void append_run(std::string& key, std::size_t begin, std::size_t end, const FontId& font,
                const std::optional<Rgba8>& colour) {
    append_raw(key, begin);
    append_raw(key, end);
    append_raw(key, font.size_pt);
    append_raw(key, font.family.kind);
    append_counted(key, font.family.name);
    const Rgba8 c = colour.value_or(Rgba8{});
    // The leading flag separates a run with no colour from one whose colour happens to equal the
    // default value.
    const char bytes[5] = {colour ? '1' : '0', static_cast<char>(c.r), static_cast<char>(c.g),
                           static_cast<char>(c.b), static_cast<char>(c.a)};
    key.append(bytes, sizeof bytes);
}

}  // namespace

void Fonts::key_head(std::string& key, float wrap_width, Dir paragraph, std::size_t runs) const {
    key.clear();
    append_raw(key, ppp_);
    append_raw(key, wrap_width);
    append_raw(key, paragraph);
    append_raw(key, mode_);
    append_counted(key, language_);
    append_raw(key, runs);
}

void Fonts::cache_key(const TextJob& job, std::string& key) const {
    key_head(key, job.wrap_width, job.paragraph, job.runs.size());
    for (const auto& r : job.runs) append_run(key, r.begin, r.end, r.font, r.colour);
    // The text comes last and everything before it has a known extent, so it needs no length.
    key += job.text;
}

// Raw bytes, each variable part after its length, so two jobs share a key only when they are the same; a
// formatted key cost more than the lookup it served.
std::shared_ptr<const TextBlock> Fonts::layout(const TextJob& job) {
    cache_key(job, key_);
    return layout_keyed(job);
}

// `key_` holds the job's key.
std::shared_ptr<const TextBlock> Fonts::layout_keyed(const TextJob& job) {
    if (auto block = cache_.find(key_)) return block;
    std::string key = key_;  // shaping may lay other texts out
    // Reached only on a cache miss, so this counts the bytes really shaped.
    shaped_bytes_ += job.text.size();
    auto block = shape(job);
    // Shaping may have cleared the cache (a full atlas); the block itself is consistent with the atlas now.
    cache_.insert(std::move(key), block);
    return block;
}

namespace {

bool is_blank(char32_t cp) {
    // This property covers the no-break space too, so it may also hang past the end of a line.
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

// Line-break classes that may never begin a row.
bool never_starts_row(char32_t cp) {
    switch (u_getIntPropertyValue(static_cast<UChar32>(cp), UCHAR_LINE_BREAK)) {
        case U_LB_CLOSE_PUNCTUATION:
        case U_LB_CLOSE_PARENTHESIS:
        case U_LB_EXCLAMATION:
        case U_LB_INFIX_NUMERIC:
        case U_LB_NONSTARTER:
        case U_LB_BREAK_SYMBOLS:
            return true;
        default:
            return false;
    }
}

// Greedy line filling over logical clusters: a line ends at the last break opportunity that still fits,
// or, when one word alone is too wide, at the last cluster that fits. Blanks at a line's end never overflow
// it.
std::vector<std::pair<std::size_t, std::size_t>> fill_lines(const std::vector<ShapedCluster>& clusters,
                                                            const std::vector<bool>& blank,
                                                            const std::vector<bool>& no_break_before,
                                                            const std::set<std::uint32_t>& opportunities,
                                                            float wrap_px) {
    std::vector<std::pair<std::size_t, std::size_t>> lines;
    std::size_t start = 0;
    while (start < clusters.size()) {
        float w = 0;
        std::size_t last_break = start, end = clusters.size();
        for (std::size_t i = start; i < clusters.size(); ++i) {
            // Noted before the width test, so a word whose first cluster overflows moves to the
            // next line whole. With advances of 10 and a width of 35, "aa bb" overflows at its
            // fourth cluster and is cut there, before "bb".
            if (i > start && opportunities.contains(clusters[i].begin)) last_break = i;
            w += clusters[i].advance;
            // The small margin absorbs float rounding in the sum. Requiring `i > start` gives a
            // line at least one cluster, so the outer loop moves on however narrow the width. A
            // blank's advance is still added, and the next visible cluster pays for it.
            if (!blank[i] && w > wrap_px + 0.01f && i > start) {
                // Without a break to use, the cut first moves back, so a closing mark takes the
                // cluster before it along: if three clusters of "abc!" fit, the lines are "ab" and
                // "c!". If that leads back to the line's first cluster, the cut moves forward and
                // the marks overhang.
                if (last_break > start) {
                    end = last_break;
                } else {
                    // One word wider than the line is cut between graphemes, but a closing mark
                    // ("。", ")", "!") still never starts a row.
                    end = i;
                    while (end > start + 1 && no_break_before[end]) --end;
                    while (end < clusters.size() && no_break_before[end]) ++end;
                }
                break;
            }
        }
        lines.emplace_back(start, end);
        start = end;
    }
    return lines;
}

}  // namespace

// Builds a block from nothing, one paragraph at a time. Pen positions are kept in device pixels;
// row and cluster geometry is divided by the scale before it is stored, while glyph quads stay in
// pixels.
std::shared_ptr<TextBlock> Fonts::shape(const TextJob& job) {
    auto block = std::make_shared<TextBlock>();
    block->text = job.text;
    block->ppp = ppp_;
    block->paragraph = job.paragraph;
    const std::string& text = job.text;
    const FontId first_font = job.runs.empty() ? FontId{} : job.runs.front().font;
    const bool whole = mode_ == TextRenderMode::Classic;
    const float wrap_px = job.wrap_width * ppp_;
    const char* language = language_.c_str();

    // The run of each byte: bytes outside every run take the run before them.
    auto run_of = [&job](std::size_t byte) -> std::uint32_t {
        std::uint32_t found = 0;
        for (std::size_t r = 0; r < job.runs.size(); ++r) {
            if (job.runs[r].begin <= byte) found = static_cast<std::uint32_t>(r);
            // Where runs overlap, the first in the list wins. A byte before all runs gets run 0,
            // as does a job with no runs, for which `font_of_run` supplies the default font.
            if (job.runs[r].begin <= byte && byte < job.runs[r].end) return static_cast<std::uint32_t>(r);
        }
        return found;
    };
    auto font_of_run = [&](std::uint32_t r) -> const FontId& {
        return job.runs.empty() ? first_font : job.runs[r].font;
    };

    float top_px = 0;
    float widest_px = 0;
    std::size_t para_begin = 0;
    // The comparison includes the end, so an empty text and one that ends in a newline still get a
    // last, empty row: "a\n" makes two.
    while (para_begin <= text.size()) {
        std::size_t para_end = text.find('\n', para_begin);
        if (para_end == std::string::npos) para_end = text.size();
        const std::string_view para(text.data() + para_begin, para_end - para_begin);

        // Code points with their run, level and face.
        std::vector<CodePointInfo> cps;
        std::u32string chars;
        for (std::size_t i = 0; i < para.size();) {
            const auto cp = platform::next_code_point(para, i);
            // Byte offsets here count from the paragraph's start, but runs are given in the whole
            // text, hence the added `para_begin`.
            cps.push_back(
                CodePointInfo{static_cast<std::uint32_t>(i), cp.value, 0, 0, run_of(para_begin + i)});
            chars.push_back(cp.value);
            i += cp.length;
        }
        auto levels = bidi_levels(chars, job.paragraph);
        for (std::size_t i = 0; i < cps.size(); ++i) cps[i].level = levels[i];
        // A face per grapheme: the base character chooses, marks and invisible controls follow it.
        {
            const auto graphemes = grapheme_boundaries(para);
            std::size_t ci = 0;
            for (std::size_t g = 0; g + 1 < graphemes.size(); ++g) {
                const std::size_t first = ci;
                while (ci < cps.size() && cps[ci].byte < graphemes[g + 1]) ++ci;
                if (first == ci) continue;
                const Family& family = font_of_run(cps[first].run).family;
                std::optional<std::uint32_t> face;
                // An invisible or attaching character that opens a grapheme keeps the face before
                // it, so it neither splits the shaped item nor starts a fallback search. At the
                // paragraph's start there is nothing to follow and it is looked up normally.
                if (is_default_ignorable(cps[first].cp) || attaches_to_previous(cps[first].cp)) {
                    if (first > 0) face = cps[first - 1].face;
                }
                if (!face) face = face_for(family, cps[first].cp);
                // The whole grapheme shares a face so that a base and its marks can be shaped
                // together.
                for (std::size_t k = first; k < ci; ++k) cps[k].face = *face;
            }
        }
        // Shape every item; clusters in logical order.
        std::vector<ShapedCluster> clusters;
        for (const Item& item : itemise(cps, static_cast<std::uint32_t>(para.size()))) {
            if (faces_.empty()) break;
            // Set for each item, because the same face may have been left at another size by an
            // earlier run.
            use_size(*faces_[item.face], size26(font_of_run(item.run)));
            auto shaped = shape_item(faces_[item.face]->hb, para, item, language, whole);
            for (auto& c : shaped) clusters.push_back(std::move(c));
        }
        std::vector<bool> blank(clusters.size()), no_break_before(clusters.size());
        std::vector<std::size_t> first_cp(clusters.size());
        // Links each cluster to its first code point. The index `k` only moves forward, which
        // relies on the clusters being in logical order.
        for (std::size_t i = 0, k = 0; i < clusters.size(); ++i) {
            while (k + 1 < cps.size() && cps[k].byte < clusters[i].begin) ++k;
            first_cp[i] = k;
            blank[i] = !cps.empty() && is_blank(cps[k].cp);
            no_break_before[i] = !cps.empty() && never_starts_row(cps[k].cp);
        }
        std::vector<std::pair<std::size_t, std::size_t>> lines;
        // An infinite width, as `line` passes, skips the break search and gives one row for the
        // paragraph.
        if (std::isfinite(wrap_px) && !clusters.empty()) {
            const auto opp = line_break_opportunities(para);
            lines = fill_lines(clusters, blank, no_break_before,
                               std::set<std::uint32_t>(opp.begin(), opp.end()), wrap_px);
        } else {
            lines.emplace_back(0, clusters.size());
        }

        for (const auto& [lb, le] : lines) {
            Row row;
            // A row runs up to the next row's first cluster or the paragraph's end, so blanks at
            // its end belong to it and the newline belongs to no row.
            row.byte_begin = static_cast<std::uint32_t>(
                para_begin + (lb < clusters.size() ? clusters[lb].begin : para.size()));
            row.byte_end = static_cast<std::uint32_t>(
                para_begin + (le < clusters.size() ? clusters[le].begin : para.size()));
            // Metrics of every face on the row, or of the first font's face for an empty one.
            RowMetrics rm;
            // Each pair of face and size is measured once. Ascent and descent are maximised
            // separately: faces of 12 over 3 and 10 over 5 make a row 17 pixels high.
            std::set<std::pair<std::uint32_t, std::uint32_t>> used;
            for (std::size_t i = lb; i < le; ++i)
                used.emplace(clusters[i].face, size26(font_of_run(clusters[i].run)));
            if (used.empty() && !faces_.empty()) {
                // The font's face for a space gives an empty row its height, which `row_height`
                // and `ascent` depend on.
                used.emplace(face_for(first_font.family, U' '), size26(first_font));
            }
            for (auto [f, sz] : used) {
                const auto m = metrics(f, sz);
                rm.ascent = std::max(rm.ascent, m.ascent);
                rm.descent = std::max(rm.descent, m.descent);
            }
            // Line-end blanks go to the paragraph level, then the clusters are put in visual order.
            if (lb < le) {
                const std::size_t cp_end = le < clusters.size() ? first_cp[le] : cps.size();
                // This changes the paragraph's level array in place, within this row's range, and
                // must happen before the cluster levels are read below.
                reset_trailing_levels(chars, levels, first_cp[lb], cp_end, job.paragraph);
            }
            std::vector<std::uint8_t> cl_levels;
            // A cluster moves as one piece, so the level of its first code point stands for all of
            // it.
            for (std::size_t i = lb; i < le; ++i) cl_levels.push_back(levels[first_cp[i]]);
            const auto order = visual_order(cl_levels);
            float pen = 0;
            const float baseline_px = top_px + rm.ascent;
            for (auto oi : order) {
                const ShapedCluster& sc = clusters[lb + oi];
                // Clusters are stored in visual order, left to right; their byte ranges tell the
                // logical order.
                row.clusters.push_back(Cluster{static_cast<std::uint32_t>(para_begin + sc.begin),
                                               static_cast<std::uint32_t>(para_begin + sc.end), pen / ppp_,
                                               sc.advance / ppp_, (cl_levels[oi] & 1) != 0, sc.face,
                                               cl_levels[oi]});
                const std::optional<Rgba8> colour = job.runs.empty() ? std::nullopt : job.runs[sc.run].colour;
                const std::uint32_t sz = size26(font_of_run(sc.run));
                float gx = pen;
                for (const auto& g : sc.glyphs) {
                    float x = gx + g.x_offset;
                    std::uint8_t bin = 0;
                    if (!whole) {
                        const float fl = std::floor(x);
                        // Splits the position into a whole pixel and a quarter. 10.3 gives pixel
                        // 10 and bin 1; 10.9 rounds up to bin 4, which is carried over as pixel 11
                        // and bin 0.
                        int b = static_cast<int>(std::lround((x - fl) * kBins));
                        x = fl;
                        if (b == kBins) {
                            x += 1;
                            b = 0;
                        }
                        bin = static_cast<std::uint8_t>(b);
                    }
                    const GlyphSlot& gs = glyph(sc.face, g.id, sz, bin);
                    if (!gs.blank) {
                        const float qx = x + static_cast<float>(gs.left);
                        // FreeType's `top` and HarfBuzz's y offset both point up while rows grow
                        // downwards, so both are subtracted from the baseline.
                        const float qy = baseline_px - std::round(g.y_offset) - static_cast<float>(gs.top);
                        row.quads.push_back(GlyphQuad{
                            Rect{{qx, qy},
                                 {qx + static_cast<float>(gs.width), qy + static_cast<float>(gs.height)}},
                            gs.uv, colour});
                    }
                    gx += g.advance;
                }
                // The pen follows the cluster's advance, and glyph positions restart from it at
                // the next cluster.
                pen += sc.advance;
            }
            row.rect = Rect{{0, top_px / ppp_}, {pen / ppp_, (top_px + rm.ascent + rm.descent) / ppp_}};
            row.baseline = baseline_px / ppp_;
            top_px += rm.ascent + rm.descent;
            widest_px = std::max(widest_px, pen);
            block->rows.push_back(std::move(row));
        }
        // Stops when the paragraph reached the end of the text; a newline as the last character
        // does not stop here, which lets the empty last row be made.
        if (para_end >= text.size()) break;
        para_begin = para_end + 1;
    }
    // Rows of a right-to-left paragraph end at the block's right edge (moved by whole pixels).
    if (job.paragraph == Dir::Rtl) {
        for (auto& row : block->rows) {
            // Measured against the widest row of the whole block. With a widest row of 200 pixels,
            // one of 150 moves by 50: its quads by 50 pixels, its rectangle and clusters by 50
            // divided by the scale.
            const float shift_px = std::round(widest_px - row.rect.width() * ppp_);
            if (shift_px <= 0) continue;
            const float shift = shift_px / ppp_;
            row.rect = row.rect.translated({shift, 0});
            for (auto& c : row.clusters) c.x += shift;
            for (auto& q : row.quads) q.px = q.px.translated({shift_px, 0});
        }
    }
    Rect r{{0, 0}, {0, 0}};
    for (const auto& row : block->rows) {
        r.max.x = std::max(r.max.x, row.rect.max.x);
        r.max.y = std::max(r.max.y, row.rect.max.y);
    }
    block->rect = r;
    return block;
}

std::shared_ptr<const TextBlock> Fonts::line(std::string_view text, FontId font, std::optional<Rgba8> colour,
                                             Dir dir) {
    // Most lines are found: the key is written straight from the arguments, and a job is built only to shape.
    key_head(key_, std::numeric_limits<float>::infinity(), dir, 1);
    append_run(key_, 0, text.size(), font, colour);
    key_ += text;
    if (auto block = cache_.find(key_)) return block;
    TextJob job;
    job.text = std::string(text);
    // The font is moved only now, after the key has been written from it.
    job.runs.push_back(TextJob::Run{0, text.size(), std::move(font), colour});
    job.paragraph = dir;
    return layout_keyed(job);
}

float Fonts::width(std::string_view text, FontId font) {
    // Trailing blanks count, and a text with newlines gives the width of its widest row.
    return line(text, std::move(font))->rect.width();
}

float Fonts::row_height(FontId font) {
    auto block = line("", std::move(font));
    return block->rows.empty() ? 0 : block->rows.front().rect.height();
}

float Fonts::ascent(FontId font) {
    auto block = line("", std::move(font));
    // The first row starts at 0, so its baseline is the distance from the row's top, in the same
    // units as the font size.
    return block->rows.empty() ? 0 : block->rows.front().baseline;
}

}  // namespace kzo::ui

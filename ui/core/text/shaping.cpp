/*
 * Cuts a paragraph's code points into items that agree in level, script, face and run, then shapes
 * an item into clusters in logical order. Offsets are bytes of the whole paragraph text
 * throughout, so an item must be shaped with the same text its code points were taken from. The
 * clusters of a shaped item join without gaps, each one ending where the next begins.
 */
#include "ui/core/text/shaping.hpp"

#include <hb.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <cmath>

#include "platform/text/text.hpp"

namespace kzo::ui {

bool is_default_ignorable(char32_t cp) {
    return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool attaches_to_previous(char32_t cp) {
    const auto c = static_cast<UChar32>(cp);
    const auto mask = U_GET_GC_MASK(c);
    // The zero width joiner is a format character, not a mark, so the category mask misses it and
    // it is named separately.
    return (mask & U_GC_M_MASK) != 0 || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND) != 0 || cp == 0x200D;
}

std::vector<Item> itemise(std::span<const CodePointInfo> cps, std::uint32_t text_end) {
    std::vector<Item> items;
    if (cps.empty()) return items;
    // Resolve Common and Inherited to the script before them (or, at the start, the first real one after).
    std::vector<std::int32_t> scripts(cps.size());
    for (std::size_t i = 0; i < cps.size(); ++i) {
        UErrorCode err = U_ZERO_ERROR;
        scripts[i] = uscript_getScript(static_cast<UChar32>(cps[i].cp), &err);
        // A failed look-up counts as Common, so the character joins its neighbours' item instead
        // of splitting it.
        if (U_FAILURE(err)) scripts[i] = USCRIPT_COMMON;
    }
    auto weak = [](std::int32_t s) { return s == USCRIPT_COMMON || s == USCRIPT_INHERITED; };
    std::int32_t first_real = USCRIPT_COMMON;
    for (auto s : scripts) {
        if (!weak(s)) {
            first_real = s;
            break;
        }
    }
    // In "1 a" the digit and the space both become Latin: the digit from first_real, since nothing
    // precedes it, though a later space takes the script last seen. Text without any real script
    // stays Common throughout.
    std::int32_t last = first_real;
    for (auto& s : scripts) {
        if (weak(s)) {
            s = last;
        } else {
            last = s;
        }
    }
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const auto& c = cps[i];
        if (!items.empty()) {
            Item& cur = items.back();
            if (cur.level == c.level && cur.script == scripts[i] && cur.face == c.face && cur.run == c.run)
                continue;
            cur.end = c.byte;
        }
        // The end is provisional: the next item's start overwrites it above, and the last item
        // keeps text_end.
        items.push_back(Item{c.byte, text_end, c.level, scripts[i], c.face, c.run});
    }
    return items;
}

std::vector<ShapedCluster> shape_item(hb_font_t* font, std::string_view text, const Item& item,
                                      const char* language, bool whole_pixels) {
    std::vector<ShapedCluster> out;
    if (item.end <= item.begin) return out;
    const bool rtl = (item.level & 1) != 0;
    hb_buffer_t* buf = hb_buffer_create();
    // Monotone clusters never run backwards within an item, and the reversal and the end offsets
    // below depend on that. A base letter and its marks share one cluster.
    hb_buffer_set_cluster_level(buf, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
    // The whole paragraph as context, so joining and shaping across item edges stay right.
    hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), item.begin,
                       static_cast<int>(item.end - item.begin));
    hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    if (item.script != USCRIPT_COMMON && item.script != USCRIPT_INVALID_CODE) {
        hb_buffer_set_script(
            buf, hb_script_from_string(uscript_getShortName(static_cast<UScriptCode>(item.script)), -1));
    }
    hb_buffer_set_language(buf, hb_language_from_string(language, -1));
    // Fills in only what is still unset, which here is the script of an item left Common or
    // without a valid code.
    hb_buffer_guess_segment_properties(buf);
    hb_shape(font, buf, nullptr, 0);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &count);
    // HarfBuzz positions are read as 1/64 px: 96 gives 1.5 px, or 2 when rounded to whole pixels.
    // Rounding comes before the summing, so a cluster's advance is the exact sum of its glyphs'
    // advances.
    auto px = [whole_pixels](hb_position_t v) {
        const float f = static_cast<float>(v) / 64.0f;
        return whole_pixels ? std::round(f) : f;
    };
    // Glyphs come in visual order; clusters of a right-to-left run in decreasing byte order.
    for (unsigned i = 0; i < count; ++i) {
        if (out.empty() || out.back().begin != info[i].cluster) {
            ShapedCluster c;
            c.begin = info[i].cluster;
            c.level = item.level;
            c.face = item.face;
            c.run = item.run;
            out.push_back(std::move(c));
        }
        ShapedCluster& c = out.back();
        const ShapedGlyph g{info[i].codepoint, px(pos[i].x_offset), px(pos[i].y_offset),
                            px(pos[i].x_advance)};
        c.advance += g.advance;
        c.glyphs.push_back(g);
    }
    hb_buffer_destroy(buf);
    // Only the clusters are turned round into byte order; the glyphs inside each keep their visual
    // order.
    if (rtl) std::reverse(out.begin(), out.end());
    // Each cluster runs to the next one; the first takes the item's start (a removed control before it).
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i].end = i + 1 < out.size() ? out[i + 1].begin : item.end;
    if (!out.empty()) out.front().begin = item.begin;
    for (auto& c : out) {
        const auto first = platform::next_code_point(text, c.begin);
        // Only a cluster made of a single ignorable code point is blanked; a joiner merged into a
        // larger cluster leaves that cluster's glyphs alone.
        if (is_default_ignorable(first.value) && c.end - c.begin == first.length) {
            c.invisible = true;
            c.advance = 0;
            c.glyphs.clear();
        }
    }
    return out;
}

}  // namespace kzo::ui

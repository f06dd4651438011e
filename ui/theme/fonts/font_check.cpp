/*
 * Decides whether the interface can draw with a font's bytes, and picks a face out of a
 * collection. The bytes are read in two ways: bounds-checked big-endian reads walk the table
 * directory and the character map, while FreeType supplies names, style and outlines.
 * font_drawable is the full check: it runs font_face_usable first, since its later table lookups
 * rely on that success, then compares mapped glyph ids with the glyph count and passes sampled
 * outlines through a Pen. No state is kept between calls.
 */
#include "ui/theme/fonts/font_check.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>
#include <string>

#include "platform/text/text.hpp"

namespace kzo::ui::fonts {
namespace {

// Packs four characters with the first in the highest byte, so a tag compares directly with a
// 4-byte be() read: "ttcf" gives 0x74746366.
constexpr std::uint32_t tag_of(const char (&t)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(t[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(t[3]));
}

// Big-endian read of up to 4 bytes, or none when it would pass the end; bytes 01 02 give 258. The
// position is 64-bit so that sums of 32-bit offsets from the file don't wrap before the bounds
// test.
std::optional<std::uint32_t> be(std::span<const std::byte> b, std::uint64_t at, int size) {
    if (at + static_cast<std::uint64_t>(size) > b.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = (v << 8) | std::to_integer<std::uint32_t>(b[at + i]);
    return v;
}

struct Table {
    std::uint32_t offset = 0, length = 0;
};

// The face's table records, each checked to lie inside the file; none when the directory itself does not.
std::optional<std::map<std::uint32_t, Table>> table_directory(std::span<const std::byte> b,
                                                              std::uint32_t face) {
    auto tag = be(b, 0, 4);
    if (!tag) return std::nullopt;
    std::uint64_t base = 0;
    // A collection lists one 32-bit directory offset per face from byte 12, so face 2 is read at
    // byte 20. Without this tag the directory starts at byte 0 and only face 0 exists.
    if (*tag == tag_of("ttcf")) {
        auto count = be(b, 8, 4);
        if (!count || face >= *count) return std::nullopt;
        auto off = be(b, 12 + 4ull * face, 4);
        if (!off) return std::nullopt;
        base = *off;
    } else if (face != 0) {
        return std::nullopt;
    }
    auto num = be(b, base + 4, 2);
    if (!num) return std::nullopt;
    std::map<std::uint32_t, Table> out;
    for (std::uint32_t i = 0; i < *num; ++i) {
        // Records are 16 bytes each and follow a 12-byte header: record 3 starts at base + 60. The
        // table offsets inside them count from the start of the file, even in a collection, so
        // base isn't added to them.
        const std::uint64_t rec = base + 12 + 16ull * i;
        auto t = be(b, rec, 4), off = be(b, rec + 8, 4), len = be(b, rec + 12, 4);
        if (!t || !off || !len) return std::nullopt;
        if (static_cast<std::uint64_t>(*off) + *len > b.size()) return std::nullopt;
        out[*t] = Table{*off, *len};
    }
    return out;
}

using Mapping = std::pair<std::uint32_t, std::uint32_t>;  // character, glyph id
constexpr std::size_t kMaxMappings = 0x110000;

// Appends the mappings of a format 4 subtable, which holds four parallel arrays of 16-bit values,
// one entry per segment. A read past the end of the file stops it, keeping what was gathered so
// far.
void format4(std::span<const std::byte> b, std::uint64_t at, std::vector<Mapping>& out) {
    // This is twice the segment count, hence both the byte length of each array and the bound for
    // s, which steps by 2. The extra 2 skips a padding word after the end codes: with at = 100 and
    // segs2 = 4 the arrays start at 114, 120, 124 and 128.
    const auto segs2 = be(b, at + 6, 2).value_or(0);
    const std::uint64_t ends = at + 14, starts = ends + segs2 + 2, deltas = starts + segs2,
                        ranges = deltas + segs2;
    for (std::uint32_t s = 0; s + 1 < segs2; s += 2) {
        const auto end = be(b, ends + s, 2), start = be(b, starts + s, 2), delta = be(b, deltas + s, 2),
                   range = be(b, ranges + s, 2);
        if (!end || !start || !delta || !range) return;
        // 0xFFFF only closes the segment list and is no character. The size cap bounds the work
        // when segments overlap, and the 32-bit counter can step past an end of 0xFFFF without
        // wrapping.
        for (std::uint32_t c = *start; c <= *end && c != 0xFFFF && out.size() < kMaxMappings; ++c) {
            std::uint32_t gid = 0;
            if (*range == 0) {
                // The delta works modulo 65536, which lets it act as a negative number: character
                // 0x41 with delta 0xFFE3 gives 0x10024, masked to glyph 36.
                gid = (c + *delta) & 0xFFFF;
            } else {
                // The range offset counts from its own place in the ranges array, so ranges + s is
                // part of the address. A stored 0 means no glyph and must stay 0 instead of having
                // the delta added.
                const auto g = be(b, ranges + s + *range + 2ull * (c - *start), 2);
                if (!g) return;
                gid = *g == 0 ? 0 : (*g + *delta) & 0xFFFF;
            }
            if (gid != 0) out.emplace_back(c, gid);
        }
    }
}

// Formats 12 and 13 share a layout of 12-byte groups after a 16-byte header. For a group starting
// at 0x1F600 with glyph 900, character 0x1F603 maps to 903 in format 12 and, with same_glyph, to
// 900 in format 13.
void format12(std::span<const std::byte> b, std::uint64_t at, bool same_glyph, std::vector<Mapping>& out) {
    const auto groups = be(b, at + 12, 4).value_or(0);
    for (std::uint64_t g = 0; g < groups; ++g) {
        const std::uint64_t rec = at + 16 + 12 * g;
        const auto start = be(b, rec, 4), end = be(b, rec + 4, 4), glyph = be(b, rec + 8, 4);
        if (!start || !end || !glyph) return;
        // Clamping to the last Unicode character and to the mapping cap keeps a group with a huge
        // end value from running for billions of steps.
        for (std::uint64_t c = *start;
             c <= std::min<std::uint64_t>(*end, 0x10FFFF) && out.size() < kMaxMappings; ++c) {
            const std::uint64_t gid = same_glyph ? *glyph : *glyph + (c - *start);
            if (gid != 0) out.emplace_back(static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(gid));
        }
    }
}

// The mappings of the Unicode character map in the font's own words (FreeType hides glyph ids past the
// glyph count, which the check must see); none when no Unicode subtable of format 4, 12 or 13 exists.
std::optional<std::vector<Mapping>> unicode_mappings(std::span<const std::byte> b, const Table& cmap) {
    // None and an empty list differ for font_drawable: none makes it fall back to FreeType's
    // mappings, an empty list makes it refuse the font.
    const auto count = be(b, cmap.offset + 2ull, 2).value_or(0);
    std::optional<std::pair<int, std::uint64_t>> best;  // rank, subtable offset
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t rec = cmap.offset + 4ull + 8ull * i;
        const auto platform = be(b, rec, 2), encoding = be(b, rec + 2, 2), off = be(b, rec + 4, 4);
        if (!platform || !encoding || !off) break;
        const std::uint64_t at = cmap.offset + static_cast<std::uint64_t>(*off);
        const auto format = be(b, at, 2).value_or(0);
        if (format != 4 && format != 12 && format != 13) continue;
        // Higher ranks go to the encodings that can cover characters past 0xFFFF; rank 0 is no
        // Unicode map and is skipped. Among equal ranks the first record stays, because only a
        // greater rank replaces it.
        int rank = 0;
        if (*platform == 3 && *encoding == 10)
            rank = 4;
        else if (*platform == 0 && *encoding >= 4)
            rank = 3;
        else if (*platform == 3 && *encoding == 1)
            rank = 2;
        else if (*platform == 0)
            rank = 1;
        if (rank > 0 && (!best || rank > best->first)) best.emplace(rank, at);
    }
    if (!best) return std::nullopt;
    std::vector<Mapping> out;
    const auto format = be(b, best->second, 2).value_or(0);
    if (format == 4)
        format4(b, best->second, out);
    else
        format12(b, best->second, format == 13, out);
    // Sorted by character, so the evenly spaced sample taken later spreads over the font's whole
    // character range.
    std::sort(out.begin(), out.end());
    return out;
}

// One FreeType library per use: the checks run on any thread.
class Face {
  public:
    // FreeType reads from the caller's bytes without copying them, so they must outlive this
    // object. On any failure get() returns null, which callers have to test.
    Face(std::span<const std::byte> b, std::uint32_t index) {
        if (FT_Init_FreeType(&lib_) != 0) {
            lib_ = nullptr;
            return;
        }
        if (FT_New_Memory_Face(lib_, reinterpret_cast<const FT_Byte*>(b.data()),
                               static_cast<FT_Long>(b.size()), static_cast<FT_Long>(index), &face_) != 0)
            face_ = nullptr;
    }
    // The face belongs to the library, so it is released first.
    ~Face() {
        if (face_ != nullptr) FT_Done_Face(face_);
        if (lib_ != nullptr) FT_Done_FreeType(lib_);
    }
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    FT_Face get() const { return face_; }

  private:
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr;
};

// Too short a file or one without the collection tag counts as a single face. The count is the
// file's own claim, so callers put their own bound on loops over it.
std::uint32_t face_count(std::span<const std::byte> b) {
    auto tag = be(b, 0, 4);
    if (!tag || *tag != tag_of("ttcf")) return 1;
    return be(b, 8, 4).value_or(1);
}

// A name table text as lower-case ASCII (other characters become spaces).
std::string name_text(const FT_SfntName& n) {
    std::string out;
    const bool utf16 = n.platform_id == TT_PLATFORM_MICROSOFT || n.platform_id == TT_PLATFORM_APPLE_UNICODE;
    // In UTF-16 text i points at the low byte of each pair and i - 1 at the high byte: 00 42
    // becomes "b", while 01 42 and 00 E9 become spaces.
    for (FT_UInt i = utf16 ? 1 : 0; i < n.string_len; i += utf16 ? 2 : 1) {
        const unsigned char c = n.string[i];
        const bool high = utf16 && n.string[i - 1] != 0;
        out += (!high && c < 0x80) ? static_cast<char>(std::tolower(c)) : ' ';
    }
    return out;
}

// Returns one text per matching record, since a font may store the same name for several platforms
// and languages.
std::vector<std::string> names_with_id(FT_Face f, FT_UShort id) {
    std::vector<std::string> out;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(f);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName n{};
        if (FT_Get_Sfnt_Name(f, i, &n) == 0 && n.name_id == id) out.push_back(name_text(n));
    }
    return out;
}

// The distance of a regular face from weight 400, or none when the face is not upright, normal and regular.
std::optional<int> regular_distance(std::span<const std::byte> b, std::uint32_t index) {
    const Face face(b, index);
    FT_Face f = face.get();
    if (f == nullptr || (f->style_flags & FT_STYLE_FLAG_ITALIC) != 0) return std::nullopt;
    // The style flag is only a stand-by for fonts without an OS/2 table, whose weight class
    // replaces it below.
    int weight = (f->style_flags & FT_STYLE_FLAG_BOLD) != 0 ? 700 : 400;
    if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2))) {
        if (os2->usWidthClass != 5) return std::nullopt;
        weight = os2->usWeightClass;
    }
    if (weight < 300 || weight > 500) return std::nullopt;
    // Matched as substrings, so "bold" also catches "semibold" and "extra" catches "extralight".
    // "light" and "medium" are left out, so faces of weight 300 and 500 can still pass.
    static constexpr std::array<std::string_view, 11> kWords{"black",    "heavy",     "bold",    "thin",
                                                             "hairline", "ultra",     "extra",   "italic",
                                                             "oblique",  "condensed", "expanded"};
    for (FT_UShort id : {FT_UShort{TT_NAME_ID_TYPOGRAPHIC_SUBFAMILY}, FT_UShort{TT_NAME_ID_FONT_SUBFAMILY}}) {
        for (const auto& text : names_with_id(f, id)) {
            for (auto w : kWords) {
                if (text.find(w) != std::string::npos) return std::nullopt;
            }
        }
    }
    return std::abs(weight - 400);
}

// Every mapping of the selected character map, in order: (character, glyph id).
template <class F>
void for_each_mapping(FT_Face f, F&& visit) {
    FT_UInt gid = 0;
    FT_ULong cp = FT_Get_First_Char(f, &gid);
    // FreeType reports the end of the map, or an empty map, with glyph id 0.
    while (gid != 0) {
        if (!visit(cp, gid)) return;
        cp = FT_Get_Next_Char(f, cp, &gid);
    }
}

// Collects the verdict over all sampled glyphs: bad stays set after one point outside the limit,
// and drawn records that at least one good point was seen. The limit must be set before use.
struct Pen {
    double limit = 0;
    bool bad = false, drawn = false;
    void point(double x, double y) {
        if (!std::isfinite(x) || !std::isfinite(y) || std::abs(x) > limit || std::abs(y) > limit) {
            bad = true;
        } else {
            drawn = true;
        }
    }
};

// Returning 0 tells FreeType to carry on, so a bad point doesn't stop the walk; the caller looks
// at Pen::bad afterwards. The curve callbacks send their control points through here too.
int pen_move(const FT_Vector* to, void* user) {
    static_cast<Pen*>(user)->point(static_cast<double>(to->x), static_cast<double>(to->y));
    return 0;
}
int pen_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
    pen_move(c, user);
    return pen_move(to, user);
}
int pen_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    pen_move(c1, user);
    pen_move(c2, user);
    return pen_move(to, user);
}

bool draw_sample(FT_Face f, FT_UInt gid, Pen& pen) {
    // Without scaling the points stay in font units, the unit of Pen::limit, and no size has to be
    // set on the face.
    if (FT_Load_Glyph(f, gid, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return false;
    const FT_GlyphSlot g = f->glyph;
    // A glyph without an outline, such as a space, passes but leaves drawn unset.
    if (g->format != FT_GLYPH_FORMAT_OUTLINE || g->outline.n_points == 0) return true;
    const FT_Outline_Funcs funcs{pen_move, pen_move, pen_conic, pen_cubic, 0, 0};
    return FT_Outline_Decompose(&g->outline, &funcs, &pen) == 0;
}

std::vector<Mapping> freetype_mappings(FT_Face f) {
    std::vector<Mapping> out;
    for_each_mapping(f, [&](FT_ULong cp, FT_UInt gid) {
        out.emplace_back(static_cast<std::uint32_t>(cp), gid);
        return out.size() < kMaxMappings;
    });
    return out;
}

bool outlines_drawable_in(FT_Face f, const std::vector<Mapping>& mappings, std::uint32_t units_per_em) {
    const std::size_t count = mappings.size();
    if (count == 0) return false;
    // Rounded up so that at most 64 multiples of step fit: 1000 mappings give step 16 and 63
    // samples, 0 to 992, plus the last mapping, 999.
    const std::size_t step = (count + 63) / 64;
    Pen pen;
    pen.limit = units_per_em * 4.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % step != 0 && i != count - 1) continue;
        if (!draw_sample(f, mappings[i].second, pen) || pen.bad) return false;
    }
    // A font whose sampled glyphs are all blank is refused here.
    return pen.drawn;
}

}  // namespace

std::uint32_t regular_face_index(std::span<const std::byte> bytes) {
    const std::uint32_t n = face_count(bytes);
    // Face 0 wins as soon as it qualifies, even if a later face is nearer to 400. The search below
    // then starts at 1, and its strict comparison keeps the lower index on a tie.
    if (n <= 1 || regular_distance(bytes, 0)) return 0;
    std::optional<std::pair<int, std::uint32_t>> best;
    for (std::uint32_t i = 1; i < n && i < 256; ++i) {
        if (auto d = regular_distance(bytes, i); d && (!best || *d < best->first)) best.emplace(*d, i);
    }
    return best ? best->second : 0;
}

std::optional<std::uint32_t> face_named(std::span<const std::byte> bytes, std::string_view family) {
    // Lower-cased because name_text returns lower-case text; the match is then exact over the
    // whole name.
    std::string want;
    for (char c : family) want += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::uint32_t n = face_count(bytes);
    for (std::uint32_t i = 0; i < n && i < 256; ++i) {
        const Face face(bytes, i);
        if (face.get() == nullptr) continue;
        for (FT_UShort id : {FT_UShort{TT_NAME_ID_TYPOGRAPHIC_FAMILY}, FT_UShort{TT_NAME_ID_FONT_FAMILY}}) {
            for (const auto& text : names_with_id(face.get(), id)) {
                if (text == want) return i;
            }
        }
    }
    return std::nullopt;
}

bool font_face_usable(std::span<const std::byte> bytes, std::uint32_t face) {
    auto dir = table_directory(bytes, face);
    if (!dir) return false;
    auto maxp = dir->find(tag_of("maxp"));
    // The glyph count occupies bytes 4 and 5 of "maxp", hence the minimum of 6.
    if (maxp == dir->end() || maxp->second.length < 6 || !dir->contains(tag_of("cmap"))) return false;
    const Face f(bytes, face);
    return f.get() != nullptr && FT_Get_Sfnt_Table(f.get(), FT_SFNT_HEAD) != nullptr &&
           FT_Get_Sfnt_Table(f.get(), FT_SFNT_HHEA) != nullptr && f.get()->charmap != nullptr;
}

bool outlines_drawable(std::span<const std::byte> bytes, std::uint32_t face) {
    const Face f(bytes, face);
    if (f.get() == nullptr) return false;
    return outlines_drawable_in(f.get(), freetype_mappings(f.get()), f.get()->units_per_EM);
}

bool font_drawable(std::span<const std::byte> bytes, std::uint32_t face) {
    // Has to come first: it guarantees the directory, "maxp" and "cmap", which are used below
    // without another test.
    if (!font_face_usable(bytes, face)) return false;
    const auto dir = table_directory(bytes, face);
    const auto head = dir->find(tag_of("head"));
    if (head == dir->end() || head->second.length < 54) return false;
    const auto maxp = dir->at(tag_of("maxp"));
    const std::uint32_t glyphs = be(bytes, maxp.offset + 4ull, 2).value_or(0);
    const std::uint32_t upem = be(bytes, head->second.offset + 18ull, 2).value_or(0);
    if (glyphs == 0 || upem == 0) return false;
    const Face f(bytes, face);
    if (f.get() == nullptr) return false;
    auto mappings = unicode_mappings(bytes, dir->at(tag_of("cmap")));
    if (!mappings) mappings = freetype_mappings(f.get());
    for (const auto& [cp, gid] : *mappings) {
        // Glyph ids run from 0 to glyphs - 1: with 500 glyphs, 499 passes and 500 refuses the
        // font.
        if (gid >= glyphs) return false;
    }
    return !mappings->empty() && outlines_drawable_in(f.get(), *mappings, upem);
}

bool face_maps_all(std::span<const std::byte> bytes, std::uint32_t face, std::string_view utf8) {
    const Face f(bytes, face);
    if (f.get() == nullptr) return false;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = platform::next_code_point(utf8, i);
        // Glyph 0 stands for a missing character. An empty text is true for any face that opens.
        if (FT_Get_Char_Index(f.get(), cp.value) == 0) return false;
        i += cp.length;
    }
    return true;
}

}  // namespace kzo::ui::fonts

/*
 * Turns an icon id, a wanted size and a premultiplied colour into picture bytes, an address and a
 * tint. theme_icon takes the set name from the current theme; theme_icon_of_set looks in a
 * per-thread cache and on a miss has build_icon find the set, pick a size and recolour the SVG.
 * The colour is either written into SVG text or left to the tint. The registry generation is part
 * of the cache key, so pictures cached under an older generation are not found again.
 */
#include "ui/theme/icons/theme_icon.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "ui/theme/icons/icon_registry.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::theme {
namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct ColourValue {
    std::size_t length = 0;  // bytes the colour covers
    bool neutral = false;
};

// A colour at the start of `v`: "#" and 3, 6 or 8 hex digits, or a name beginning black, white, gray, grey.
std::optional<ColourValue> colour_at(std::string_view v) {
    if (!v.empty() && v[0] == '#') {
        std::size_t n = 1;
        while (n < v.size() && hex_digit(v[n]) >= 0) ++n;
        const std::size_t digits = n - 1;
        int r = 0, g = 0, b = 0;
        if (digits == 3) {
            // Times 17 doubles the digit: a is 10, and 10 x 17 = 170 is 0xaa.
            r = hex_digit(v[1]) * 17, g = hex_digit(v[2]) * 17, b = hex_digit(v[3]) * 17;
        } else if (digits == 6 || digits == 8) {
            // With eight digits the last two are alpha and do not count for neutrality, but n
            // covers them, so they are replaced with the rest.
            r = hex_digit(v[1]) * 16 + hex_digit(v[2]);
            g = hex_digit(v[3]) * 16 + hex_digit(v[4]);
            b = hex_digit(v[5]) * 16 + hex_digit(v[6]);
        } else {
            return std::nullopt;
        }
        const auto [lo, hi] = std::minmax({r, g, b});
        // #232629 is 35, 38, 41 with a spread of 6 and counts as grey; #e81123 runs from 17 to 232
        // and keeps its colour.
        return ColourValue{n, hi - lo < 25};
    }
    for (std::string_view name : {"black", "white", "gray", "grey"})
        if (v.starts_with(name)) return ColourValue{name.size(), true};
    return std::nullopt;
}

// Matched at any position in the text, so "color:" also catches "flood-color:". The colour has to
// follow directly.
constexpr std::string_view kPrefixes[] = {
    "fill=\"", "stroke=\"", "fill:", "stroke:", "stop-color=\"", "color=\"", "color:"};

std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xf0) return 4;
    if (lead >= 0xe0) return 3;
    if (lead >= 0xc0) return 2;
    return 1;
}

std::string hex6(Rgba8 c) {
    return fmt::format("{:02x}{:02x}{:02x}", c.r, c.g, c.b);
}

// Alpha 0 would divide by zero, and 255 changes nothing. The added half rounds to nearest: 10 at
// alpha 128 gives 19.92 + 0.5, cut to 20. The clamp covers a channel larger than its alpha.
Rgba8 unpremultiply(Rgba8 c) {
    if (c.a == 0 || c.a == 255) return c;
    auto un = [a = c.a](std::uint8_t v) {
        const double x = v * 255.0 / a + 0.5;
        return static_cast<std::uint8_t>(std::clamp(x, 0.0, 255.0));
    };
    return {un(c.r), un(c.g), un(c.b), c.a};
}

bool valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The tint is not kept here, as it depends on the opacity and the enabled flag, which are not in
// the key; mode says how to work it out.
struct Cached {
    std::string address;
    ImageBytes bytes;
    TintMode mode = TintMode::FullColour;
};
// (registry generation, set, id, rounded size, red, green, blue); looked up by views, so a hit allocates
// nothing.
using CacheKey =
    std::tuple<std::uint64_t, std::string, std::string, long, std::uint8_t, std::uint8_t, std::uint8_t>;
using CacheView = std::tuple<std::uint64_t, std::string_view, std::string_view, long, std::uint8_t,
                             std::uint8_t, std::uint8_t>;
// is_transparent lets find compare stored keys with a CacheView. Both forms are compared through
// view, so they sort alike.
struct CacheLess {
    using is_transparent = void;
    static CacheView view(const CacheKey& k) {
        return {std::get<0>(k), std::get<1>(k), std::get<2>(k), std::get<3>(k),
                std::get<4>(k), std::get<5>(k), std::get<6>(k)};
    }
    static const CacheView& view(const CacheView& v) { return v; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return view(a) < view(b);
    }
};

std::optional<Cached> build_icon(std::string_view set_name, std::string_view id, float wanted_px,
                                 Rgba8 straight) {
    const IconSetPtr set = find_icon_set(set_name);
    if (!set) return std::nullopt;
    auto picked = pick_icon_size(*set, id, wanted_px);
    // Only the picture is borrowed; the address below still says st-checking.
    if (!picked && id == "st-checking") picked = pick_icon_size(*set, "st-downloading", wanted_px);
    if (!picked) return std::nullopt;
    const IconEntry& e = *picked->entry;
    Cached out;
    std::string colour_part = "color";
    out.bytes = e.bytes;
    if (e.is_png) {
        if (e.symbolic) colour_part = "white";
        out.mode = e.symbolic ? TintMode::SymbolicPng : TintMode::FullColour;
    } else if (e.symbolic) {
        colour_part = hex6(straight);
        out.mode = TintMode::SymbolicSvg;
        const std::string_view text(reinterpret_cast<const char*>(e.bytes->data()), e.bytes->size());
        if (valid_utf8(text)) {
            const std::string recoloured = recolour_symbolic_svg(text, "#" + colour_part);
            out.bytes =
                std::make_shared<const std::vector<std::uint8_t>>(recoloured.begin(), recoloured.end());
        }
    }
    out.address = fmt::format("bytes://kzo/icon-set/{}/{}/{}/{}/{}.{}", set_name, set->generation,
                              picked->size, colour_part, id, e.is_png ? "png" : "svg");
    return out;
}

}  // namespace

// Relies on kIconSizes running from small to large: the first size that reaches far enough is the
// smallest that will do, and last ends as the largest present. The entry pointer comes from
// set.find, so the set must outlive the result.
std::optional<PickedIcon> pick_icon_size(const IconSet& set, std::string_view id, float wanted_px) {
    std::optional<PickedIcon> last;
    for (std::uint32_t size : kIconSizes) {
        const IconEntry* e = set.find(id, size);
        if (!e) continue;
        // For size 16 this is 17 px as PNG and 20 px as SVG, since vector drawings scale up
        // without blurring.
        const float reach = static_cast<float>(size) * (e->is_png ? 1.0625f : 1.25f);
        if (wanted_px <= reach) return PickedIcon{e, size};
        last = PickedIcon{e, size};
    }
    return last;
}

std::string recolour_symbolic_svg(std::string_view text, std::string_view colour_text) {
    std::string out;
    out.reserve(text.size() + 32);
    std::size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        for (std::string_view prefix : kPrefixes) {
            if (text.compare(i, prefix.size(), prefix) != 0) continue;
            const auto value = colour_at(text.substr(i + prefix.size()));
            if (!value) continue;
            out.append(prefix);
            const std::size_t at = i + prefix.size();
            if (value->neutral)
                out.append(colour_text);
            else
                out.append(text.substr(at, value->length));
            i = at + value->length;
            matched = true;
            break;
        }
        if (matched) continue;
        // The min stops a sequence cut off at the end of the text from moving i past it.
        const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text[i])), text.size() - i);
        out.append(text.substr(i, n));
        i += n;
    }
    const auto root = out.find("<svg");
    if (root == std::string::npos) return out;
    const auto close = out.find('>', root);
    if (close == std::string::npos) return out;
    // SVG shapes without a fill are drawn black, and children inherit the root's, so a root
    // lacking one gets the colour. Only the root's opening tag is searched: a fill on a child does
    // not count, and fill="none" on the root stays.
    if (std::string_view(out).substr(root, close - root).find(" fill=") == std::string_view::npos)
        out.insert(root + 4, fmt::format(" fill=\"{}\"", colour_text));
    return out;
}

std::optional<ThemeIcon> theme_icon_of_set(std::string_view set_name, std::string_view id, float wanted_px,
                                           Rgba8 colour, bool enabled) {
    // Per thread: pictures made for the window thread that drew them.
    thread_local std::map<CacheKey, std::optional<Cached>, CacheLess> cache;
    const Rgba8 straight = unpremultiply(colour);
    // Alpha is left out, so one straight colour at two opacities shares an entry. The views only
    // have to last for the lookup; a miss copies the strings.
    const CacheView key{
        icon_registry_generation(), set_name, id, std::lround(wanted_px), straight.r, straight.g, straight.b};
    auto it = cache.find(key);
    if (it == cache.end()) {
        CacheKey owned{std::get<0>(key), std::string(set_name),
                       std::string(id),  std::get<3>(key),
                       straight.r,       straight.g,
                       straight.b};
        // An empty result is cached too, so an absent icon is not searched for again at the next
        // draw.
        it = cache.emplace(std::move(owned), build_icon(set_name, id, wanted_px, straight)).first;
    }
    if (!it->second) return std::nullopt;
    const Cached& c = *it->second;
    ThemeIcon icon{c.address, c.bytes, c.mode, {}};
    switch (c.mode) {
        case TintMode::FullColour:
            // Premultiplied, 115 in all four channels is white at about 45 percent, which fades a
            // disabled picture.
            icon.tint = enabled ? Rgba8{255, 255, 255, 255} : Rgba8{115, 115, 115, 115};
            break;
        case TintMode::SymbolicSvg:
            // The hue is already in the SVG text, so only the opacity is left to apply.
            icon.tint = {colour.a, colour.a, colour.a, colour.a};
            break;
        case TintMode::SymbolicPng:
            icon.tint = colour;
            break;
    }
    return icon;
}

std::optional<ThemeIcon> theme_icon(std::string_view id, float wanted_px, Rgba8 colour, bool enabled) {
    const ResolvedTheme& theme = current_theme();
    if (!theme.icon_set) return std::nullopt;
    return theme_icon_of_set(*theme.icon_set, id, wanted_px, colour, enabled);
}

}  // namespace kzo::ui::theme

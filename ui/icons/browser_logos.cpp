/*
 * Turns a browser's identity into a picture to paint. browser_logo snaps the target rectangle to
 * pixels, works out the pixel size and asks browser_logo_source, which goes from the desktop entry
 * names in kLogos to an icon file and then to PNG or SVG bytes. A PNG is resized and encoded
 * again; a missing or unusable icon leads to globe_source. Both source functions keep thread_local
 * maps and so need no lock.
 */
#include "ui/icons/browser_logos.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <numbers>
#include <system_error>

#include "platform/desktop/desktop_icons.hpp"
#include "ui/core/context.hpp"
#include "ui/theme/colour_maths.hpp"
#include "ui/theme/icons/png_bytes.hpp"

namespace kzo::ui {
namespace {
namespace fs = std::filesystem;

// The key goes into the image addresses. The names in entries are tried from left to right, and an
// empty list leads straight to the globe.
struct LogoRow {
    std::string_view key;
    std::string_view entries;  // desktop entry names, space-separated
};
// Indexed by the numeric value of BrowserLogo, so the rows must keep the order of that enum; a
// value added there needs a row at the same place here.
constexpr LogoRow kLogos[] = {
    {"chrome", "google-chrome com.google.Chrome"},
    {"chromium", "chromium chromium-browser org.chromium.Chromium"},
    {"edge", "microsoft-edge com.microsoft.Edge"},
    {"edge-legacy", ""},
    {"internet-explorer", ""},
    {"brave", "brave-browser com.brave.Browser"},
    {"vivaldi", "vivaldi-stable vivaldi com.vivaldi.Vivaldi"},
    {"opera", "opera com.opera.Opera"},
    {"opera-gx", ""},
    {"yandex", "yandex-browser yandex-browser-stable"},
    {"helium", "helium"},
    {"thorium", "thorium-browser"},
    {"firefox", "firefox firefox-esr org.mozilla.firefox"},
    {"zen", "zen zen-browser app.zen_browser.zen"},
    {"librewolf", "librewolf io.gitlab.librewolf-community"},
    {"floorp", "floorp one.ablaze.floorp"},
    {"waterfox", "waterfox net.waterfox.waterfox"},
    {"safari", ""},
    {"other", ""},
};

constexpr std::string_view kGlobe =
    R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24" viewBox="0 0 24 24" fill="none" )"
    R"(stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">)"
    R"(<circle cx="12" cy="12" r="10"/><path d="M12 2a15 15 0 0 1 0 20a15 15 0 0 1 0-20"/><path d="M2 12h20"/></svg>)";

ImageBytes bytes_of(std::string_view text) {
    return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

// Reads a whole regular file of at most limit bytes. A missing, oversized, unreadable or empty
// file gives none, which browser_logo_source turns into the globe.
std::optional<std::vector<std::uint8_t>> read_file(const fs::path& file, std::size_t limit) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec) || fs::file_size(file, ec) > limit) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty()) return std::nullopt;
    return bytes;
}

// The Icon= value of a desktop entry's [Desktop Entry] group; malformed entries give none.
std::optional<std::string> entry_icon(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    bool in_group = false;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF file, which would break the group
        // comparison and end up in the icon name.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.starts_with('[')) {
            // Other groups, such as desktop actions, may carry an Icon= of their own, so another
            // header turns the matching off.
            in_group = line == "[Desktop Entry]";
            continue;
        }
        if (in_group && line.starts_with("Icon=") && line.size() > 5) return line.substr(5);
    }
    return std::nullopt;
}

// Tries the row's entry names in order, and for each name the data directories in order. An
// absolute Icon= path is returned as it stands, and read_file later turns down a missing file. A
// bare name goes to the icon theme, then to this directory's pixmaps, .svg before .png. An entry
// whose icon is not found does not stop the search.
std::optional<fs::path> installed_icon(const LogoRow& row, int px) {
    const auto dirs = platform::xdg_data_dirs();
    std::string_view names = row.entries;
    while (!names.empty()) {
        const auto space = names.find(' ');
        const std::string entry(names.substr(0, space));
        names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
        for (const fs::path& dir : dirs) {
            const auto icon = entry_icon(dir / "applications" / (entry + ".desktop"));
            if (!icon) continue;
            if (fs::path(*icon).is_absolute()) return fs::path(*icon);
            if (auto found = platform::find_desktop_icon({*icon}, px, platform::gtk_icon_theme(), dirs))
                return found->path;
            for (const char* ext : {".svg", ".png"}) {
                const fs::path pixmap = dir / "pixmaps" / (*icon + ext);
                std::error_code ec;
                if (fs::is_regular_file(pixmap, ec)) return pixmap;
            }
        }
    }
    return std::nullopt;
}

// sinc(x) x sinc(x / 3) for |x| < 3, multiplied out. At the centre the quotient would be 0 / 0,
// where the limit is 1.
double lanczos3(double x) {
    x = std::abs(x);
    if (x < 1e-9) return 1;
    if (x >= 3) return 0;
    const double pi_x = std::numbers::pi * x;
    return 3 * std::sin(pi_x) * std::sin(pi_x / 3) / (pi_x * pi_x);
}

// One pass along x of premultiplied float pixels.
std::vector<double> resize_rows(const std::vector<double>& src, int w, int h, int to_w) {
    std::vector<double> out(static_cast<std::size_t>(to_w) * h * 4, 0.0);
    // Shrinking widens the kernel by the scale so that source pixels are averaged, not skipped: 64
    // to 16 gives scale 4 and support 12. Enlarging keeps support 3.
    const double scale = static_cast<double>(w) / to_w, support = 3 * std::max(scale, 1.0);
    for (int x = 0; x < to_w; ++x) {
        // Pixel centres lie at + 0.5. For 64 to 16, x = 0 has its centre at 2, so the window -10
        // ... 14 is cut to 0 ... 14.
        const double centre = (x + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - support)));
        const int hi = std::min(w - 1, static_cast<int>(std::ceil(centre + support)));
        std::vector<double> weights;
        double sum = 0;
        for (int s = lo; s <= hi; ++s)
            sum += weights.emplace_back(lanczos3((s + 0.5 - centre) / std::max(scale, 1.0)));
        for (int y = 0; y < h; ++y)
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (int s = lo; s <= hi; ++s)
                    v += weights[static_cast<std::size_t>(s - lo)] *
                         src[(static_cast<std::size_t>(y) * w + s) * 4 + c];
                // Dividing by the sum of the weights keeps the brightness level where the window
                // is cut at an edge.
                out[(static_cast<std::size_t>(y) * to_w + x) * 4 + c] = sum != 0 ? v / sum : 0;
            }
    }
    return out;
}

std::vector<double> transpose(const std::vector<double>& src, int w, int h) {
    std::vector<double> out(src.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                out[(static_cast<std::size_t>(x) * h + y) * 4 + c] =
                    src[(static_cast<std::size_t>(y) * w + x) * 4 + c];
    return out;
}

// The address carries the size because the bytes differ per size. If decoding or encoding fails,
// the file's own PNG bytes are handed on under the same address.
ImageSource raster_logo(std::string_view key, const std::vector<std::uint8_t>& png, std::uint32_t px) {
    const std::string address = fmt::format("bytes://kzo/browser/{}-{}-made.png", key, px);
    auto image = theme::decode_png_rgba(png, 2048);
    if (!image) return {address, std::make_shared<const std::vector<std::uint8_t>>(png)};
    const int side = static_cast<int>(px);
    theme::StraightImage resized{side, side,
                                 resize_lanczos3(image->rgba, image->width, image->height, side, side)};
    auto encoded = theme::encode_png_rgba(resized);
    return {address, std::make_shared<const std::vector<std::uint8_t>>(encoded ? std::move(*encoded) : png)};
}

}  // namespace

std::string_view browser_logo_key(BrowserLogo logo) {
    return kLogos[static_cast<int>(logo)].key;
}
std::string_view globe_svg() {
    return kGlobe;
}

// Filters colours premultiplied by alpha, so that invisible pixels do not bleed their colour into
// the edges: red at alpha 0 counts as 0. rgba must hold w x h x 4 bytes.
std::vector<std::uint8_t> resize_lanczos3(const std::vector<std::uint8_t>& rgba, int w, int h, int to_w,
                                          int to_h) {
    std::vector<double> pre(rgba.size());
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const double a = rgba[i + 3] / 255.0;
        for (int c = 0; c < 3; ++c) pre[i + c] = rgba[i + c] * a;
        pre[i + 3] = rgba[i + 3];
    }
    auto rows = resize_rows(pre, w, h, to_w);
    // The first pass leaves to_w x h pixels. Transposed they are h wide, so the same row filter
    // turns h into to_h, and the last transpose restores the axes.
    auto cols = resize_rows(transpose(rows, to_w, h), h, to_w, to_h);
    const auto done = transpose(cols, to_h, to_w);
    std::vector<std::uint8_t> out(done.size());
    for (std::size_t i = 0; i + 3 < done.size(); i += 4) {
        // Lanczos has negative lobes, so sums can fall below 0 or above 255; the clamps bring them
        // back into the range of a byte. Full red at alpha 128 holds 128 here and comes back as
        // 128 / (128 / 255) = 255.
        const double a = std::clamp(done[i + 3], 0.0, 255.0);
        out[i + 3] = static_cast<std::uint8_t>(std::lround(a));
        for (int c = 0; c < 3; ++c)
            out[i + c] = a <= 0 ? 0
                                : static_cast<std::uint8_t>(
                                      std::lround(std::clamp(done[i + c] / (a / 255.0), 0.0, 255.0)));
    }
    return out;
}

ImageSource globe_source(Rgba8 colour) {
    thread_local std::map<std::uint32_t, ImageSource> cache;
    if (auto it = cache.find(colour.packed()); it != cache.end()) return it->second;
    const std::string hex = theme::colour_hex(colour);
    std::string text(kGlobe);
    // 12 is the length of currentColor; moving on by the length of the hex text skips what was
    // just put in.
    for (std::size_t at = 0; (at = text.find("currentColor", at)) != std::string::npos; at += hex.size())
        text.replace(at, 12, hex);
    ImageSource source{fmt::format("bytes://kzo/browser/globe-{}.svg", hex.substr(1)), bytes_of(text)};
    return cache.emplace(colour.packed(), std::move(source)).first->second;
}

ImageSource browser_logo_source(BrowserLogo logo, std::uint32_t px, Rgba8 colour) {
    // Misses are kept too, so a browser without an icon costs one disk search per size and thread.
    // The colour is not part of the key: an installed icon ignores it, and the globe has its own
    // cache per colour.
    thread_local std::map<std::pair<int, std::uint32_t>, std::optional<ImageSource>> cache;
    const auto key = std::pair{static_cast<int>(logo), px};
    auto it = cache.find(key);
    if (it == cache.end()) {
        const LogoRow& row = kLogos[static_cast<int>(logo)];
        std::optional<ImageSource> made;
        if (auto file = installed_icon(row, static_cast<int>(px))) {
            if (auto bytes = read_file(*file, std::size_t{4} << 20)) {
                if (theme::png_size(*bytes))
                    made = raster_logo(row.key, *bytes, px);
                else if (file->extension() == ".svg")
                    made = ImageSource{fmt::format("bytes://kzo/browser/{}.svg", row.key),
                                       std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes))};
            }
        }
        it = cache.emplace(key, std::move(made)).first;
    }
    return it->second ? *it->second : globe_source(colour);
}

void browser_logo(Ui& ui, Painter& p, BrowserLogo logo, Rect rect, Rgba8 colour) {
    const float ppp = ui.ctx().ppp(ui.viewport());
    auto snap = [ppp](float v) { return std::round(v * ppp) / ppp; };
    const Rect r{{snap(rect.min.x), snap(rect.min.y)}, {snap(rect.max.x), snap(rect.max.y)}};
    // The shorter side in physical pixels sets the size: 16 points at 1.5 pixels per point give
    // 24. The bounds keep a rectangle without area at 1 px and a huge one at 512.
    const auto px =
        static_cast<std::uint32_t>(std::clamp(std::lround(std::min(r.width(), r.height()) * ppp), 1L, 512L));
    const ImageSource source = browser_logo_source(logo, px, colour);
    const ImageLookup got =
        ui.ctx().images().get(source.address, source.bytes, static_cast<int>(px), static_cast<int>(px));
    if (got.state != ImageState::Ready || !got.texture) return;
    const float t = static_cast<float>(px);
    // The limit of 1 / ppp draws a texture pixel no larger than a screen pixel, so a rectangle of
    // 600 x 600 px gets a centred logo of 512 px. The tiny lower bound keeps the scale above zero
    // for an empty rectangle.
    const float scale = std::max(std::min({r.width() / t, r.height() / t, 1 / ppp}), 1.1920929e-7f);
    const Vec2 c = r.centre(), half{t * scale / 2, t * scale / 2};
    const Rect dst{{snap(c.x - half.x), snap(c.y - half.y)}, {snap(c.x + half.x), snap(c.y + half.y)}};
    p.image(*got.texture, dst, {{0, 0}, {1, 1}}, kWhite);
}

}  // namespace kzo::ui

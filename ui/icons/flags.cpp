/*
 * Serves flags from embedded files in two forms: one SVG per language, and one PNG sheet of
 * country flags that is drawn cell by cell. Country numbers start at 1 and select both a line of
 * the codes file and a cell of the sheet, so the two must keep the same order. To draw a country,
 * take the texture from country_flags, ask flag_cell_drawn whether there is a picture, and cut it
 * out with flag_cell_uv.
 */
#include "ui/icons/flags.hpp"

#include <map>
#include <string>
#include <vector>

#include "i18n/language_names.hpp"
#include "ui/assets/embedded.hpp"
#include "ui/core/images/image.hpp"
#include "ui/core/images/image_decode.hpp"

namespace kzo::ui {

namespace {

// The picture's root element takes the id "flag-icons-{flag code}", as the language table promises.
std::string with_flag_id(std::string text, std::string_view flag) {
    const auto root = text.find("<svg");
    const auto close = root == std::string::npos ? root : text.find('>', root);
    if (close == std::string::npos) return text;
    const std::string id = "flag-icons-" + std::string(flag);
    const auto attr = text.find(" id=\"", root);
    // Only an id inside the root's own opening tag is replaced; a later one belongs to another
    // element, so a new attribute is inserted instead.
    if (attr != std::string::npos && attr < close) {
        const auto value = attr + 5, end = text.find('"', value);
        if (end != std::string::npos && end < close) return text.replace(value, end - value, id);
    }
    return text.insert(root + 4, " id=\"" + id + "\"");
}

}  // namespace

std::optional<ImageSource> language_flag(std::string_view language_code) {
    const i18n::LanguageRow* row = i18n::find_language(language_code);
    if (!row) return std::nullopt;
    // Keyed by a view of the table row's code, not of the argument, which may be gone by the next
    // call. Failed lookups are not stored.
    thread_local std::map<std::string_view, ImageSource> cache;
    if (auto it = cache.find(row->code); it != cache.end()) return it->second;
    const auto bytes = assets::find_file(assets::language_flags(), row->flag);
    if (!bytes) return std::nullopt;
    const std::string text = with_flag_id({bytes->begin(), bytes->end()}, row->flag);
    ImageSource source{"bytes://flag-" + std::string(row->code) + ".svg",
                       std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end())};
    return cache.emplace(row->code, std::move(source)).first->second;
}

namespace {

// The codes are views into the embedded text, which must outlive them.
std::vector<std::string_view> sheet_codes() {
    std::vector<std::string_view> codes;
    const auto text = assets::find_file(assets::flag_sheet(), "codes");
    if (!text) return codes;
    std::string_view rest(reinterpret_cast<const char*>(text->data()), text->size());
    while (!rest.empty()) {
        const auto nl = rest.find('\n');
        // A blank line is skipped and takes no country number.
        if (nl != 0) codes.push_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    }
    return codes;
}

}  // namespace

std::optional<std::string_view> flag_sheet_code(std::size_t country) {
    static const std::vector<std::string_view> codes = sheet_codes();
    if (country == 0 || country > codes.size()) return std::nullopt;
    return codes[country - 1];
}

namespace {

// Decoded once per process; none when it does not decode.
const std::optional<Image>& sheet_picture() {
    // A failure is remembered too, so decoding is not tried again.
    static const std::optional<Image> picture = []() -> std::optional<Image> {
        const auto png = assets::find_file(assets::flag_sheet(), "flag-sheet.png");
        if (!png) return std::nullopt;
        auto image = decode_png(*png, kFlagSheetWidth);
        if (!image) return std::nullopt;
        return std::move(*image);
    }();
    return picture;
}

}  // namespace

std::optional<TextureId> country_flags(Context& ctx) {
    // Registered once in each context that draws a flag (a test runs many).
    const auto& picture = sheet_picture();
    if (!picture) return std::nullopt;
    if (auto known = ctx.textures().find("country-flags")) return known;
    return ctx.textures().load("country-flags", *picture, TexParams{.nearest = false});
}

bool flag_cell_drawn(std::size_t country) {
    const auto& picture = sheet_picture();
    if (!picture || country == 0 || country > 256) return false;
    // Country 18 gives k = 17, so column 1 and row 1, with the cell's corner at pixel 32, 24.
    const int k = static_cast<int>(country - 1), x = (k % 16) * kFlagCellWidth,
              y = (k / 16) * kFlagCellHeight;
    if (picture->width < x + kFlagCellWidth || picture->height < y + kFlagCellHeight) return false;
    // The centre pixel stands for the whole cell, so flag art must not be fully transparent there.
    return picture->at(x + kFlagCellWidth / 2, y + kFlagCellHeight / 2).a != 0;
}

// Number 0 is treated as 1, and numbers above 256 give coordinates beyond the sheet. Country 18
// spans 0.0625 to 0.125 on both axes.
Rect flag_cell_uv(std::size_t country) {
    const auto k = static_cast<float>(country == 0 ? 0 : country - 1);
    const float col = static_cast<float>(static_cast<int>(k) % 16),
                row = static_cast<float>(static_cast<int>(k) / 16);
    return {{col * kFlagCellWidth / kFlagSheetWidth, row * kFlagCellHeight / kFlagSheetHeight},
            {(col + 1) * kFlagCellWidth / kFlagSheetWidth, (row + 1) * kFlagCellHeight / kFlagSheetHeight}};
}

}  // namespace kzo::ui

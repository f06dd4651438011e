/*
 * Provides read-only copyable fields, browser logos chosen by name, and text shortened in its
 * middle. The field functions draw and answer input in one call, with an id built from the window,
 * a key and a position; the logo lookup and the shortening only compute a result.
 */
#include "app/window/dialogs/options/options_fields.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "i18n/message_format.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// Converts a coordinate for use in an id, dropping the fraction (12.7 gives 12). The limits are
// tested first because casting NaN or an out-of-range float is undefined. The largest int32 rounds
// up to 2^31 as a float, so >= is needed to catch that value.
std::int32_t id_number(float v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<float>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (v <= static_cast<float>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// Names must be lower case, as they are compared with lowered text. The size must match the rows:
// a larger one would add entries with an empty name, which an empty browser name would match.
constexpr std::array<std::pair<std::string_view, BrowserLogo>, 21> kBrowserNames{{
    {"google chrome", BrowserLogo::Chrome}, {"chrome", BrowserLogo::Chrome},
    {"chromium", BrowserLogo::Chromium},    {"microsoft edge legacy", BrowserLogo::EdgeLegacy},
    {"microsoft edge", BrowserLogo::Edge},  {"internet explorer", BrowserLogo::InternetExplorer},
    {"brave", BrowserLogo::Brave},          {"vivaldi", BrowserLogo::Vivaldi},
    {"opera gx", BrowserLogo::OperaGx},     {"opera", BrowserLogo::Opera},
    {"yandex", BrowserLogo::Yandex},        {"helium", BrowserLogo::Helium},
    {"thorium", BrowserLogo::Thorium},      {"mozilla firefox", BrowserLogo::Firefox},
    {"firefox", BrowserLogo::Firefox},      {"zen", BrowserLogo::Zen},
    {"librewolf", BrowserLogo::Librewolf},  {"floorp", BrowserLogo::Floorp},
    {"waterfox", BrowserLogo::Waterfox},    {"apple safari", BrowserLogo::Safari},
    {"safari", BrowserLogo::Safari},
}};

}  // namespace

BrowserLogo browser_logo_of_name(std::string_view name, std::optional<std::string_view> path) {
    const std::string lower = platform::to_ascii_lower(platform::trim_unicode_space(name));
    BrowserLogo logo = BrowserLogo::Other;
    for (const auto& [prefix, kind] : kBrowserNames) {
        if (!std::string_view(lower).starts_with(prefix)) continue;
        const std::string_view rest = std::string_view(lower).substr(prefix.size());
        // The remainder must match exactly, so "chrome beta" stays Other and "opera gx" is not
        // taken by "opera", whatever the order of the table.
        if (rest.empty() || rest == " stable" || rest == " browser") {
            logo = kind;
            break;
        }
    }
    if (logo == BrowserLogo::Opera && path) {
        std::string p = platform::to_ascii_lower(*path);
        // Backslashes become slashes so that one search serves both path styles; the slashes
        // around the name make it match a whole folder name.
        std::ranges::replace(p, '\\', '/');
        if (p.find("/opera gx/") != std::string::npos) logo = BrowserLogo::OperaGx;
    }
    return logo;
}

void browser_label(Ui& ui, Painter& p, std::string_view name, std::optional<std::string_view> path, Rect rect,
                   Rgba8 tint) {
    browser_logo(ui, p, browser_logo_of_name(name, path), mirror(rect), tint);
}

Response copyable_field(Ui& ui, Rect r, std::string_view text, bool isolate, std::string_view id_key,
                        std::int32_t x_id, std::int32_t y_id) {
    Context& ctx = ui.ctx();
    const Rect shown = mirror(r);
    Painter p = ui.painter();
    paint_field_frame(p, shown, FieldState::Disabled);
    // The width leaves 5 before the text and 4 after it, and never goes below zero in a narrow
    // field. Isolation is added afterwards, so fitted can still be compared with text to tell
    // whether it was cut.
    const std::string fitted = fit_text(ctx, ui_font(), text, std::max(r.width() - 9, 0.0f));
    const std::string line = isolate && ui_is_rtl() ? i18n::isolate_text(i18n::kLri, fitted) : fitted;
    caption_at(ctx, p, r.min.x + 5, r.min.y + std::floor((r.height() - 8) / 2) + 7, line,
               theme::theme_colour(theme::Role::Text));
    // Two fields in one window with the same key and numbers would share an id, so callers must
    // keep the combination distinct.
    const Response resp = ui.interact(shown, Id::of(ui.viewport(), id_key, x_id, y_id), Sense::button());
    menu::copyable_field_answer(ui, p, resp, shown, text);
    if (fitted != text) full_text_hover(ui, shown, id_key, text);
    return resp;
}

Response copyable_field_at(Ui& ui, Rect r, std::string_view text) {
    return copyable_field(ui, r, text, true, "options", id_number(r.min.x), id_number(r.min.y));
}

std::string elide_middle(Context& ctx, const FontId& font, std::string_view text, float max_width) {
    if (text_width(ctx, font, text) <= max_width) return std::string(text);
    // Where each character starts, and the end.
    std::vector<std::size_t> starts;
    // Stepping by code point means a cut never splits a multi-byte character.
    for (std::size_t i = 0; i < text.size(); i += platform::next_code_point(text, i).length)
        starts.push_back(i);
    const std::size_t n = starts.size();
    // The extra entry lets candidate(0) ask for starts[n], which gives an empty tail.
    starts.push_back(text.size());
    const auto candidate = [&](std::size_t k) {
        // The tail gets the larger share: for "abcdefghijkl" and k = 10, h is 4 and the result is
        // "abcd...ghijkl".
        const std::size_t h = 2 * k / 5;
        return std::string(text.substr(0, starts[h])) + "..." + std::string(text.substr(starts[n - (k - h)]));
    };
    // Binary search for the largest k that fits, taking the width to grow with k. low is 0 or a
    // count that fitted, so "..." is returned unmeasured when nothing else fits.
    std::size_t low = 0, high = n;
    while (low < high) {
        // Rounding up keeps the loop moving: with low 3 and high 4, rounding down would give 3
        // again and never end.
        const std::size_t mid = (low + high + 1) / 2;
        if (text_width(ctx, font, candidate(mid)) <= max_width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return candidate(low);
}

}  // namespace kzo::window

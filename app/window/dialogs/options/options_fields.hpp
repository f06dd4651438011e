#pragma once
// Small drawing pieces the Options window and its sub-windows share: a read-only text the user can select
// and copy (an address, a fingerprint), and a one-line text shortened in its middle so that both ends of a
// path or an address stay readable.

#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/core/text/text.hpp"
#include "ui/icons/browser_logos.hpp"

namespace kzo::window {

// The field in its disabled look with the text cut at its end to fit; focusable, copied with Ctrl+C and
// its "&Copy" menu, the full text given to assistive technology and on hover when cut. `isolate` keeps an
// address's order in a right-to-left layout. The id comes from the window's, `id_key`, `x_id` and `y_id`.
Response copyable_field(Ui& ui, Rect r, std::string_view text, bool isolate, std::string_view id_key,
                        std::int32_t x_id, std::int32_t y_id);
// Isolated, under the key "options" and the rectangle's top-left corner.
Response copyable_field_at(Ui& ui, Rect r, std::string_view text);

// The text when it fits `max_width` in `font`, else the longest "{first 2k/5 characters}...{the rest of k}"
// that fits; "..." alone when none does.
std::string elide_middle(Context& ctx, const FontId& font, std::string_view text, float max_width);

// The logo of a browser by its display name ("Google Chrome", "Mozilla Firefox"): the first known name it
// starts with, followed by nothing, " stable" or " browser"; Opera whose program lies under "/opera gx/" is
// Opera GX; anything else the generic logo.
BrowserLogo browser_logo_of_name(std::string_view name, std::optional<std::string_view> path);
// That logo painted into the 16 x 16 `rect` (mirrored in right-to-left layout), outline logos in `tint`.
void browser_label(Ui& ui, Painter& p, std::string_view name, std::optional<std::string_view> path, Rect rect,
                   Rgba8 tint);

}  // namespace kzo::window

#pragma once
// The head the welcome, extension and browser-steps windows share, and the rule that every text a window
// paints itself is readable too. The banner is a band 520 points wide across the window's top with the
// program's icon, a bold headline and a wrapped subline; a subline of more than two lines asks the window
// under its id to grow. A readable label is a hover-only rectangle over the painted text whose access node is
// a read-only label under a stable key, so a screen reader reads what a sighted user sees.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"
#include "ui/core/painter.hpp"

namespace kzo::window {

inline constexpr float kBannerWidth = 520;  // pt
inline constexpr float kBannerHeight = 84;  // pt, before its growth

// A painted text's key: the window id (or a row's role) and a role word, with a number for rows and steps.
struct ReadableKey {
    std::string_view first;
    std::string_view second;
};
struct ReadableIndexedKey {
    std::string_view first;
    std::string_view second;
    std::uint64_t index = 0;
};
// A text and a number, as a row's role and its index.
struct ReadableNumberedKey {
    std::string_view role;
    std::uint64_t index = 0;
};

// The band, its line, the icon, the headline (shortened to 422 points, whole on hover) and the subline; the
// window's growth under `window_id` as earlier passes asked for it (0 until then). Both texts translated.
float banner_head(Ui& ui, Painter& painter, float x, float y, std::string_view window_id,
                  std::string_view headline, std::string_view subline);

// `text` wrapped left of `right`, `line_height` apart, made readable over the lines painted (a polite live
// region when `live`); the number of lines.
std::size_t readable_wrapped_text(Ui& ui, Painter& painter, float x, float y, std::string_view text,
                                  Rgba8 colour, float right, float line_height, ReadableKey key, bool live);

// Registers `text` over `rect` (left-to-right points, mirrored here); paints nothing.
void readable_label(Ui& ui, Rect rect, ReadableKey key, std::string_view text);
void readable_label_indexed(Ui& ui, Rect rect, ReadableIndexedKey key, std::string_view text);
void readable_label_numbered(Ui& ui, Rect rect, ReadableNumberedKey key, std::string_view text);

// The ids the three give, for tests and callers that look the node up.
Id readable_id(ViewportId viewport, ReadableKey key);
Id readable_indexed_id(ViewportId viewport, ReadableIndexedKey key);
Id readable_numbered_id(ViewportId viewport, ReadableNumberedKey key);

// Whether the readable text under `readable` was registered as a polite live region.
bool is_live_region(Context& ctx, Id readable);
Id live_region_key(Id readable);

}  // namespace kzo::window

/*
 * Keeps eight colour themes in the program as constant strings and finds one by its key.
 * builtin_text searches kTexts, which pairs a key with a view of a text, and hands that view back.
 * Nothing is parsed, copied or allocated here, so a slip inside a text compiles and shows only
 * when the text is read as TOML. The texts follow one order: root keys, control styles, sizes,
 * seeds for light and dark, then colours set by hand for each variant, with tables left out where
 * a theme has nothing to put in them.
 */
#include "ui/theme/builtin_texts.hpp"

#include <array>
#include <utility>

// Each text is a theme file a user could have written (TOML, as the themes folder holds them): what the
// theme imitates, then its names, control styles, sizes, seeds and the colours set by hand, each group
// under a short note.

namespace kzo::ui::theme {
namespace {

// The toml delimiter lets the text hold quotes and # signs unescaped. The literal opens with a
// line break, which TOML reads as a blank line. name, icons and contrast must stand above the
// first table header, since a key belongs to the last header before it: below [sizes], name would
// become a key of sizes. This text has no [controls], [light] or [dark] table, so nine seeds per
// variant are all the colours it gives. Within a variant background, surface and header are equal,
// and so are accent and selection; change them together to keep the look.
constexpr std::string_view kHighContrast = R"toml(
# High contrast: black ink on white by day and white on black by night, every edge drawn in the
# text colour and every focus in the accent, so nothing depends on a faint shade.

# Names and icons.
name = "High contrast"
icons = "mono"
contrast = "high"

# Corner radii and sizes, in points.
[sizes]
focus-line = 3

# The seeds every other colour is derived from.
[seeds.light]
background = "#ffffff"
surface = "#ffffff"
header = "#ffffff"
text = "#000000"
accent = "#00009f"
selection = "#00009f"
error = "#a00000"
warning = "#6b4000"
success = "#005a00"

[seeds.dark]
background = "#000000"
surface = "#000000"
header = "#000000"
text = "#ffffff"
accent = "#1aebff"
selection = "#1aebff"
error = "#ff8080"
warning = "#ffff00"
success = "#3ff23f"
)toml";

// Quotes round a name with a dot are needed: in TOML a bare radius.part is a dotted key that makes
// radius a table, which clashes with radius = 0 above it. The same goes for button beside
// "button.hot". All seven radii are 0, and "button.border" equals "button.bottom" in each variant,
// which keeps the buttons flat; a darker bottom would give them an edge. Scroll thumbs move away
// from the track as they go from rest to hot to pressed: cd, a6, 60 by day and 4d, 6b, 9a by
// night. The light caption repeats the accent #2672ec, while the dark one repeats the background
// #1f1f1f.
constexpr std::string_view kMetro = R"toml(
# Metro: flat tiles, square corners and a strong blue title bar; buttons are plain grey slabs that
# turn pale blue under the pointer, and scroll bars are classic flat grey bars.

# Names and icons.
name = "Metro"
icon-set = "metro"
icons = "mono"

# Control styles.
[controls]
field-focus = "border"
check = "square"
progress = "bar"
scroll = "classic"
caption = "metro"

# Corner radii and sizes, in points.
[sizes]
radius = 0
"radius.part" = 0
"radius.check" = 0
"radius.flyout" = 0
"radius.menu-item" = 0
"radius.toolkit" = 0
"radius.popup" = 0

# The seeds every other colour is derived from.
[seeds.light]
background = "#f0f0f0"
surface = "#ffffff"
header = "#ffffff"
text = "#000000"
accent = "#2672ec"
selection = "#cce8ff"
error = "#c42b1c"
warning = "#9d5d00"
success = "#107c10"

[seeds.dark]
background = "#1f1f1f"
surface = "#2b2b2b"
header = "#1f1f1f"
text = "#ffffff"
accent = "#1ba1e2"
selection = "#1d4f73"
error = "#ff99a4"
warning = "#fce100"
success = "#6ccb5f"

# The light variant, set by hand: push buttons.
[light]
button = "#e1e1e1"
"button.hot" = "#e5f1fb"
"button.pressed" = "#cce4f7"
"button.border" = "#adadad"
"button.bottom" = "#adadad"
"button.default.border" = "#2672ec"
"button.default.bottom" = "#2672ec"

# Progress bars and meters.
"progress.bar" = "#06b025"
"meter.track" = "#e6e6e6"
"meter.edge" = "#bcbcbc"

# Scroll bars.
"scroll.track" = "#f0f0f0"
"scroll.corner" = "#f0f0f0"
"scroll.thumb" = "#cdcdcd"
"scroll.thumb.hot" = "#a6a6a6"
"scroll.thumb.pressed" = "#606060"

# The window caption.
caption = "#2672ec"
"caption.text" = "#ffffff"
"caption.text.inactive" = "#d6e4fb"
"caption.hot" = "#ffffff26"
"caption.pressed" = "#ffffff40"

# The dark variant, set by hand: push buttons.
[dark]
button = "#333333"
"button.hot" = "#3d3d3d"
"button.pressed" = "#4a4a4a"
"button.border" = "#555555"
"button.bottom" = "#555555"
"button.default.bottom" = "#1ba1e2"

# Progress bars and meters.
"progress.bar" = "#06b025"
"meter.track" = "#2b2b2b"
"meter.edge" = "#3f3f3f"

# Scroll bars.
"scroll.track" = "#1f1f1f"
"scroll.corner" = "#1f1f1f"
"scroll.thumb" = "#4d4d4d"
"scroll.thumb.hot" = "#6b6b6b"
"scroll.thumb.pressed" = "#9a9a9a"

# The window caption.
caption = "#1f1f1f"
"caption.text" = "#ffffff"
"caption.text.inactive" = "#8a8a8a"
"caption.hot" = "#ffffff1a"
"caption.pressed" = "#ffffff2a"
)toml";

// The grey shared by header bar and menu bar is written three times per variant, as menubar,
// "menubar.bottom" and caption (#ebebeb by day, #303030 by night); change one alone and a seam
// appears. The variants are not mirror images. "button.accent" is set only under [dark], to
// #1c71d8, which is the light accent and deeper than the dark accent #78aeed, so its white text
// stands out; the light variant leaves that key unset. The three "check.on" colours are the same
// in both. Plain buttons darken under the pointer by day (eb, e0, d1) and lighten by night (3a,
// 44, 50).
constexpr std::string_view kAdwaita = R"toml(
# Adwaita: the soft grey of a GNOME desktop, generous rounded corners, a header bar that shares the
# menu bar's grey, blue accent buttons and round checks, and a focus ring instead of a dotted frame.

# Names and icons.
name = "Adwaita"
icon-set = "adwaita"
icons = "mono"

# Control styles.
[controls]
field-focus = "ring"
check = "adwaita"
focus = "ring"
caption = "adwaita"

# Corner radii and sizes, in points.
[sizes]
radius = 6
"radius.part" = 4
"radius.check" = 4
"radius.flyout" = 12
"radius.menu-item" = 6
"radius.toolkit" = 6
"radius.popup" = 6

# The seeds every other colour is derived from.
[seeds.light]
background = "#fafafa"
surface = "#ffffff"
header = "#ffffff"
text = "#2e3436"
accent = "#1c71d8"
selection = "#d0e2f8"
error = "#c01c28"
warning = "#9c6e03"
success = "#1b8553"

[seeds.dark]
background = "#242424"
surface = "#1e1e1e"
header = "#1e1e1e"
text = "#ffffff"
accent = "#78aeed"
selection = "#2a4a6e"
error = "#ff7b63"
warning = "#f8e45c"
success = "#8ff0a4"

# The light variant, set by hand: keyboard focus and text fields.
[light]
"focus.ring" = "#3584e4"
"field.border" = "#d5d5d5"
"field.bottom" = "#d5d5d5"

# Push buttons.
button = "#ebebeb"
"button.hot" = "#e0e0e0"
"button.pressed" = "#d1d1d1"
"button.border" = "#cdcdcd"
"button.bottom" = "#c0c0c0"
"button.default.border" = "#1c71d8"
"button.default.bottom" = "#1a5fb4"
"button.accent.hot" = "#2a7ddf"
"button.accent.pressed" = "#1a5fb4"
"button.accent.bottom" = "#1a5fb4"
"button.accent.text" = "#ffffff"
"button.accent.text.pressed" = "#e8f0fb"

# Check boxes and radio buttons.
check = "#ffffff"
"check.hot" = "#f2f2f2"
"check.pressed" = "#e6e6e6"
"check.border" = "#c0c0c0"
"check.border.hot" = "#a8a8a8"
"check.border.pressed" = "#909090"
"check.on" = "#3584e4"
"check.on.hot" = "#4a90e8"
"check.on.pressed" = "#1c71d8"
"check.mark" = "#ffffff"

# The menu bar and popup menus.
menubar = "#ebebeb"
"menubar.bottom" = "#ebebeb"
"menubar.line" = "#dadada"

# The window caption.
caption = "#ebebeb"
"caption.text" = "#2e3436"
"caption.text.inactive" = "#7b7e80"
"caption.hot" = "#0000001a"
"caption.pressed" = "#0000002e"
"caption.button" = "#0000000f"
"caption.close" = "#d6d6d6"
"caption.close.text" = "#2e3436"

# The dark variant, set by hand: keyboard focus and text fields.
[dark]
"focus.ring" = "#78aeed"
"field.border" = "#3a3a3a"
"field.bottom" = "#3a3a3a"

# Push buttons.
button = "#3a3a3a"
"button.hot" = "#444444"
"button.pressed" = "#505050"
"button.border" = "#2c2c2c"
"button.bottom" = "#262626"
"button.default.border" = "#78aeed"
"button.default.bottom" = "#3584e4"
"button.accent" = "#1c71d8"
"button.accent.hot" = "#2a7ddf"
"button.accent.pressed" = "#1a5fb4"
"button.accent.bottom" = "#15539e"
"button.accent.text" = "#ffffff"
"button.accent.text.pressed" = "#dce8f7"

# Check boxes and radio buttons.
check = "#2e2e2e"
"check.hot" = "#383838"
"check.pressed" = "#424242"
"check.border" = "#5e5e5e"
"check.border.hot" = "#767676"
"check.border.pressed" = "#8a8a8a"
"check.on" = "#3584e4"
"check.on.hot" = "#4a90e8"
"check.on.pressed" = "#1c71d8"
"check.mark" = "#ffffff"

# The menu bar and popup menus.
menubar = "#303030"
"menubar.bottom" = "#303030"
"menubar.line" = "#262626"

# The window caption.
caption = "#303030"
"caption.text" = "#ffffff"
"caption.text.inactive" = "#919191"
"caption.hot" = "#ffffff1a"
"caption.pressed" = "#ffffff2e"
"caption.button" = "#ffffff14"
"caption.close" = "#4a4a4a"
"caption.close.text" = "#ffffff"
)toml";

// Accent, selection, error, warning and success are the same in both seed tables; only background,
// surface, header and text tell day from night there. TOML has no way to refer to another value,
// so the accent #3daee9 is written out again for the default button's border, the hot check
// border, the ticked check and the toolbar's hot edge and border. A new accent seed leaves all of
// those as they are, so edit them with it, in both variants. In the same way "caption.close"
// repeats the error seed #da4453, and "button.text" repeats the text seed. The check mark is dark
// in both variants, as it lies on the bright accent fill.
constexpr std::string_view kBreeze = R"toml(
# Breeze: the cool greys of a KDE Plasma desktop; controls light up with a cyan-blue edge under the
# pointer, checks fill with the accent, and the focus is a frame drawn round the control.

# Names and icons.
name = "Breeze"
icon-set = "breeze"
icons = "mono"

# Control styles.
[controls]
field-focus = "border"
check = "breeze"
button = "breeze"
focus = "frame"
caption = "breeze"

# Corner radii and sizes, in points.
[sizes]
radius = 5
"radius.part" = 3
"radius.check" = 3
"radius.flyout" = 5
"radius.menu-item" = 3
"radius.toolkit" = 3
"radius.popup" = 5

# The seeds every other colour is derived from.
[seeds.light]
background = "#eff0f1"
surface = "#ffffff"
header = "#ffffff"
text = "#232629"
accent = "#3daee9"
selection = "#3daee9"
error = "#da4453"
warning = "#f67400"
success = "#27ae60"

[seeds.dark]
background = "#202326"
surface = "#141618"
header = "#141618"
text = "#fcfcfc"
accent = "#3daee9"
selection = "#3daee9"
error = "#da4453"
warning = "#f67400"
success = "#27ae60"

# The light variant, set by hand: keyboard focus and text fields.
[light]
"focus.ring" = "#1891d1"
"field.border" = "#bcbebf"
"field.bottom" = "#bcbebf"

# Push buttons.
button = "#fcfcfc"
"button.hot" = "#f2f9fd"
"button.pressed" = "#d6ecf8"
"button.border" = "#bcbebf"
"button.bottom" = "#b0b2b4"
"button.text" = "#232629"
"button.text.pressed" = "#232629"
"button.default.border" = "#3daee9"
"button.default.bottom" = "#2c9ad6"

# Check boxes and radio buttons.
check = "#fcfcfc"
"check.hot" = "#eff7fc"
"check.pressed" = "#d6ecf8"
"check.border" = "#bcbebf"
"check.border.hot" = "#3daee9"
"check.border.pressed" = "#2c9ad6"
"check.on" = "#3daee9"
"check.on.hot" = "#5cbcee"
"check.on.pressed" = "#2c9ad6"
"check.mark" = "#1b1e20"

# The menu bar and popup menus.
menubar = "#dee0e2"
"menubar.bottom" = "#dee0e2"
"menubar.line" = "#c4c7ca"

# The toolbar.
"toolbar.hot" = "#daeffa"
"toolbar.hot.faint" = "#eef8fd"
"toolbar.pressed" = "#b3def5"
"toolbar.hot.edge" = "#3daee9"
"toolbar.hot.border" = "#3daee9"

# The window caption.
caption = "#dee0e2"
"caption.text" = "#232629"
"caption.text.inactive" = "#707d7e"
"caption.hot" = "#00000014"
"caption.pressed" = "#00000026"
"caption.close" = "#da4453"
"caption.close.text" = "#ffffff"

# The dark variant, set by hand: keyboard focus and text fields.
[dark]
"focus.ring" = "#3daee9"
"field.border" = "#4d5157"
"field.bottom" = "#4d5157"

# Push buttons.
button = "#31363b"
"button.hot" = "#3a4650"
"button.pressed" = "#2a5772"
"button.border" = "#5b6066"
"button.bottom" = "#4f5459"
"button.text" = "#fcfcfc"
"button.text.pressed" = "#fcfcfc"
"button.default.border" = "#3daee9"
"button.default.bottom" = "#2c9ad6"

# Check boxes and radio buttons.
check = "#232629"
"check.hot" = "#2a3239"
"check.pressed" = "#2a4b5f"
"check.border" = "#5b6066"
"check.border.hot" = "#3daee9"
"check.border.pressed" = "#2c9ad6"
"check.on" = "#3daee9"
"check.on.hot" = "#5cbcee"
"check.on.pressed" = "#2c9ad6"
"check.mark" = "#1b1e20"

# The menu bar and popup menus.
menubar = "#292c30"
"menubar.bottom" = "#292c30"
"menubar.line" = "#1e2124"

# The toolbar.
"toolbar.hot" = "#2c4a5c"
"toolbar.hot.faint" = "#283540"
"toolbar.pressed" = "#2e5f7b"
"toolbar.hot.edge" = "#3daee9"
"toolbar.hot.border" = "#3daee9"

# The window caption.
caption = "#292c30"
"caption.text" = "#fcfcfc"
"caption.text.inactive" = "#8e9296"
"caption.hot" = "#ffffff14"
"caption.pressed" = "#ffffff26"
"caption.close" = "#da4453"
"caption.close.text" = "#ffffff"
)toml";

// Names such as button, check, header and caption occur twice with different meanings: a style
// name under [controls], a colour under [light] or [dark]. The table header alone tells them
// apart. "segments.done" is a list, 13 greens from pale to deep in both variants, in even steps:
// by day red falls from b6 (182) to 1f (31), 151 over 12 steps, so the second entry has 182 -
// 12.6, about 169 or a9. A new end colour means working out the steps between again.
// "progress.bar" matches "meter.fill", and "list.frame" matches "field.border", in each variant.
// "radius.button" is the one radius that is not 0.
constexpr std::string_view kLuna = R"toml(
# Luna: the blue title bar and beige dialogs of the early-2000s desktop; rounded glossy buttons with a
# warm glow under the pointer, green ticks in white boxes, block progress bars and blue scroll thumbs.

# Names and icons.
name = "Luna"
icon-set = "luna"
icons = "color"

# Control styles.
[controls]
field-focus = "border"
check = "luna"
button = "luna"
progress = "blocks"
scroll = "luna"
focus = "dotted"
caption = "luna"
header = "luna"
ui-font = "tahoma"

# Corner radii and sizes, in points.
[sizes]
radius = 0
"radius.button" = 3
"radius.part" = 0
"radius.check" = 0
"radius.flyout" = 0
"radius.menu-item" = 0
"radius.toolkit" = 0
"radius.popup" = 0
"font.ui" = 11
"font.ui.bold" = 12

# The seeds every other colour is derived from.
[seeds.light]
background = "#ece9d8"
surface = "#ffffff"
header = "#ffffff"
text = "#000000"
accent = "#316ac5"
selection = "#316ac5"
error = "#c42b1c"
warning = "#9d5d00"
success = "#1d7c1d"

[seeds.dark]
background = "#1f2533"
surface = "#161b26"
header = "#161b26"
text = "#ffffff"
accent = "#6d9cf0"
selection = "#2f5fb8"
error = "#ff8f80"
warning = "#f7c35c"
success = "#6fd36f"

# The light variant, set by hand: the progress window's connection segments.
[light]
"segments.missing" = "#ffffff"
"segments.done" = [
    "#b6ecb6", "#a9e5a9", "#9dde9d", "#90d890", "#84d184",
    "#77ca77", "#6ac46a", "#5ebd5e", "#51b651", "#45af45",
    "#38a838", "#2ca22c", "#1f9b1f",
]
"segments.start" = "#e0301e"

# Keyboard focus and text fields.
"focus.ring" = "#000000"
"field.border" = "#7f9db9"
"field.bottom" = "#7f9db9"

# Push buttons.
button = "#f4f3ee"
"button.hot" = "#fdfdfb"
"button.pressed" = "#e3e2da"
"button.border" = "#003c74"
"button.bottom" = "#d6d0c5"
"button.text" = "#000000"
"button.text.pressed" = "#000000"
"button.default.border" = "#003c74"
"button.default.bottom" = "#1f4fb5"
"button.disabled" = "#f5f4ea"
"button.disabled.border" = "#c9c7ba"
"button.glow" = "#f8b33080"
gloss = "#ffffff"

# Check boxes and radio buttons.
check = "#ffffff"
"check.hot" = "#fff0cf"
"check.pressed" = "#e3e1d6"
"check.border" = "#1c5180"
"check.border.hot" = "#1c5180"
"check.border.pressed" = "#1c5180"
"check.border.disabled" = "#cac8bb"
"check.on" = "#21a121"
"check.on.hot" = "#1e8e1e"
"check.on.pressed" = "#1a8a1a"
"check.on.disabled" = "#cac8bb"
"check.mark" = "#ffffff"

# Progress bars and meters.
"progress.bar" = "#31b431"
"meter.track" = "#ffffff"
"meter.edge" = "#afafaf"
"meter.fill" = "#31b431"

# Lists and their headers.
"list.frame" = "#7f9db9"
header = "#ebeadb"
"header.line" = "#d6d2c2"
"header.sep" = "#c7c5b2"
"header.sorted" = "#f7f6ef"

# Scroll bars.
"scroll.track" = "#f3f1ec"
"scroll.corner" = "#ece9d8"
"scroll.thumb" = "#c1d3fb"
"scroll.thumb.hot" = "#d4e1fc"
"scroll.thumb.pressed" = "#a9c1f5"
"scroll.edge" = "#a0b5e6"
"scroll.glyph" = "#4d6185"

# The menu bar and popup menus.
menubar = "#ece9d8"
"menubar.bottom" = "#ece9d8"
"menubar.line" = "#d5d2c1"
"menubar.hot" = "#c1d2ee"
"menubar.open" = "#b6c8e8"
menu = "#ffffff"
"menu.item" = "#ffffff"
"menu.hot" = "#c1d2ee"
"menu.border" = "#aca899"

# The toolbar.
"toolbar.line" = "#d5d2c1"
"toolbar.line.light" = "#ffffff"
"toolbar.hot" = "#c1d2ee"
"toolbar.hot.faint" = "#e0e8f6"
"toolbar.pressed" = "#98b5e2"
"toolbar.hot.edge" = "#316ac5"
"toolbar.hot.border" = "#316ac5"

# The lines between connections in the progress window.
"progress.connections" = "#1c518060"

# The window caption.
caption = "#0054e3"
"caption.text" = "#ffffff"
"caption.text.inactive" = "#d8e4f8"
"caption.button" = "#3c81f3"
"caption.close" = "#e24b2e"
"caption.close.text" = "#ffffff"
"caption.inactive" = "#7a96df"
"caption.button.inactive" = "#9db3ec"
"caption.close.inactive" = "#d28a7f"
"caption.glyph.inactive" = "#e8eefa"
"caption.edge.inactive" = "#6d85c4"

# The dark variant, set by hand: the progress window's connection segments.
[dark]
"segments.missing" = "#262d3d"
"segments.done" = [
    "#7ad97a", "#72d172", "#6bc96b", "#63c163", "#5cb95c",
    "#54b154", "#4caa4c", "#45a245", "#3d9a3d", "#369236",
    "#2e8a2e", "#278227", "#1f7a1f",
]
"segments.start" = "#ff6a4d"

# Keyboard focus and text fields.
"focus.ring" = "#ffffff"
"field.border" = "#4a5a78"
"field.bottom" = "#4a5a78"

# Push buttons.
button = "#2b3346"
"button.hot" = "#33405a"
"button.pressed" = "#232a3a"
"button.border" = "#6d8ccc"
"button.bottom" = "#1a2030"
"button.text" = "#ffffff"
"button.text.pressed" = "#e6e6e6"
"button.default.border" = "#8aa8e8"
"button.default.bottom" = "#6d8ccc"
"button.disabled" = "#262d3d"
"button.disabled.border" = "#3a4356"
"button.glow" = "#e5972180"
gloss = "#c8d4f0"

# Check boxes and radio buttons.
check = "#1a2030"
"check.hot" = "#3a3424"
"check.pressed" = "#2a3040"
"check.border" = "#6d8ccc"
"check.border.hot" = "#8aa8e8"
"check.border.pressed" = "#8aa8e8"
"check.border.disabled" = "#3a4356"
"check.on" = "#6fd36f"
"check.on.hot" = "#7fdc7f"
"check.on.pressed" = "#5cc25c"
"check.on.disabled" = "#3a4356"
"check.mark" = "#1a2030"

# Progress bars and meters.
"progress.bar" = "#4cc24c"
"meter.track" = "#1a2030"
"meter.edge" = "#4a5a78"
"meter.fill" = "#4cc24c"

# Lists and their headers.
"list.frame" = "#4a5a78"
header = "#262d3d"
"header.line" = "#1a2030"
"header.sep" = "#3a4356"
"header.sorted" = "#2b3346"

# Scroll bars.
"scroll.track" = "#1a2030"
"scroll.corner" = "#1f2533"
"scroll.thumb" = "#3a4f80"
"scroll.thumb.hot" = "#4a63a0"
"scroll.thumb.pressed" = "#5575c0"
"scroll.edge" = "#2c3c64"
"scroll.glyph" = "#c1d3fb"

# The menu bar and popup menus.
menubar = "#1f2533"
"menubar.bottom" = "#1f2533"
"menubar.line" = "#161b26"
"menubar.hot" = "#2d4170"
"menubar.open" = "#34497a"
menu = "#1a2030"
"menu.item" = "#1a2030"
"menu.hot" = "#2d4170"
"menu.border" = "#3a4356"

# The toolbar.
"toolbar.line" = "#2b3346"
"toolbar.line.light" = "#262d3d"
"toolbar.hot" = "#2d4170"
"toolbar.hot.faint" = "#262f48"
"toolbar.pressed" = "#3a5290"
"toolbar.hot.edge" = "#6d9cf0"
"toolbar.hot.border" = "#6d9cf0"

# The lines between connections in the progress window.
"progress.connections" = "#8aa8e860"

# The window caption.
caption = "#0b3fa8"
"caption.text" = "#ffffff"
"caption.text.inactive" = "#a8b8d8"
"caption.button" = "#2255c0"
"caption.close" = "#c8402a"
"caption.close.text" = "#ffffff"
"caption.inactive" = "#3a4c7a"
"caption.button.inactive" = "#4a5c8a"
"caption.close.inactive" = "#7a4c4c"
"caption.glyph.inactive" = "#c0c8d8"
"caption.edge.inactive" = "#303e62"
)toml";

// The ticked check is one blue scale shifted by a step: the dark variant rests on #4a8ad0, the
// light one's hot colour, and when pressed takes #3d7cc4, the light one's resting colour. The mark
// on it changes sides, dark blue by day and white by night. "progress.bar" and "meter.fill" hold
// the same green within a variant, so change both. The disabled colours differ in pattern: by day
// the check's border and fill are both #bcbcbc, by night the fill #6a7888 is lighter than the
// border #3e4a57. "caption.close" and its text are the same in both variants, while the caption
// round them changes.
constexpr std::string_view kAero = R"toml(
# Aero: the glass of the late-2000s desktop; a pale sky-blue caption, grey glossy buttons that glow
# blue under the pointer, square checks with a dark blue tick, and green gloss progress bars.

# Names and icons.
name = "Aero"
icon-set = "aero"
icons = "color"

# Control styles.
[controls]
field-focus = "border"
check = "aero"
button = "aero"
progress = "gloss"
scroll = "classic"
focus = "dotted"
caption = "aero"

# Corner radii and sizes, in points.
[sizes]
radius = 2
"radius.button" = 3
"radius.part" = 2
"radius.check" = 0
"radius.flyout" = 4
"radius.menu-item" = 3
"radius.toolkit" = 2
"radius.popup" = 3

# The seeds every other colour is derived from.
[seeds.light]
background = "#f0f0f0"
surface = "#ffffff"
header = "#ffffff"
text = "#000000"
accent = "#3274c2"
selection = "#cce8ff"
error = "#c42b1c"
warning = "#9d5d00"
success = "#0f7b0f"

[seeds.dark]
background = "#22272e"
surface = "#1a1e24"
header = "#1a1e24"
text = "#ffffff"
accent = "#5aa4e6"
selection = "#25476b"
error = "#ff8f8f"
warning = "#f7c35c"
success = "#6ccb5f"

# The light variant, set by hand: keyboard focus and text fields.
[light]
"focus.ring" = "#000000"
"field.border" = "#abadb3"
"field.bottom" = "#dbdfe6"

# Push buttons.
button = "#ececec"
"button.hot" = "#dcecfc"
"button.pressed" = "#c4e5f6"
"button.border" = "#707070"
"button.bottom" = "#707070"
"button.text" = "#000000"
"button.text.pressed" = "#000000"
"button.default.border" = "#3c7fb1"
"button.default.bottom" = "#2c628b"
"button.disabled" = "#f4f4f4"
"button.disabled.border" = "#adb2b5"
gloss = "#ffffff"

# Check boxes and radio buttons.
check = "#f4f4f4"
"check.hot" = "#def3fd"
"check.pressed" = "#c2e4f6"
"check.border" = "#8e8f8f"
"check.border.hot" = "#3c7fb1"
"check.border.pressed" = "#2c628b"
"check.border.disabled" = "#bcbcbc"
"check.on" = "#3d7cc4"
"check.on.hot" = "#4a8ad0"
"check.on.pressed" = "#2f6db4"
"check.on.disabled" = "#bcbcbc"
"check.mark" = "#0c1a33"

# Progress bars and meters.
"progress.bar" = "#06b025"
"meter.track" = "#e6e6e6"
"meter.edge" = "#bcbcbc"
"meter.fill" = "#06b025"

# Lists and their headers.
header = "#ffffff"
"header.sep" = "#e3e8ee"
"header.sorted" = "#ecf3fa"

# Scroll bars.
"scroll.track" = "#f0f0f0"
"scroll.corner" = "#f0f0f0"
"scroll.thumb" = "#c2c3c9"
"scroll.thumb.hot" = "#b6d9f5"
"scroll.thumb.pressed" = "#7fb9ea"

# The menu bar and popup menus.
menubar = "#e3ecf7"
"menubar.bottom" = "#dbe5f3"
"menubar.line" = "#b6bccc"
"menubar.hot" = "#c9dcf5"
"menubar.open" = "#b8d1f2"
menu = "#f0f0f0"
"menu.item" = "#f0f0f0"
"menu.hot" = "#dce9f8"
"menu.border" = "#979797"

# The toolbar.
"toolbar.hot" = "#e3effc"
"toolbar.hot.faint" = "#f2f7fd"
"toolbar.pressed" = "#c7dff8"
"toolbar.hot.edge" = "#a9cdf0"
"toolbar.hot.border" = "#7da2ce"

# The window caption.
caption = "#9cc0e6"
"caption.text" = "#000000"
"caption.text.inactive" = "#4a5a6a"
"caption.button" = "#c3d8ef"
"caption.close" = "#c75050"
"caption.close.text" = "#ffffff"
"caption.inactive" = "#d7e3f0"

# The dark variant, set by hand: keyboard focus and text fields.
[dark]
"focus.ring" = "#ffffff"
"field.border" = "#46505c"
"field.bottom" = "#3a444f"

# Push buttons.
button = "#2e3a48"
"button.hot" = "#34506e"
"button.pressed" = "#2a4660"
"button.border" = "#5a6878"
"button.bottom" = "#5a6878"
"button.text" = "#ffffff"
"button.text.pressed" = "#e8eef5"
"button.default.border" = "#5aa4e6"
"button.default.bottom" = "#4a8ac4"
"button.disabled" = "#262f3a"
"button.disabled.border" = "#3e4a57"
gloss = "#9fb8d4"

# Check boxes and radio buttons.
check = "#1a1e24"
"check.hot" = "#25364a"
"check.pressed" = "#2a4660"
"check.border" = "#6a7888"
"check.border.hot" = "#5aa4e6"
"check.border.pressed" = "#7ab4ea"
"check.border.disabled" = "#3e4a57"
"check.on" = "#4a8ad0"
"check.on.hot" = "#5a98da"
"check.on.pressed" = "#3d7cc4"
"check.on.disabled" = "#6a7888"
"check.mark" = "#ffffff"

# Progress bars and meters.
"progress.bar" = "#3cc052"
"meter.track" = "#22272e"
"meter.edge" = "#46505c"
"meter.fill" = "#3cc052"

# Lists and their headers.
header = "#1a1e24"
"header.sep" = "#3a444f"
"header.sorted" = "#25303c"

# Scroll bars.
"scroll.track" = "#1a1e24"
"scroll.corner" = "#22272e"
"scroll.thumb" = "#4a5868"
"scroll.thumb.hot" = "#5a7894"
"scroll.thumb.pressed" = "#6f93b8"

# The menu bar and popup menus.
menubar = "#1f2a36"
"menubar.bottom" = "#1a2430"
"menubar.line" = "#2f3c4c"
"menubar.hot" = "#2f4a66"
"menubar.open" = "#365676"
menu = "#1a1e24"
"menu.item" = "#1a1e24"
"menu.hot" = "#2f4a66"
"menu.border" = "#46505c"

# The toolbar.
"toolbar.hot" = "#2a3e54"
"toolbar.hot.faint" = "#242f3c"
"toolbar.pressed" = "#30506e"
"toolbar.hot.edge" = "#4a6e94"
"toolbar.hot.border" = "#5a84b0"

# The window caption.
caption = "#2a3a4f"
"caption.text" = "#ffffff"
"caption.text.inactive" = "#98a8b8"
"caption.button" = "#35485f"
"caption.close" = "#c75050"
"caption.close.text" = "#ffffff"
"caption.inactive" = "#26303c"
)toml";

// Two blues sit side by side by day: the accent button rests on #2f6bd0 and the ticked check on
// the accent #3875d7, yet both share the hot #4c88e6 and the pressed #2a62c9. By night the two use
// one set of three, and an unticked check takes the plain button's three greys. "progress.bar"
// repeats the accent seed, but "meter.fill" is a green of its own, so here the two are meant to
// differ. Caption and menu bar share #cbcbcb by day only; by night they are #3a3a3a and #363636.
// Menu items have radius 0 although the popup round them has 4.
constexpr std::string_view kAqua = R"toml(
# Aqua: brushed greys with lozenge buttons; the default and accent buttons are a deep glossy blue,
# the close button is a red dot, and focus is a soft blue ring round the control.

# Names and icons.
name = "Aqua"
icon-set = "aqua"
icons = "color"

# Control styles.
[controls]
field-focus = "ring"
check = "aqua"
button = "aqua"
progress = "gloss"
scroll = "classic"
focus = "ring"
caption = "aqua"

# Corner radii and sizes, in points.
[sizes]
radius = 3
"radius.part" = 3
"radius.check" = 3
"radius.flyout" = 6
"radius.menu-item" = 0
"radius.toolkit" = 3
"radius.popup" = 4

# The seeds every other colour is derived from.
[seeds.light]
background = "#e8e8e8"
surface = "#ffffff"
header = "#ffffff"
text = "#000000"
accent = "#3875d7"
selection = "#3875d7"
error = "#c42b1c"
warning = "#9d5d00"
success = "#1e7f2e"

[seeds.dark]
background = "#2b2b2b"
surface = "#1e1e1e"
header = "#1e1e1e"
text = "#ffffff"
accent = "#5a9cf5"
selection = "#2c5aa0"
error = "#ff8f80"
warning = "#f7c35c"
success = "#6ccb5f"

# The light variant, set by hand: keyboard focus and text fields.
[light]
"focus.ring" = "#5b93e6"
"field.border" = "#a4a4a4"
"field.bottom" = "#8e8e8e"

# Push buttons.
button = "#f7f7f7"
"button.hot" = "#ffffff"
"button.pressed" = "#d8d8d8"
"button.border" = "#9a9a9a"
"button.bottom" = "#7e7e7e"
"button.text" = "#000000"
"button.text.pressed" = "#1a1a1a"
"button.default.border" = "#2a62c9"
"button.default.bottom" = "#1c4fb0"
"button.disabled" = "#f2f2f2"
"button.disabled.border" = "#c4c4c4"
"button.accent" = "#2f6bd0"
"button.accent.hot" = "#4c88e6"
"button.accent.pressed" = "#2a62c9"
"button.accent.bottom" = "#1c4fb0"
"button.accent.text" = "#ffffff"
"button.accent.text.pressed" = "#e6eefb"
gloss = "#ffffff"

# Check boxes and radio buttons.
check = "#ffffff"
"check.hot" = "#f4f4f4"
"check.pressed" = "#d8d8d8"
"check.border" = "#8e8e8e"
"check.border.hot" = "#7a7a7a"
"check.border.pressed" = "#5a5a5a"
"check.border.disabled" = "#c4c4c4"
"check.on" = "#3875d7"
"check.on.hot" = "#4c88e6"
"check.on.pressed" = "#2a62c9"
"check.on.disabled" = "#c4c4c4"
"check.mark" = "#ffffff"

# Progress bars and meters.
"progress.bar" = "#3875d7"
"meter.track" = "#e6e6e6"
"meter.edge" = "#a4a4a4"
"meter.fill" = "#46b946"

# Lists and their headers.
header = "#f4f4f4"
"header.sep" = "#c8c8c8"
"header.sorted" = "#dde8f7"

# Scroll bars.
"scroll.track" = "#fafafa"
"scroll.corner" = "#f0f0f0"
"scroll.thumb" = "#c1c1c1"
"scroll.thumb.hot" = "#a8a8a8"
"scroll.thumb.pressed" = "#8c8c8c"

# The menu bar and popup menus.
menubar = "#cbcbcb"
"menubar.bottom" = "#b8b8b8"
"menubar.line" = "#a8a8a8"
"menubar.hot" = "#b4c8ec"
"menubar.open" = "#a4bce8"
menu = "#f6f6f6"
"menu.item" = "#f6f6f6"
"menu.hot" = "#cddcf6"
"menu.border" = "#b0b0b0"

# The toolbar.
"toolbar.hot" = "#e0e0e0"
"toolbar.hot.faint" = "#ececec"
"toolbar.pressed" = "#c8c8c8"
"toolbar.hot.edge" = "#b0b0b0"
"toolbar.hot.border" = "#a0a0a0"

# The window caption.
caption = "#cbcbcb"
"caption.text" = "#262626"
"caption.text.inactive" = "#6a6a6a"
"caption.hot" = "#0000001a"
"caption.pressed" = "#0000002e"
"caption.button" = "#d0d0d0"
"caption.close" = "#ff5f57"
"caption.close.text" = "#4d0000"
"caption.inactive" = "#e6e6e6"

# The dark variant, set by hand: keyboard focus and text fields.
[dark]
"focus.ring" = "#5a9cf5"
"field.border" = "#5a5a5a"
"field.bottom" = "#6a6a6a"

# Push buttons.
button = "#4a4a4a"
"button.hot" = "#555555"
"button.pressed" = "#3c3c3c"
"button.border" = "#2a2a2a"
"button.bottom" = "#202020"
"button.text" = "#ffffff"
"button.text.pressed" = "#e6e6e6"
"button.default.border" = "#5a9cf5"
"button.default.bottom" = "#3a7ae0"
"button.disabled" = "#3a3a3a"
"button.disabled.border" = "#4a4a4a"
"button.accent" = "#2c66c8"
"button.accent.hot" = "#3a7ae0"
"button.accent.pressed" = "#2558b0"
"button.accent.bottom" = "#1f4fa8"
"button.accent.text" = "#ffffff"
"button.accent.text.pressed" = "#dce6f7"
gloss = "#8a8a8a"

# Check boxes and radio buttons.
check = "#4a4a4a"
"check.hot" = "#555555"
"check.pressed" = "#3c3c3c"
"check.border" = "#6a6a6a"
"check.border.hot" = "#7e7e7e"
"check.border.pressed" = "#9a9a9a"
"check.border.disabled" = "#4a4a4a"
"check.on" = "#2c66c8"
"check.on.hot" = "#3a7ae0"
"check.on.pressed" = "#2558b0"
"check.on.disabled" = "#4a4a4a"
"check.mark" = "#ffffff"

# Progress bars and meters.
"progress.bar" = "#5a9cf5"
"meter.track" = "#2b2b2b"
"meter.edge" = "#4a4a4a"
"meter.fill" = "#5ac85a"

# Lists and their headers.
header = "#2e2e2e"
"header.sep" = "#4a4a4a"
"header.sorted" = "#2c3e5c"

# Scroll bars.
"scroll.track" = "#242424"
"scroll.corner" = "#2b2b2b"
"scroll.thumb" = "#6b6b6b"
"scroll.thumb.hot" = "#858585"
"scroll.thumb.pressed" = "#9e9e9e"

# The menu bar and popup menus.
menubar = "#363636"
"menubar.bottom" = "#2e2e2e"
"menubar.line" = "#262626"
"menubar.hot" = "#2c5aa0"
"menubar.open" = "#3366b0"
menu = "#2e2e2e"
"menu.item" = "#2e2e2e"
"menu.hot" = "#2c5aa0"
"menu.border" = "#4a4a4a"

# The toolbar.
"toolbar.hot" = "#444444"
"toolbar.hot.faint" = "#3a3a3a"
"toolbar.pressed" = "#505050"
"toolbar.hot.edge" = "#5a5a5a"
"toolbar.hot.border" = "#606060"

# The window caption.
caption = "#3a3a3a"
"caption.text" = "#e6e6e6"
"caption.text.inactive" = "#8a8a8a"
"caption.hot" = "#ffffff1a"
"caption.pressed" = "#ffffff2e"
"caption.button" = "#4a4a4a"
"caption.close" = "#ff5f57"
"caption.close.text" = "#4d0000"
"caption.inactive" = "#2e2e2e"
)toml";

// The bright mint #3ecf8e is the accent seed by night but not by day, where the accent is the
// deeper #17a673 and the mint is only the selection. That is why [light] spells out
// "button.accent" and "check.on" as #3ecf8e while [dark] leaves both keys out; a new dark accent
// seed therefore needs no such lines beside it, but the hot, pressed and bottom shades are written
// by hand in both and must be moved along. Text and ticks on the mint are the dark green #0b3d2a
// in both variants, as white would be faint on so light a colour. Icon set and caption style are
// named metro, as in the text above that bears this name.
constexpr std::string_view kEmerald = R"toml(
# Emerald: a calm modern look on neutral greys with one mint-green accent for the buttons that
# matter, the ticks and the progress; a little more room in list rows, and rounded corners.

# Names and icons.
name = "Emerald"
icon-set = "metro"
icons = "mono"

# Control styles.
[controls]
field-focus = "ring"
check = "fluent"
button = "fluent"
progress = "bar"
scroll = "overlay"
focus = "ring"
caption = "metro"

# Corner radii and sizes, in points.
[sizes]
radius = 6
"radius.button" = 6
"radius.part" = 4
"radius.check" = 4
"radius.flyout" = 10
"radius.menu-item" = 6
"radius.toolkit" = 6
"radius.popup" = 8
border = 1
focus-line = 2
"list.row" = 19
"list.header" = 26

# The seeds every other colour is derived from.
[seeds.light]
background = "#ffffff"
surface = "#ffffff"
header = "#fafafa"
text = "#171717"
accent = "#17a673"
selection = "#3ecf8e"
error = "#d1004f"
warning = "#8a6100"
success = "#0e7a55"

[seeds.dark]
background = "#1c1c1c"
surface = "#202020"
header = "#202020"
text = "#ffffff"
accent = "#3ecf8e"
selection = "#3ecf8e"
error = "#ff8095"
warning = "#ffdb13"
success = "#3ecf8e"

# The light variant, set by hand: keyboard focus and text fields.
[light]
"focus.ring" = "#17a673"

# Selection.
"selection.text" = "#0b3d2a"

# Push buttons.
"button.accent" = "#3ecf8e"
"button.accent.hot" = "#5bd9a0"
"button.accent.pressed" = "#2fb87b"
"button.accent.bottom" = "#26a06a"
"button.accent.text" = "#0b3d2a"
"button.accent.text.pressed" = "#134e37"

# Check boxes and radio buttons.
"check.on" = "#3ecf8e"
"check.on.hot" = "#5bd9a0"
"check.on.pressed" = "#2fb87b"
"check.mark" = "#0b3d2a"

# Progress bars and meters.
"progress.track" = "#e5e5e5"
"progress.bar" = "#3ecf8e"

# Kind chips and the tree.
"chip.web" = "#17a673"
"chip.torrent" = "#7c5cd6"
"chip.text" = "#ffffff"
"tree.lines" = "#d4d4d4"

# The dark variant, set by hand: keyboard focus and text fields.
[dark]
"focus.ring" = "#3ecf8e"

# Selection.
"selection.text" = "#0b3d2a"

# Push buttons.
"button.accent.hot" = "#5bd9a0"
"button.accent.pressed" = "#2fb87b"
"button.accent.bottom" = "#26a06a"
"button.accent.text" = "#0b3d2a"
"button.accent.text.pressed" = "#134e37"

# Check boxes and radio buttons.
"check.on.hot" = "#5bd9a0"
"check.on.pressed" = "#2fb87b"
"check.mark" = "#0b3d2a"

# Progress bars and meters.
"progress.track" = "#2e2e2e"
"progress.bar" = "#3ecf8e"

# Kind chips and the tree.
"chip.web" = "#17a673"
"chip.torrent" = "#8b6ee0"
"chip.text" = "#ffffff"
"tree.lines" = "#3a3a3a"
)toml";

// A key is what builtin_text looks for; it is separate from the name inside the text, so
// "high-contrast" finds the theme that calls itself "High contrast", and renaming one does not
// rename the other. Keys must differ, as the first match wins and a second entry of the same key
// would never be reached. The 8 has to grow with the list: a ninth entry without it does not
// compile, while too large a number compiles and fills the rest with empty pairs. The views point
// at the literals above and the table is built at compile time, so it can be used even while other
// static objects are being set up.
constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kTexts{{
    {"high-contrast", kHighContrast},
    {"metro", kMetro},
    {"adwaita", kAdwaita},
    {"breeze", kBreeze},
    {"luna", kLuna},
    {"aero", kAero},
    {"aqua", kAqua},
    {"emerald", kEmerald},
}};

}  // namespace

// Compares the whole key, case included: "aero" matches the sixth entry after five misses, while
// "Aero" or "aero " matches none. The view returned points into a string literal, so it stays
// valid for the whole run and the caller frees nothing; it may outlive the key passed in. The text
// comes back as written, with its leading line break and its comments, ready for a TOML parser.
std::string_view builtin_text(std::string_view key) {
    // A plain walk is enough for eight short keys and keeps the table free of any sorting rule, so
    // a new theme can go anywhere in the list. Binding by reference avoids copying the pair.
    for (const auto& [k, text] : kTexts)
        if (k == key) return text;
    // An unknown key is no error here: the caller gets an empty view, whose data() is null, and
    // should test empty() before using it. The result is unambiguous, since none of the eight
    // texts is empty. An empty key ends here too, because no entry has one.
    return {};
}

}  // namespace kzo::ui::theme

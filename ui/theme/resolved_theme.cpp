/*
 * Translates between the enums of sizes, controls and icon modes and the texts a theme uses for
 * them, and builds the classic theme from constant tables. A table entry's position is its
 * enumerator's value, so a key getter indexes a table and the reverse lookup searches it and casts
 * the position back. The table order must therefore follow the enum order in the headers. The
 * classic colours are kept as texts and parsed once, when classic_theme is first called; later
 * calls return the same constant object.
 */
#include "ui/theme/resolved_theme.hpp"

#include <algorithm>

namespace kzo::ui::theme {
namespace {

// The order must match Size: "radius.check" stands at index 3, which is Size::RadiusCheck. Too
// many entries fail to compile, but a forgotten one leaves an empty key at the end and moves the
// keys after the gap onto the wrong sizes.
constexpr std::array<std::string_view, kSizeCount> kSizeKeys{
    "radius",           "radius.button",      "radius.part",          "radius.check",
    "radius.flyout",    "radius.menu-item",   "radius.toolkit",       "radius.popup",
    "border",           "focus-line",         "chevron.width",        "font.dialog",
    "font.dialog.bold", "font.cjk",           "font.title",           "font.code",
    "font.ui",          "font.ui.bold",       "font.small",           "font.body",
    "font.heading",     "list.row",           "list.header",          "tooltip.width",
    "tooltip.margin-x", "tooltip.margin-top", "tooltip.margin-bottom"};
// Paired with kSizeKeys by position: index 10 is "chevron.width" at 1.2, index 21 is "list.row" at
// 17 and index 23 is "tooltip.width" at 320. A size added in the middle needs its value at the
// same place here.
constexpr std::array<float, kSizeCount> kClassicSizes{
    3, 3, 2, 2, 6, 4, 2, 4, 1, 2, 1.2f, 11, 13, 12, 16, 22, 12, 13, 11, 12, 16, 17, 24, 320, 9, 6, 7};

// In the order of Control, and kControlStyles below must keep that order too, since both are
// indexed by the same enumerator.
constexpr std::array<std::string_view, kControlCount> kControlKeys{
    "header", "ui-font", "field-focus", "scroll", "focus", "progress", "button", "check", "caption"};
// In this and the following style lists the position is the value ControlStyles stores. The
// classic style has to stay first because a default ControlStyles is all zeros, and new styles go
// at the end unless the code that tests the numbers changes with them.
constexpr std::string_view kHeaderStyles[] = {"flat", "luna"};
constexpr std::string_view kUiFontStyles[] = {"system", "tahoma"};
constexpr std::string_view kFieldFocusStyles[] = {"line", "border", "ring"};
constexpr std::string_view kScrollStyles[] = {"overlay", "classic", "luna"};
constexpr std::string_view kFocusStyles[] = {"dotted", "ring", "frame"};
constexpr std::string_view kProgressStyles[] = {"line", "bar", "blocks", "gloss"};
constexpr std::string_view kButtonStyles[] = {"fluent", "breeze", "luna", "aero", "aqua"};
// The same word can have another index in another list: "aero" is 5 here but 3 among the button
// styles. A style number means nothing without its Control.
constexpr std::string_view kCheckStyles[] = {"fluent", "square", "adwaita", "breeze", "luna", "aero", "aqua"};
constexpr std::string_view kCaptionStyles[] = {"system", "metro", "adwaita", "breeze",
                                               "luna",   "aero",  "aqua"};
// Spans, because the lists differ in length; they point at the constants above, which live as long
// as the program.
constexpr std::array<std::span<const std::string_view>, kControlCount> kControlStyles{
    kHeaderStyles,   kUiFontStyles, kFieldFocusStyles, kScrollStyles, kFocusStyles,
    kProgressStyles, kButtonStyles, kCheckStyles,      kCaptionStyles};

// The classic variants, light and dark, role by role in key order. "bytes" is the light toolkit.faint:
// an additive grey that no theme text can write.
constexpr std::array<std::pair<std::string_view, std::string_view>, kRoleCount> kClassicRoles{{
    {"#f0f0f0", "#393939"},     {"#000000", "#ffffff"},     {"#8a8a8a", "#8a8a8a"},
    {"#6d6d6d", "#ababab"},     {"#0066cc", "#99c8ff"},     {"#c42b1c", "#ff9999"},
    {"#c42b1c", "#ff9999"},     {"#9d5d00", "#9d5d00"},     {"#0f7b0f", "#6ccb5f"},
    {"#107c10", "#6ccb5f"},     {"#9d5d00", "#f7b040"},     {"#c42b1c", "#ff99a4"},
    {"#00000028", "#00000028"}, {"#0078d4", "#60cdff"},     {"#0d0d0d", "#cccccc"},
    {"#0078d4", "#0078d4"},     {"#ffffff", "#ffffff"},     {"#e0e0e0", "#e0e0e0"},
    {"#d9d9d9", "#4a4a4a"},     {"#ff9933", "#ff9933"},     {"#dcdcdc", "#505050"},
    {"#a0a0a0", "#222222"},     {"#ffffff", "#505050"},     {"#f9f9f9", "#404040"},
    {"#f3f3f3", "#333333"},     {"#fdfdfd", "#464646"},     {"#6f6f6f", "#c8c8c8"},
    {"#bebebe", "#6a6a6a"},     {"#f3f3f3", "#454545"},     {"#e8e8e8", "#262626"},
    {"#e5f1fb", "#2d4a60"},     {"#cce4f7", "#233d52"},     {"#ffffff", "#2b2b2b"},
    {"#e5e5e5", "#4b4b4b"},     {"#868686", "#9a9a9a"},     {"#f9f9f9", "#333333"},
    {"#e9e9e9", "#444444"},     {"#f3f3f3", "#303030"},     {"#e2e2e2", "#4b4b4b"},
    {"#6f6f6f", "#6f6f6f"},     {"#f3f3f3", "#454545"},     {"#e8e8e8", "#262626"},
    {"#fdfdfd", "#444444"},     {"#f6f6f6", "#4b4b4b"},     {"#f5f5f5", "#3c3c3c"},
    {"#d0d0d0", "#555555"},     {"#bababa", "#4b4b4b"},     {"#000000", "#ffffff"},
    {"#5d5d5d", "#c8c8c8"},     {"#0078d4", "#60cdff"},     {"#006bbe", "#4fb5e4"},
    {"#f9f9f9", "#3d3d3d"},     {"#e9e9e9", "#464646"},     {"#0078d4", "#60cdff"},
    {"#1a86d9", "#5ab9e5"},     {"#006cbe", "#52a6d0"},     {"#005a9e", "#4fb5e4"},
    {"#ffffff", "#000000"},     {"#e6f0fa", "#1a1a1a"},     {"#00000000", "#00000000"},
    {"#ffffff", "#ffffff"},     {"#f3f3f3", "#2b2b2b"},     {"#eaeaea", "#3a3a3a"},
    {"#dddddd", "#474747"},     {"#626262", "#9b9b9b"},     {"#626262", "#a0a0a0"},
    {"#9a9a9a", "#707070"},     {"#c3c3c3", "#5a5a5a"},     {"#0078d4", "#60cdff"},
    {"#1a86d9", "#5abce8"},     {"#3392dc", "#52a6cc"},     {"#c3c3c3", "#5a5a5a"},
    {"#ffffff", "#000000"},     {"#868686", "#9a9a9a"},     {"#0078d4", "#60cdff"},
    {"#e6e6e6", "#2b2b2b"},     {"#bcbcbc", "#4b4b4b"},     {"#0f7b0f", "#0f7b0f"},
    {"#ffffff", "#393939"},     {"#828790", "#5a5a5a"},     {"#f0f0f0", "#404040"},
    {"#f0f0f0", "#555555"},     {"#ffffff", "#191919"},     {"#e5e5e5", "#4e4e4e"},
    {"#e5e5e5", "#636363"},     {"#e5e5e5", "#4a4a4a"},     {"#f0f0f0", "#262626"},
    {"#606060", "#c8c8c8"},     {"#e8e8e8", "#4f4f4f"},     {"#2e9d52", "#2e9d52"},
    {"#7e4fd0", "#7e4fd0"},     {"#ffffff", "#ffffff"},     {"#606060a0", "#606060a0"},
    {"#3497ff40", "#3497ff40"}, {"#3399ff", "#3399ff"},     {"#f0f0f0", "#171717"},
    {"#f0f0f0", "#383838"},     {"#858585", "#959595"},     {"#707070", "#b0b0b0"},
    {"#5c5c5c", "#c8c8c8"},     {"#858585", "#959595"},     {"#000000", "#ffffff"},
    {"#ffffff", "#202020"},     {"#f2f2f2", "#202020"},     {"#f0f0f0", "#202020"},
    {"#f5f5f5", "#505050"},     {"#f9f9f9", "#505050"},     {"#f9f9f9", "#2b2b2b"},
    {"#f9f9f9", "#2c2c2c"},     {"#f0f0f0", "#353535"},     {"#e5e5e5", "#3e3e3e"},
    {"#d7d7d7", "#3e3e3e"},     {"#000000", "#ffffff"},     {"#1a1a1a", "#ffffff"},
    {"#9f9f9f", "#6d6d6d"},     {"#a0a0a0", "#4a4a4a"},     {"#ffffff", "#393939"},
    {"#e5f3ff", "#33414d"},     {"#f3f9ff", "#373b3f"},     {"#cce8ff", "#2a3640"},
    {"#cce8ff", "#4d5f6e"},     {"#cce8ff", "#00000000"},   {"#c6c6c6", "#262626"},
    {"#ffffff", "#4d4d4d"},     {"#a0a0a0", "#a0a0a0"},     {"#282828", "#d0d0d0"},
    {"#9f9f9f", "#9f9f9f"},     {"#9a9a9a", "#9a9a9a"},     {"#ffffff", "#202020"},
    {"#6d6d6d", "#6d6d6d"},     {"#1a1a1a", "#ffffff"},     {"#dcdcdc", "#dcdcdc"},
    {"#0000ff", "#ffffff"},     {"#00000000", "#00000000"}, {"#808080", "#808080"},
    {"#656b7b", "#656b7b"},     {"#a2a5af", "#a2a5af"},     {"#2e9d52", "#2e9d52"},
    {"#9cd2ae", "#3a6e4b"},     {"#d6d6d6", "#454545"},     {"#ffffff", "#202020"},
    {"#000000", "#ffffff"},     {"#8a8a8a", "#8a8a8a"},     {"#00000009", "#ffffff0f"},
    {"#00000006", "#ffffff0a"}, {"#00000000", "#00000000"}, {"#c42b1c", "#c42b1c"},
    {"#ffffff", "#ffffff"},     {"#00000000", "#00000000"}, {"#00000000", "#00000000"},
    {"#00000000", "#00000000"}, {"#00000000", "#00000000"}, {"#00000000", "#00000000"},
    {"#8d8d8d", "#8d8d8d"},     {"#f0f0f0", "#2b2b2b"},     {"#f9f9f9", "#2b2b2b"},
    {"#e5e5e5", "#1a1a1a"},     {"#000000", "#f0f0f0"},     {"#ffffff", "#f0f0f0"},
    {"#ffffff", "#1a1a1a"},     {"bytes", "#3e3e3e"},       {"#e6e6e6", "#3a3a3a"},
    {"#00000000", "#6a6a6a"},
}};
// The only ramp with separate light and dark tables; the done and start ramps below serve both
// variants. Each table needs all 13 texts, as ramp_of parses every slot.
constexpr std::array<std::string_view, kRampLength> kClassicMissingLight{
    "#fafafc", "#f7f8fa", "#f5f6fa", "#f2f4f9", "#ecf0f6", "#dbe0ee", "#dce1f0",
    "#dee3f1", "#dfe4f1", "#e1e5f1", "#e2e7f3", "#e4e8f4", "#e6e9f5"};
constexpr std::array<std::string_view, kRampLength> kClassicMissingDark{
    "#4d4d4d", "#4c4c4d", "#4b4c4d", "#4b4b4c", "#494a4c", "#46474a", "#46474a",
    "#46474b", "#47484b", "#47484b", "#47484b", "#48494b", "#48494b"};
constexpr std::array<std::string_view, kRampLength> kClassicDone{
    "#bfc6f3", "#a4aae7", "#898edd", "#7176d3", "#686bcf", "#1a3cb7", "#0f43b8",
    "#1155bf", "#1267c7", "#117acd", "#128ed6", "#1aafe3", "#2dd3f1"};
constexpr std::array<std::string_view, kRampLength> kClassicStart{
    "#f67566", "#f46a5e", "#f25e56", "#ef514c", "#ea4240", "#bb0205", "#be0205",
    "#c60b09", "#d21913", "#de281b", "#eb3724", "#f1462c", "#f64f30"};
// Held as a value beside the table of texts; classic_palette puts it in where it meets the word
// "bytes". Its alpha is 0 although its colour channels are not.
constexpr Colour kClassicFaintLight{5, 5, 5, 0};

// An exact, case-sensitive search that turns the position into the enumerator, so "radius.part" at
// index 2 gives Size::RadiusPart. This holds only while E counts up from 0 without gaps, in the
// order of the keys.
template <class E, std::size_t N>
std::optional<E> find_key(const std::array<std::string_view, N>& keys, std::string_view key) {
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return std::nullopt;
    return static_cast<E>(it - keys.begin());
}

// Reads the parsed value without testing for failure, so every text passed in must be a valid hex
// colour. That suits the constant tables here, not text from a theme file.
std::array<Colour, kRampLength> ramp_of(const std::array<std::string_view, kRampLength>& texts) {
    std::array<Colour, kRampLength> out{};
    for (std::size_t i = 0; i < kRampLength; ++i) out[i] = *parse_hex_colour(texts[i]);
    return out;
}

Palette classic_palette(bool dark) {
    Palette p;
    // The index serves as table row and Role value at once: row 0 is Role::Window, #f0f0f0 in
    // light and #393939 in dark. A role inserted in the enum needs its row at the same place.
    for (std::size_t i = 0; i < kRoleCount; ++i) {
        const std::string_view text = dark ? kClassicRoles[i].second : kClassicRoles[i].first;
        // The marker has to be tested before parsing, because it is no hex colour and the parse
        // result is used unchecked.
        p.roles[i] = text == "bytes" ? kClassicFaintLight : *parse_hex_colour(text);
    }
    p.ramp(Ramp::SegmentsMissing) = ramp_of(dark ? kClassicMissingDark : kClassicMissingLight);
    p.ramp(Ramp::SegmentsDone) = ramp_of(kClassicDone);
    p.ramp(Ramp::SegmentsStart) = ramp_of(kClassicStart);
    // All four flags take the variant's value, not just Flag::Dark: the light variant has every
    // flag off and the dark one every flag on. A new flag follows this until it is set separately.
    p.flags.fill(dark);
    return p;
}

ResolvedTheme make_classic() {
    // Icon mode, icon set and control styles are left at their defaults: coloured icons, no set,
    // and style 0 of every control, which is the first text of each list.
    ResolvedTheme t{
        .id = "classic", .name = "Classic", .light = classic_palette(false), .dark = classic_palette(true)};
    t.sizes.values = kClassicSizes;
    return t;
}

}  // namespace

// The index is not range-checked, so s must be a real enumerator. The returned view points at a
// literal and stays valid.
std::string_view size_key(Size s) {
    return kSizeKeys[static_cast<std::size_t>(s)];
}
std::optional<Size> size_of_key(std::string_view key) {
    return find_key<Size>(kSizeKeys, key);
}
std::string_view control_key(Control c) {
    return kControlKeys[static_cast<std::size_t>(c)];
}
std::optional<Control> control_of_key(std::string_view key) {
    return find_key<Control>(kControlKeys, key);
}
// Gives the list whose positions are the stored style values, so control_styles(c)[value] is the
// way back from a number to its text.
std::span<const std::string_view> control_styles(Control c) {
    return kControlStyles[static_cast<std::size_t>(c)];
}

// Searches only this control's own list: "luna" gives 1 for Control::Header, 2 for Control::Scroll
// and 4 for Control::Check, while "tahoma" gives nothing for Control::Header.
std::optional<std::uint8_t> control_style_of(Control c, std::string_view style) {
    const auto styles = control_styles(c);
    const auto it = std::find(styles.begin(), styles.end(), style);
    if (it == styles.end()) return std::nullopt;
    return static_cast<std::uint8_t>(it - styles.begin());
}

// Both spellings of colour give the same mode. The match is case-sensitive, and an empty or
// unknown text gives nothing, which leaves the choice of a fallback to the caller.
std::optional<IconMode> icon_mode_of(std::string_view text) {
    if (text == "color" || text == "colour") return IconMode::Color;
    if (text == "mono") return IconMode::Mono;
    if (text == "accent") return IconMode::Accent;
    return std::nullopt;
}

const ResolvedTheme& classic_theme() {
    // A function-local static: the first call builds it, even if several threads arrive together,
    // and it does not depend on the order in which other files set up their globals.
    static const ResolvedTheme classic = make_classic();
    return classic;
}

}  // namespace kzo::ui::theme

#pragma once
// The one record every widget draws with: a theme's names, its light and dark variants, 27 sizes, nine
// control styles and its icon choice; and the classic look, the program's own constant and the first of
// the built-in themes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ui/theme/palette.hpp"

namespace kzo::ui::theme {

// In the order of the keys (size_key).
enum class Size : std::uint8_t {
    Radius,
    RadiusButton,
    RadiusPart,
    RadiusCheck,
    RadiusFlyout,
    RadiusMenuItem,
    RadiusToolkit,
    RadiusPopup,
    Border,
    FocusLine,
    ChevronWidth,
    FontDialog,
    FontDialogBold,
    FontCjk,
    FontTitle,
    FontCode,
    FontUi,
    FontUiBold,
    FontSmall,
    FontBody,
    FontHeading,
    ListRow,
    ListHeader,
    TooltipWidth,
    TooltipMarginX,
    TooltipMarginTop,
    TooltipMarginBottom,
};
inline constexpr std::size_t kSizeCount = 27;
// The range a theme text may set a size in, both ends included.
inline constexpr float kMaxSize = 400;

struct ThemeSizes {
    std::array<float, kSizeCount> values{};
    float& operator[](Size s) { return values[static_cast<std::size_t>(s)]; }
    float operator[](Size s) const { return values[static_cast<std::size_t>(s)]; }
    friend bool operator==(const ThemeSizes&, const ThemeSizes&) = default;
};

// In the order of the keys (control_key); each stored value is the index of its style text.
enum class Control : std::uint8_t {
    Header,
    UiFont,
    FieldFocus,
    Scroll,
    Focus,
    Progress,
    Button,
    Check,
    Caption
};
inline constexpr std::size_t kControlCount = 9;

struct ControlStyles {
    std::array<std::uint8_t, kControlCount> values{};  // 0: the classic style of every control
    std::uint8_t& operator[](Control c) { return values[static_cast<std::size_t>(c)]; }
    std::uint8_t operator[](Control c) const { return values[static_cast<std::size_t>(c)]; }
    friend bool operator==(const ControlStyles&, const ControlStyles&) = default;
};

enum class IconMode : std::uint8_t { Color, Mono, Accent };

struct ResolvedTheme {
    std::string id;    // a built-in id or a theme file's stem
    std::string name;  // shown to the user
    Palette light{};
    Palette dark{};
    ThemeSizes sizes{};
    IconMode icons = IconMode::Color;
    std::optional<std::string> icon_set{};
    ControlStyles controls{};
    friend bool operator==(const ResolvedTheme&, const ResolvedTheme&) = default;
};

std::string_view size_key(Size s);
std::optional<Size> size_of_key(std::string_view key);
std::string_view control_key(Control c);
std::optional<Control> control_of_key(std::string_view key);
// The style texts of a control, the classic one first.
std::span<const std::string_view> control_styles(Control c);
// The style's index within its control, or nothing.
std::optional<std::uint8_t> control_style_of(Control c, std::string_view style);
// "color" and "colour", "mono", "accent".
std::optional<IconMode> icon_mode_of(std::string_view text);

// The classic look, built once.
const ResolvedTheme& classic_theme();

}  // namespace kzo::ui::theme

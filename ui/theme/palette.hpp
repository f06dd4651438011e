#pragma once
// One light or dark variant of a theme: three 13-colour ramps, 163 role colours and four flags, each
// named by the key a theme text uses for it, and derive, which fills a whole variant from nine seeds.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/theme/colour_maths.hpp"

namespace kzo::ui::theme {

// In the order of the keys (role_key); the last nine colour the toolkit's own style.
enum class Role : std::uint8_t {
    Window,
    Text,
    TextDisabled,
    TextMuted,
    Link,
    Error,
    ErrorStrong,
    Warning,
    Success,
    ReachNear,
    ReachMedium,
    ReachFar,
    FlagEdge,
    Accent,
    FocusRing,
    Selection,
    SelectionText,
    SelectionMuted,
    SelectionInactive,
    SelectionFocus,
    GroupLine,
    EtchShadow,
    EtchLight,
    TabPage,
    Tab,
    TabHot,
    Chevron,
    ChevronDisabled,
    SubtleHot,
    SubtlePressed,
    HighlightHot,
    HighlightPressed,
    Field,
    FieldBorder,
    FieldBottom,
    FieldDisabled,
    FieldDisabledBorder,
    FieldReadonly,
    FieldReadonlyBorder,
    ComboChevron,
    ComboArrowHot,
    ComboArrowPressed,
    Button,
    ButtonHot,
    ButtonPressed,
    ButtonBorder,
    ButtonBottom,
    ButtonText,
    ButtonTextPressed,
    ButtonDefaultBorder,
    ButtonDefaultBottom,
    ButtonDisabled,
    ButtonDisabledBorder,
    ButtonAccent,
    ButtonAccentHot,
    ButtonAccentPressed,
    ButtonAccentBottom,
    ButtonAccentText,
    ButtonAccentTextPressed,
    ButtonGlow,
    Gloss,
    Check,
    CheckHot,
    CheckPressed,
    CheckBorder,
    CheckBorderHot,
    CheckBorderPressed,
    CheckBorderDisabled,
    CheckOn,
    CheckOnHot,
    CheckOnPressed,
    CheckOnDisabled,
    CheckMark,
    ProgressTrack,
    ProgressBar,
    MeterTrack,
    MeterEdge,
    MeterFill,
    List,
    ListFrame,
    Grid,
    ListGrid,
    Header,
    HeaderLine,
    HeaderSep,
    TableLine,
    HeaderSorted,
    HeaderSortArrow,
    RowPressed,
    ChipWeb,
    ChipTorrent,
    ChipText,
    ListDragGhost,
    ListMarquee,
    ListMarqueeBorder,
    ScrollTrack,
    ScrollCorner,
    ScrollThumb,
    ScrollThumbHot,
    ScrollThumbPressed,
    ScrollEdge,
    ScrollGlyph,
    Menubar,
    MenubarBottom,
    MenubarLine,
    MenubarHot,
    MenubarOpen,
    Menu,
    MenuItem,
    MenuHot,
    MenuBorder,
    MenuSep,
    MenuText,
    MenuGlyph,
    MenuTextDisabled,
    ToolbarLine,
    ToolbarLineLight,
    ToolbarHot,
    ToolbarHotFaint,
    ToolbarPressed,
    ToolbarHotEdge,
    ToolbarHotBorder,
    ToolbarSplitShadow,
    ToolbarSplitLight,
    ToolbarTextDisabled,
    ToolbarArrow,
    IconDisabled,
    IconDisabledEnd,
    Tree,
    TreeLines,
    TreeExpander,
    TreeFrame,
    ProgressStatus,
    ProgressConnections,
    ProgressLabelDisabled,
    SegmentsBorder,
    SegmentsCorner,
    PiecesHave,
    PiecesPartial,
    PiecesMissing,
    Caption,
    CaptionText,
    CaptionTextInactive,
    CaptionHot,
    CaptionPressed,
    CaptionButton,
    CaptionClose,
    CaptionCloseText,
    CaptionInactive,
    CaptionButtonInactive,
    CaptionCloseInactive,
    CaptionGlyphInactive,
    CaptionEdgeInactive,
    DropTargetEdge,
    ToolkitPanel,
    ToolkitWindow,
    ToolkitWindowBorder,
    ToolkitText,
    ToolkitSelectionText,
    ToolkitExtreme,
    ToolkitFaint,
    ToolkitWidget,
    ToolkitWidgetBorder,
};
inline constexpr std::size_t kRoleCount = static_cast<std::size_t>(Role::ToolkitWidgetBorder) + 1;

enum class Ramp : std::uint8_t { SegmentsMissing, SegmentsDone, SegmentsStart };
inline constexpr std::size_t kRampCount = 3;
inline constexpr std::size_t kRampLength = 13;

enum class Flag : std::uint8_t { Dark, FocusLineStraight, AccessKeysAlways, TreeChevrons };
inline constexpr std::size_t kFlagCount = 4;

struct Palette {
    std::array<std::array<Colour, kRampLength>, kRampCount> ramps{};
    std::array<Colour, kRoleCount> roles{};
    std::array<bool, kFlagCount> flags{};

    Colour& operator[](Role r) { return roles[static_cast<std::size_t>(r)]; }
    Colour operator[](Role r) const { return roles[static_cast<std::size_t>(r)]; }
    std::array<Colour, kRampLength>& ramp(Ramp r) { return ramps[static_cast<std::size_t>(r)]; }
    const std::array<Colour, kRampLength>& ramp(Ramp r) const { return ramps[static_cast<std::size_t>(r)]; }
    bool& flag(Flag f) { return flags[static_cast<std::size_t>(f)]; }
    bool flag(Flag f) const { return flags[static_cast<std::size_t>(f)]; }
    friend bool operator==(const Palette&, const Palette&) = default;
};

// The theme keys, matched exactly ("window", "toolkit.panel", "segments.done", "dark").
std::string_view role_key(Role r);
std::optional<Role> role_of_key(std::string_view key);
std::string_view ramp_key(Ramp r);
std::optional<Ramp> ramp_of_key(std::string_view key);
std::string_view flag_key(Flag f);
std::optional<Flag> flag_of_key(std::string_view key);

// The seeds of one variant, in the order of their keys.
struct Seeds {
    Colour background{}, surface{}, header{}, text{}, accent{};
    std::optional<Colour> selection{};  // absent: the derived accent
    Colour error{}, warning{}, success{};
};
inline constexpr std::array<std::string_view, 9> kSeedKeys{
    "background", "surface", "header", "text", "accent", "selection", "error", "warning", "success"};
// Sets the seed of that key; false for a key that names no seed.
bool set_seed(Seeds& seeds, std::string_view key, Colour c);

// The seeds a palette stands on: background from "window", surface from "field", the rest from the roles
// of their own names.
Seeds seeds_of(const Palette& p);
// A whole variant from its seeds; dark when the background's relative luminance is below 0.18.
Palette derive(const Seeds& seeds);

}  // namespace kzo::ui::theme

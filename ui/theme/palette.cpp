/*
 * Expands a handful of seed colours into a full palette, and maps roles, ramps and flags to their
 * text keys and back. derive first calls start, which works out shared values such as the adjusted
 * accent, muted text and scroll track, then passes them to one function per area of the interface.
 * Those functions read only the shared values and write separate roles, so their order does not
 * matter. The key tables are indexed by enum value and must stay in step with the enums.
 */
#include "ui/theme/palette.hpp"

#include <algorithm>

namespace kzo::ui::theme {
namespace {

// Entry i is the key of the Role whose value is i. A new role needs its key at the same position;
// an entry out of place shifts the meaning of those after it, in both directions of the lookup.
constexpr std::array<std::string_view, kRoleCount> kRoleKeys{
    "window",
    "text",
    "text.disabled",
    "text.muted",
    "link",
    "error",
    "error.strong",
    "warning",
    "success",
    "reach.near",
    "reach.medium",
    "reach.far",
    "flag.edge",
    "accent",
    "focus.ring",
    "selection",
    "selection.text",
    "selection.muted",
    "selection.inactive",
    "selection.focus",
    "group.line",
    "etch.shadow",
    "etch.light",
    "tab.page",
    "tab",
    "tab.hot",
    "chevron",
    "chevron.disabled",
    "subtle.hot",
    "subtle.pressed",
    "highlight.hot",
    "highlight.pressed",
    "field",
    "field.border",
    "field.bottom",
    "field.disabled",
    "field.disabled.border",
    "field.readonly",
    "field.readonly.border",
    "combo.chevron",
    "combo.arrow.hot",
    "combo.arrow.pressed",
    "button",
    "button.hot",
    "button.pressed",
    "button.border",
    "button.bottom",
    "button.text",
    "button.text.pressed",
    "button.default.border",
    "button.default.bottom",
    "button.disabled",
    "button.disabled.border",
    "button.accent",
    "button.accent.hot",
    "button.accent.pressed",
    "button.accent.bottom",
    "button.accent.text",
    "button.accent.text.pressed",
    "button.glow",
    "gloss",
    "check",
    "check.hot",
    "check.pressed",
    "check.border",
    "check.border.hot",
    "check.border.pressed",
    "check.border.disabled",
    "check.on",
    "check.on.hot",
    "check.on.pressed",
    "check.on.disabled",
    "check.mark",
    "progress.track",
    "progress.bar",
    "meter.track",
    "meter.edge",
    "meter.fill",
    "list",
    "list.frame",
    "grid",
    "list.grid",
    "header",
    "header.line",
    "header.sep",
    "table.line",
    "header.sorted",
    "header.sort-arrow",
    "row.pressed",
    "chip.web",
    "chip.torrent",
    "chip.text",
    "list.drag-ghost",
    "list.marquee",
    "list.marquee.border",
    "scroll.track",
    "scroll.corner",
    "scroll.thumb",
    "scroll.thumb.hot",
    "scroll.thumb.pressed",
    "scroll.edge",
    "scroll.glyph",
    "menubar",
    "menubar.bottom",
    "menubar.line",
    "menubar.hot",
    "menubar.open",
    "menu",
    "menu.item",
    "menu.hot",
    "menu.border",
    "menu.sep",
    "menu.text",
    "menu.glyph",
    "menu.text.disabled",
    "toolbar.line",
    "toolbar.line.light",
    "toolbar.hot",
    "toolbar.hot.faint",
    "toolbar.pressed",
    "toolbar.hot.edge",
    "toolbar.hot.border",
    "toolbar.split.shadow",
    "toolbar.split.light",
    "toolbar.text.disabled",
    "toolbar.arrow",
    "icon.disabled",
    "icon.disabled.end",
    "tree",
    "tree.lines",
    "tree.expander",
    "tree.frame",
    "progress.status",
    "progress.connections",
    "progress.label.disabled",
    "segments.border",
    "segments.corner",
    "pieces.have",
    "pieces.partial",
    "pieces.missing",
    "caption",
    "caption.text",
    "caption.text.inactive",
    "caption.hot",
    "caption.pressed",
    "caption.button",
    "caption.close",
    "caption.close.text",
    "caption.inactive",
    "caption.button.inactive",
    "caption.close.inactive",
    "caption.glyph.inactive",
    "caption.edge.inactive",
    "drop-target.edge",
    "toolkit.panel",
    "toolkit.window",
    "toolkit.window.border",
    "toolkit.text",
    "toolkit.selection.text",
    "toolkit.extreme",
    "toolkit.faint",
    "toolkit.widget",
    "toolkit.widget.border",
};
// Indexed by Ramp in the same way.
constexpr std::array<std::string_view, kRampCount> kRampKeys{"segments.missing", "segments.done",
                                                             "segments.start"};
// Indexed by Flag in the same way.
constexpr std::array<std::string_view, kFlagCount> kFlagKeys{"dark", "focus-line-straight",
                                                             "access-keys-always", "tree-chevrons"};

// Exact, case-sensitive linear search whose position is the enum value: "link" is found at index 4
// of the role keys and becomes the Role with value 4. An unknown key gives none, so callers can
// tell it from the first entry.
template <class E, std::size_t N>
std::optional<E> find_key(const std::array<std::string_view, N>& keys, std::string_view key) {
    const auto it = std::find(keys.begin(), keys.end(), key);
    if (it == keys.end()) return std::nullopt;
    return static_cast<E>(it - keys.begin());
}

// A variant's seeds with the values derive works from (light / dark where they differ).
struct Derivation {
    Seeds s{};
    bool dark = false;
    // Values used by more than one role are computed once here, so that, for example, a hovered
    // button and a hovered check box share one colour.
    Colour a{}, sel{}, button{}, muted{}, disabled{}, track{}, thumb{}, field_line{}, hot{}, pressed{};
};

// t is how far x moves toward y: small values keep x nearly unchanged.
Colour mix(Colour x, Colour y, float t) {
    return mix_colours(x, y, t);
}
// Gives x, adjusted where needed to reach the contrast ratio r against bg. The result holds for
// that background only, so bg must be the surface the colour is drawn on.
Colour readable(Colour x, Colour bg, float r) {
    return ensure_contrast(x, bg, r);
}

// Later members build on earlier ones: the selection falls back on a, the thumb is measured
// against the track, and hot and pressed are shifts of a. Keep that order when changing this.
Derivation start(const Seeds& s) {
    // Light or dark is decided by the background's luminance alone. With the usual sRGB formula a
    // grey of 0x70 (about 0.16) counts as dark and one of 0x80 (about 0.22) as light.
    Derivation d{.s = s, .dark = relative_luminance(s.background) < 0.18f};
    d.a = readable(s.accent, s.background, 3);
    // A selection seed is used exactly as given; only the fallback is the contrast-adjusted
    // accent.
    d.sel = s.selection.value_or(d.a);
    // A dark button is the background lifted slightly toward the text; a light one is the surface
    // lowered slightly toward the background.
    d.button = d.dark ? mix(s.background, s.text, 0.06f) : mix(s.surface, s.background, 0.15f);
    // The text is faded toward the background first and its contrast restored after, so a
    // low-contrast pair of seeds still gives muted text at 4.5:1.
    d.muted = readable(mix(s.text, s.background, 0.3f), s.background, 4.5f);
    // Disabled text is faded further and held to a lower ratio, which keeps it visibly weaker than
    // muted text.
    d.disabled = readable(mix(s.text, s.background, 0.55f), s.background, 2.5f);
    d.track = mix(s.background, s.surface, 0.5f);
    d.thumb = readable(mix(d.track, s.text, 0.45f), d.track, 3);
    d.field_line = readable(mix(s.surface, s.text, 0.4f), s.surface, 3);
    // Feedback grows lighter on dark themes and darker on light ones, and pressed moves twice as
    // far as hot.
    d.hot = shift_lightness(d.a, d.dark ? 0.03f : -0.036f);
    d.pressed = shift_lightness(d.a, d.dark ? 0.06f : -0.072f);
    return d;
}

// Fills three ramps step by step. Missing starts near the surface and moves toward the text; done
// and start begin lighter than their base colour and darken with each step. At k = 2 the amounts
// are 0.052, +0.084 and +0.056.
void derive_ramps(const Derivation& d, Palette& p) {
    for (std::size_t k = 0; k < kRampLength; ++k) {
        const float f = static_cast<float>(k);
        p.ramp(Ramp::SegmentsMissing)[k] = mix(d.s.surface, d.s.text, 0.04f + 0.006f * f);
        p.ramp(Ramp::SegmentsDone)[k] = shift_lightness(d.a, 0.12f - 0.018f * f);
        // Works from the error seed itself, not from the contrast-adjusted colour that the Error
        // role gets.
        p.ramp(Ramp::SegmentsStart)[k] = shift_lightness(d.s.error, 0.08f - 0.012f * f);
    }
}

void derive_window_and_structure(const Derivation& d, Palette& p) {
    const Seeds& s = d.s;
    const Colour bg = s.background;
    p[Role::Window] = bg;
    p[Role::Text] = s.text;
    p[Role::TextDisabled] = d.disabled;
    p[Role::TextMuted] = d.muted;
    // Links are text, so the accent is raised from the 3:1 it has as a fill to 4.5:1.
    p[Role::Link] = readable(d.a, bg, 4.5f);
    // The strong error and the far reach colour follow the error colour; the reach roles below
    // pair with warning and success likewise.
    p[Role::Error] = p[Role::ErrorStrong] = p[Role::ReachFar] = readable(s.error, bg, 4.5f);
    p[Role::Warning] = p[Role::ReachMedium] = readable(s.warning, bg, 4.5f);
    p[Role::Success] = p[Role::ReachNear] = readable(s.success, bg, 4.5f);
    // Translucent black in both variants, so it darkens whatever lies beneath it and does not
    // depend on the seeds.
    p[Role::FlagEdge] = Colour{0, 0, 0, 0x28};
    p[Role::Accent] = d.a;
    p[Role::FocusRing] = mix(bg, s.text, 0.85f);
    p[Role::Selection] = d.sel;
    // The ink is chosen from the selection fill and not from the text seed, because a theme may
    // give a selection colour unrelated to its text.
    p[Role::SelectionText] = ink_for(d.sel);
    p[Role::SelectionMuted] = mix(ink_for(d.sel), d.sel, 0.2f);
    p[Role::SelectionInactive] = mix(s.surface, s.text, 0.14f);
    // Drawn on the selection, so its contrast is measured against that fill and not against the
    // window.
    p[Role::SelectionFocus] = readable(s.warning, d.sel, 3);
    p[Role::GroupLine] = mix(bg, s.text, 0.16f);
    p[Role::EtchShadow] = mix(bg, s.text, 0.3f);
    // In dark the light edge comes from a small step toward the text, as a strong mix with white
    // would glare there.
    p[Role::EtchLight] = d.dark ? mix(bg, s.text, 0.08f) : mix(bg, kWhite, 0.8f);
    p[Role::TabPage] = d.track;
    p[Role::Tab] = mix(bg, s.text, 0.03f);
    p[Role::TabHot] = mix(bg, s.surface, 0.8f);
    p[Role::Chevron] = d.muted;
    p[Role::ChevronDisabled] = d.disabled;
    p[Role::SubtleHot] = mix(bg, s.text, 0.06f);
    p[Role::SubtlePressed] = mix(bg, s.text, 0.11f);
    p[Role::HighlightHot] = mix(s.surface, d.a, 0.14f);
    p[Role::HighlightPressed] = mix(s.surface, d.a, 0.26f);
}

void derive_fields_and_buttons(const Derivation& d, Palette& p) {
    const Seeds& s = d.s;
    const Colour b = d.button;
    p[Role::Field] = s.surface;
    p[Role::FieldBorder] = mix(s.surface, s.text, d.dark ? 0.16f : 0.14f);
    p[Role::FieldBottom] = d.field_line;
    p[Role::FieldDisabled] = d.track;
    p[Role::FieldDisabledBorder] = mix(d.track, s.text, 0.08f);
    p[Role::FieldReadonly] = mix(s.background, s.surface, 0.3f);
    // Repeats the read-only fill's mix as its start, so the border stays a step from that fill;
    // change the two 0.3 values together.
    p[Role::FieldReadonlyBorder] = mix(mix(s.background, s.surface, 0.3f), s.text, 0.1f);
    p[Role::ComboChevron] = d.muted;
    p[Role::ComboArrowHot] = mix(s.surface, s.text, 0.06f);
    p[Role::ComboArrowPressed] = mix(s.surface, s.text, 0.11f);
    p[Role::Button] = b;
    p[Role::ButtonHot] = mix(b, s.text, 0.05f);
    p[Role::ButtonPressed] = mix(b, s.text, d.dark ? -0.02f : 0.03f);
    p[Role::ButtonBorder] = mix(b, s.text, 0.16f);
    // The bottom edge is stronger than the other borders (0.24 against 0.16), which gives the
    // button its slight depth.
    p[Role::ButtonBottom] = mix(b, s.text, 0.24f);
    p[Role::ButtonText] = s.text;
    p[Role::ButtonTextPressed] = mix(s.text, b, 0.3f);
    p[Role::ButtonDefaultBorder] = d.a;
    p[Role::ButtonDefaultBottom] = d.pressed;
    p[Role::ButtonDisabled] = mix(s.background, b, 0.5f);
    // Starts from the same halfway colour as the disabled fill above, so both must change
    // together.
    p[Role::ButtonDisabledBorder] = mix(mix(s.background, b, 0.5f), s.text, 0.08f);
    p[Role::ButtonAccent] = d.a;
    p[Role::ButtonAccentHot] = d.hot;
    p[Role::ButtonAccentPressed] = d.pressed;
    // Darkens in both variants, unlike the pressed shade, which lightens in dark.
    p[Role::ButtonAccentBottom] = shift_lightness(d.a, -0.08f);
    p[Role::ButtonAccentText] = ink_for(d.a);
    // The ink fades 15% toward the pressed fill, so the label dims with the button.
    p[Role::ButtonAccentTextPressed] = mix(ink_for(d.a), d.pressed, 0.15f);
    // A derived palette has no button glow; the role is still written so that it holds a definite
    // colour.
    p[Role::ButtonGlow] = kTransparent;
    p[Role::Gloss] = kWhite;
}

void derive_checks_and_meters(const Derivation& d, Palette& p) {
    const Seeds& s = d.s;
    p[Role::Check] = mix(s.surface, s.text, 0.03f);
    p[Role::CheckHot] = mix(s.surface, s.text, 0.08f);
    p[Role::CheckPressed] = mix(s.surface, s.text, 0.13f);
    // Box outlines reuse the field line, which has at least 3:1 against the surface, so an empty
    // box can be made out.
    p[Role::CheckBorder] = p[Role::CheckBorderHot] = d.field_line;
    p[Role::CheckBorderPressed] = mix(d.field_line, s.surface, 0.3f);
    p[Role::CheckBorderDisabled] = d.disabled;
    p[Role::CheckOn] = d.a;
    p[Role::CheckOnHot] = d.hot;
    p[Role::CheckOnPressed] = d.pressed;
    p[Role::CheckOnDisabled] = d.disabled;
    // Chosen for the accent, which is also the fill of a box that is on.
    p[Role::CheckMark] = ink_for(d.a);
    p[Role::ProgressTrack] = mix(s.background, s.text, 0.4f);
    p[Role::ProgressBar] = d.a;
    p[Role::MeterTrack] = mix(s.background, s.surface, 0.6f);
    p[Role::MeterEdge] = mix(s.surface, s.text, d.dark ? 0.16f : 0.14f);
    // Measured against the surface, where the window's success text is measured against the
    // background, so the two greens can differ.
    p[Role::MeterFill] = readable(s.success, s.surface, 3);
}

void derive_lists_and_scroll(const Derivation& d, Palette& p) {
    const Seeds& s = d.s;
    p[Role::List] = s.surface;
    p[Role::ListFrame] = mix(s.surface, s.text, 0.24f);
    p[Role::Grid] = mix(s.surface, s.text, 0.06f);
    p[Role::ListGrid] = mix(s.surface, s.text, 0.07f);
    p[Role::Header] = s.header;
    p[Role::HeaderLine] = mix(s.header, s.text, 0.1f);
    p[Role::HeaderSep] = mix(s.header, s.text, 0.14f);
    p[Role::TableLine] = mix(s.surface, s.text, 0.12f);
    p[Role::HeaderSorted] = mix(s.header, s.text, 0.05f);
    p[Role::HeaderSortArrow] = d.muted;
    p[Role::RowPressed] = mix(s.surface, s.text, 0.12f);
    // The chip's text is white in every theme, so the success colour is adjusted against white and
    // not against the list.
    p[Role::ChipWeb] = readable(s.success, kWhite, 3);
    // Fixed, so this chip looks the same whatever the seeds are.
    p[Role::ChipTorrent] = Colour::opaque(0x7e, 0x4f, 0xd0);
    p[Role::ChipText] = kWhite;
    // An alpha of 160 out of 255 leaves the dragged row about 63% opaque, with the list showing
    // through.
    p[Role::ListDragGhost] = with_alpha(mix(s.surface, s.text, 0.4f), 160);
    // 64 out of 255 is about a quarter opaque, so rows under the marquee stay legible; its border
    // is the solid accent.
    p[Role::ListMarquee] = with_alpha(d.a, 64);
    p[Role::ListMarqueeBorder] = d.a;
    p[Role::ScrollTrack] = p[Role::ScrollCorner] = d.track;
    p[Role::ScrollThumb] = d.thumb;
    // Hover and pressed move the thumb toward the text by 0.2 and 0.4, so contrast with the track
    // grows during use in both variants.
    p[Role::ScrollThumbHot] = mix(d.thumb, s.text, 0.2f);
    p[Role::ScrollThumbPressed] = mix(d.thumb, s.text, 0.4f);
    p[Role::ScrollEdge] = mix(d.thumb, s.text, 0.25f);
    p[Role::ScrollGlyph] = s.text;
}

void derive_menus_and_toolbar(const Derivation& d, Palette& p) {
    const Seeds& s = d.s;
    const Colour bg = s.background;
    // The bar and its bottom share the header colour, which makes a flat bar.
    p[Role::Menubar] = p[Role::MenubarBottom] = s.header;
    p[Role::MenubarLine] = mix(s.header, s.text, 0.08f);
    p[Role::MenubarHot] = mix(s.header, s.text, 0.07f);
    p[Role::MenubarOpen] = mix(s.header, s.text, 0.1f);
    p[Role::Menu] = p[Role::MenuItem] = s.surface;
    p[Role::MenuHot] = mix(s.surface, s.text, 0.07f);
    p[Role::MenuBorder] = mix(s.surface, s.text, 0.14f);
    p[Role::MenuSep] = mix(s.surface, s.text, 0.12f);
    p[Role::MenuText] = p[Role::MenuGlyph] = s.text;
    // Recomputed for the menu's surface, because the shared disabled colour was adjusted against
    // the window background.
    p[Role::MenuTextDisabled] = readable(mix(s.text, s.surface, 0.55f), s.surface, 2.5f);
    p[Role::ToolbarLine] = mix(bg, s.text, 0.12f);
    // Equal to the background, so these light lines do not show in a derived palette.
    p[Role::ToolbarLineLight] = p[Role::ToolbarSplitLight] = bg;
    // Toolbar feedback mixes in the accent where menus and the menu bar mix in the text. The
    // shares rise from faint (0.05) through hot (0.12) and pressed (0.22) to the edge (0.3).
    p[Role::ToolbarHot] = mix(bg, d.a, 0.12f);
    p[Role::ToolbarHotFaint] = mix(bg, d.a, 0.05f);
    p[Role::ToolbarPressed] = mix(bg, d.a, 0.22f);
    p[Role::ToolbarHotEdge] = p[Role::ToolbarHotBorder] = mix(bg, d.a, 0.3f);
    p[Role::ToolbarSplitShadow] = mix(bg, s.text, 0.2f);
    p[Role::ToolbarTextDisabled] = d.disabled;
    p[Role::ToolbarArrow] = d.muted;
    // Both roles get one colour, so a blend between them comes out flat.
    p[Role::IconDisabled] = p[Role::IconDisabledEnd] = d.disabled;
    p[Role::Tree] = s.surface;
    p[Role::TreeLines] = mix(s.surface, s.text, 0.35f);
    p[Role::TreeExpander] = s.text;
    p[Role::TreeFrame] = mix(bg, s.text, 0.16f);
}

void derive_progress_caption_toolkit(const Derivation& d, Palette& p) {
    const Seeds& s = d.s;
    p[Role::ProgressStatus] = s.text;
    p[Role::ProgressConnections] = kTransparent;
    p[Role::ProgressLabelDisabled] = d.disabled;
    p[Role::SegmentsBorder] = mix(s.surface, s.text, 0.4f);
    p[Role::SegmentsCorner] = mix(s.surface, s.text, 0.25f);
    p[Role::PiecesHave] = readable(s.success, s.surface, 3);
    // Mixed from the success seed without a contrast step and more than halfway to the surface, so
    // partial pieces look weaker than complete ones.
    p[Role::PiecesPartial] = mix(s.success, s.surface, 0.55f);
    p[Role::PiecesMissing] = mix(s.surface, s.text, 0.12f);
    p[Role::Caption] = s.header;
    p[Role::CaptionText] = s.text;
    p[Role::CaptionTextInactive] = mix(s.text, s.header, 0.45f);
    // These two are thin veils of the text colour, 16 and 10 out of 255, so they work over the
    // caption in light and dark alike; pressed is the fainter one.
    p[Role::CaptionHot] = with_alpha(s.text, 16);
    p[Role::CaptionPressed] = with_alpha(s.text, 10);
    p[Role::CaptionButton] = kTransparent;
    // A fixed red with white text, independent of the error seed.
    p[Role::CaptionClose] = Colour::opaque(0xc4, 0x2b, 0x1c);
    p[Role::CaptionCloseText] = kWhite;
    // Transparent inactive roles mean that a derived palette supplies no separate colours for
    // these parts of an inactive caption.
    for (Role r : {Role::CaptionInactive, Role::CaptionButtonInactive, Role::CaptionCloseInactive,
                   Role::CaptionGlyphInactive, Role::CaptionEdgeInactive})
        p[r] = kTransparent;
    p[Role::DropTargetEdge] = mix(s.background, s.text, 0.4f);
    p[Role::ToolkitPanel] = s.background;
    p[Role::ToolkitWindow] = p[Role::ToolkitExtreme] = s.surface;
    p[Role::ToolkitWindowBorder] = mix(s.surface, s.text, 0.14f);
    p[Role::ToolkitText] = s.text;
    // Must use the same fill as SelectionText, so toolkit widgets and the program's own lists show
    // selected text alike.
    p[Role::ToolkitSelectionText] = ink_for(d.sel);
    p[Role::ToolkitFaint] = mix(s.surface, s.text, 0.03f);
    p[Role::ToolkitWidget] = mix(s.surface, s.text, 0.06f);
    p[Role::ToolkitWidgetBorder] = mix(s.surface, s.text, 0.24f);
}

}  // namespace

// r must be a real role below kRoleCount, as the index is not checked. The view points at static
// text and stays valid.
std::string_view role_key(Role r) {
    return kRoleKeys[static_cast<std::size_t>(r)];
}
std::optional<Role> role_of_key(std::string_view key) {
    return find_key<Role>(kRoleKeys, key);
}
std::string_view ramp_key(Ramp r) {
    return kRampKeys[static_cast<std::size_t>(r)];
}
std::optional<Ramp> ramp_of_key(std::string_view key) {
    return find_key<Ramp>(kRampKeys, key);
}
std::string_view flag_key(Flag f) {
    return kFlagKeys[static_cast<std::size_t>(f)];
}
std::optional<Flag> flag_of_key(std::string_view key) {
    return find_key<Flag>(kFlagKeys, key);
}

// Sets one seed by its key and returns false, with the seeds untouched, for an unknown key. The
// slots follow the order of kSeedKeys, so a new seed needs an entry at the same position in both.
bool set_seed(Seeds& seeds, std::string_view key, Colour c) {
    Colour* const slots[] = {&seeds.background, &seeds.surface, &seeds.header,  &seeds.text,   &seeds.accent,
                             nullptr,           &seeds.error,   &seeds.warning, &seeds.success};
    const auto it = std::find(kSeedKeys.begin(), kSeedKeys.end(), key);
    if (it == kSeedKeys.end()) return false;
    // The null slot stands for the selection, which is an optional and so has no plain Colour to
    // point at; it is assigned by name below.
    Colour* slot = slots[it - kSeedKeys.begin()];
    if (slot)
        *slot = c;
    else
        seeds.selection = c;
    return true;
}

// Reads seeds back from a finished palette. The result need not equal the seeds it was derived
// from, since accent, error, warning and success were adjusted for contrast. The selection is
// always filled in, so deriving again no longer falls back on the accent.
Seeds seeds_of(const Palette& p) {
    return {.background = p[Role::Window],
            .surface = p[Role::Field],
            .header = p[Role::Header],
            .text = p[Role::Text],
            .accent = p[Role::Accent],
            .selection = p[Role::Selection],
            .error = p[Role::Error],
            .warning = p[Role::Warning],
            .success = p[Role::Success]};
}

Palette derive(const Seeds& seeds) {
    const Derivation d = start(seeds);
    Palette p;
    derive_ramps(d, p);
    derive_window_and_structure(d, p);
    derive_fields_and_buttons(d, p);
    derive_checks_and_meters(d, p);
    derive_lists_and_scroll(d, p);
    derive_menus_and_toolbar(d, p);
    derive_progress_caption_toolkit(d, p);
    // Dark themes also get tree chevrons. The other flags keep the value a new Palette has.
    p.flag(Flag::Dark) = p.flag(Flag::TreeChevrons) = d.dark;
    return p;
}

}  // namespace kzo::ui::theme

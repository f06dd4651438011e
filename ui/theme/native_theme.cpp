/*
 * Turns a reading of the desktop's look into a complete theme and installs it. The look comes from
 * the watcher's slot, then the environment overrides are applied, then build_native_theme picks
 * one of three bases: the desktop's contrast colours, the built-in contrast theme, or the classic
 * theme tinted with the accent. The look used is kept under a mutex for later comparison. Only the
 * first process-wide read may block; later ones take whatever the slot holds.
 */
#include "ui/theme/native_theme.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

#include "platform/files/known_folders.hpp"
#include "platform/text/text.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::theme {

namespace {

constexpr Colour kWhite = Colour::opaque(255, 255, 255);
constexpr Colour kBlack = Colour::opaque(0, 0, 0);

// Rounds first and clamps after, so results outside the byte range saturate instead of wrapping:
// 260.4 gives 255 and -3 gives 0.
std::uint8_t channel(float v) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// Per channel, rounded: c + f × (x − c).
Colour toward(Colour c, Colour x, float f) {
    auto one = [f](std::uint8_t a, std::uint8_t b) {
        return channel(static_cast<float>(a) + f * (static_cast<float>(b) - static_cast<float>(a)));
    };
    return Colour::opaque(one(c.r, x.r), one(c.g, x.g), one(c.b, x.b));
}

Colour scaled(Colour c, float f) {
    auto one = [f](std::uint8_t a) { return channel(static_cast<float>(a) * f); };
    return Colour::opaque(one(c.r), one(c.g), one(c.b));
}

// The text that reads better on c: white when it has the higher contrast, else black.
Colour text_on(Colour c) {
    return contrast_ratio(kWhite, c) > contrast_ratio(kBlack, c) ? kWhite : kBlack;
}

// The accent's strong fill: the accent itself in light; in dark, darkened unless no text then reads on it.
Colour strong_fill(Colour a, bool dark) {
    if (!dark) return a;
    const Colour d = mix_colours(a, kBlack, 0.45f);
    // 4.5 is the usual WCAG minimum for body text; the better of black and white has to reach it
    // on the darkened fill.
    const bool readable = std::max(contrast_ratio(kBlack, d), contrast_ratio(kWhite, d)) >= 4.5f;
    return readable ? d : a;
}

struct LookStore {
    std::mutex mutex;
    std::optional<SystemLook> last;
};
LookStore& look_store() {
    static auto* store = new LookStore();  // read from any thread until the process ends
    return *store;
}

// Copies a base theme for everything outside the palettes, then replaces both palettes with one
// derived from the desktop's contrast colours. Without the built-in theme the classic one is the
// base.
ResolvedTheme high_contrast_from(const SystemLook& look) {
    const ThemePtr base = find_builtin_theme("high-contrast");
    ResolvedTheme theme = base ? *base : classic_theme();
    Seeds seeds;
    seeds.background = look.hc_window;
    seeds.surface = look.hc_window;
    seeds.header = look.hc_window;
    seeds.text = look.hc_window_text;
    seeds.accent = look.hc_highlight;
    seeds.selection = look.hc_highlight;
    // The three status colours share the window text colour, which the desktop already pairs with
    // the window background.
    seeds.error = look.hc_window_text;
    seeds.warning = look.hc_window_text;
    seeds.success = look.hc_window_text;
    Palette p = derive(seeds);
    // The desktop's own contrast colours where it names them.
    p[Role::Selection] = look.hc_highlight;
    // These assignments must follow derive, which fills the same roles with computed colours;
    // derive would pick its own ink for the selection, for example.
    p[Role::SelectionText] = look.hc_highlight_text;
    p[Role::Link] = look.hc_hot_light;
    p[Role::TextDisabled] = look.hc_gray_text;
    // Both variants are the same, so switching between light and dark changes no colour here.
    theme.light = p;
    theme.dark = p;
    return theme;
}

}  // namespace

SystemLook wait_system_look(const SystemLookSlot& slot, std::chrono::milliseconds limit) {
    SystemLookSlot::Snapshot now = slot.read();
    // A zero limit makes this a plain read that never blocks, which the later process-wide calls
    // rely on.
    if (!now.look && limit.count() > 0) now = slot.wait_after(0, limit);
    return now.look.value_or(SystemLook{});
}

SystemLook wait_system_look() {
    // Process-wide: the system's look is asked once for the process.
    static std::atomic<bool> asked{false};
    // The exchange lets exactly one caller be first, even when threads race. A second caller
    // arriving during the first one's wait does not join it and may get the default look.
    const bool first = !asked.exchange(true);
    if (!first) return wait_system_look(*system_look_slot(), std::chrono::milliseconds(0));
    // A hold for the first wait; the window program's own keeps the watcher running beyond it.
    const std::shared_ptr<SystemLookWatcher> watch = hold_system_look();
    return wait_system_look(*watch->slot(), std::chrono::milliseconds(500));
}

SystemLook with_native_overrides(SystemLook look) {
    if (const std::optional<std::string> accent = platform::env_var("KZO_NATIVE_ACCENT");
        accent && platform::is_valid_utf8(*accent)) {
        // One "#" at most, then six or eight hexadecimal digits.
        std::string_view text = platform::trim_unicode_space(*accent);
        if (text.starts_with('#')) text.remove_prefix(1);
        // The length and digits are checked after one "#" is removed: "#3a7bd5" leaves six digits
        // and passes, "##3a7bd5" leaves seven characters and is ignored. An ignored value keeps
        // the accent that was read.
        const bool digits = (text.size() == 6 || text.size() == 8) && std::ranges::all_of(text, [](char c) {
                                return platform::hex_digit_value(c) >= 0;
                            });
        if (const auto colour = digits ? parse_hex_colour(text) : std::nullopt) set_accent(look, *colour);
    }
    // This can only switch the forced contrast on; other values leave the flag as it came.
    if (platform::env_var("KZO_NATIVE_CONTRAST") == "1") look.contrast_forced = true;
    return look;
}

SystemLook read_native_look() {
    return with_native_overrides(wait_system_look());
}

void tint_palette(Palette& palette, Colour accent, bool dark) {
    const Colour p = palette[Role::Window];
    // The accent's alpha is dropped and its contrast with the window raised to 3:1 first, because
    // the shades below are all built from this adjusted colour.
    const Colour a = ensure_contrast(Colour::opaque(accent.r, accent.g, accent.b), p, 3.0f);
    // Hover lightens in light and darkens in dark: a channel of 55 becomes 55 + 0.1 × 200 = 75 in
    // light, and one of 200 becomes 180 in dark.
    const Colour t = dark ? scaled(a, 0.9f) : toward(a, kWhite, 0.1f);
    const Colour r = scaled(a, dark ? 0.82f : 0.9f);
    const Colour o = dark ? scaled(a, 0.8f) : toward(a, kWhite, 0.2f);
    const Colour s = scaled(a, dark ? 0.88f : 0.75f);
    const Colour g = text_on(a);
    const Colour d = strong_fill(a, dark);
    const Colour pale = dark ? p : kWhite;
    palette[Role::Link] = ensure_contrast(a, p, 4.5f);
    palette[Role::Accent] = a;
    palette[Role::Selection] = d;
    // Judged on the strong fill d, which in dark can differ from the accent, so the button ink g
    // cannot be reused here.
    palette[Role::SelectionText] = contrast_ratio(kBlack, d) > contrast_ratio(kWhite, d) ? kBlack : kWhite;
    palette[Role::HighlightHot] = toward(pale, a, dark ? 0.25f : 0.1f);
    palette[Role::HighlightPressed] = toward(pale, a, 0.2f);
    palette[Role::ButtonDefaultBorder] = a;
    palette[Role::ButtonDefaultBottom] = s;
    palette[Role::ButtonAccent] = a;
    palette[Role::ButtonAccentHot] = t;
    palette[Role::ButtonAccentPressed] = r;
    palette[Role::ButtonAccentBottom] = s;
    palette[Role::ButtonAccentText] = g;
    palette[Role::ButtonAccentTextPressed] = mix_colours(g, r, 0.1f);
    palette[Role::CheckOn] = a;
    palette[Role::CheckOnHot] = t;
    palette[Role::CheckOnPressed] = o;
    palette[Role::CheckMark] = g;
    palette[Role::ProgressBar] = a;
    palette[Role::ListMarquee] = with_alpha(a, 0x40);
    palette[Role::ListMarqueeBorder] = a;
    palette[Role::ToolbarHot] = toward(p, a, dark ? 0.18f : 0.1f);
    palette[Role::ToolbarHotFaint] = toward(p, a, 0.05f);
    palette[Role::ToolbarPressed] = toward(p, a, dark ? 0.12f : 0.2f);
    palette[Role::ToolbarHotEdge] = toward(p, a, dark ? 0.35f : 0.2f);
    // In dark this role keeps the colour the palette came with.
    if (!dark) palette[Role::ToolbarHotBorder] = toward(p, a, 0.2f);
}

ResolvedTheme build_native_theme(const SystemLook& look) {
    ResolvedTheme theme;
    // A real high-contrast mode wins over the forced one, since it brings the desktop's own
    // colours. Neither contrast branch applies the accent tint.
    if (look.high_contrast) {
        theme = high_contrast_from(look);
    } else if (look.contrast_forced) {
        const ThemePtr base = find_builtin_theme("high-contrast");
        theme = base ? *base : classic_theme();
    } else {
        theme = classic_theme();
        for (Palette* p : {&theme.light, &theme.dark})
            (*p)[Role::TextMuted] = ensure_contrast((*p)[Role::TextMuted], (*p)[Role::Window], 4.5f);
        if (look.accent_known) {
            tint_palette(theme.light, look.accent, false);
            // The dark palette starts from a different accent of the look than the light one.
            tint_palette(theme.dark, look.accent_light2, true);
        }
    }
    // Set after the branches, because each of them assigns a whole theme and with it another id
    // and name.
    theme.id = "native";
    theme.name = "Native";
    return theme;
}

std::optional<SystemLook> last_native_look() {
    LookStore& store = look_store();
    std::lock_guard lock(store.mutex);
    return store.last;
}

void install_native_theme() {
    // Read before the lock is taken, as this can wait up to half a second.
    const SystemLook look = read_native_look();
    {
        LookStore& store = look_store();
        std::lock_guard lock(store.mutex);
        store.last = look;
    }
    // Runs after the lock is released, so code that reacts to the new theme can call
    // last_native_look without deadlock and finds the matching look.
    set_current_theme(build_native_theme(look));
}

}  // namespace kzo::ui::theme

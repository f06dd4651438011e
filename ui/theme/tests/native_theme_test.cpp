// The theme "native" from the desktop's look: the accent tints the classic palettes (the dark one from the
// accent's second lighter shade), the desktop's high contrast gives one palette of its own colours for both
// variants, and the two overrides tests use. Also the first wait for a reading and a look read from a GTK
// settings file.

#include "ui/theme/native_theme.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/portal_harness.hpp"
#include "testing/temp_dir.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/theme/builtin_themes.hpp"

namespace kzo::ui::theme {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Within `slack` on each channel.
::testing::AssertionResult near(Colour got, Colour want, int slack) {
    // Alpha is compared like the other channels. With a slack of 2, a wanted 0x78 accepts 0x76 to
    // 0x7a.
    for (auto [g, w] : {std::pair{got.r, want.r}, {got.g, want.g}, {got.b, want.b}, {got.a, want.a}})
        if (std::abs(int(g) - int(w)) > slack)
            return ::testing::AssertionFailure() << got.hex() << " is not " << want.hex();
    return ::testing::AssertionSuccess();
}

// Unsets the variable when the scope ends, including when a fatal assertion returns early from the
// test. It does not put back a value the variable had before. Only the pointer is kept, so the
// name must outlive the object, as a string literal does.
struct EnvScope {
    explicit EnvScope(const char* variable) : name(variable) {}
    ~EnvScope() { ::unsetenv(name); }
    void set(const char* value) const { ::setenv(name, value, 1); }
    const char* name;
};

TEST(NativeTheme, TheClassicAccentGivesTheClassicAccentColours) {
    // The classic look's accent colours are those the native rule makes of #0078D4 on its background.
    SystemLook look;
    // Fills in the shades as well as the accent itself. A look whose accent field was merely
    // assigned would lack the lighter shade the dark palette starts from.
    set_accent(look, Colour::opaque(0x00, 0x78, 0xd4));
    const ResolvedTheme native = build_native_theme(look);
    EXPECT_EQ(native.id, "native");
    EXPECT_EQ(native.name, "Native");
    const Palette& classic = classic_theme().light;
    for (Role r :
         {Role::Accent, Role::Selection, Role::HighlightHot, Role::HighlightPressed,
          Role::ButtonDefaultBorder, Role::ButtonAccent, Role::ButtonAccentHot, Role::ButtonAccentPressed,
          Role::CheckOn, Role::CheckOnHot, Role::CheckOnPressed, Role::ProgressBar})
        EXPECT_TRUE(near(native.light[r], classic[r], 2)) << role_key(r);
    // The marquee is the accent itself at a quarter; the toolbar's hover is the background toward it.
    EXPECT_EQ(native.light[Role::ListMarquee], (Colour{0x00, 0x1e, 0x35, 0x40}));
    // The expected value is a tenth of the way from #F0F0F0 to #0078D4: red 240 * 0.9 = 216 =
    // 0xd8, green 216 + 12 = 228 = 0xe4, blue 216 + 21.2, rounded to 237 = 0xed.
    EXPECT_EQ(native.light[Role::ToolbarHot], Colour::opaque(0xd8, 0xe4, 0xed));
    EXPECT_EQ(native.light[Role::ListMarqueeBorder], native.light[Role::Accent]);
    // The text on the accent is whichever of black and white reads better: black, by a little, here.
    EXPECT_EQ(native.light[Role::ButtonAccentText], Colour::opaque(0, 0, 0));
    // Black has a contrast of about 4.64 with #0078D4 and white about 4.53, so a small change to
    // the luminance formula or to the accent can flip all three of these roles to white.
    EXPECT_EQ(native.light[Role::CheckMark], Colour::opaque(0, 0, 0));
    EXPECT_EQ(native.light[Role::SelectionText], Colour::opaque(0, 0, 0));
    // What the accent does not touch stays classic.
    EXPECT_EQ(native.light[Role::Window], classic[Role::Window]);
    EXPECT_EQ(native.light[Role::Text], classic[Role::Text]);
    EXPECT_EQ(native.dark[Role::Window], classic_theme().dark[Role::Window]);
}

TEST(NativeTheme, AnAccentTintsBothPalettesTheDarkOneFromItsSecondLighterShade) {
    SystemLook look;
    set_accent(look, Colour::opaque(0xc4, 0x2b, 0x1c));
    const ResolvedTheme native = build_native_theme(look);
    const Colour dark_bg = native.dark[Role::Window];
    EXPECT_EQ(native.light[Role::Accent], Colour::opaque(0xc4, 0x2b, 0x1c));
    EXPECT_EQ(native.light[Role::ProgressBar], Colour::opaque(0xc4, 0x2b, 0x1c));
    // The shade is itself adjusted until it has a contrast of 3 with the dark window colour, so
    // the expectation repeats that step instead of comparing with the raw shade.
    EXPECT_EQ(native.dark[Role::Accent], ensure_contrast(look.accent_light2, dark_bg, 3.0f));
    // Guards the choice of shade: a palette built from the plain accent could also meet the
    // contrast limits below, and only this line would tell the two apart.
    EXPECT_NE(native.dark[Role::Accent], ensure_contrast(look.accent, dark_bg, 3.0f));
    for (const Palette* p : {&native.light, &native.dark}) {
        const Colour bg = (*p)[Role::Window];
        // The limits are the usual WCAG ones: 3 for graphics and large text, 4.5 for body text.
        // Links and muted text are read as body text, so they have to meet the higher one.
        EXPECT_GE(contrast_ratio((*p)[Role::Accent], bg), 3.0f);
        EXPECT_GE(contrast_ratio((*p)[Role::Link], bg), 4.5f);
        EXPECT_GE(contrast_ratio((*p)[Role::TextMuted], bg), 4.5f);
        // Text on the accent's fills reads.
        EXPECT_GE(contrast_ratio((*p)[Role::SelectionText], (*p)[Role::Selection]), 3.0f);
        EXPECT_GE(contrast_ratio((*p)[Role::ButtonAccentText], (*p)[Role::ButtonAccent]), 3.0f);
        // The marquee is see-through in both palettes. Its colour channels are scaled by the alpha
        // too, which is how #0078D4 becomes 0x1e and 0x35 in the test above: 120 * 64 / 255 is
        // about 30, and 212 * 64 / 255 about 53.
        EXPECT_EQ((*p)[Role::ListMarquee].a, 0x40);
    }
    // The dark palette keeps its own toolbar border.
    EXPECT_EQ(native.dark[Role::ToolbarHotBorder], classic_theme().dark[Role::ToolbarHotBorder]);
    // A pale accent is darkened until it reads on the light background.
    SystemLook pale;
    // This yellow has a contrast of only about 1.2 even with pure white, so the accent cannot pass
    // the check below unless the build changes it.
    set_accent(pale, Colour::opaque(0xff, 0xee, 0x88));
    const ResolvedTheme p = build_native_theme(pale);
    EXPECT_GE(contrast_ratio(p.light[Role::Accent], p.light[Role::Window]), 3.0f);
}

// Muted text is the one colour that may differ from the classic theme when there is no accent: it
// is raised to a contrast of 4.5. The test applies the same step to a copy of the classic theme
// and then compares the whole themes, so a difference in any compared member shows up.
TEST(NativeTheme, NoAccentIsTheClassicLookUnderItsOwnName) {
    const ResolvedTheme native = build_native_theme(SystemLook{});
    ResolvedTheme classic = classic_theme();
    for (Palette* p : {&classic.light, &classic.dark}) {
        EXPECT_GE(contrast_ratio(native.light[Role::TextMuted], native.light[Role::Window]), 4.5f);
        (*p)[Role::TextMuted] = ensure_contrast((*p)[Role::TextMuted], (*p)[Role::Window], 4.5f);
    }
    // The id and name take part in the comparison, so they have to be replaced before it.
    classic.id = "native";
    classic.name = "Native";
    EXPECT_EQ(native, classic);
}

TEST(NativeTheme, HighContrastGivesOnePaletteOfTheDesktopsColours) {
    SystemLook look;
    set_accent(look, Colour::opaque(0xc4, 0x2b, 0x1c));  // high contrast wins over the accent
    // Set directly, not through set_high_contrast(), so that the colours below are this test's own
    // and not those of a built-in theme.
    look.high_contrast = true;
    look.hc_window = Colour::opaque(0, 0, 0);
    look.hc_window_text = Colour::opaque(255, 255, 255);
    look.hc_highlight = Colour::opaque(0x1a, 0xeb, 0xff);
    look.hc_highlight_text = Colour::opaque(0, 0, 0);
    look.hc_hot_light = Colour::opaque(0xff, 0xff, 0x00);
    look.hc_gray_text = Colour::opaque(0x3f, 0xf2, 0x3f);
    const ResolvedTheme native = build_native_theme(look);
    EXPECT_EQ(native.id, "native");
    // A desktop in high contrast supplies a single set of colours, so switching between light and
    // dark must change nothing.
    EXPECT_EQ(native.light, native.dark);
    const Palette& p = native.light;
    EXPECT_EQ(p[Role::Window], look.hc_window);
    EXPECT_EQ(p[Role::Text], look.hc_window_text);
    EXPECT_EQ(p[Role::Selection], look.hc_highlight);
    EXPECT_EQ(p[Role::SelectionText], look.hc_highlight_text);
    EXPECT_EQ(p[Role::Link], look.hc_hot_light);
    EXPECT_EQ(p[Role::TextDisabled], look.hc_gray_text);
    // Only the colours come from the desktop; the sizes are those of the built-in high-contrast
    // theme.
    EXPECT_EQ(native.sizes, find_builtin_theme("high-contrast")->sizes);

    // Forced by the override: the built-in high-contrast palettes as they are.
    SystemLook forced;
    // The forced flag takes another path than high_contrast: the hc_ colours are not used, and
    // light and dark each come from the matching variant of the built-in theme. The theme still
    // goes by the name "Native".
    forced.contrast_forced = true;
    const ResolvedTheme hc = build_native_theme(forced);
    EXPECT_EQ(hc.light, find_builtin_theme("high-contrast")->light);
    EXPECT_EQ(hc.dark, find_builtin_theme("high-contrast")->dark);
    EXPECT_EQ(hc.name, "Native");
}

// The accent may have surrounding spaces, may leave out the #, may use either letter case and may
// carry two alpha digits. Five digits, a doubled #, a colour name or trailing characters leave the
// look without an accent. An empty variable counts as no override.
TEST(NativeTheme, TheOverridesAcceptOnlyAColourAndExactlyOne) {
    const EnvScope accent("KZO_NATIVE_ACCENT"), contrast("KZO_NATIVE_CONTRAST");
    SystemLook want;
    set_accent(want, Colour::opaque(0x00, 0x78, 0xd4));
    struct Case {
        const char* text;
        bool taken;
    } cases[] = {{"#0078D4", true},   {"0078d4ff", true}, {"  #0078d4 ", true}, {"#0078D", false},
                 {"##0078d4", false}, {"blue", false},    {"#0078d4x", false},  {"", false}};
    for (const Case& c : cases) {
        accent.set(c.text);
        // Starts from a fresh look for each case, so an accent taken from an earlier text cannot
        // make a refused one appear known.
        const SystemLook got = with_native_overrides(SystemLook{});
        EXPECT_EQ(got.accent_known, c.taken) << c.text;
        if (c.taken) {
            EXPECT_EQ(got.accent, want.accent) << c.text;
            EXPECT_EQ(got.accent_light2, want.accent_light2) << c.text;
            EXPECT_EQ(got.accent_dark3, want.accent_dark3) << c.text;
            // Ties the first lighter shade to its formula, a lightness shift of 0.08, where the
            // lines above only compare with what set_accent() produces.
            EXPECT_EQ(got.accent_light1, shift_lightness(want.accent, 0.08f)) << c.text;
        }
    }
    ::unsetenv("KZO_NATIVE_ACCENT");
    // The match is exact here: " 1" is refused although the accent override trims its spaces. The
    // first element is spelled std::pair because the list's type is deduced from it.
    for (auto [text, forced] : {std::pair{"1", true}, {"true", false}, {"0", false}, {" 1", false}}) {
        contrast.set(text);
        EXPECT_EQ(with_native_overrides(SystemLook{}).contrast_forced, forced) << text;
    }
    // Runs the override through to the palette: the flag set from the environment must be the one
    // the theme builder acts on.
    contrast.set("1");
    EXPECT_EQ(build_native_theme(with_native_overrides(SystemLook{})).light,
              find_builtin_theme("high-contrast")->light);
}

TEST(NativeTheme, TheFirstWaitEndsWithTheFirstReadingOrTheDefaultLook) {
    SystemLookSlot empty;
    const auto start = std::chrono::steady_clock::now();
    // Nothing is ever published to this slot, so the call has to run out its time and fall back to
    // a default look. The lower bound is 140 ms, not 150, to leave a little room for timer
    // differences.
    const SystemLook none = wait_system_look(empty, 150ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 140ms);
    EXPECT_FALSE(none.accent_known);
    EXPECT_FALSE(none.high_contrast);
    EXPECT_FALSE(none.apps_dark);

    SystemLookSlot slot;
    // Publishes after the wait below has most likely begun. The dark flag is false in a default
    // look, so seeing it true proves that the published reading was returned and not the fallback.
    std::thread reader([&] {
        std::this_thread::sleep_for(50ms);
        SystemLook dark;
        dark.apps_dark = true;
        slot.publish_if_changed(dark);
    });
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait_system_look(slot, 5000ms).apps_dark);
    // Well under the 5 seconds allowed, so the wait must have been ended by the publish and not by
    // its timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 4000ms);
    // The thread uses the slot by reference and has to end before the slot does. The checks above
    // are EXPECT and not ASSERT, so this line is reached even when they fail; destroying a
    // joinable thread would end the process.
    reader.join();
}

TEST(NativeTheme, AGtkHighContrastThemeIsReadIntoTheNativeTheme) {
    testing::TempDir dir("kzo-native");
    fs::create_directories(dir.path() / "gtk-3.0");
    // The stream is a temporary that closes at the semicolon, so the whole file is there before
    // the watcher starts.
    std::ofstream(dir.path() / "gtk-3.0" / "settings.ini") << "[Settings]\ngtk-theme-name=HighContrast\n";
    SystemLookSources sources;
    // Without this a portal on the machine's own session bus could supply the look in place of the
    // file.
    sources.use_portal = false;
    sources.gtk_settings = dir.path() / "gtk-3.0" / "settings.ini";
    auto slot = std::make_shared<SystemLookSlot>();
    SystemLookWatcher watcher(sources, slot, {});
    const ResolvedTheme native = build_native_theme(wait_system_look(*slot, 5000ms));
    const Palette& hc = find_builtin_theme("high-contrast")->light;
    EXPECT_EQ(native.light, native.dark);
    // The plain HighContrast theme is a light one, so the light variant is the reference. Its
    // colours are rebuilt as opaque because the look holds opaque colours.
    EXPECT_EQ(native.light[Role::Window],
              Colour::opaque(hc[Role::Window].r, hc[Role::Window].g, hc[Role::Window].b));
    EXPECT_EQ(native.light[Role::Text], Colour::opaque(hc[Role::Text].r, hc[Role::Text].g, hc[Role::Text].b));
}

// The desktop's settings through the real portal on a private bus: GNOME's high contrast in the dark scheme
// makes the native theme white on black in both variants; back to normal, it is the classic look again.
TEST(NativeTheme, ThePortalsHighContrastBecomesTheNativeTheme) {
    KZO_SKIP_WITHOUT_XVFB(false);
    // A missing program skips the test, while a harness that fails to start fails it.
    if (auto missing = kzo::testing::PortalHarness::missing_programs()) KZO_SKIP_MISSING() << *missing;
    auto display = kzo::testing::XvfbDisplay::start({.window_manager = false});
    ASSERT_TRUE(display) << display.error();
    auto portal = kzo::testing::PortalHarness::start(display->name());
    ASSERT_TRUE(portal) << portal.error();
    SystemLookSources sources;
    // Points the watcher at the harness's private bus, so the settings of the desktop running the
    // test play no part.
    sources.bus_address = (*portal)->bus_address();
    auto slot = std::make_shared<SystemLookSlot>();
    SystemLookWatcher watcher(sources, slot, {});
    // Waits for the first reading before any setting is changed, so the later steps start from a
    // known normal look.
    EXPECT_EQ(build_native_theme(wait_system_look(*slot, 5000ms)).light[Role::Window],
              classic_theme().light[Role::Window]);

    // The scheme is set before the contrast because the contrast colours are picked by variant;
    // the wait below then only has to look for the contrast flag.
    ASSERT_TRUE((*portal)->gsettings_set("org.gnome.desktop.interface", "color-scheme", "prefer-dark"));
    ASSERT_TRUE((*portal)->gsettings_set("org.gnome.desktop.a11y.interface", "high-contrast", "true"));
    // A wait of 0 ms returns what the slot holds at once, which turns the call into a plain read
    // for polling. The portal's logs are printed if the change does not arrive.
    ASSERT_TRUE(kzo::testing::eventually([&] { return wait_system_look(*slot, 0ms).high_contrast; },
                                         std::chrono::seconds(10)))
        << (*portal)->logs();
    const ResolvedTheme contrast = build_native_theme(wait_system_look(*slot, 0ms));
    EXPECT_EQ(contrast.light, contrast.dark);
    EXPECT_EQ(contrast.light[Role::Window], Colour::opaque(0, 0, 0));
    EXPECT_EQ(contrast.light[Role::Text], Colour::opaque(255, 255, 255));

    ASSERT_TRUE((*portal)->gsettings_set("org.gnome.desktop.a11y.interface", "high-contrast", "false"));
    ASSERT_TRUE(kzo::testing::eventually([&] { return !wait_system_look(*slot, 0ms).high_contrast; },
                                         std::chrono::seconds(10)));
    // The scheme is still dark here; only the contrast was switched off. Checking the dark window
    // colour shows that no contrast colour is left in that variant.
    EXPECT_EQ(build_native_theme(wait_system_look(*slot, 0ms)).dark[Role::Window],
              classic_theme().dark[Role::Window]);
}

}  // namespace
}  // namespace kzo::ui::theme

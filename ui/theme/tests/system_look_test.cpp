/*
 * Follows the desktop's look from its sources to the window: GTK settings text, a look file or the
 * settings portal are read into a SystemLook, a watcher publishes it to a slot, and the window
 * picks it up by generation. The generation rises only when a reading differs from the stored
 * look, so the tests count generations and repaints to show one publish per change. Most watcher
 * tests wait for generation 1 before they change anything; otherwise the change could be merged
 * into the first reading. Polling with a time limit is used because the watcher works on its own
 * thread.
 */
#include "ui/theme/system_look.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>

#include "testing/eventually.hpp"
#include "testing/installed.hpp"
#include "testing/portal_harness.hpp"
#include "testing/temp_dir.hpp"
#include "testing/thread_names.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui::theme {
namespace {

namespace fs = std::filesystem;
using kzo::testing::eventually;

// Differs from a default look in one field only, so a publish or a mismatch can be put down to
// that field.
SystemLook dark() {
    SystemLook l;
    l.apps_dark = true;
    return l;
}

// Contrast colours count only while high contrast is on, so a source that fills them in regardless
// causes no repaint. A forced contrast is unequal even to itself.
TEST(SystemLook, ReadingsCompareOnlyWhatIsMeaningful) {
    SystemLook accented;
    set_accent(accented, Rgba8::opaque(0, 120, 215));
    SystemLook other_accent;
    set_accent(other_accent, Rgba8::opaque(0, 120, 216));
    SystemLook contrast;
    set_high_contrast(contrast);
    SystemLook contrast_other = contrast;
    // Changes one colour of an otherwise equal copy, which proves that the colours are compared
    // and not just the switch.
    contrast_other.hc_gray_text = Rgba8::opaque(1, 2, 3);
    SystemLook colours_while_off;
    colours_while_off.hc_window = Rgba8::opaque(9, 9, 9);
    SystemLook forced;
    forced.contrast_forced = true;
    struct Case {
        const char* what;
        SystemLook stored;
        SystemLook reading;
        bool same;
    };
    const std::vector<Case> cases{
        {"both light", {}, {}, true},
        {"dark against light", {}, dark(), false},
        {"an accent appears", {}, accented, false},
        {"the accent changes", accented, other_accent, false},
        {"the same accent", accented, accented, true},
        {"contrast switched on", {}, contrast, false},
        {"a contrast colour changes", contrast, contrast_other, false},
        {"contrast colours while contrast is off", {}, colours_while_off, true},
        {"a forced contrast never matches", forced, forced, false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_look(c.stored, c.reading), c.same) << c.what;
}

TEST(SystemLook, AccentShadesAndContrastColours) {
    SystemLook look;
    // Goes in with alpha 0 to show that the given alpha is dropped.
    set_accent(look, Rgba8{0, 120, 215, 0});
    EXPECT_TRUE(look.accent_known);
    EXPECT_EQ(look.accent, Rgba8::opaque(0, 120, 215));  // alpha is always 255
    const auto luminance = [](Rgba8 c) { return relative_luminance(c); };
    // The order is strict from the darkest shade to the lightest, so two shades that came out the
    // same would fail. This accent is far enough from black and white for all six shifts to have
    // room.
    EXPECT_LT(luminance(look.accent_dark3), luminance(look.accent_dark2));
    EXPECT_LT(luminance(look.accent_dark2), luminance(look.accent_dark1));
    EXPECT_LT(luminance(look.accent_dark1), luminance(look.accent));
    EXPECT_LT(luminance(look.accent), luminance(look.accent_light1));
    EXPECT_LT(luminance(look.accent_light1), luminance(look.accent_light2));
    EXPECT_LT(luminance(look.accent_light2), luminance(look.accent_light3));

    SystemLook contrast;
    // Set before the call because set_high_contrast() picks the variant of the built-in theme by
    // this flag; a later change of the flag would not refill the colours.
    contrast.apps_dark = true;
    set_high_contrast(contrast);
    const Palette& p = find_builtin_theme("high-contrast")->dark;
    EXPECT_EQ(contrast.hc_window, Rgba8::opaque(p[Role::Window].r, p[Role::Window].g, p[Role::Window].b));
    EXPECT_EQ(contrast.hc_window_text, Rgba8::opaque(p[Role::Text].r, p[Role::Text].g, p[Role::Text].b));
    EXPECT_EQ(contrast.hc_window, Rgba8::opaque(0, 0, 0));
}

TEST(SystemLook, GtkSettingsAndThemeName) {
    struct Case {
        const char* what;
        std::string ini;
        std::optional<std::string> gtk_theme;
        bool dark;
        bool contrast;
    };
    // When GTK_THEME is given, it replaces the file as a whole: "Adwaita" gives light although the
    // file prefers dark. Dark can come from the preference, from a theme name such as Adwaita-dark
    // or HighContrastInverse, or from the ":dark" variant.
    const std::vector<Case> cases{
        {"nothing", "", std::nullopt, false, false},
        {"prefers dark", "[Settings]\ngtk-application-prefer-dark-theme=1\n", std::nullopt, true, false},
        {"prefers dark, spelled true", "[Settings]\ngtk-application-prefer-dark-theme = true\n", std::nullopt,
         true, false},
        {"prefers light", "[Settings]\ngtk-application-prefer-dark-theme=0\n", std::nullopt, false, false},
        {"a dark theme", "[Settings]\ngtk-theme-name=Adwaita-dark\n", std::nullopt, true, false},
        {"high contrast", "[Settings]\ngtk-theme-name=HighContrast\n", std::nullopt, false, true},
        {"inverse high contrast", "[Settings]\ngtk-theme-name=HighContrastInverse\n", std::nullopt, true,
         true},
        {"a comment is not a setting", "# gtk-application-prefer-dark-theme=1\n", std::nullopt, false, false},
        {"GTK_THEME wins over the file", "[Settings]\ngtk-application-prefer-dark-theme=1\n",
         std::string("Adwaita"), false, false},
        {"GTK_THEME with its dark variant", "", std::string("Adwaita:dark"), true, false},
        {"GTK_THEME high contrast", "", std::string("HighContrast"), false, true},
    };
    for (const auto& c : cases) {
        const SystemLook look = read_gtk_look(c.ini, c.gtk_theme);
        EXPECT_EQ(look.apps_dark, c.dark) << c.what;
        EXPECT_EQ(look.high_contrast, c.contrast) << c.what;
        // GTK settings carry no accent, so the look must not claim to know one.
        EXPECT_FALSE(look.accent_known) << c.what;
    }
}

// A watcher whose only wakes are the ones under test: the periodic re-read is a minute away.
SystemLookSources quiet(SystemLookSources s) {
    // Longer than the 10 seconds the tests wait, so a change seen in time was brought by a wake
    // and not by the periodic reading. It replaces whatever period the caller set.
    s.period = std::chrono::seconds(60);
    return s;
}

// Runs a watcher and counts its repaint calls. The callback holds this object's address, so the
// object must stay where it was built. The watcher is declared last and is therefore destroyed
// first, while the counter its thread uses still exists.
struct Watched {
    std::shared_ptr<SystemLookSlot> slot = std::make_shared<SystemLookSlot>();
    std::atomic<int> repaints{0};
    std::unique_ptr<SystemLookWatcher> watcher;

    explicit Watched(SystemLookSources sources) {
        watcher =
            std::make_unique<SystemLookWatcher>(quiet(std::move(sources)), slot, [this] { ++repaints; });
    }
    std::uint64_t generation() const { return slot->read().generation; }
    // Gives a default look before the first publish, which cannot be told from a light reading.
    // Tests wait for the generation first and only then look at the fields.
    SystemLook look() const { return slot->read().look.value_or(SystemLook{}); }
};

void write_file(const fs::path& file, const std::string& text) {
    // As a safe save does: a new file renamed over the old one.
    std::ofstream(file.string() + ".tmp") << text;
    // The temporary file was closed at the end of the previous statement, and a rename within one
    // folder replaces the target in one step, so the watcher sees either the old text or the new
    // one, never half of it. It also puts a new file in place, so following only the old file
    // object would miss the change.
    fs::rename(file.string() + ".tmp", file);
}

TEST(SystemLook, TheLookFileIsFollowedWithOnePublishPerChange) {
    kzo::testing::TempDir dir("kzo-look");
    const fs::path file = dir.path() / "look";
    write_file(file, "dark=0\n");
    SystemLookSources sources;
    sources.look_file = file;
    // No bus listens at this path, so nothing but the look file can supply a reading.
    sources.bus_address = "unix:path=/nonexistent/kzo-no-bus";
    Watched w(sources);
    ASSERT_TRUE(eventually([&] { return w.generation() == 1; }));
    EXPECT_FALSE(w.look().apps_dark);
    EXPECT_EQ(w.repaints, 1);

    // Three values change in one write, and they must arrive as one publish and one repaint.
    write_file(file, "dark=1\naccent=#0078d7\nhigh-contrast=1\n");
    ASSERT_TRUE(eventually([&] { return w.generation() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(w.look().apps_dark);
    EXPECT_TRUE(w.look().accent_known);
    EXPECT_EQ(w.look().accent, Rgba8::opaque(0, 0x78, 0xd7));
    EXPECT_TRUE(w.look().high_contrast);
    EXPECT_EQ(w.repaints, 2);

    // The same look written again is read but not published.
    const auto readings = w.watcher->readings();
    // The order of the lines and the letter case of the colour differ, so the comparison has to be
    // made on the parsed look and not on the text.
    write_file(file, "high-contrast=1\naccent=#0078D7\ndark=1\n");
    ASSERT_TRUE(eventually([&] { return w.watcher->readings() > readings; }, std::chrono::seconds(10)));
    EXPECT_EQ(w.generation(), 2u);
    EXPECT_EQ(w.repaints, 2);
}

TEST(SystemLook, TheWindowFollowsEachNewLookOnceThroughTheTheme) {
    auto slot = std::make_shared<SystemLookSlot>();
    // The follower's own memory of the last generation it handled. follow_system_look() updates
    // it, so each window needs its own.
    std::uint64_t seen = 0;
    // The dark mode belongs to the whole process, so it is kept here and put back at the end for
    // the tests that follow. The theme generation is compared relative to its start for the same
    // reason.
    const bool dark_before = dark_mode_active();
    const auto themes = theme_generation();
    EXPECT_EQ(follow_system_look(*slot, seen), std::nullopt);  // nothing published yet
    // A dark look stored in an empty slot is news; the same look offered again further down is
    // refused.
    ASSERT_TRUE(slot->publish_if_changed(dark()));
    ASSERT_TRUE(follow_system_look(*slot, seen));
    EXPECT_TRUE(dark_mode_active());
    EXPECT_EQ(theme_generation(), themes + 1);
    EXPECT_EQ(follow_system_look(*slot, seen), std::nullopt);  // the same generation again
    EXPECT_FALSE(slot->publish_if_changed(dark()));            // an equal reading publishes nothing
    EXPECT_EQ(follow_system_look(*slot, seen), std::nullopt);
    EXPECT_EQ(theme_generation(), themes + 1);
    // Going back to the default look is a change like any other and must raise the theme
    // generation a second time.
    ASSERT_TRUE(slot->publish_if_changed(SystemLook{}));
    ASSERT_TRUE(follow_system_look(*slot, seen));
    EXPECT_FALSE(dark_mode_active());
    EXPECT_EQ(theme_generation(), themes + 2);
    set_dark_mode_active(dark_before);
}

TEST(SystemLook, GtkSettingsFileIsFollowedWithoutAPortal) {
    kzo::testing::TempDir dir("kzo-gtk");
    fs::create_directories(dir.path() / "gtk-3.0");
    const fs::path ini = dir.path() / "gtk-3.0" / "settings.ini";
    SystemLookSources sources;
    sources.use_portal = false;
    sources.gtk_settings = ini;
    Watched w(sources);
    // A missing settings file still yields a reading, so the first generation is published and a
    // waiting window is not held up.
    ASSERT_TRUE(eventually([&] { return w.generation() == 1; }));
    EXPECT_FALSE(w.look().apps_dark);  // no file: light
    write_file(ini, "[Settings]\ngtk-application-prefer-dark-theme=1\n");
    ASSERT_TRUE(eventually([&] { return w.generation() == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(w.look().apps_dark);
    // The new file does not mention the dark preference at all, so the look must go back to light
    // and not keep the value read before.
    write_file(ini, "[Settings]\ngtk-theme-name=Adwaita\n");
    ASSERT_TRUE(eventually([&] { return w.generation() == 3; }, std::chrono::seconds(10)));
    EXPECT_FALSE(w.look().apps_dark);
}

TEST(SystemLook, ThePeriodicReadingFollowsWithoutAWake) {
    kzo::testing::TempDir dir("kzo-look");
    const fs::path file = dir.path() / "sub" / "look";  // its folder is missing: nothing to watch yet
    SystemLookSources sources;
    sources.look_file = file;
    // The watcher is built directly here, since Watched would replace this short period by a
    // minute.
    sources.period = std::chrono::milliseconds(50);
    auto slot = std::make_shared<SystemLookSlot>();
    SystemLookWatcher watcher(sources, slot, {});
    ASSERT_TRUE(eventually([&] { return slot->read().generation == 1; }));
    // The folder and the file appear after the watcher started, so the reading that finds them has
    // to come from the period.
    fs::create_directories(file.parent_path());
    write_file(file, "dark=1\n");
    ASSERT_TRUE(eventually([&] { return slot->read().generation == 2; }, std::chrono::seconds(10)));
    EXPECT_TRUE(slot->read().look->apps_dark);
    // Generation 2 is already past the 1 passed in, so the call returns it without needing any
    // time to wait.
    EXPECT_EQ(slot->wait_after(1, std::chrono::milliseconds(0)).generation, 2u);
}

// Covers the watcher shared by the whole process: it starts with the first holder, further holders
// get the same one, and it ends with the last. Its slot lives longer, so a later watcher carries
// on from the last look.
TEST(SystemLook, TheProcessWatcherIsSharedByItsHoldersAndEndsWithTheLast) {
    kzo::testing::TempDir dir("kzo-look");
    const fs::path file = dir.path() / "look";
    write_file(file, "dark=1\n");
    ::setenv("KZO_PERSONALIZE_KEY", file.c_str(), 1);
    // A test that stops early leaves the repaint set: what it calls outlives the test.
    static std::atomic<int> repaints{0};
    set_system_look_repaint([] { ++repaints; });
    // Threads are counted relative to this value, so a watcher held elsewhere in the process does
    // not upset the test.
    const std::size_t before = kzo::testing::threads_named("system look");
    auto hold = hold_system_look();
    auto second = hold_system_look();
    EXPECT_EQ(second, hold);
    EXPECT_EQ(hold->slot(), system_look_slot());
    // Keeps its own reference to the slot for the reads below.
    const auto slot = hold->slot();
    ::unsetenv("KZO_PERSONALIZE_KEY");  // read as the watcher starts
    ASSERT_TRUE(eventually([&] { return slot->read().look.has_value(); }));
    EXPECT_TRUE(slot->read().look->apps_dark);
    // The slot may have been used before in this process, so the next publish is expected at one
    // more than this and not at a fixed number.
    const auto generation = slot->read().generation;
    write_file(file, "dark=0\n");
    ASSERT_TRUE(
        eventually([&] { return slot->read().generation == generation + 1; }, std::chrono::seconds(10)));
    EXPECT_FALSE(slot->read().look->apps_dark);
    // Only a lower bound: whether the first reading was published as well depends on the look the
    // slot already held.
    EXPECT_TRUE(eventually([&] { return repaints >= 1; }));
    EXPECT_EQ(kzo::testing::threads_named("system look"), before + 1);
    second.reset();
    // One holder is left, so the thread has to go on running.
    EXPECT_EQ(kzo::testing::threads_named("system look"), before + 1);
    hold.reset();
    // Checked at once and without polling, so releasing the last holder must not return before the
    // watcher's thread has ended.
    EXPECT_EQ(kzo::testing::threads_named("system look"), before);
    // The slot keeps the last look for the next watcher.
    EXPECT_FALSE(system_look_slot()->read().look->apps_dark);
    // Takes the test's callback out again so that later watchers do not count into it.
    set_system_look_repaint({});
}

// Starts a private display and a private portal for each test. If a program is missing the test is
// skipped; if a start fails, the fatal assertion in SetUp() keeps the test body from running with
// empty pointers.
class PortalLook : public ::testing::Test {
  protected:
    void SetUp() override {
        KZO_SKIP_WITHOUT_XVFB(false);
        if (auto missing = kzo::testing::PortalHarness::missing_programs()) KZO_SKIP_MISSING() << *missing;
        auto display = kzo::testing::XvfbDisplay::start({.window_manager = false});
        ASSERT_TRUE(display) << display.error();
        display_ = std::make_unique<kzo::testing::XvfbDisplay>(std::move(*display));
        auto portal = kzo::testing::PortalHarness::start(display_->name());
        ASSERT_TRUE(portal) << portal.error();
        portal_ = std::move(*portal);
    }

    // Declared before the portal, which was started on this display: members are destroyed in
    // reverse order, so the portal goes first.
    std::unique_ptr<kzo::testing::XvfbDisplay> display_;
    std::unique_ptr<kzo::testing::PortalHarness> portal_;
};

TEST_F(PortalLook, EachRealChangePublishesOnceAndNoneWhenUnchanged) {
    SystemLookSources sources;
    sources.bus_address = portal_->bus_address();
    sources.gtk_theme = "Adwaita:dark";  // must not be read while the portal answers
    Watched w(sources);
    ASSERT_TRUE(eventually([&] { return w.generation() == 1; }));
    EXPECT_FALSE(w.look().apps_dark);

    ASSERT_TRUE(portal_->gsettings_set("org.gnome.desktop.interface", "color-scheme", "prefer-dark"));
    ASSERT_TRUE(eventually([&] { return w.generation() == 2; }, std::chrono::seconds(10))) << portal_->logs();
    EXPECT_TRUE(w.look().apps_dark);
    // Two publishes so far, the first reading and this change, and one repaint for each.
    EXPECT_EQ(w.repaints, 2);

    // Another setting changes: a reading, but the look is the same.
    const auto readings = w.watcher->readings();
    ASSERT_TRUE(portal_->gsettings_set("org.gnome.desktop.interface", "gtk-theme", "Adwaita-dark"));
    ASSERT_TRUE(eventually([&] { return w.watcher->readings() > readings; }, std::chrono::seconds(10)));
    EXPECT_EQ(w.generation(), 2u);

    // The scheme is still dark from the step above, which is why the contrast window colour
    // expected below is black.
    ASSERT_TRUE(portal_->gsettings_set("org.gnome.desktop.a11y.interface", "high-contrast", "true"));
    ASSERT_TRUE(eventually([&] { return w.generation() == 3; }, std::chrono::seconds(10)));
    EXPECT_TRUE(w.look().high_contrast);
    EXPECT_EQ(w.look().hc_window, Rgba8::opaque(0, 0, 0));  // the built-in theme's dark variant
    EXPECT_FALSE(w.look().accent_known);                    // this desktop offers no accent

    // Contrast stays on while the scheme goes back to light, so this one setting accounts for the
    // fourth publish and the fourth repaint.
    ASSERT_TRUE(portal_->gsettings_set("org.gnome.desktop.interface", "color-scheme", "default"));
    ASSERT_TRUE(eventually([&] { return w.generation() == 4; }, std::chrono::seconds(10)));
    EXPECT_FALSE(w.look().apps_dark);
    EXPECT_EQ(w.repaints, 4);
}

}  // namespace
}  // namespace kzo::ui::theme

// The report window draws in the look and at the zoom the program's settings chose.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/crash/crash_window.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

// Checks that the report window takes its theme, its dark or light variant and its zoom from the
// saved settings. One test passes setting combinations to apply_report_look and reads the outcome
// back through the theme accessors, so it works on shared theme state. The other calls
// report_window_zoom, where the result alone matters.
TEST(CrashReportLook, TheSettingsThemeAndDarkChoiceDrawTheWindow) {
    struct Case {
        std::string theme;
        bool always_dark, dark_mode_support, desktop_dark;
        std::string drawn;
        bool dark;
    } cases[] = {
        {"luna", false, true, false, "luna", false},
        {"aero", true, false, false, "aero", true},
        {"metro", false, true, true, "metro", true},
        {"metro", false, false, true, "metro", false},
        {"a-theme-file", false, true, false, "classic", false},
        {"", false, true, false, "classic", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.theme);
        apply_report_look(c.theme, c.always_dark, c.dark_mode_support, c.desktop_dark);
        EXPECT_EQ(theme::current_theme().id, c.drawn);
        EXPECT_EQ(theme::dark_mode_active(), c.dark);
        const theme::Palette& shown = theme::active_palette();
        const theme::ResolvedTheme& t = theme::current_theme();
        // Compares addresses, not colours, so a copied palette or the other variant with equal
        // colours would fail.
        EXPECT_EQ(&shown, c.dark ? &t.dark : &t.light) << "the window's colours come from that variant";
    }
    // The theme set by the last case outlives the loop, so classic light is put back for tests
    // that run later in this process.
    apply_report_look("classic", false, false, false);
}

// The interface size lands on the zoom steps the program's own windows use, not anywhere in between.
TEST(CrashReportLook, TheInterfaceSizeSnapsToTheProgramsZoomSteps) {
    const struct {
        std::uint16_t percent;
        std::optional<float> override_factor;
        float zoom;
    } cases[] = {
        {100, std::nullopt, 1.0f}, {137, std::nullopt, 1.25f}, {163, std::nullopt, 1.75f},
        {112, std::nullopt, 1.1f}, {113, std::nullopt, 1.15f}, {300, std::nullopt, 2.0f},
        {0, std::nullopt, 1.0f},   {80, std::nullopt, 1.0f},   {137, 1.3f, 1.3f},
    };
    // For example, 112 gives 1.1 and 113 gives 1.15, the nearest step each time; 80 rises to 1.0,
    // 300 stops at 2.0, and an override of 1.3 is used unsnapped.
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ(report_window_zoom(c.percent, c.override_factor), c.zoom) << c.percent;
}

}  // namespace
}  // namespace kzo::window

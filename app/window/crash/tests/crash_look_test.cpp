// The report window draws in the look the program's settings chose.

#include <gtest/gtest.h>

#include <string>

#include "app/window/crash/crash_window.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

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
        EXPECT_EQ(&shown, c.dark ? &t.dark : &t.light) << "the window's colours come from that variant";
    }
    apply_report_look("classic", false, false, false);
}

}  // namespace
}  // namespace kzo::ui

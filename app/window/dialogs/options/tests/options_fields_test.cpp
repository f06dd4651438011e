// The text shortened in its middle: whole when it fits, else its two ends around "..." in the widest form
// that fits, two fifths of the kept characters before the dots; and the copyable field's copy.

#include "app/window/dialogs/options/options_fields.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/text/text.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// The rooms run from exactly enough down to nothing, and each cut text is checked for its shape,
// its width and for being the longest possible.
TEST(ElideMiddle, KeepsBothEndsInTheWidestFormThatFits) {
    Harness h({.gpu = false});
    Context& ctx = h.ctx();
    const FontId font = ui_font();
    const std::string path = "/home/user/Downloads/Videos/a-very-long-file-name-of-a-film.mkv";
    const float whole = text_width(ctx, font, path);
    // Measured with the same font, so this is the exact boundary: a room equal to the text's width
    // must not cut it.
    EXPECT_EQ(elide_middle(ctx, font, path, whole), path);
    EXPECT_EQ(elide_middle(ctx, font, path, 0), "...") << "nothing fits: the dots alone";
    // An empty text stays empty even with no room; it doesn't turn into dots.
    EXPECT_EQ(elide_middle(ctx, font, "", 0), "");
    for (const float room : {40.0f, 100.0f, whole - 1}) {
        SCOPED_TRACE(room);
        const std::string cut = elide_middle(ctx, font, path, room);
        const auto dots = cut.find("...");
        ASSERT_NE(dots, std::string::npos) << cut;
        // The path is plain ASCII, so bytes count as characters. With k = 11 kept, the dots stand
        // at 22 / 5 = 4, leaving 4 characters before them and 7 after.
        const std::size_t k = cut.size() - 3;
        EXPECT_EQ(dots, 2 * k / 5) << cut;
        EXPECT_TRUE(path.starts_with(cut.substr(0, dots))) << cut;
        EXPECT_TRUE(path.ends_with(cut.substr(dots + 3))) << cut;
        EXPECT_LE(text_width(ctx, font, cut), room) << cut;
        // One more character would not fit.
        const std::size_t h1 = 2 * (k + 1) / 5;
        // Rebuilds the cut with k + 1 characters by the same two-fifths rule. If this still
        // fitted, the search would have stopped too early.
        const std::string wider = path.substr(0, h1) + "..." + path.substr(path.size() - (k + 1 - h1));
        EXPECT_GT(text_width(ctx, font, wider), room) << wider;
    }
    // Characters are cut whole.
    const std::string greek = "αβγδεζηθικλμνξοπρστυφχψω";
    // Each Greek letter takes two bytes. Four kept letters would give 7 code points and 11 bytes,
    // and 7 * 2 - 6 equals 11 - 3.
    const std::string cut = elide_middle(ctx, font, greek, 60);
    EXPECT_EQ(platform::code_point_count(cut) * 2 - 3 * 2, cut.size() - 3)
        << "only two-byte letters and dots";
}

// Case and outer blanks don't matter, but a name that merely starts like a known one, such as
// Zenith, gets Other. The path counts for Opera, where an Opera GX folder changes the logo; Brave
// in such a folder stays Brave.
TEST(BrowserLabel, TheLogoFollowsTheDisplayName) {
    struct Case {
        const char* name;
        std::optional<std::string_view> path;
        BrowserLogo logo;
    } cases[] = {
        {"Google Chrome", {}, BrowserLogo::Chrome},
        {"  google chrome stable ", {}, BrowserLogo::Chrome},
        {"Chromium Browser", {}, BrowserLogo::Chromium},
        {"Chrome Canary", {}, BrowserLogo::Other},
        {"Microsoft Edge", {}, BrowserLogo::Edge},
        {"Microsoft Edge Legacy", {}, BrowserLogo::EdgeLegacy},
        {"Mozilla Firefox", {}, BrowserLogo::Firefox},
        {"Firefox Developer Edition", {}, BrowserLogo::Other},
        {"Opera GX", {}, BrowserLogo::OperaGx},
        {"Opera", std::string_view("C:\\Users\\me\\AppData\\Local\\Programs\\Opera GX\\opera.exe"),
         BrowserLogo::OperaGx},
        {"Opera", std::string_view("/usr/lib/x86_64-linux-gnu/opera/opera"), BrowserLogo::Opera},
        {"Brave", std::string_view("/opt/opera gx/brave"), BrowserLogo::Brave},
        {"Zen Browser", {}, BrowserLogo::Zen},
        {"Zenith", {}, BrowserLogo::Other},
        {"Apple Safari", {}, BrowserLogo::Safari},
        {"", {}, BrowserLogo::Other},
    };
    for (const Case& c : cases) EXPECT_EQ(browser_logo_of_name(c.name, c.path), c.logo) << c.name;
}

// The field is 100 points wide, too narrow for the address, so the clipboard shows whether the
// copy takes the full text or the shortened one.
TEST(CopyableField, CtrlCCopiesTheWholeTextOfACutField) {
    Harness h({.gpu = false});
    const std::string address = "https://192.168.100.200:18463/a/long/path/that/does/not/fit/the/field";
    auto body = [&](Ui& ui) { copyable_field_at(ui, Rect{{10, 10}, {110, 31}}, address); };
    // The field has to be laid out once before the click can land on it, and the click is handled
    // before Ctrl+C is sent.
    h.run(body);
    h.click({50, 20});
    h.run_until_idle(body);
    h.key(Key::C, {.ctrl = true});
    h.run_until_idle(body);
    EXPECT_EQ(h.platform().clipboard(), address);
}

}  // namespace
}  // namespace kzo::window

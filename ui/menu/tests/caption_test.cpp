/*
 * Tests the window caption by drawing it through a harness and reading back button rectangles,
 * painted shapes, the accessibility dump and the window's state. Owner is the shared subject: a
 * pass refreshes its last result, while its clicks pile up across passes. A test therefore runs a
 * pass before it aims at a button or the icon, then runs again to let the input take effect. Theme
 * and language come from scope objects, set up ahead of the harness so that they cover its passes
 * and outlive it.
 */
#include "ui/menu/caption.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::menu {
namespace {

using kit_testing::classic_with;
using kit_testing::LanguageScope;
using kit_testing::ThemeScope;
using testing::Harness;

// The order is from the outer edge inwards, so index 0 of the resulting rectangles is Close.
const std::vector<CaptionButton> kMain = {
    {CaptionKind::Close, true}, {CaptionKind::Maximize, true}, {CaptionKind::Minimize, true}};

// Draws an 800 x 32 caption. Clicks are collected because a run to idle can take several passes,
// and a later pass overwrites the result that carried the click.
struct Owner {
    std::string title = "Kivo Download Manager 1.0.1";
    std::vector<CaptionButton> buttons = kMain;
    CaptionResult last;
    std::vector<CaptionKind> clicked;
    void operator()(Ui& ui) {
        last = paint_window_frame(ui, {{0, 0}, {800, 32}}, title, buttons);
        if (last.clicked) clicked.push_back(*last.clicked);
    }
};

// Widths in points; the margin is the gap between Close and the window's outer edge.
struct StyleCase {
    const char* style;
    float close_w, other_w, margin;
    bool icon;
};

// For "aero" left to right, Close spans 748 to 794, Maximize 721 to 748 and Minimize 694 to 721.
// Right to left the same widths run from the left edge: 6 to 52, 52 to 79, 79 to 106.
TEST(Caption, ButtonsSitFromTheOuterEdgeInwardsPerStyleAndMirrored) {
    const std::vector<StyleCase> cases = {
        {"metro", 46, 46, 0, true}, {"adwaita", 30, 30, 4, false}, {"breeze", 26, 26, 4, true},
        {"luna", 23, 23, 5, true},  {"aero", 46, 27, 6, true},     {"aqua", 23, 23, 8, false},
    };
    for (const auto& c : cases) {
        for (const bool rtl : {false, true}) {
            SCOPED_TRACE(std::string(c.style) + (rtl ? " rtl" : ""));
            ThemeScope theme(classic_with(theme::Control::Caption, c.style));
            LanguageScope lang(rtl ? "he" : "en");
            Harness h;
            Owner o;
            h.run([&](Ui& u) { o(u); });
            // Must stop the test on failure, since the next line indexes three buttons.
            ASSERT_EQ(o.last.buttons.size(), 3u);
            const Rect close = o.last.buttons[0], max = o.last.buttons[1], min = o.last.buttons[2];
            EXPECT_EQ(close.width(), c.close_w);
            EXPECT_EQ(max.width(), c.other_w);
            EXPECT_EQ(close.height(), 32);
            if (!rtl) {
                EXPECT_EQ(close.max.x, 800 - c.margin);
                EXPECT_EQ(max.max.x, close.min.x);
                EXPECT_EQ(min.max.x, max.min.x);
            } else {
                EXPECT_EQ(close.min.x, c.margin);
                EXPECT_EQ(max.min.x, close.max.x);
                EXPECT_EQ(min.min.x, max.max.x);
            }
            // A style without an icon reports a zero-width rectangle, so its position is checked
            // only when there is one.
            EXPECT_EQ(o.last.icon.width(), c.icon ? 32 : 0);
            if (c.icon) {
                EXPECT_EQ(rtl ? o.last.icon.max.x : o.last.icon.min.x, rtl ? 800 : 0);
            }
            EXPECT_FALSE(h.shape_dump().empty());
        }
    }
}

// Right to left, the program's icon stands at the caption's right end, clear of the buttons on the left, also
// when the window draws its caption inside its mirror span (as the main window does).
TEST(Caption, TheIconStandsAtTheRightEndRightToLeftWithOrWithoutASpan) {
    for (const bool span : {false, true}) {
        SCOPED_TRACE(span ? "in a span" : "no span");
        ThemeScope theme(classic_with(theme::Control::Caption, "metro"));
        LanguageScope lang("he");
        Harness h;
        Owner o;
        const auto ui = [&](Ui& u) {
            // The span is pushed and popped within the same pass, so it cannot leak into the next
            // one.
            if (span) push_mirror_span(0, 800);
            o(u);
            if (span) (void)pop_mirror_span();
        };
        // Passes alternate with waits on the image store, for at most four rounds; the shapes are
        // read only after one more run that follows the loop.
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(ui);
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(ui);
        const std::string shapes = h.shape_dump();
        const std::size_t at = shapes.find("image ");
        ASSERT_NE(at, std::string::npos) << shapes;
        float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        // Reads the first rectangle after the word "image"; all four numbers must parse before x0
        // means anything.
        ASSERT_EQ(
            std::sscanf(shapes.c_str() + shapes.find("px(", at), "px(%f,%f)-(%f,%f)", &x0, &y0, &x1, &y1), 4);
        // The icon column is the last 32 points, so the image may not start before 768.
        EXPECT_GE(x0, 800 - 32) << shapes.substr(at, 80);
        // The last button is the innermost, which right to left is the one nearest the icon.
        EXPECT_GE(x0, o.last.buttons.back().max.x);
    }
}

// Right to left, an uncentred title ends just before the icon column, clear of the buttons on the left, with
// or without the window's mirror span around its caption (a dialog draws in one).
TEST(Caption, ARightToLeftTitleEndsBeforeTheIconWithOrWithoutASpan) {
    // Keeps the title's start from the case without a span, so that the case with one can be held
    // to exactly the same place.
    std::vector<float> starts;
    for (const bool span : {false, true}) {
        SCOPED_TRACE(span ? "in a span" : "no span");
        ThemeScope theme(classic_with(theme::Control::Caption, "aero"));
        LanguageScope lang("he");
        Harness h;
        Owner o;
        o.title = "Title";
        const auto ui = [&](Ui& u) {
            if (span) push_mirror_span(0, 800);
            o(u);
            if (span) (void)pop_mirror_span();
        };
        h.run_until_idle(ui);
        const std::string shapes = h.shape_dump();
        const std::size_t at = shapes.find("text px(");
        ASSERT_NE(at, std::string::npos) << shapes;
        float x = 0;
        // The result counts converted fields, so 1 means that the left edge was read.
        ASSERT_EQ(std::sscanf(shapes.c_str() + at, "text px(%f", &x), 1);
        // A short title right to left: right of the middle, left of the icon, where the other case put it.
        EXPECT_GT(x, 400) << shapes.substr(at, 60);
        EXPECT_LT(x, 800 - 32) << shapes.substr(at, 60);
        if (!starts.empty()) {
            EXPECT_EQ(x, starts.front()) << "placed as without a span";
        }
        starts.push_back(x);
    }
}

TEST(Caption, GradientStylesPaintTheirTopStopAndFlatOnesTheCaptionColour) {
    for (const char* style : {"metro", "luna", "aero", "aqua"}) {
        SCOPED_TRACE(style);
        theme::ResolvedTheme t = classic_with(theme::Control::Caption, style);
        t.light[theme::Role::Caption] = Rgba8::opaque(0x26, 0x72, 0xec);
        t.light[theme::Role::Gloss] = Rgba8::opaque(255, 255, 255);
        // Both schemes get the same colours, so the result does not depend on which one is active.
        t.dark = t.light;
        ThemeScope theme(std::move(t));
        Harness h;
        Owner o;
        h.run([&](Ui& u) { o(u); });
        const bool flat = std::string(style) == "metro";
        // Checks both directions: the flat style must report the caption background itself, and
        // the gradient styles must report something else.
        EXPECT_EQ(o.last.colour == caption_background(true), flat);
    }
}

// The disabled Maximize sits between two enabled buttons, so the expected list proves both that it
// adds nothing and that the clicks around it still arrive in order.
TEST(Caption, AClickReportsTheKindAndADisabledButtonNeverClicks) {
    ThemeScope theme(classic_with(theme::Control::Caption, "metro"));
    Harness h;
    Owner o;
    o.buttons = {{CaptionKind::Close, true}, {CaptionKind::Maximize, false}, {CaptionKind::ToTray, true}};
    auto ui = [&](Ui& u) { o(u); };
    // The first pass fills in the rectangles that the clicks below aim at.
    h.run(ui);
    h.click(o.last.buttons[0].centre());
    h.run_until_idle(ui);
    h.click(o.last.buttons[1].centre());
    h.run_until_idle(ui);
    h.click(o.last.buttons[2].centre());
    h.run_until_idle(ui);
    EXPECT_EQ(o.clicked, (std::vector<CaptionKind>{CaptionKind::Close, CaptionKind::ToTray}));
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("button \"Hide to the notification area\""), std::string::npos) << dump;
    // The search covers the whole dump, so the word may not turn up under any other node either.
    EXPECT_EQ(dump.find("Close"), std::string::npos) << "the other buttons are hidden: " << dump;
}

TEST(Caption, DraggingTheBarStartsTheMoveAndADoubleClickMaximizes) {
    ThemeScope theme(classic_with(theme::Control::Caption, "metro"));
    Harness h;
    Owner o;
    auto ui = [&](Ui& u) { o(u); };
    h.run(ui);
    // At x 300 the pointer is on the bare bar: the icon ends at 32 and the three 46-wide buttons
    // start at 662.
    h.move({300, 16}).press();
    h.run(ui);
    EXPECT_EQ(h.platform().window(Context::root())->moves_started, 0) << "a press alone moves nothing";
    h.move({310, 20});
    h.run(ui);
    // A second movement while the button is held must not start another move; the count below
    // stays at 1.
    h.move({330, 20});
    h.run(ui);
    h.release();
    h.run_until_idle(ui);
    EXPECT_EQ(h.platform().window(Context::root())->moves_started, 1);
    h.click(o.last.buttons[0].centre());
    h.run_until_idle(ui);
    EXPECT_EQ(h.platform().window(Context::root())->moves_started, 1) << "a button press moves nothing";
    // Same point as the drag, so a double click on the bar has to be told apart from a drag.
    h.double_click({300, 16});
    h.run_until_idle(ui);
    EXPECT_TRUE(h.ctx().info(Context::root())->maximized);
}

// The icon closes the window on a double click, as its close button does, on either side of the bar.
TEST(Caption, ADoubleClickOnTheIconClosesTheWindow) {
    ThemeScope theme(classic_with(theme::Control::Caption, "metro"));
    for (const bool rtl : {false, true}) {
        SCOPED_TRACE(rtl ? "rtl" : "ltr");
        LanguageScope lang(rtl ? "he" : "en");
        Harness h;
        Owner o;
        auto ui = [&](Ui& u) { o(u); };
        h.run(ui);
        // The icon's centre is at x 16 left to right and 784 right to left, so the position is
        // taken from the last pass.
        h.double_click(o.last.icon.centre());
        h.run_until_idle(ui);
        // The whole list is compared, so a double click must report Close once and not once per
        // press.
        EXPECT_EQ(o.clicked, std::vector<CaptionKind>{CaptionKind::Close});
        EXPECT_FALSE(h.ctx().info(Context::root())->maximized) << "the icon is no part of the bar's drag";
    }
}

// A right click on the bar or the icon opens the window menu; its entries follow the window's state, and
// Minimize, Maximize and Close act as the caption's buttons do.
TEST(Caption, ARightClickOnTheBarOrTheIconOpensTheWindowMenu) {
    ThemeScope theme(classic_with(theme::Control::Caption, "metro"));
    struct Case {
        const char* label;
        bool on_icon, maximized;
        const char* pick;
        // Each case sets this, which the dereference further down relies on.
        std::optional<CaptionKind> clicked;
    };
    for (const Case& c : {Case{"bar", false, false, "Maximize", CaptionKind::Maximize},
                          Case{"icon", true, false, "Close", CaptionKind::Close},
                          Case{"maximized bar", false, true, "Minimize", CaptionKind::Minimize}}) {
        SCOPED_TRACE(c.label);
        Harness h;
        Owner o;
        auto ui = [&](Ui& u) { o(u); };
        h.run(ui);
        if (c.maximized) {
            // Maximizes through the bar itself. That double click must add nothing to the
            // collected clicks, since the final check expects only the menu's choice.
            h.double_click({300, 16});
            h.run_until_idle(ui);
            ASSERT_TRUE(h.ctx().info(Context::root())->maximized);
        }
        // Read after the possible maximizing, so the icon's rectangle comes from the latest pass.
        const Vec2 at = c.on_icon ? o.last.icon.centre() : Vec2{300, 16};
        h.move(at).press(Button::Secondary).release(Button::Secondary);
        h.run_until_idle(ui);
        // Depth 0 is the menu itself; the key must match the one under which its popup window is
        // opened.
        const ViewportId menu = menu_window_id("window-menu", 0);
        ASSERT_TRUE(menu_testing::window_open(h, menu));
        const std::string dump = h.access_dump(menu);
        // Only the opening quote is part of the search, so a label with more text after the word
        // still matches.
        for (const char* entry : {"Restore", "Move", "Size", "Minimize", "Maximize", "Close"})
            EXPECT_NE(dump.find(std::string("\"") + entry), std::string::npos) << entry << ": " << dump;
        // An entry counts as enabled when the dump does not mark it disabled. Restore and Maximize
        // must be opposites: a maximized window offers Restore, any other offers Maximize.
        const bool restore_on = dump.find("\"Restore\" disabled") == std::string::npos;
        EXPECT_EQ(restore_on, c.maximized) << dump;
        EXPECT_EQ(dump.find("\"Maximize\" disabled") == std::string::npos, !c.maximized) << dump;
        h.click_node(std::string("menu-item:") + c.pick);
        h.run_until_idle(ui);
        EXPECT_EQ(o.clicked, std::vector<CaptionKind>{*c.clicked});
        // Choosing an entry also has to close the menu's window.
        EXPECT_FALSE(menu_testing::window_open(h, menu));
    }
}

TEST(Caption, OnlyTheSystemStyleLeavesTheFrameToTheWindowManager) {
    {
        // The inner block ends this theme before the loop sets its own.
        ThemeScope theme(classic_with(theme::Control::Caption, "system"));
        EXPECT_FALSE(own_caption());
    }
    for (const char* style : {"metro", "adwaita", "breeze", "luna", "aero", "aqua"}) {
        ThemeScope theme(classic_with(theme::Control::Caption, style));
        EXPECT_TRUE(own_caption()) << style;
    }
}

}  // namespace
}  // namespace kzo::ui::menu

// Menus in real windows: Xvfb with openbox, driven by xdotool. A menu level never takes the focus from its
// owner, a click in it picks, and the edit menu's Copy and Paste meet the X clipboard and xclip.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "testing/installed.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/menu/caption.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/platform/x11_clipboard.hpp"
#include "ui/testing/pump.hpp"
#include "ui/testing/real_windows.hpp"

namespace kzo::ui::menu {
namespace {

using namespace std::chrono_literals;
using kzo::testing::XvfbDisplay;

// Only the end is trimmed: xdotool closes its output with a line break, which would spoil a
// comparison with a bare window id.
std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// Adds to the real windows a drawing function that each test replaces, and a wait that keeps
// running passes with it.
class MenuWindows : public ui::testing::RealWindows {
  protected:
    // A fatal failure in start_windows returns only from here, so the tests wrap the call to start
    // in the same macro to stop as well.
    void start() { ASSERT_NO_FATAL_FAILURE(start_windows("Kivo menu test")); }
    // Returns whether the condition came true within the limit. Called with a condition that is
    // never true, it is a plain pause during which the windows are still served; a sleep would
    // leave their events waiting.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return ui::testing::pump_until(*ctx_, ui_, done, limit);
    }

    std::function<void(Ui&)> ui_ = [](Ui&) {};
};

TEST_F(MenuWindows, AMenuNeverTakesTheFocusAndAClickInItPicks) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    menu_testing::MenuOwner owner;
    // The menu stays closed until the main window has the focus, so that a later change of focus
    // could only come from the menu.
    owner.open = false;
    ui_ = [&](Ui& u) { owner(u); };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }));
    pump_until([] { return false; }, 500ms);
    // Window ids are compared as decimal text, the form in which xdotool prints them.
    const std::string main_window = std::to_string(x_window(Context::root()));
    owner.open = true;
    ctx_->request_repaint();
    const ViewportId top = menu_window_id("test", 0);
    // The id is 0 as long as the level has no X window on show.
    ASSERT_TRUE(pump_until([&] { return x_window(top) != 0; }));
    pump_until([] { return false; }, 500ms);
    EXPECT_EQ(trim(run("xdotool", {"getwindowfocus"})), main_window);
    EXPECT_FALSE(owner.ended) << "showing the menu did not dismiss it";
    // The fifth row, "&Save": rows from 3, 22 high, a separator of 9 after the first.
    run("xdotool", {"mousemove", "--window", std::to_string(x_window(top)), "20", "89", "click", "1"});
    ASSERT_TRUE(pump_until([&] { return owner.ended.has_value(); }));
    // The click's y is 3 + 22 + 9 + 2 * 22 + 11 = 89, the middle of &Save, whose id is 40.
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Picked, 0, 40}));
    EXPECT_EQ(trim(run("xdotool", {"getwindowfocus"})), main_window);

    // The level's window was parked, not destroyed: the next menu, elsewhere, opens in the same X window.
    const unsigned long first = x_window(top);
    // The old menu must have let go of its window first; otherwise the wait for a non-zero id
    // below would be met by the menu that is just closing.
    ASSERT_TRUE(pump_until([&] { return x_window(top) == 0; }));
    // Cleared so that the wait for the second pick cannot be satisfied by the first outcome.
    owner.ended.reset();
    owner.open = true;
    owner.at = {200, 150};
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(top) != 0; }));
    pump_until([] { return false; }, 500ms);
    EXPECT_EQ(x_window(top), first);
    const std::string report = run("xwininfo", {"-id", std::to_string(first)});
    // The open position is in the owner's points: on the screen it is offset by the owner's inner corner.
    const Vec2 origin = ctx_->info(Context::root())->inner->min;
    // With the owner's inner corner at x 10 the report must say 210. The line break ends the
    // number, so 210 is not found in 2100.
    const std::string want =
        "Absolute upper-left X:  " + std::to_string(static_cast<int>(origin.x + 200)) + "\n";
    EXPECT_NE(report.find(want), std::string::npos) << report;
    EXPECT_NE(report.find("Map State: IsViewable"), std::string::npos) << report;
    EXPECT_EQ(trim(run("xdotool", {"getwindowfocus"})), main_window);
    // A pick in the reused window shows that it takes input again: y 14 is the middle of the first
    // row, &Open, with id 10.
    run("xdotool", {"mousemove", "--window", std::to_string(first), "20", "14", "click", "1"});
    ASSERT_TRUE(pump_until([&] { return owner.ended.has_value(); }));
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Picked, 0, 10}));
}

// A click in another window of ours takes the focus there: the menu goes by itself a moment later, with no
// pointer move or key over the owner to bring a pass.
TEST_F(MenuWindows, FocusTakenByAnotherOfOurWindowsClosesTheMenu) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    menu_testing::MenuOwner owner;
    owner.open = false;
    owner.mode = MenuMode::Bar;
    const ViewportId other = Id::from("other window");
    ui_ = [&](Ui& u) {
        WindowBuilder b;
        b.title = "Kivo other window";
        b.inner_size = Vec2{200, 150};
        // The other window is shown again in every pass, as the menu is, so it stays up while the
        // menu opens and closes.
        u.ctx().show_window(other, b, [](Ui&) {});
        owner(u);
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(other) != 0 && ctx_->info(Context::root())->focused; }));
    // Opening the second window may have moved the focus, so the main window is activated before
    // its menu opens; --sync waits until that has happened.
    run("xdotool", {"windowactivate", "--sync", std::to_string(x_window(Context::root()))});
    pump_until([] { return false; }, 300ms);
    owner.open = true;
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(menu_window_id("test", 0)) != 0; }));
    pump_until([] { return false; }, 300ms);
    // Nothing up to here may have ended the menu, or the click below would prove nothing.
    ASSERT_FALSE(owner.ended);
    // The level's id is kept now because x_window gives 0 once the menu has gone, while xwininfo
    // still needs it at the end.
    const std::string level = std::to_string(x_window(menu_window_id("test", 0)));
    // (100, 75) is the middle of the 200 by 150 window. The button is held for a tenth of a second
    // before the release.
    run("xdotool", {"mousemove", "--window", std::to_string(x_window(other)), "100", "75", "mousedown", "1"});
    run("xdotool", {"sleep", "0.1", "mouseup", "1"});
    EXPECT_TRUE(pump_until([&] { return owner.ended.has_value(); }, 5s)) << "the menu stayed open";
    // The menu ends as closed, with no entry picked, and the focus stays where the click put it:
    // the owner does not take it back.
    EXPECT_EQ(owner.ended, (MenuOutcome{MenuOutcome::Closed, 0, 0}));
    EXPECT_EQ(trim(run("xdotool", {"getwindowfocus"})), std::to_string(x_window(other)));
    // And it leaves the screen, though no input comes to bring a pass.
    pump_until([] { return false; }, 500ms);
    // The X window still exists and can be asked about; it is only no longer mapped.
    const std::string report = run("xwininfo", {"-id", level});
    EXPECT_NE(report.find("Map State: IsUnMapped"), std::string::npos) << report;
}

TEST_F(MenuWindows, CopyFromTheEditMenuReachesTheXClipboard) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    std::string text = "copied from the box";
    Id box;
    ui_ = [&](Ui& u) {
        const Rect r{{20, 20}, {300, 41}};
        framed_text_box(u, r, text, true, false);
        box = text_box_id(u, r);
        edit_menu(u, box, text, false, false);
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }));
    pump_until([] { return false; }, 500ms);
    // The box's id is set by the passes above, so its state can be looked up only now. The
    // selection from 0 to 6 covers "copied".
    TextEditState& st = ctx_->memory().text_edit(box);
    st.anchor = 0;
    st.caret = 6;
    open_edit_menu_at(*ctx_, box, {30, 40});
    ctx_->request_repaint();
    const ViewportId menu = menu_window_id("edit-" + box.short_form(), 0);
    ASSERT_TRUE(pump_until([&] { return x_window(menu) != 0; }, 3s))
        << "request " << edit_menu_request(*ctx_, box).has_value() << " windows "
        << ctx_->open_windows().size();
    pump_until([] { return false; }, 500ms);
    // Copy is the third row after a separator: 3 + 22 + 9 + 22 + 11 = 67.
    run("xdotool", {"mousemove", "--window", std::to_string(x_window(menu)), "30", "67", "click", "1"});
    // The request goes away when the menu ends, so from here on the copy has been made and can be
    // read.
    ASSERT_TRUE(pump_until([&] { return !edit_menu_request(*ctx_, box).has_value(); }));
    // Our own reader, as another client would ask; the window thread keeps serving the selection meanwhile.
    auto read = std::async(std::launch::async,
                           [name = display_->name()] { return x11::read_clipboard_text(name, 3000ms); });
    // In X the owner of a selection must answer each request for it, so this thread goes on
    // running passes while the other one reads. A blocking get() at this point would leave the
    // reader without an answer.
    pump_until([&] { return read.wait_for(0ms) == std::future_status::ready; }, 5s);
    EXPECT_EQ(read.get(), std::optional<std::string>("copied"));
}

// Another program's copied text: the menu opened asks for it, Paste becomes available once it came, and
// picking Paste puts it at the caret without the line breaks at its ends; what Copy then puts on the
// clipboard is what xclip reads.
TEST_F(MenuWindows, PasteTakesXclipsTextAndXclipReadsOurCopy) {
    KZO_SKIP_WITHOUT_XVFB(true);
    if (!kzo::testing::find_program("xclip")) KZO_SKIP_MISSING() << "xclip is not installed";
    ASSERT_NO_FATAL_FAILURE(start());
    // The text begins and ends with a line break so that the paste below shows whether both are
    // dropped.
    auto offered = display_->run("xclip", {"-selection", "clipboard", "-i"}, "\r\npasted text\r\n");
    ASSERT_TRUE(offered) << offered.error();
    std::string text = "ab";
    Id box;
    ui_ = [&](Ui& u) {
        const Rect r{{20, 20}, {300, 41}};
        framed_text_box(u, r, text, true, false);
        box = text_box_id(u, r);
        edit_menu(u, box, text, false, false);
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->info(Context::root())->focused; }));
    pump_until([] { return false; }, 500ms);
    TextEditState& st = ctx_->memory().text_edit(box);
    st.anchor = st.caret = 1;
    open_edit_menu_at(*ctx_, box, {30, 40});
    ctx_->request_repaint();
    const ViewportId menu = menu_window_id("edit-" + box.short_form(), 0);
    ASSERT_TRUE(pump_until([&] { return x_window(menu) != 0; }, 3s));
    // Paste stays disabled until the clipboard's text has arrived from the other program, so the
    // click has to wait for it. The condition reads the request each time and relies on the menu
    // being open throughout.
    ASSERT_TRUE(pump_until(
        [&] {
            return clipboard_text_for(*ctx_, edit_menu_request(*ctx_, box)->clipboard_request).has_value();
        },
        5s))
        << "the read the menu asked for came back";
    pump_until([] { return false; }, 300ms);
    // y 89 is the Paste row, one row of 22 below Copy at 67.
    run("xdotool", {"mousemove", "--window", std::to_string(x_window(menu)), "30", "89", "click", "1"});
    ASSERT_TRUE(pump_until([&] { return !edit_menu_request(*ctx_, box).has_value(); }));
    // The caret stood at 1, between a and b, and "pasted text" went in there without its outer
    // breaks.
    EXPECT_EQ(text, "apasted textb");

    // Copy "pasted" and read it as another program does.
    st.anchor = 1;
    // 1 to 7 covers the six letters of "pasted" behind the a.
    st.caret = 7;
    open_edit_menu_at(*ctx_, box, {30, 40});
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(menu) != 0; }, 3s));
    pump_until([] { return false; }, 500ms);
    run("xdotool", {"mousemove", "--window", std::to_string(x_window(menu)), "30", "67", "click", "1"});
    ASSERT_TRUE(pump_until([&] { return !edit_menu_request(*ctx_, box).has_value(); }));
    // xclip can finish only while our window answers it, so it runs on another thread and passes
    // go on here, as for our own reader.
    auto read = std::async(std::launch::async, [this] {
        return display_->run("xclip", {"-selection", "clipboard", "-o"});
    });
    pump_until([&] { return read.wait_for(0ms) == std::future_status::ready; }, 5s);
    const auto copied = read.get();
    ASSERT_TRUE(copied) << copied.error();
    EXPECT_EQ(*copied, "pasted");
}

TEST_F(MenuWindows, DraggingTheCaptionMovesTheWindow) {
    KZO_SKIP_WITHOUT_XVFB(true);
    // Set before the windows start, and kept for the whole test, so that the caption style is in
    // force from the first pass.
    kit_testing::ThemeScope theme(kit_testing::classic_with(theme::Control::Caption, "metro"));
    ASSERT_NO_FATAL_FAILURE(start());
    const ViewportId vp = Id::from("captioned").non_zero();
    // Filled in from inside the window's own drawing with the place last reported for it; it has
    // no value until there is one.
    std::optional<Rect> inner;
    ui_ = [&](Ui& root) {
        WindowBuilder b;
        b.title = "Captioned";
        b.inner_size = Vec2{300, 150};
        b.position = Vec2{100, 100};
        // The window manager's frame is left out when the program draws its own caption, so that
        // the window does not carry two.
        b.decorated = !own_caption();
        root.ctx().show_window(vp, b, [&](Ui& ui) {
            const CaptionButton close{CaptionKind::Close, true};
            paint_window_frame(ui, {{0, 0}, {300, 32}}, "Captioned", std::span(&close, 1));
            if (const ViewportInfo* i = ui.ctx().info(vp)) inner = i->inner;
        });
    };
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return x_window(vp) != 0 && inner.has_value(); }));
    pump_until([] { return false; }, 500ms);
    const Rect before = *inner;
    const std::string win = std::to_string(x_window(vp));
    // (120, 16) is half-way down the painted caption, which is 32 high.
    run("xdotool", {"mousemove", "--window", win, "120", "16", "mousedown", "1"});
    pump_until([] { return false; }, 200ms);
    // A small first move, followed by a pause, lets the drag begin before the larger moves come.
    run("xdotool", {"mousemove_relative", "--sync", "10", "5"});
    pump_until([] { return false; }, 300ms);
    run("xdotool", {"mousemove_relative", "--sync", "60", "40"});
    run("xdotool", {"mousemove_relative", "--sync", "20", "10"});
    run("xdotool", {"mouseup", "1"});
    // The pointer travels 10 + 60 + 20 = 90 to the right and 5 + 40 + 10 = 55 down. Asking for 75
    // and 45 leaves room for the part of the way that may be used up in starting the drag.
    ASSERT_TRUE(pump_until([&] { return inner && inner->min.x >= before.min.x + 75; }, 5s))
        << "the window stayed at " << inner->min.x << "," << inner->min.y;
    EXPECT_GE(inner->min.y, before.min.y + 45);
    // The drag must move the window and not resize it.
    EXPECT_EQ(inner->size(), before.size());
}

}  // namespace
}  // namespace kzo::ui::menu

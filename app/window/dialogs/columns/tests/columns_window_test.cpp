// The Columns window over the fake door, pass by pass: how it looks (access tree, shapes and pictures, left
// to right and in Arabic), what its keys, buttons and close box answer, ticks that hide a column only on OK,
// the side buttons at the ends, and the row list's keys and typing.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/columns/columns_window.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace dialog_names;

// DoorWindow gets these through the derived type: the step to run, the request that opens the
// window and the viewport, which the checks below read too.
struct Window : testing::DoorWindow<Window> {
    static constexpr auto step = &columns_window_step;
    static app::WindowRequest request() { return {app::WindowKind::Columns}; }
    static ViewportId vp() { return dialog_window_id(kColumnsId); }
};

// The rows' names in the order the access tree lists them.
std::vector<std::string> row_names(const std::string& dump) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while ((at = dump.find("list-item \"", at)) != std::string::npos) {
        // 11 is the length of list-item, a space and the opening quote, so at lands on the name's
        // first letter and the next search starts past this match.
        at += 11;
        out.push_back(dump.substr(at, dump.find('"', at) - at));
    }
    return out;
}

// The name on the first line that holds both a list item and " selected"; empty when no row is
// chosen, so a lost selection shows up as a failed comparison.
std::string selected_row(const std::string& dump) {
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        const auto at = line.find("list-item \"");
        if (at != std::string::npos && line.find(" selected") != std::string::npos)
            return line.substr(at + 11, line.find('"', at + 11) - at - 11);
    }
    return {};
}

void check_look(float ppp, bool arabic) {
    // The language is set before the harness and the window exist, so every text is made in it.
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    // Hidden before opening, as the window copies the view when it takes the request; it puts an
    // empty box in the picture.
    w.door.view.visible[app::kPeersColumn] = false;
    w.open(h);
    const std::string name = testing::look_name("dialogs/columns", ppp, arabic);
    testing::expect_look(h, Window::vp(), name);
}

TEST(ColumnsWindow, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
// At 1.25 pixels per point a 17 pt row is 21.25 pixels high, so row edges can fall between whole
// pixels.
TEST(ColumnsWindow, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(ColumnsWindow, ArabicIsMirrored) {
    check_look(1, true);
}

TEST(ColumnsWindow, ListsTheViewsOrderWithItsTicks) {
    Harness h({.gpu = false});
    Window w;
    w.door.view.visible[app::kPeersColumn] = false;
    w.open(h);
    const std::string dump = h.access_dump(Window::vp());
    // All fourteen names can be compared because the list box holds exactly fourteen rows; a row
    // scrolled out of it would get no node.
    EXPECT_EQ(row_names(dump),
              (std::vector<std::string>{"Source", "File Name", "Queue", "Size", "Status", "Time left",
                                        "Transfer rate", "Upload speed", "Peers", "Share ratio",
                                        "Last Try Date", "Added", "Description", "Save To"}));
    EXPECT_NE(testing::line_with(dump, "check-box \"Peers\"").find("unchecked"), std::string::npos) << dump;
    EXPECT_NE(testing::line_with(dump, "check-box \"Size\"").find("checked"), std::string::npos) << dump;
    EXPECT_NE(testing::line_with(dump, "check-box \"File Name\"").find("disabled"), std::string::npos)
        << dump;
    // Nothing was clicked: the window opens with the first row chosen, which is why Move up is
    // disabled and Move down is not.
    EXPECT_EQ(selected_row(dump), "Source");
    EXPECT_NE(testing::line_with(dump, "button \"Move up\"").find("disabled"), std::string::npos) << dump;
    EXPECT_EQ(testing::line_with(dump, "button \"Move down\"").find("disabled"), std::string::npos) << dump;
}

TEST(ColumnsWindow, KeysButtonsAndTheCloseBoxAnswer) {
    // Each answer closes the window, so each gets its own harness and door.
    for (const testing::Answer& c : testing::ok_cancel_answers<Window>()) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        h.click_node("check-box:Size");
        w.settle(h);
        EXPECT_TRUE(w.door.view.visible[app::kSizeColumn]) << "nothing changes before OK";
        c.act(h);
        w.settle(h);
        EXPECT_FALSE(Window::is_open(h));
        EXPECT_EQ(w.door.columns_answers.size(), c.applied ? 1u : 0u);
        // Size starts visible and was unticked, so it ends hidden exactly when the answer applies
        // the edit.
        EXPECT_EQ(w.door.view.visible[app::kSizeColumn], !c.applied);
    }
}

TEST(ColumnsWindow, FileNameCannotBeHidden) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    // Three ways to untick it are tried: the box itself, Space on the chosen row and a double
    // click.
    h.click_node("check-box:File Name");
    // The row has to be chosen and the list focused before Space can reach it.
    h.click_node("list-item:File Name");
    w.settle(h);
    EXPECT_EQ(selected_row(h.access_dump(Window::vp())), "File Name");
    h.key(Key::Space);
    w.settle(h);
    h.double_click(h.ctx().access().query(Window::vp(), "list-item:File Name")->bounds.centre(),
                   Window::vp());
    w.settle(h);
    EXPECT_NE(testing::line_with(h.access_dump(Window::vp()), "check-box \"File Name\"").find("checked"),
              std::string::npos);
    h.click_node("button:OK");
    w.settle(h);
    ASSERT_EQ(w.door.columns_answers.size(), 1u);
    EXPECT_TRUE(w.door.columns_answers[0].visible[app::kFileNameColumn]);
    EXPECT_TRUE(w.door.view.visible[app::kFileNameColumn]);
}

TEST(ColumnsWindow, SpaceAndDoubleClickTickTheChosenRow) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.click_node("list-item:Size");
    w.settle(h);
    h.key(Key::Space);
    w.settle(h);
    EXPECT_NE(testing::line_with(h.access_dump(Window::vp()), "check-box \"Size\"").find("unchecked"),
              std::string::npos);
    // The pair must toggle once: a single click only chooses the row, and toggling on both would
    // leave Status visible.
    h.double_click(h.ctx().access().query(Window::vp(), "list-item:Status")->bounds.centre(), Window::vp());
    w.settle(h);
    // The list still has the focus, so this also shows that Enter answers OK and does not tick
    // Status back.
    h.key(Key::Enter);
    w.settle(h);
    EXPECT_FALSE(w.door.view.visible[app::kSizeColumn]);
    EXPECT_FALSE(w.door.view.visible[app::kStatusColumn]);
    EXPECT_TRUE(w.door.view.visible[app::kQueueColumn]);
}

TEST(ColumnsWindow, MovingFollowsTheRowAndStopsAtTheEnds) {
    // act starts with Source chosen on the first row; selected and first_three are what the list
    // must show once it has settled.
    struct Case {
        std::string name;
        std::function<void(Harness&, Window&)> act;
        std::string selected;
        std::vector<std::string> first_three;
    } cases[] = {
        {"Alt+Up on the first row does nothing",
         [](Harness& h, Window&) { h.key(Key::Up, {.alt = true}); },
         "Source",
         {"Source", "File Name", "Queue"}},
        {"Alt+Down moves the row down",
         [](Harness& h, Window&) { h.key(Key::Down, {.alt = true}); },
         "Source",
         {"File Name", "Source", "Queue"}},
        {"Move down then Move up puts it back",
         [](Harness& h, Window& w) {
             h.click_node("button:Move down");
             // Source starts on the first row, where Move up is disabled; the pass between the
             // clicks enables it.
             w.settle(h);
             h.click_node("button:Move up");
         },
         "Source",
         {"Source", "File Name", "Queue"}},
        {"Down, then Move up",
         [](Harness& h, Window& w) {
             h.key(Key::Down);
             // Down only chooses File Name; the later click moves that row, and so Source slips to
             // second.
             w.settle(h);
             h.click_node("button:Move up");
         },
         "File Name",
         {"File Name", "Source", "Queue"}},
        {"End chooses the last row",
         [](Harness& h, Window&) { h.key(Key::End); },
         "Save To",
         {"Source", "File Name", "Queue"}},
        {"End then Home",
         [](Harness& h, Window&) { h.key(Key::End).key(Key::Home); },
         "Source",
         {"Source", "File Name", "Queue"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h({.gpu = false});
        Window w;
        w.open(h);
        // The click gives the list the focus its keys need, and settling lets list_focused carry
        // it to the next pass for Alt+Up and Alt+Down.
        h.click_node("list-item:Source");
        w.settle(h);
        c.act(h, w);
        w.settle(h);
        const std::string dump = h.access_dump(Window::vp());
        EXPECT_EQ(selected_row(dump), c.selected) << dump;
        const std::vector<std::string> rows = row_names(dump);
        EXPECT_EQ(std::vector<std::string>(rows.begin(), rows.begin() + 3), c.first_three);
    }
}

TEST(ColumnsWindow, MoveDownIsDisabledOnTheLastRow) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.click_node("list-item:Source");
    w.settle(h);
    // End chooses row 13 of 14, where *sel + 1 < n fails while *sel > 0 holds.
    h.key(Key::End);
    w.settle(h);
    const std::string dump = h.access_dump(Window::vp());
    EXPECT_NE(testing::line_with(dump, "button \"Move down\"").find("disabled"), std::string::npos) << dump;
    EXPECT_EQ(testing::line_with(dump, "button \"Move up\"").find("disabled"), std::string::npos) << dump;
}

TEST(ColumnsWindow, TypingALetterAgainStepsThroughItsNames) {
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.click_node("list-item:Source");
    w.settle(h);
    std::vector<std::string> chosen;
    for (int i = 0; i < 4; ++i) {
        // A repeated letter steps on to the next name that begins with it, in list order from
        // Source, instead of looking for "ss".
        h.type("s");
        w.settle(h);
        chosen.push_back(selected_row(h.access_dump(Window::vp())));
        h.advance(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(chosen, (std::vector<std::string>{"Size", "Status", "Share ratio", "Save To"}));
    // With the 300 ms waited at the loop's end this makes 1310 ms, enough for the typed text to
    // start over: "q" is searched for alone, not after four s.
    h.advance(std::chrono::milliseconds(1010));
    h.type("q");
    w.settle(h);
    EXPECT_EQ(selected_row(h.access_dump(Window::vp())), "Queue");
}

// The list finds rows with the row list's own type-to-find: Cyrillic names by a lower-case letter, and a
// key exactly a second after the last goes on with the typed text.
TEST(ColumnsWindow, TypingFindsTranslatedNamesAsEveryRowListDoes) {
    // Set before opening, so that the names searched are the Russian ones and File Name is clicked
    // by its translation.
    LanguageScope language("ru");
    Harness h({.gpu = false});
    Window w;
    w.open(h);
    h.click_node("list-item:Имя файла");
    w.settle(h);
    h.type("с");
    w.settle(h);
    EXPECT_EQ(selected_row(h.access_dump(Window::vp())), "Состояние");
    h.advance(std::chrono::milliseconds(300));
    // "со" still fits the chosen name, so the selection stays instead of stepping on to the other
    // name that begins so.
    h.type("о");
    w.settle(h);
    EXPECT_EQ(selected_row(h.access_dump(Window::vp())), "Состояние");
    h.advance(std::chrono::milliseconds(1000));
    h.type("х");
    w.settle(h);
    EXPECT_EQ(selected_row(h.access_dump(Window::vp())), "Сохранить в") << "at 1.0 s \"сох\" goes on";
}

TEST(ColumnsWindow, ResetThenOkRestoresTheDefaultsButResetThenCancelNothing) {
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        Harness h({.gpu = false});
        Window w;
        // Reversing puts Save To first, so Source at the front after Reset proves that the order
        // was replaced.
        std::reverse(w.door.view.order.begin(), w.door.view.order.end());
        w.door.view.visible[app::kPeersColumn] = false;
        w.door.view.widths[app::kSizeColumn] = 300;
        w.door.view.sort = app::SortSpec{app::kSizeColumn, true};
        const app::ListView before = w.door.view;
        w.open(h);
        h.click_node("button:Reset");
        w.settle(h);
        EXPECT_EQ(row_names(h.access_dump(Window::vp())).front(), "Source");
        h.click_node(ok ? "button:OK" : "button:Cancel");
        w.settle(h);
        if (!ok) {
            // Cancel is checked on the whole view, since the reset may touch only the window's
            // copy.
            EXPECT_EQ(w.door.view, before);
            continue;
        }
        const app::ListView fresh = app::default_list_view();
        EXPECT_EQ(w.door.view.order, fresh.order);
        EXPECT_EQ(w.door.view.visible, fresh.visible);
        EXPECT_EQ(w.door.view.widths, fresh.widths);
        // Reset goes no further than order, visibility and widths: the sort set before opening
        // stays.
        EXPECT_EQ(w.door.view.sort, before.sort);
    }
}

}  // namespace
}  // namespace kzo::window

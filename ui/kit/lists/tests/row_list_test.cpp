// The row list: the navigation keys' targets, type-to-find with its one-second pause on the fake clock,
// clicks and double clicks, the wheel by whole rows, several selected rows with Shift, Ctrl and Ctrl+A, and
// the rows' nodes; also the row texts' widths and the busy spinner's ring and arc.

#include "ui/kit/lists/row_list.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <numbers>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "ui/kit/mirror.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;
using namespace std::chrono_literals;

class Names : public RowModel {
  public:
    explicit Names(std::vector<std::string> names, bool multi = false)
        : names_(std::move(names)), multi_(multi) {}
    std::size_t count() const override { return names_.size(); }
    std::string name(std::size_t row) const override { return names_[row]; }
    bool multi_select() const override { return multi_; }
    bool is_selected(std::size_t row) const override { return chosen.contains(row); }
    void select_range(std::size_t from, std::size_t to) override {
        chosen.clear();
        for (std::size_t r = std::min(from, to); r <= std::max(from, to); ++r) chosen.insert(r);
    }
    void toggle(std::size_t row) override {
        if (!chosen.erase(row)) chosen.insert(row);
    }
    std::set<std::size_t> chosen;

  private:
    std::vector<std::string> names_;
    bool multi_;
};

TEST(RowList, KeyTargets) {
    // 100 rows, 10 visible from row 20.
    struct Case {
        Key key;
        std::optional<std::size_t> selected;
        std::optional<std::size_t> want;
    };
    const std::vector<Case> cases = {
        {Key::Down, std::nullopt, 0},
        {Key::Down, 25, 26},
        {Key::Down, 99, 99},
        {Key::Up, std::nullopt, 0},
        {Key::Up, 0, 0},
        {Key::Up, 25, 24},
        {Key::Home, 50, 0},
        {Key::End, 3, 99},
        {Key::PageDown, 22, 29},
        {Key::PageDown, 29, 39},
        {Key::PageDown, 95, 99},
        {Key::PageDown, std::nullopt, 29},
        {Key::PageUp, 25, 20},
        {Key::PageUp, 20, 10},
        {Key::PageUp, 3, 0},
        {Key::Enter, 5, std::nullopt},
        {Key::Space, 5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(row_key_target(c.key, c.selected, 100, 20, 10), c.want)
            << static_cast<int>(c.key) << " from " << c.selected.value_or(999);
    EXPECT_EQ(row_key_target(Key::Down, std::nullopt, 0, 0, 10), std::nullopt) << "no rows: nothing";
    EXPECT_EQ(first_row_showing(20, 35, 10), 26u);
    EXPECT_EQ(first_row_showing(20, 5, 10), 5u);
    EXPECT_EQ(first_row_showing(20, 29, 10), 20u);
    EXPECT_EQ(rows_that_fit(172, 17), 10u);
    EXPECT_EQ(rows_that_fit(5, 17), 1u);
}

TEST(RowList, TypeToFindKeepsItsTextForOneSecond) {
    const Names rows({"alpha", "beta", "bravo", "Echo", "bee", "charlie"});
    // "b" at 10 s selects beta, then the next key after a pause.
    struct Case {
        double pause;  // s
        std::string next;
        std::optional<std::size_t> want;
        std::string text;  // the typed text kept afterwards
    };
    const std::vector<Case> cases = {
        {1.0, "r", 2, "br"},               // still going on: bravo
        {1.01, "r", std::nullopt, "r"},    // afresh: no row starts with "r"
        {1.0, "e", 1, "be"},               // from the selected row: beta itself
        {1.01, "e", 3, "e"},               // afresh, any letter case: Echo
        {0.2, "b", 2, "bb"},               // one letter repeated: the next "b" row after beta
        {2.0, "C", 5, "c"},                // lower-cased
        {0.2, "\x01", std::nullopt, "b"},  // a control character alone types nothing
    };
    for (const Case& c : cases) {
        TypedFind find;
        const auto first = type_to_find(find, "b", 10.0, std::nullopt, rows);
        ASSERT_EQ(first, 1u);
        EXPECT_EQ(type_to_find(find, c.next, 10.0 + c.pause, first, rows), c.want)
            << c.pause << " " << c.next;
        EXPECT_EQ(find.text, c.text) << c.pause << " " << c.next;
    }
    // Wrapping round: from the last "b" row the next one is the first again.
    TypedFind wrap;
    EXPECT_EQ(type_to_find(wrap, "bb", 0, 4, rows), 1u);
    // One letter on a row that has it steps on to the next row with it, as the same letter again does.
    TypedFind once;
    EXPECT_EQ(type_to_find(once, "b", 0, 1, rows), 2u);
}

// Letters beyond ASCII are found in either case, and one repeated steps on like an ASCII one.
TEST(RowList, TypeToFindLowersLettersBeyondAscii) {
    const Names rows({"Имя файла", "Состояние", "Осталось", "Скорость", "Éclair", "élan"});
    struct Case {
        std::vector<std::string> keys;  // typed 0.2 s apart, from row 0
        std::optional<std::size_t> want;
    };
    const std::vector<Case> cases = {
        {{"с"}, 1},             // a lower-case Cyrillic letter finds the capital
        {{"С", "К"}, 3},        // capitals typed: lowered too
        {{"с", "с"}, 3},        // repeated: the next row with it
        {{"é"}, 4},             // Latin with an accent
        {{"É", "L"}, 5},        // "él"
        {{"ж"}, std::nullopt},  // no row
    };
    for (const Case& c : cases) {
        TypedFind find;
        std::optional<std::size_t> at = 0;
        std::optional<std::size_t> got;
        double now = 0;
        for (const std::string& key : c.keys) {
            got = type_to_find(find, key, now += 0.2, at, rows);
            if (got) at = got;
        }
        EXPECT_EQ(got, c.want) << ::testing::PrintToString(c.keys);
    }
}

struct ListWindow {
    explicit ListWindow(Names names) : rows(std::move(names)) {}
    Names rows;
    RowListState state;
    RowListOutcome last;
    std::vector<std::size_t> painted;
    bool typed = true;

    void operator()(Ui& ui) {
        painted.clear();
        const Rect box = Rect::from_size({10, 10}, {200, 2 + 17 * 5});
        auto paint = [&](Ui&, std::size_t row, Rect, const RowLook&) { painted.push_back(row); };
        last = typed ? typed_row_list(ui, "names", box, 17, state, rows, paint)
                     : row_list(ui, "names", box, 17, state, rows, paint);
    }
};

Vec2 row_at(std::size_t shown) {
    return {50, 10 + 1 + 17.0f * static_cast<float>(shown) + 8};
}

TEST(RowList, TypedTextSelectsRowsAndPausesOnTheFakeClock) {
    Harness h({.gpu = false});
    ListWindow w(Names({"alpha", "beta", "bravo", "Echo", "bee", "charlie", "delta", "echo two"}));
    auto body = [&](Ui& ui) { w(ui); };
    h.run(body);
    h.click(row_at(0));
    h.run_until_idle(body);
    ASSERT_EQ(w.state.selected, 0u);
    // "b" then "r" a second later: "br" is bravo.
    h.type("b");
    h.run_until_idle(body);
    EXPECT_EQ(w.state.selected, 1u);
    h.advance(1000ms);
    h.type("r");
    h.run_until_idle(body);
    EXPECT_EQ(w.state.selected, 2u) << "at 1.0 s the typed text goes on";
    // "e" 1.01 s later starts afresh: Echo, not "bre".
    h.advance(1010ms);
    h.type("e");
    h.run_until_idle(body);
    EXPECT_EQ(w.state.selected, 3u) << "after 1.01 s the typed text starts again";
    // The plain list keeps the text for its caller.
    w.typed = false;
    h.advance(2000ms);
    h.type("d");
    h.run_until_idle(body);
    EXPECT_EQ(w.state.selected, 3u);
}

TEST(RowList, KeysClicksWheelAndNodes) {
    Harness h({.gpu = false});
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("row " + std::to_string(i));
    ListWindow w{Names(names)};
    w.state.label = "Things";
    auto body = [&](Ui& ui) { w(ui); };
    h.run(body);
    EXPECT_EQ(w.painted.size(), 5u) << "only the rows that fit are painted";
    // Keys do nothing before the list has the focus.
    h.key(Key::Down);
    h.run_until_idle(body);
    EXPECT_EQ(w.state.selected, std::nullopt);
    h.click(row_at(2));
    h.run_until_idle(body);
    EXPECT_EQ(w.state.selected, 2u);
    h.key(Key::End);
    h.run_until_idle(body);
    EXPECT_EQ(w.state.selected, 39u);
    EXPECT_EQ(w.state.first, 35u) << "the cursor is kept in view";
    h.key(Key::Delete);
    h.run(body);
    EXPECT_TRUE(w.last.deleted);
    h.move(row_at(1)).wheel(-3);
    h.run_until_idle(body);
    EXPECT_EQ(w.state.first, 35u) << "the view cannot pass the last row";
    h.wheel(3);
    h.run_until_idle(body);
    EXPECT_EQ(w.state.first, 26u) << "three notches of three rows up";
    h.double_click(row_at(0));
    bool doubled = false;
    for (int i = 0; i < 4; ++i) {
        h.run(body);
        doubled = doubled || w.last.double_clicked == 26u;
    }
    EXPECT_TRUE(doubled);
    EXPECT_EQ(w.state.selected, 26u);
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("list \"Things\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"row 26\" pos=27/40 selected"), std::string::npos) << dump;
}

TEST(RowList, TheRowsFollowTheThumbDraggedToTheEndInOneMove) {
    Harness h({.gpu = false});
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("row " + std::to_string(i));
    ListWindow w{Names(names)};
    auto body = [&](Ui& ui) { w(ui); };
    h.run(body);
    const float bar_x = 10 + 200 - 1 - 8;
    h.move({bar_x, 10 + 1 + 17 + 4}).press();
    h.run(body);
    h.move({bar_x, 400});
    h.run(body);
    h.run_until_idle(body);
    EXPECT_EQ(w.state.first, 35u);
    ASSERT_FALSE(w.painted.empty());
    EXPECT_EQ(w.painted.front(), 35u) << "the rows drawn are the ones the thumb shows";
    EXPECT_EQ(w.painted.back(), 39u);
    h.release();
    h.run_until_idle(body);
}

TEST(RowList, SeveralSelectedRowsFollowShiftCtrlAndCtrlA) {
    Harness h({.gpu = false});
    ListWindow w(Names({"a", "b", "c", "d", "e", "f"}, true));
    auto body = [&](Ui& ui) { w(ui); };
    h.run(body);
    h.click(row_at(1));
    h.run_until_idle(body);
    EXPECT_EQ(w.rows.chosen, (std::set<std::size_t>{1}));
    h.key(Key::Down, Modifiers{.shift = true}).key(Key::Down, Modifiers{.shift = true});
    h.run_until_idle(body);
    EXPECT_EQ(w.rows.chosen, (std::set<std::size_t>{1, 2})) << "one frame's keys count from its start";
    h.key(Key::Down, Modifiers{.shift = true});
    h.run_until_idle(body);
    EXPECT_EQ(w.rows.chosen, (std::set<std::size_t>{1, 2, 3}));
    h.key_down(Key::Ctrl, Modifiers{.ctrl = true});
    h.click(row_at(4));
    h.key_up(Key::Ctrl);
    h.run_until_idle(body);
    EXPECT_EQ(w.rows.chosen, (std::set<std::size_t>{1, 2, 3, 4})) << "Ctrl with a click adds the row";
    h.key(Key::A, Modifiers{.ctrl = true});
    h.run_until_idle(body);
    EXPECT_EQ(w.rows.chosen.size(), 6u);
    h.key(Key::Home);
    h.run_until_idle(body);
    EXPECT_EQ(w.rows.chosen, (std::set<std::size_t>{0})) << "a plain key selects the cursor row alone";
}

TEST(RowList, AClickCountsTheKeysHeldWhenTheButtonWentDown) {
    struct Case {
        const char* what;
        Key key;
        Modifiers held;
        std::set<std::size_t> chosen;
    };
    for (const Case& c : {Case{"Ctrl let go before the button", Key::Ctrl, {.ctrl = true}, {1, 4}},
                          Case{"Shift let go before the button", Key::Shift, {.shift = true}, {1, 2, 3, 4}},
                          Case{"no key", Key::Ctrl, {}, {4}}}) {
        Harness h({.gpu = false});
        ListWindow w(Names({"a", "b", "c", "d", "e", "f"}, true));
        auto body = [&](Ui& ui) { w(ui); };
        h.run(body);
        h.click(row_at(1));
        h.run_until_idle(body);
        h.move(row_at(4));
        if (c.held != Modifiers{}) h.key_down(c.key, c.held);
        h.press();
        h.run_until_idle(body);
        if (c.held != Modifiers{}) h.key_up(c.key);
        h.run_until_idle(body);
        h.release();
        h.run_until_idle(body);
        EXPECT_EQ(w.rows.chosen, c.chosen) << c.what;
    }
}

TEST(RowList, RowTextsAreLaidOutLeftToRight) {
    Harness h({.gpu = false});
    const std::vector<RowText> texts{
        {"OK", 73}, {"A caption much longer than its minimum width", 40}, {"", 10}};
    const auto slots = measure_row_texts(h.ctx(), texts, 11, 6, 120);
    ASSERT_EQ(slots.size(), 3u);
    EXPECT_EQ(slots[0], (RowTextSlot{11, 73}));
    EXPECT_EQ(slots[1].x, 11 + 73 + 6);
    EXPECT_EQ(slots[1].width, 120) << "held at the cap";
    EXPECT_EQ(slots[2].x, slots[1].x + 120 + 6);
    EXPECT_EQ(slots[2].width, 10);
}

// At t seconds the arc starts 5 t radians round from the positive x axis (towards positive y) and ends three
// quarters of a turn on, over a whole ring; both 2 pt wide, centred where the caller says in either
// direction.
TEST(RowList, TheBusySpinnerTurnsFiveRadiansASecondOverItsRing) {
    struct Case {
        double seconds;
        bool mirrored;
    } cases[] = {{0, false}, {0.5, false}, {3.25, false}, {0.5, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + (c.mirrored ? " right to left" : ""));
        Harness h({.gpu = false});
        const Vec2 centre{40, 30};
        h.run([&](Ui& ui) {
            MirrorScope span(0, 200, c.mirrored);
            paint_busy_spinner(ui, centre, 6, c.seconds);
        });
        const ShapeList* shapes = h.ctx().shapes(Context::root());
        ASSERT_NE(shapes, nullptr);
        const Shape::Circle* ring = nullptr;
        const Shape::Polyline* arc = nullptr;
        for (const Shape& shape : shapes->shapes) {
            if (const auto* got = std::get_if<Shape::Circle>(&shape.what)) ring = got;
            if (const auto* got = std::get_if<Shape::Polyline>(&shape.what)) arc = got;
        }
        ASSERT_NE(ring, nullptr);
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(ring->centre, centre);
        EXPECT_EQ(ring->radius, 6);
        ASSERT_TRUE(ring->stroke);
        EXPECT_EQ(ring->stroke->width, 2);
        EXPECT_EQ(ring->stroke->colour, theme::theme_colour(theme::Role::TableLine));
        EXPECT_EQ(ring->fill.a, 0) << "an outline only";
        EXPECT_EQ(arc->stroke.width, 2);
        EXPECT_EQ(arc->stroke.colour, theme::theme_colour(theme::Role::Accent));
        EXPECT_FALSE(arc->closed);
        ASSERT_EQ(arc->points.size(), 25u);
        const auto angle_at = [&](std::size_t i) {
            const Vec2 d{arc->points[i].x - centre.x, arc->points[i].y - centre.y};
            EXPECT_NEAR(std::hypot(d.x, d.y), 6, 1e-3);
            return std::atan2(d.y, d.x);
        };
        const auto same_angle = [](float a, double b) {
            return std::abs(std::remainder(static_cast<double>(a) - b, 2 * std::numbers::pi)) < 1e-3;
        };
        const double start = 5 * c.seconds;
        EXPECT_TRUE(same_angle(angle_at(0), start)) << angle_at(0);
        EXPECT_TRUE(same_angle(angle_at(12), start + 0.75 * std::numbers::pi)) << angle_at(12);
        EXPECT_TRUE(same_angle(angle_at(24), start + 1.5 * std::numbers::pi)) << angle_at(24);
    }
}

}  // namespace
}  // namespace kzo::ui

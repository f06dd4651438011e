// The table of text rows: how many rows a height shows, the rows' nodes named by their cells, the keys
// (Down from nothing, Enter and Delete once per press, Down and Delete in one frame), an empty list that
// ignores them, type-to-find on the first cell only, past the isolate marks around it, and the 300 rows a
// screen reader gets around the view.

#include "ui/kit/lists/text_row_list.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>

#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;
using namespace std::chrono_literals;

constexpr std::array<RowListColumn, 2> kColumns{{{"Server", 150}, {"Connections", 230}}};

struct Table {
    TextRows rows;
    RowListState state;
    TextRowListOutcome last;
    float height = 154;
    void operator()(Ui& ui) {
        last = text_row_list(ui, 10, Rect::from_size({10, 10}, {240, height}), kColumns, rows, state, true,
                             "servers");
    }
};

Vec2 row_at(std::size_t shown) {
    return {60, 10 + 26 + 17.0f * static_cast<float>(shown) + 8};
}

TEST(TextRowList, AHeightShowsItsWholeRows) {
    EXPECT_EQ(text_rows_visible(154), 7u);
    EXPECT_EQ(text_rows_visible(26), 1u) << "at least one";
    const Rect inner = list_rows_rect(Rect{{10, 20}, {200, 120}});
    EXPECT_EQ(inner, (Rect{{11, 46}, {199, 119}}));
}

TEST(TextRowList, RowsAreNamedByTheirCellsAndOnlyThoseInViewAreDrawn) {
    Harness h({.gpu = false});
    Table t;
    for (int i = 0; i < 8; ++i)
        t.rows.push_back({"host" + std::to_string(i), i == 3 ? "" : std::to_string(i)});
    t.state.label = "&Exceptions:";
    auto body = [&](Ui& ui) { t(ui); };
    h.run_until_idle(body);
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("list \"Exceptions:\""), std::string::npos) << "access marks removed\n" << dump;
    EXPECT_NE(dump.find("\"host2, 2\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("\"host3\""), std::string::npos) << "an empty cell is left out\n" << dump;
    EXPECT_EQ(t.state.label, "&Exceptions:") << "the caller's caption is kept";
    // Eight rows in a list that shows seven: End scrolls the last to the bottom.
    h.click(row_at(0));
    h.run_until_idle(body);
    h.key(Key::End);
    h.run_until_idle(body);
    EXPECT_EQ(t.state.selected, 7u);
    EXPECT_EQ(t.state.first, 1u);
}

// A screen reader gets 300 rows of a long list, the view in their middle, and the last 300 near its end.
TEST(TextRowList, AScreenReaderGetsThreeHundredRowsAroundTheView) {
    Harness h({.gpu = false});
    Table t;
    for (int i = 0; i < 1000; ++i) t.rows.push_back({"host" + std::to_string(i)});
    auto body = [&](Ui& ui) { t(ui); };
    const auto item = [&](std::size_t row) {
        return h.access_dump().find("\"host" + std::to_string(row) + "\" pos=" + std::to_string(row + 1) +
                                    "/1000") != std::string::npos;
    };
    struct Case {
        std::size_t first, from;
    } cases[] = {{0, 0}, {100, 0}, {500, 354}, {993, 700}};  // seven rows shown, 146 above them
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        t.state.first = c.first;
        h.run(body);
        EXPECT_TRUE(item(c.from));
        EXPECT_TRUE(item(c.from + 299));
        EXPECT_TRUE(c.from == 0 || !item(c.from - 1));
        EXPECT_TRUE(c.from + 300 >= 1000 || !item(c.from + 300));
    }
}

TEST(TextRowList, EnterAndDeleteReportOncePerPressOnTheSelectedRow) {
    Harness h({.gpu = false});
    Table t;
    t.rows = {{"a"}, {"b"}, {"c"}};
    auto body = [&](Ui& ui) { t(ui); };
    h.run_until_idle(body);
    // The list has the focus but nothing selected: Enter and Delete report nothing, Down selects row 0.
    h.ctx().request_focus(Id::of("row-list", "servers"));
    h.run_until_idle(body);
    h.key(Key::Enter).key(Key::Delete);
    h.run(body);
    EXPECT_FALSE(t.last.activated);
    EXPECT_FALSE(t.last.deleted);
    h.run_until_idle(body);
    h.key(Key::Down);
    h.run(body);
    EXPECT_EQ(t.state.selected, 0u) << "Down with nothing selected";
    h.key(Key::Enter);
    h.run(body);
    EXPECT_TRUE(t.last.activated);
    h.run(body);
    EXPECT_FALSE(t.last.activated) << "once per press";
    h.key(Key::Up);
    h.run(body);
    EXPECT_EQ(t.state.selected, 0u) << "Up on row 0 stays";
    h.key(Key::Down).key(Key::Delete);
    h.run(body);
    EXPECT_TRUE(t.last.deleted);
    EXPECT_EQ(t.state.selected, 1u) << "the delete is for the row Down moved to";
}

TEST(TextRowList, AnEmptyListIgnoresKeysAndTyping) {
    Harness h({.gpu = false});
    Table t;
    auto body = [&](Ui& ui) { t(ui); };
    h.run_until_idle(body);
    h.ctx().request_focus(Id::of("row-list", "servers"));
    h.run_until_idle(body);
    h.key(Key::Down).key(Key::Enter).key(Key::Delete).type("a");
    h.run(body);
    EXPECT_FALSE(t.last.activated || t.last.deleted || t.last.changed);
    EXPECT_EQ(t.state, RowListState{});
}

TEST(TextRowList, TypedLettersLookAtTheFirstCellOnly) {
    Harness h({.gpu = false});
    Table t;
    t.rows = {{"apple", "x"}, {"", "apricot"}, {"avocado"}, {"banana"}, {"apricot"}};
    auto body = [&](Ui& ui) { t(ui); };
    h.run_until_idle(body);
    h.click(row_at(3));
    h.run_until_idle(body);
    struct Step {
        std::string typed;
        std::chrono::milliseconds pause;
        std::size_t want;
    } steps[] = {
        {"a", 2000ms, 4},   // from banana on: apricot
        {"a", 200ms, 0},    // the same letter again steps on, wrapping round
        {"a", 200ms, 2},    // the second row has no first cell: its second is not looked at
        {"p", 200ms, 2},    // "aaap" matches no row: the selection stays
        {"ap", 2000ms, 4},  // afresh, from avocado: apricot
    };
    for (const Step& s : steps) {
        h.advance(s.pause);
        h.type(s.typed);
        h.run_until_idle(body);
        EXPECT_EQ(t.state.selected, s.want) << s.typed;
    }
}

// Sites and fingerprints are wrapped in left-to-right isolates so they read the same in every interface:
// the marks are not letters the user types.
TEST(TextRowList, TypedLettersFindAFirstCellWrappedInAnIsolate) {
    Harness h({.gpu = false});
    Table t;
    t.rows = {{"\u2066a.example\u2069", "4"}, {"\u2066b.example\u2069", "5"}};
    auto body = [&](Ui& ui) { t(ui); };
    h.run_until_idle(body);
    h.click(row_at(0));
    h.run_until_idle(body);
    h.type("b.e");
    h.run_until_idle(body);
    EXPECT_EQ(t.state.selected, 1u);
}

}  // namespace
}  // namespace kzo::ui

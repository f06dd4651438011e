// The shared file table pass by pass: the rows in view and the scroll bar only when they do not all fit,
// the wheel's fractions of a row adding up, the first row kept within the rows left, tick boxes only for
// the rows that have one, and cell texts made one safe line.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/kit/lists/file_table.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

constexpr std::array<TableColumn, 2> kColumns{{{25, "Name"}, {335, "Size"}}};
constexpr std::array<float, 1> kDividers{330};

struct Table {
    std::size_t rows = 3;
    std::vector<std::uint8_t> ticks;  // shorter than the rows: the rest have no box
    bool tick_boxes = false;
    std::vector<TableClick> clicks;

    std::function<void(Ui&)> frame() {
        return [this](Ui& ui) {
            FileTable t;
            t.id = "t-test";
            t.columns = kColumns;
            t.dividers = kDividers;
            t.rows = rows;
            t.cells = [](std::size_t r) {
                return std::vector<std::string>{"row " + std::to_string(r), std::to_string(r * 10)};
            };
            t.tick_boxes = tick_boxes;
            t.tick = [this](std::size_t r) -> std::optional<bool> {
                if (r >= ticks.size()) return std::nullopt;
                return ticks[r] != 0;
            };
            const TableClick c = show_file_table(ui, {0, 0}, t);
            if (c.toggled) clicks.push_back(c);
        };
    }
};

bool shows(const Harness& h, const std::string& text) {
    return h.access_dump().find("\"" + text + "\"") != std::string::npos;
}

// The first row in view, read as the user reads it.
std::size_t first_shown(const Harness& h, std::size_t rows) {
    for (std::size_t r = 0; r < rows; ++r)
        if (shows(h, "row " + std::to_string(r))) return r;
    return rows;
}

TEST(FileTable, FewRowsHaveNoScrollBarAndTheWheelLeavesThemWhereTheyAre) {
    Harness h({.gpu = false});
    Table t;
    h.run(t.frame());
    EXPECT_TRUE(shows(h, "row 0") && shows(h, "row 2"));
    h.move({200, 320}).wheel(-1);
    h.run(t.frame());
    h.click({519, 390});  // where a bar's down arrow would be
    h.run(t.frame(), 2);
    EXPECT_EQ(first_shown(h, t.rows), 0u);
}

TEST(FileTable, TheWheelScrollsByWholeRowsKeepingTheRestAndStopsAtTheLastPage) {
    Harness h({.gpu = false});
    Table t;
    t.rows = 40;
    h.run(t.frame());
    h.click({519, 390});  // the bar's down arrow: one row, shown from the next pass on
    h.run(t.frame(), 2);
    EXPECT_EQ(first_shown(h, t.rows), 1u);
    h.move({200, 320});
    // A fifth of a notch is 0.6 of a row: nothing moves until two of them make a whole row.
    h.wheel(-0.2f);
    h.run(t.frame());
    EXPECT_EQ(first_shown(h, t.rows), 1u);
    h.wheel(-0.2f);
    h.run(t.frame());
    EXPECT_EQ(first_shown(h, t.rows), 2u);
    h.wheel(-100);
    h.run(t.frame());
    EXPECT_EQ(first_shown(h, t.rows), 34u) << "the last page, six rows";
    // Rows going away while scrolled to the end: the last page again, without a gap.
    t.rows = 10;
    h.run(t.frame());
    EXPECT_EQ(first_shown(h, t.rows), 4u);
    EXPECT_TRUE(shows(h, "row 9"));
}

TEST(FileTable, OnlyRowsWithATickHaveABoxAndAClickReportsTheRow) {
    Harness h({.gpu = false});
    Table t;
    t.tick_boxes = true;
    t.ticks = {1, 0};
    h.run(t.frame());
    const std::string dump = h.access_dump();
    EXPECT_NE(dump.find("check-box \"row 0\" checked"), std::string::npos) << dump;
    EXPECT_NE(dump.find("check-box \"row 1\" unchecked"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("check-box \"row 2\""), std::string::npos) << dump;
    h.click_node("check-box:row 1");
    h.run(t.frame());
    ASSERT_EQ(t.clicks.size(), 1u);
    EXPECT_EQ(t.clicks[0].row, 1u);
    EXPECT_EQ(t.ticks[1], 0) << "the table never writes the ticks";
}

TEST(FileTable, AListItsCallerDrawsScrollsByTheSameRules) {
    Harness h({.gpu = false});
    std::size_t first = 99;
    std::size_t rows = 20;
    const Rect list{{20, 40}, {300, 142}};  // six rows of 17 points
    const auto frame = [&](Ui& ui) { first = table_scroll_list(ui, "conn-scroll", list, rows, 6); };
    h.run(frame);
    EXPECT_EQ(first, 0u);
    h.move({100, 90}).wheel(-1);  // three rows a notch
    h.run(frame);
    EXPECT_EQ(first, 3u);
    h.move({400, 90}).wheel(-1);  // beside the list: it stays
    h.run(frame);
    EXPECT_EQ(first, 3u);
    h.click({291, 135});  // the bar's down arrow, at the list's right end
    h.run(frame, 2);
    EXPECT_EQ(first, 4u);
    rows = 5;  // all fit now: back to the first row
    h.run(frame);
    EXPECT_EQ(first, 0u);
}

TEST(FileTableCell, CellTextsBecomeOneIsolatedLineCutAtACharacter) {
    const std::string rtl = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D.txt";  // Hebrew letters
    const std::string override_mark =
        "a\xE2\x80\xAE"
        "evil.exe";
    struct Case {
        std::string name, text, want;
    } cases[] = {
        {"plain", "movie.mkv", "movie.mkv"},
        {"line breaks", "a\nb\r\nc\td", "a b  c d"},
        {"right to left", rtl, "\xE2\x81\xA8" + rtl + "\xE2\x81\xA9"},
        {"an override is closed inside the isolate", override_mark,
         "\xE2\x81\xA8" + override_mark + "\xE2\x80\xAC\xE2\x81\xA9"},
    };
    for (const Case& c : cases) EXPECT_EQ(table_cell_line(c.text), c.want) << c.name;

    // 64 KiB on one line: cut at 1024 bytes, never inside a character.
    std::string long_text;
    while (long_text.size() < 65536) long_text += "\xC3\xA9";  // é
    long_text.insert(0, "x");
    const std::string cut = table_cell_line(long_text);
    EXPECT_LE(cut.size(), 1024u + 4);
    EXPECT_TRUE(cut.ends_with("..."));
    EXPECT_EQ(cut.substr(0, 3), "x\xC3\xA9");
    EXPECT_EQ(static_cast<unsigned char>(cut[cut.size() - 4]), 0xA9) << "the last é is whole";
}

}  // namespace
}  // namespace kzo::ui

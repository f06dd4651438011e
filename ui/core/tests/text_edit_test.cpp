// The text edit and right-to-left labels through the harness: typing, selection and undo, masked word
// keys, bullets per grapheme, the caret kept in view, alignment and caret movement on screen in mixed
// directions.

#include "ui/core/text_edit.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ui/core/scroll_area.hpp"
#include "ui/core/text/text_breaks.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

// Drives a text edit as a user would, with keys, typed text, pointer and clipboard events, and
// checks what the next pass reports. Edit bundles a harness, the edited string and the last
// output; its key and type helpers hand over one input and run one pass, so a chain of calls reads
// as a sequence of passes. Offsets are bytes of UTF-8 with the selection between anchor and caret,
// while left and right are judged by where the caret is drawn. The last two tests do without Edit
// and set up a painted label and an edit inside a scroll area themselves.
constexpr Modifiers kShift{false, false, true, false};
// Modifiers is filled by position: the second flag is Ctrl and the third is Shift. If its fields
// changed places, these constants would still build and silently press other keys.
constexpr Modifiers kCtrl{false, true, false, false};
constexpr Modifiers kCtrlShift{false, true, true, false};

// Owns its harness, so undo history, focus and clipboard do not pass from one instance to another.
// out describes the last pass that ran; a change made by hand to text, options or rect shows in it
// after the next run.
struct Edit {
    Harness h;
    std::string text;
    TextEditOptions options{FontId{11, {}}};
    Rect rect{{20, 20}, {220, 40}};
    // The context keeps the caret and anchor under this id, and place() looks them up by it, so
    // the drawn edit and the helper must share the one field.
    Id id = Id::from("edit");
    TextEditOutput out;
    bool focus = true;

    // The closure holds this and reads the fields when the pass runs, which is why a test may
    // change rect, options or text between passes. It must not outlive the Edit.
    std::function<void(Ui&)> body() {
        return [this](Ui& ui) {
            // Asked for again in each pass while the flag is set, so keys reach the edit without a
            // click. A test of focus by pointer has to clear the flag first, or its press would
            // prove nothing.
            if (focus) ui.ctx().request_focus(id);
            out = text_edit(ui, rect, id, text, options);
        };
    }
    Edit& run() {
        h.run(body());
        return *this;
    }
    // Runs the pass before it returns, so out is already up to date and a test can write
    // key(...).out.caret.
    Edit& key(Key k, Modifiers m = {}) {
        h.key(k, m);
        return run();
    }
    Edit& type(std::string_view s) {
        h.type(s);
        return run();
    }
    // Writes the selection straight into the kept state, in bytes and unchecked. No pass runs
    // here, so out keeps its old values until the next key, type or run.
    void place(std::size_t caret, std::size_t anchor) {
        auto& st = h.ctx().memory().text_edit(id);
        st.caret = caret;
        st.anchor = anchor;
    }
};

// Walks one history through the states "", "hello world" and "hello X". The two typed pieces come
// in separate passes yet join into one undo step, while typing over a selection begins a new one.
TEST(TextEdit, TypingSelectionAndUndo) {
    Edit e;
    e.run().type("hello").type(" world");
    EXPECT_EQ(e.text, "hello world");
    EXPECT_EQ(e.out.caret, 11u);
    EXPECT_TRUE(e.out.changed);
    e.run();
    EXPECT_FALSE(e.out.changed) << "a pass without input changes nothing";
    // Shift moves the caret and leaves the anchor: five steps back from 11 give 6, with "world"
    // between the two.
    for (int i = 0; i < 5; ++i) e.key(Key::Left, kShift);
    EXPECT_EQ(e.out.caret, 6u);
    EXPECT_EQ(e.out.anchor, 11u);
    e.type("X");
    EXPECT_EQ(e.text, "hello X") << "typing replaces the selection";
    e.key(Key::Z, kCtrl);
    EXPECT_EQ(e.text, "hello world");
    EXPECT_EQ(e.out.caret, 6u) << "the caret goes back to where the change began";
    e.key(Key::Z, kCtrl);
    EXPECT_EQ(e.text, "") << "text typed in a row is one undo step";
    e.key(Key::Z, kCtrl);
    EXPECT_EQ(e.text, "") << "nothing more to undo";
    e.key(Key::Y, kCtrl);
    EXPECT_EQ(e.text, "hello world");
    // Ctrl+Shift+Z redoes as Ctrl+Y does. The first press goes from "hello world" to "hello X";
    // the second finds nothing left to redo and must leave the text alone.
    e.key(Key::Z, kCtrlShift).key(Key::Z, kCtrlShift);
    EXPECT_EQ(e.text, "hello X");
    // Select all, then Backspace.
    e.key(Key::A, kCtrl);
    EXPECT_EQ(e.out.anchor, 0u);
    EXPECT_EQ(e.out.caret, e.text.size());
    e.key(Key::Backspace);
    EXPECT_EQ(e.text, "");
    // One undo brings the whole text back, so the deletion is a step of its own and does not join
    // the typing before it.
    e.key(Key::Z, kCtrl);
    EXPECT_EQ(e.text, "hello X");
}

TEST(TextEdit, PointerPlacesDragsAndDoubleClicksSelectAWord) {
    Edit e;
    // Without the standing request for focus, the press below is what has to give it.
    e.focus = false;
    e.text = "alpha beta";
    e.run();
    const Vec2 start{e.out.text_origin.x + 1, e.rect.centre().y};
    // Five points past the end of the text: a pointer beyond the last letter has to count as the
    // end, offset 10.
    const Vec2 end{e.out.text_origin.x + e.out.block->rect.width() + 5, e.rect.centre().y};
    e.h.move(start).press();
    // The press gets a pass to itself, so the anchor is fixed at 0 before the pointer moves on.
    e.run();
    EXPECT_TRUE(e.out.response.has_focus) << "a press focuses the edit";
    EXPECT_EQ(e.out.caret, 0u);
    e.h.move(end);
    e.run();
    e.h.release();
    e.run();
    EXPECT_EQ(e.out.anchor, 0u);
    EXPECT_EQ(e.out.caret, 10u) << "the drag selected everything";
    // In this ASCII text cluster 7 is the "e" of "beta", so the double click lands inside the word
    // and selects bytes 6 to 10.
    e.h.double_click({e.out.text_origin.x + e.out.block->rows[0].clusters[7].x, e.rect.centre().y});
    e.run();
    EXPECT_EQ(e.out.anchor, 6u);
    EXPECT_EQ(e.out.caret, 10u);
    // The paste replaces the selected "beta", and the pair \r\n turns into one space, not two.
    e.h.paste("gamma\r\nx");
    e.run();
    EXPECT_EQ(e.text, "alpha gamma x") << "a single-line edit takes no line breaks";
}

TEST(TextEdit, WordKeysInAMaskedEditActOnTheWholeText) {
    // caret and anchor are set before the key; the pair ending in _after is expected once it is
    // handled. With caret 5 and anchor 3 in a masked edit, the caret goes to 0 and the anchor
    // stays, so bytes 0 to 3 are deleted and " def" is left. Stopping at a word's edge instead
    // would give away where the spaces of the hidden text are.
    struct Case {
        const char* name;
        bool masked;
        std::size_t caret, anchor;
        Key key;
        Modifiers mods;
        std::string text;
        std::size_t caret_after, anchor_after;
    };
    // "abc def": Ctrl+Backspace is Shift+Home then Backspace in a masked edit, so it deletes everything
    // before the anchor; Ctrl+Delete is Shift+End then Delete.
    const std::vector<Case> cases = {
        {"plain ctrl+backspace", false, 5, 5, Key::Backspace, kCtrl, "abc ef", 4, 4},
        {"masked ctrl+backspace", true, 5, 5, Key::Backspace, kCtrl, "ef", 0, 0},
        {"masked, selection ends at the caret", true, 5, 3, Key::Backspace, kCtrl, " def", 0, 0},
        {"masked, selection starts at the caret", true, 3, 5, Key::Backspace, kCtrl, "ef", 0, 0},
        {"masked at the start", true, 0, 0, Key::Backspace, kCtrl, "abc def", 0, 0},
        {"plain ctrl+delete", false, 1, 1, Key::Delete, kCtrl, "a def", 1, 1},
        {"masked ctrl+delete", true, 1, 1, Key::Delete, kCtrl, "a", 1, 1},
        {"masked ctrl+left", true, 5, 5, Key::Left, kCtrl, "abc def", 0, 0},
        {"masked ctrl+shift+left", true, 5, 5, Key::Left, kCtrlShift, "abc def", 0, 5},
        {"masked ctrl+right", true, 1, 1, Key::Right, kCtrl, "abc def", 7, 7},
        {"plain ctrl+left", false, 6, 6, Key::Left, kCtrl, "abc def", 4, 4},
    };
    // A fresh Edit for each case keeps the selection and history of one out of the next.
    for (const auto& c : cases) {
        Edit e;
        e.options.password = c.masked;
        e.text = "abc def";
        e.run();
        e.place(c.caret, c.anchor);
        e.key(c.key, c.mods);
        EXPECT_EQ(e.text, c.text) << c.name;
        EXPECT_EQ(e.out.caret, c.caret_after) << c.name;
        EXPECT_EQ(e.out.anchor, c.anchor_after) << c.name;
    }
}

TEST(TextEdit, MaskedTextShowsOneBulletPerGraphemeAndIsNeverCopied) {
    Edit e;
    e.options.password = true;
    // In bytes: the accented e is 0 to 3, the shin with its mark 3 to 7, Q 7 to 8. Offsets stay
    // those of the real text although the block shown holds bullets.
    e.text = "e\u0301\u05e9\u05b8Q";  // é as e + mark, shin with qamats, Q: three graphemes
    e.run();
    EXPECT_EQ(e.out.block->text, "\u2022\u2022\u2022");
    // Q stands for the hidden text in both dumps, which works as long as the dumps use no capital
    // Q in their own words.
    EXPECT_EQ(e.h.access_dump().find('Q'), std::string::npos) << e.h.access_dump();
    EXPECT_EQ(e.h.shape_dump().find('Q'), std::string::npos) << e.h.shape_dump();
    // Finding the bullets shows that the dump does describe the edit, so the missing Q above is
    // not just an empty dump.
    EXPECT_NE(e.h.access_dump().find("\u2022\u2022\u2022"), std::string::npos);
    // Backspace takes a whole grapheme; the caret sits between bullets.
    e.place(3, 3);  // after é
    e.key(Key::Right);
    EXPECT_EQ(e.out.caret, 7u) << "over the shin and its mark at once";
    // Removes bytes 3 to 7 in one go; taking off the mark alone would still leave three bullets.
    e.key(Key::Backspace);
    EXPECT_EQ(e.text, "e\u0301Q");
    EXPECT_EQ(e.out.block->text, "\u2022\u2022");
    // Copy and cut do nothing.
    e.key(Key::A, kCtrl);
    // A known value on the clipboard makes a stray copy visible: either event would overwrite
    // "before".
    e.h.platform().set_clipboard_from_outside("before");
    e.h.platform().push_event(Context::root(), Event{Event::Copy{}, 0});
    e.h.platform().push_event(Context::root(), Event{Event::Cut{}, 0});
    e.run();
    EXPECT_EQ(e.text, "e\u0301Q") << "cut leaves a masked edit alone";
    EXPECT_EQ(e.h.platform().clipboard(), "before");
}

TEST(TextEdit, CopyAndCutUseTheSelection) {
    Edit e;
    e.text = "one two";
    e.run();
    // Caret 7 and anchor 4 select "two". The cut then comes as an event of its own, not as a key
    // press.
    e.place(7, 4);
    e.h.platform().push_event(Context::root(), Event{Event::Cut{}, 0});
    e.run();
    EXPECT_EQ(e.text, "one ");
    EXPECT_EQ(e.h.platform().clipboard(), "two");
}

TEST(TextEdit, TheCaretStaysInViewOfAScrolledSingleLineEdit) {
    Edit e;
    e.rect = Rect{{20, 20}, {80, 40}};  // 60 pt: a few characters
    e.run().type("The quick brown fox jumps over the lazy dog");
    // Checks the horizontal extent alone. The whole caret has to fit, so its right side is
    // compared as well as its left.
    auto inside = [&](const char* when) {
        EXPECT_GE(e.out.caret_rect.min.x, e.rect.min.x) << when;
        EXPECT_LE(e.out.caret_rect.max.x, e.rect.max.x) << when;
    };
    inside("after typing");
    EXPECT_LT(e.out.text_origin.x, e.rect.min.x) << "the start scrolled out at the left";
    EXPECT_GT(e.out.caret_rect.min.x, e.rect.max.x - 3) << "the caret at the right edge";
    // Scrolling shows as a shift of the text's origin to the left, so keeping this x is enough to
    // tell later whether the edit scrolled.
    const float scrolled = e.out.text_origin.x;
    e.key(Key::Left).key(Key::Left);
    inside("two to the left");
    EXPECT_EQ(e.out.text_origin.x, scrolled) << "no scrolling while the caret is inside";
    e.key(Key::Home);
    inside("home");
    EXPECT_EQ(e.out.text_origin.x, e.rect.min.x);
    EXPECT_EQ(e.out.caret_rect.min.x, e.rect.min.x);
    e.key(Key::End);
    inside("end");
    EXPECT_FLOAT_EQ(e.out.text_origin.x, scrolled);
    // Deleting everything brings the text back to the left edge.
    e.key(Key::A, kCtrl).key(Key::Delete);
    EXPECT_EQ(e.out.text_origin.x, e.rect.min.x);
}

TEST(TextEdit, UndoAndRedoBringBackTheSelection) {
    Edit e;
    e.text = "hello world";
    e.run();
    // The caret lies before the anchor, so an undo that restored the two in sorted order would
    // fail below.
    e.place(6, 11);  // "world" selected, caret at its start
    e.key(Key::Delete);
    EXPECT_EQ(e.text, "hello ");
    e.key(Key::Z, kCtrl);
    EXPECT_EQ(e.text, "hello world");
    EXPECT_EQ(e.out.caret, 6u);
    EXPECT_EQ(e.out.anchor, 11u) << "the deleted selection is selected again";
    e.key(Key::Y, kCtrl);
    EXPECT_EQ(e.text, "hello ");
    EXPECT_EQ(e.out.caret, 6u);
    EXPECT_EQ(e.out.anchor, 6u) << "redo brings back the caret the change left";
    // Undo selects "world" again, so the X goes in its place; with a bare caret at 6 the result
    // would be "hello Xworld".
    e.key(Key::Z, kCtrl).type("X");
    EXPECT_EQ(e.text, "hello X") << "typing replaces the restored selection";

    // A selection made backwards keeps its direction; typed text in a row is one step.
    Edit b;
    b.text = "hello world";
    b.run();
    // "hello" is selected with the caret at 0. Typing over it gives "Hi there world", where the
    // new words fill bytes 0 to 8.
    b.place(0, 5);
    b.type("Hi").type(" there");
    EXPECT_EQ(b.text, "Hi there world");
    // The caret goes from 8 to 6 and selects "re", which the pasted "!" replaces.
    b.key(Key::Left, kShift).key(Key::Left, kShift);
    EXPECT_EQ(b.out.anchor, 8u);
    b.h.paste("!");
    b.run();
    EXPECT_EQ(b.text, "Hi the! world");
    b.key(Key::Z, kCtrl);
    EXPECT_EQ(b.text, "Hi there world");
    EXPECT_EQ(b.out.caret, 6u);
    EXPECT_EQ(b.out.anchor, 8u) << "the selection the paste replaced";
    // This undo is made with caret 6 and anchor 8, and those are the values the redo below has to
    // bring back, not the bare caret at 8 that the typing left.
    b.key(Key::Z, kCtrl);
    EXPECT_EQ(b.text, "hello world");
    EXPECT_EQ(b.out.caret, 0u);
    EXPECT_EQ(b.out.anchor, 5u);
    b.key(Key::Z, kCtrlShift);
    EXPECT_EQ(b.text, "Hi there world");
    EXPECT_EQ(b.out.caret, 6u) << "redo shows the text as the undo found it, selection included";
    EXPECT_EQ(b.out.anchor, 8u);
}

// The edit has focus throughout, so the change of cursor can come from the pointer alone: y 30 is
// inside the rect, y 200 below it.
TEST(TextEdit, AsksForTheIBeamOnlyWhileHovered) {
    Edit e;
    e.h.move({100, 30});
    e.run();
    EXPECT_EQ(e.h.platform().cursor(Context::root()), CursorIcon::Text);
    e.h.move({100, 200});
    e.run();
    EXPECT_EQ(e.h.platform().cursor(Context::root()), CursorIcon::Default)
        << "back in the pass the pointer left in";
}

TEST(TextEdit, RightAlignedTextEndsAtTheRightEdgeUntilItIsTooWide) {
    Edit e;
    e.options.align = Align::Right;
    e.options.direction = Dir::Rtl;
    e.text = "שלום";
    e.run();
    EXPECT_FLOAT_EQ(e.out.text_origin.x + e.out.block->rect.width(), e.rect.max.x);
    // Masked: the bullets decide the width.
    e.options.password = true;
    e.run();
    EXPECT_EQ(e.out.block->text, "••••");
    EXPECT_FLOAT_EQ(e.out.text_origin.x + e.out.block->rect.width(), e.rect.max.x);
    // A path in a right-to-left layout, wider than the edit: shown from its start at the left.
    e.options.password = false;
    e.options.direction = Dir::Ltr;
    // Align::Right stays set; what changes is that the text no longer fits in 40 points, and then
    // the left edge wins so that the start can be read.
    e.rect.max.x = e.rect.min.x + 40;
    e.text = "/home/user/Downloads/archive.zip";
    // With the caret at the start, keeping it in view asks for no scrolling, and the origin shows
    // the alignment alone.
    e.place(0, 0);
    e.run();
    EXPECT_EQ(e.out.text_origin.x, e.rect.min.x) << "too wide: aligned left";
    e.key(Key::End);
    EXPECT_LE(e.out.caret_rect.max.x, e.rect.max.x);
    EXPECT_LT(e.out.text_origin.x, e.rect.min.x);
}

// Right and Left follow the screen, not the byte order. Walking each line from its left end must
// meet every grapheme edge once with x growing at each step, and walking back must give the same
// offsets in reverse.
TEST(TextEdit, LeftAndRightMoveOnScreenThroughMixedDirections) {
    struct Case {
        const char* name;
        std::string text;
        Dir dir;
    };
    const Case cases[] = {
        {"Hebrew with marks in a Latin line", "ab \u05e9\u05b8\u05c1\u05dc cd", Dir::Ltr},
        {"Arabic in a Latin line", "go \u0633\u0644\u0627\u0645 now", Dir::Ltr},
        {"Latin in a Hebrew line", "\u05e9\u05dc\u05d5\u05dd abc", Dir::Rtl},
        {"Latin file name in an Arabic line", "\u0645\u0644\u0641 a.zip \u062c\u062f\u064a\u062f", Dir::Rtl},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Edit e;
        e.options.direction = c.dir;
        e.text = c.text;
        // The line's left end on screen: Home in a left-to-right line, End in a right-to-left one.
        e.run().key(c.dir == Dir::Ltr ? Key::Home : Key::End);
        EXPECT_FLOAT_EQ(e.out.caret_rect.min.x, e.out.text_origin.x + e.out.block->rect.min.x);
        std::vector<std::size_t> right{e.out.caret};
        std::vector<float> xs{e.out.caret_rect.min.x};
        // The boundaries include both ends of the text, so n of them take n - 1 moves. The loop
        // allows one more, which has to leave the caret where it is, and the bound ends the walk
        // should the caret go round in circles.
        const auto stops = grapheme_boundaries(e.text);
        for (std::size_t i = 0; i < stops.size(); ++i) {
            e.key(Key::Right);
            if (e.out.caret == right.back()) break;
            right.push_back(e.out.caret);
            xs.push_back(e.out.caret_rect.min.x);
        }
        EXPECT_EQ(right.size(), stops.size()) << "every grapheme edge is reached once";
        // Equal counts and equal sets together mean that no edge is skipped or visited twice,
        // whatever the order.
        EXPECT_EQ(std::set<std::size_t>(right.begin(), right.end()),
                  std::set<std::size_t>(stops.begin(), stops.end()));
        // A caret drawn at the wrong side of a change of direction would jump back or stand still
        // here, though its offset might be right.
        for (std::size_t i = 1; i < xs.size(); ++i)
            EXPECT_GT(xs[i], xs[i - 1]) << "Right moves right, step " << i;
        EXPECT_FLOAT_EQ(xs.back(), e.out.text_origin.x + e.out.block->rect.max.x) << "ends at the right end";
        // Left retraces the same places.
        std::vector<std::size_t> left{e.out.caret};
        for (std::size_t i = 0; i + 1 < right.size(); ++i) left.push_back(e.key(Key::Left).out.caret);
        EXPECT_EQ(std::vector<std::size_t>(left.rbegin(), left.rend()), right);
        e.key(Key::Left);
        EXPECT_EQ(e.out.caret, right.front()) << "stops at the left end";
        // Home goes to where reading starts: the left end of a left-to-right line, the right of the other.
        e.key(Key::Home);
        EXPECT_EQ(e.out.caret, c.dir == Dir::Ltr ? right.front() : right.back());
    }
    // On screen "ab", space, lamed, shin with its marks, space, "cd": the caret walks 0 1 2, then the
    // Hebrew word from its left end (after lamed) to its right (before shin), then on.
    Edit e;
    // In bytes: the shin with its two marks is 3 to 9, the lamed 9 to 11, the second space 11 to
    // 12. So Right goes from 2 to 11, down through 9 to 3, and on to 12.
    e.text = "ab \u05e9\u05b8\u05c1\u05dc cd";
    e.run().key(Key::Home);
    std::vector<std::size_t> carets{e.out.caret};
    for (int i = 0; i < 8; ++i) carets.push_back(e.key(Key::Right).out.caret);
    EXPECT_EQ(carets, (std::vector<std::size_t>{0, 1, 2, 11, 9, 3, 12, 13, 14}));
    // Shift extends on screen too; the selection covers lamed alone.
    e.place(11, 11);
    e.key(Key::Right, kShift);
    EXPECT_EQ(e.out.caret, 9u);
    EXPECT_EQ(e.out.anchor, 11u);
    // Without Shift, Left collapses to the selection's left end on screen.
    e.key(Key::Left);
    EXPECT_EQ(e.out.caret, 11u);
    // Backspace after the shin removes it with its marks.
    e.place(9, 9);
    e.key(Key::Backspace);
    EXPECT_EQ(e.text, "ab \u05dc cd");
    // A right-to-left edit starts at the right: Right from the start goes nowhere, Left reads on.
    Edit r;
    r.options.direction = Dir::Rtl;
    r.text = "\u05d0\u05d1\u05d2";
    r.run().key(Key::Right);
    EXPECT_EQ(r.out.caret, 0u) << "Right at the start of a right-to-left text goes nowhere";
    // Each of these letters takes two bytes, so one step of reading leads from 0 to 2.
    r.key(Key::Left);
    EXPECT_EQ(r.out.caret, 2u);
    EXPECT_LT(r.out.caret_rect.min.x, r.h.ctx().fonts().width(r.text, r.options.font) + r.out.text_origin.x);
}

TEST(TextEdit, LeftAndRightCrossRowsInAMultiLineEdit) {
    Edit e;
    e.options.multiline = true;
    e.text = "abc\n\u05d0\u05d1 de";
    e.run();
    e.place(3, 3);  // the end of the first row
    e.key(Key::Right);
    // Offset 4, just after the line break. The second row begins with Hebrew, so its left end on
    // screen need not be its first byte; the checks therefore ask for a place on screen and merely
    // for an offset within that row.
    const std::size_t second = e.text.find('\n') + 1;
    EXPECT_GT(e.out.caret, 3u) << "Right at a row's right end goes to the next row";
    EXPECT_FLOAT_EQ(e.out.caret_rect.min.x, e.out.text_origin.x) << "at its left end";
    EXPECT_GE(e.out.caret, second);
    EXPECT_GT(e.out.caret_rect.min.y, 0 + e.rect.min.y) << "on the second row";
    e.key(Key::Left);
    EXPECT_EQ(e.out.caret, 3u) << "and Left brings it back to the first row's right end";
    // End on the second row: its right end on screen, the end of "de".
    e.place(second, second);
    e.key(Key::End);
    EXPECT_EQ(e.out.caret, e.text.size());
}

TEST(TextEdit, HebrewLabelIsRightAlignedAndItsIsolatesDrawNothing) {
    Harness h;
    const Rect label{{10, 10}, {300, 30}};
    // The RLI takes bytes 0 to 3 in UTF-8, which is why the first letter is looked up at byte 3
    // below.
    const std::string text = "⁧הורדה⁩";  // RLI, a five-letter word, PDI
    std::shared_ptr<const TextBlock> block;
    h.run([&](Ui& ui) {
        block = ui.ctx().fonts().line(text, FontId{11, {}}, {}, Dir::Rtl);
        ui.painter().text(aligned_origin(*block, label, Align::Right), block, kBlack);
    });
    const auto* shapes = h.ctx().shapes(Context::root());
    ASSERT_NE(shapes, nullptr);
    ASSERT_EQ(shapes->shapes.size(), 1u);
    const auto& t = std::get<Shape::Text>(shapes->shapes[0].what);
    EXPECT_FLOAT_EQ(t.pos.x + block->rect.width(), label.max.x);
    const auto& row = block->rows[0];
    EXPECT_EQ(row.quads.size(), 5u) << "five letters, no glyph for RLI or PDI";
    // The block's width counts the room given to the letters, while the quads hold the drawn
    // glyphs, so the ink may miss the edge slightly: up to 1 over or 3 short is accepted.
    float right = 0;
    for (const auto& q : row.quads) right = std::max(right, q.px.max.x);
    EXPECT_LE(t.pos.x + right, label.max.x + 1) << "ink ends at the right edge";
    EXPECT_GE(t.pos.x + right, label.max.x - 3);
    // The first letter is shown rightmost.
    const Cluster* he = nullptr;
    for (const auto& c : row.clusters) {
        if (c.byte_begin == 3) he = &c;
    }
    ASSERT_NE(he, nullptr);
    for (const auto& c : row.clusters) {
        // Clusters without width, such as an isolate that draws nothing, have no visible place to
        // compare.
        if (c.width > 0) {
            EXPECT_LE(c.x, he->x);
        }
    }
}

// The edit is given the same 50 points of height as the view, so there is something to scroll only
// because the edit grows with its rows.
TEST(TextEdit, AMultiLineEditInAScrollAreaKeepsItsCaretInView) {
    Harness h;
    std::string text;
    const Id id = Id::from("notes");
    TextEditOptions opt{FontId{11, {}}};
    opt.multiline = true;
    const Rect view{{10, 10}, {210, 60}};
    ScrollOutput sout;
    TextEditOutput eout;
    auto body = [&](Ui& ui) {
        ui.ctx().request_focus(id);
        ScrollOptions so;
        so.show_bar = false;
        sout = scroll_area(ui, view, Id::from("scroll"), so, [&](Ui& inner) {
            eout = text_edit(
                inner,
                Rect{inner.max_rect().min, {inner.max_rect().min.x + 200, inner.max_rect().min.y + 50}}, id,
                text, opt);
        });
    };
    h.run(body);
    for (int i = 1; i <= 8; ++i) {
        h.type("line " + std::to_string(i));
        // No Enter after the last line, or there would be nine rows and the caret would stand on
        // an empty one.
        if (i < 8) h.key(Key::Enter);
    }
    // Bringing the caret into view may take a further pass after the text has grown, so passes run
    // until none is asked for.
    h.run_until_idle(body);
    EXPECT_EQ(eout.block->rows.size(), 8u);
    EXPECT_GT(sout.offset.y, 0) << "scrolled down to the caret";
    EXPECT_GE(eout.caret_rect.min.y, view.min.y - 0.01f);
    EXPECT_LE(eout.caret_rect.max.y, view.max.y + 0.01f);
    EXPECT_FLOAT_EQ(sout.offset.y, sout.max_offset.y);
    // Up from the last row keeps the column; Ctrl+Home goes to the top and scrolls back.
    h.key(Key::Up);
    h.run_until_idle(body);
    EXPECT_EQ(text.substr(eout.caret - 6, 6), "line 7");
    h.key(Key::Home, kCtrl);
    h.run_until_idle(body);
    EXPECT_EQ(eout.caret, 0u);
    EXPECT_EQ(sout.offset.y, 0);
}

}  // namespace
}  // namespace kzo::ui

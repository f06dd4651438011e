// Static dialog texts as a reader sees them: which captions name the box after them, labels shortened
// with their full text on hover, paragraphs wrapped and reflowed by language, text that can be copied, and
// the classic thin lines.

#include "ui/kit/labels.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ui/core/shapes.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using kit_testing::ThemeScope;
using testing::Harness;

// The texts of the last pass's shapes in one band, in painting order.
std::vector<std::string> painted_texts(Harness& h, std::string_view band = "band=Main") {
    // Reads the dump line by line, so it suits texts without line breaks. The text is cut from the
    // first quote to the last one on the line, which keeps quotes inside it: "a "b" c" gives a "b"
    // c.
    std::vector<std::string> out;
    std::istringstream in(h.shape_dump());
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("text ") || line.find(band) == std::string::npos) continue;
        const auto a = line.find('"'), b = line.rfind('"');
        out.push_back(line.substr(a + 1, b - a - 1));
    }
    return out;
}

// The first two rows sit on both sides of the length limit: 140 characters are remembered, 141 are
// not. Surrounding spaces are trimmed before storing, and a caption of spaces alone leaves no
// record.
TEST(Labels, WhichCaptionsAreRemembered) {
    struct Case {
        std::string text;
        const char* kept;  // nullptr: nothing
    } cases[] = {
        {std::string(140, 'x'), nullptr},
        {std::string(141, 'x'), nullptr},
        {"   ", nullptr},
        {"  Save to:  ", "Save to:"},
    };
    // Set after the array is built because the pointer refers to the row's own string, which
    // exists only from then on. Until this line the row would expect nothing to be kept.
    cases[0].kept = cases[0].text.c_str();
    for (const auto& c : cases) {
        Harness h;
        h.run([&](Ui& ui) { caption_at(ui, 10, 10, c.text, kBlack); });
        // The record is found under the window's id, so each window has its own last caption.
        const auto* rec = h.ctx().memory().get<CaptionRecord>(Context::root().with("last-caption"));
        if (c.kept == nullptr) {
            EXPECT_EQ(rec, nullptr) << c.text.size();
        } else {
            ASSERT_NE(rec, nullptr) << c.text;
            EXPECT_EQ(rec->text, c.kept);
            EXPECT_GT(rec->rect.width(), 0);
        }
    }
}

TEST(Labels, ShortLabelsAndTheirFullTextOnHover) {
    struct Case {
        const char* text;
        float right;
        const char* shown;  // nullptr: anything ending in "..."
        bool cut;
    } cases[] = {
        {"a\r\nb", 300, "a b", false},
        {"C:\\Users\\me\\Downloads\\a very long folder name\nsecond line", 80, nullptr, true},
    };
    for (const auto& c : cases) {
        Harness h;
        FittedLabel got;
        auto scene = [&](Ui& ui) {
            // The same text is painted twice: short_label only returns whether it was cut, while
            // show_fitted_label also takes an id and is the one hovered below. Painting order
            // makes texts[0] the result of short_label.
            got = short_label(ui, 10, 10, c.text, kBlack, c.right);
            show_fitted_label(ui, 10, 40, c.text, kBlack, c.right, "label");
        };
        h.run(scene);
        EXPECT_EQ(got.cut, c.cut) << c.text;
        const auto texts = painted_texts(h);
        ASSERT_EQ(texts.size(), 2u);
        if (c.shown != nullptr) {
            // The carriage return and line feed together become one space, so "a\r\nb" is shown as
            // "a b".
            EXPECT_EQ(texts[0], c.shown);
        } else {
            EXPECT_TRUE(texts[0].ends_with("...")) << texts[0];
            // One unit of slack allows for rounding at the right edge.
            EXPECT_LE(got.rect.max.x, c.right + 1);
        }
        // The label was placed at y 40, yet the pointer at y 36 has to hit it: the text extends
        // upwards from the y it is given.
        h.move({14, 36});
        h.run(scene);
        h.advance(std::chrono::milliseconds(600));
        const std::string dump = h.shape_dump();
        const bool tip = dump.find("band=Tooltip") != std::string::npos;
        if (c.cut) {
            EXPECT_TRUE(tip) << dump;
            // The tooltip shows the text as it was passed in, with the line break that the label
            // itself flattens.
            EXPECT_NE(dump.find(c.text), std::string::npos) << "the full text, line break included:\n"
                                                            << dump;
        } else {
            EXPECT_FALSE(tip) << "a label that fits has no tooltip";
        }
    }
}

TEST(Labels, FittedTextEndsAtItsRightColumn) {
    Harness h;
    FittedLabel wide, narrow;
    h.run([&](Ui& ui) {
        // The x given is the right edge, and the last argument is the leftmost column the text may
        // reach. The first text has 200 units of room and fits; the second has only 200 - 170 = 30
        // and is cut. The checks allow a unit or so for rounding.
        wide = paint_fitted_text(ui, 200, 10, "12.5 MB", kBlack, 0);
        narrow = paint_fitted_text(ui, 200, 30, "a long size text that will not fit", kBlack, 170);
    });
    EXPECT_FALSE(wide.cut);
    EXPECT_NEAR(wide.rect.max.x, 201, 1);
    EXPECT_TRUE(narrow.cut);
    EXPECT_GE(narrow.rect.min.x, 169);
}

// English keeps each line break, while German joins the lines of a paragraph first, so "one\ntwo"
// makes two rows in one and a single row in the other. The returned count includes blank rows,
// which paint no text: the third row of the table has 3 rows but only 2 painted texts.
TEST(Labels, WrappedParagraphsByLanguage) {
    struct Case {
        const char* language;
        const char* text;
        float right;
        std::size_t rows, painted;
    } cases[] = {
        {"en", "one\ntwo", 400, 2, 2},
        {"de", "one\ntwo", 400, 1, 1},
        {"de", "one\ntwo\n\nthree", 400, 3, 2},  // the blank line between paragraphs stays
        {"en", "one two three", 5, 3, 3},        // right edge left of x: one word a row
    };
    for (const auto& c : cases) {
        LanguageScope lang(c.language);
        Harness h;
        std::size_t rows = 0;
        // With a right edge of 5 and x at 10 the width is negative; the text must still come out,
        // one word to a row.
        h.run([&](Ui& ui) { rows = wrapped_text(ui, 10, 10, c.text, kBlack, c.right, 14); });
        EXPECT_EQ(rows, c.rows) << c.language << " " << c.text;
        EXPECT_EQ(painted_texts(h).size(), c.painted);
    }
}

TEST(Labels, CopyableTextCopiesAndAsksForItsMenu) {
    Harness h;
    const Rect value{{10, 10}, {200, 31}};
    // Kept outside the scene because the checks between runs need the focus state and id from the
    // last frame.
    Response r;
    auto scene = [&](Ui& ui) {
        r = ui.interact(value, Id::from("hash"), Sense::button());
        copyable_text(ui.ctx(), r, "d41d8cd98f00b204e9800998ecf8427e");
    };
    h.run(scene);
    // The same shortcut is sent before and after Tab gives the value focus, so the two clipboard
    // checks differ in focus alone.
    h.key(Key::C, Modifiers{.ctrl = true});
    h.run(scene, 2);
    EXPECT_EQ(h.platform().clipboard(), "") << "not focused: nothing copied";
    h.key(Key::Tab);
    h.run(scene, 2);
    ASSERT_TRUE(r.has_focus);
    h.key(Key::C, Modifiers{.ctrl = true});
    h.run(scene, 2);
    EXPECT_EQ(h.platform().clipboard(), "d41d8cd98f00b204e9800998ecf8427e");
    h.move({50, 20}).press(Button::Secondary).release(Button::Secondary);
    h.run(scene, 2);
    EXPECT_EQ(copy_menu_position(h.ctx(), r.id), (Vec2{50, 20}));
    // Opened from the keyboard, the menu goes to the lower left corner of the value, (10,31),
    // although the pointer still rests at (50,20).
    h.key(Key::F10, Modifiers{.shift = true});
    h.run(scene, 2);
    EXPECT_EQ(copy_menu_position(h.ctx(), r.id), (Vec2{10, 31}));
}

TEST(Labels, ThinLinesByHeaderStyle) {
    struct Case {
        const char* style;
        std::size_t edge_shapes, divider_shapes;
    } cases[] = {{"flat", 0, 1}, {"luna", 3, 2}};
    for (const auto& c : cases) {
        ThemeScope theme(kit_testing::classic_with(theme::Control::Header, c.style));
        for (const int which : {0, 1}) {
            // A new window for each painter call, so the shape count belongs to one kind of line
            // only.
            Harness h;
            h.run([&](Ui& ui) {
                Painter p = ui.painter();
                if (which == 0) paint_header_edge(p, 10, 100, 30, false);
                if (which == 1) paint_column_divider(p, 50, 10, 30, kBlack);
            });
            EXPECT_EQ(h.ctx().shapes(Context::root())->shapes.size(),
                      which == 0 ? c.edge_shapes : c.divider_shapes)
                << c.style << " " << which;
        }
    }
    // The loop's theme scopes have ended, so the separator is painted in the theme that was
    // current before the test. It takes three shapes there.
    Harness h;
    h.run([&](Ui& ui) {
        Painter p = ui.painter();
        etched_separator(p, 10, 50, 100);
    });
    EXPECT_EQ(h.ctx().shapes(Context::root())->shapes.size(), 3u);
}

// Fifty windows, each with a caption remembered and its dialog keys held, opened and then closed: what the
// windows kept for themselves goes with them, and the context holds as many entries as before they opened.
TEST(Labels, ClosedWindowsLeaveNothingInTheSharedMemory) {
    Harness h;
    bool shown = false;
    const auto ui = [&](Ui& root) {
        // A window stays open only while a frame asks for it; returning early is what closes all
        // fifty.
        if (!shown) return;
        for (std::uint64_t i = 0; i < 50; ++i) {
            WindowBuilder b;
            b.title = "Download complete";
            b.inner_size = Vec2{300, 100};
            // The index is captured by value because the callback belongs to one window, while the
            // loop variable changes with each turn.
            root.ctx().show_window(Id::from("complete").with(i).non_zero(), b, [i](Ui& w) {
                (void)caption_at(w, 10, 20, "Saved as n" + std::to_string(i) + ".bin", kBlack);
                hold_dialog_keys(w.ctx(), Id::from("close"), true, true);
            });
        }
    };
    h.run(ui, 2);
    // Counted after two frames, so what the main window keeps for itself is part of the baseline.
    const std::size_t before = h.ctx().memory().size();
    shown = true;
    h.run(ui, 2);
    // Fifty windows and the main one.
    ASSERT_EQ(h.ctx().open_windows().size(), 51u);
    // Proves that the windows did store something, at least one entry each; without it the final
    // comparison could pass with nothing ever remembered.
    ASSERT_GE(h.ctx().memory().size(), before + 50);
    shown = false;
    h.run(ui, 2);
    ASSERT_EQ(h.ctx().open_windows().size(), 1u);
    EXPECT_EQ(h.ctx().memory().size(), before);
}

// The same windows, each with its own caption and one they all show: closing half of them takes their own
// captions' layouts out of the text cache and leaves the rest as they were (nothing shaped again); closing
// the others takes what only they showed, so the cache holds what it held before they opened.
TEST(Labels, ClosedWindowsTextLayoutsLeaveTheCache) {
    Harness h;
    // The scene shows the windows from open_from up to but not including open_to. It reads both by
    // reference, so changing them between runs opens or closes windows.
    std::uint64_t open_from = 0, open_to = 0;
    const auto ui = [&](Ui& root) {
        (void)caption_at(root, 10, 20, "Downloads", kBlack);
        for (std::uint64_t i = open_from; i < open_to; ++i) {
            WindowBuilder b;
            b.title = "Download complete";
            b.inner_size = Vec2{300, 100};
            root.ctx().show_window(Id::from("complete").with(i).non_zero(), b, [i](Ui& w) {
                (void)caption_at(w, 10, 20, "Saved as n" + std::to_string(i) + ".bin", kBlack);
                (void)caption_at(w, 10, 50, "Open folder", kBlack);
            });
        }
    };
    Fonts& fonts = h.ctx().fonts();
    h.run(ui, 2);
    const std::size_t before = fonts.cached_layouts();
    open_to = 50;
    h.run(ui, 2);
    ASSERT_EQ(h.ctx().open_windows().size(), 51u);
    // Fifty separate captions and the shared "Open folder" make at least 51 new layouts. It is a
    // lower bound, since other texts of the windows, such as the title, may add more.
    ASSERT_GE(fonts.cached_layouts(), before + 51);
    const std::size_t all_open = fonts.cached_layouts();
    open_from = 25;
    h.run(ui, 2);
    ASSERT_EQ(h.ctx().open_windows().size(), 26u);
    // Windows 0 to 24 are gone, and exactly their 25 own captions with them. "Open folder" must
    // stay, as windows 25 to 49 still show it.
    EXPECT_EQ(fonts.cached_layouts(), all_open - 25);
    // Read before one more frame of the same windows; an unchanged counter means that every text
    // came from the cache.
    const std::uint64_t shaped = fonts.shaped_bytes();
    h.run(ui, 2);
    EXPECT_EQ(fonts.shaped_bytes(), shaped) << "the open windows' texts were shaped again";
    // An empty range closes the remaining windows. "Open folder" loses its last user here, while
    // the main window's "Downloads" is still shown and is part of the baseline.
    open_from = open_to = 0;
    h.run(ui, 2);
    ASSERT_EQ(h.ctx().open_windows().size(), 1u);
    EXPECT_EQ(fonts.cached_layouts(), before);
}

}  // namespace
}  // namespace kzo::ui

// Tooltips on the fake clock: shown after 0.5 s of hovering through one delayed pass, gone when the
// pointer leaves or presses, kept by a text's node laid over them, wrapped within the window when long; and
// the cursor a widget asks for.

#include <gtest/gtest.h>

#include <string>

#include "ui/core/context.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using namespace std::chrono_literals;
using testing::Harness;

// Checks tooltips by what gets painted: a body lays out widgets, the pointer moves over one, the
// fake clock advances, and the shapes in the tooltip band are read back, as text through tip() or
// as rectangles. Hovering starts a delay of 500 ms, and advance() runs the pass that falls due
// without being given a body again, so a body's captures have to live as long as the clock is
// moved. The last test leaves the clock alone and follows the cursor through hovering, dragging
// and release.
const Rect kStart{{10, 10}, {90, 32}};
const Rect kStop{{100, 10}, {180, 32}};

// Three buttons side by side with gaps between them, the third without a text, so that a tip can
// be left for nothing, for another tip or for a silent widget.
auto body() {
    return [](Ui& ui) {
        ui.interact(kStart, Id::from("start"), Sense::button()).hover_text("Starts the download");
        ui.interact(kStop, Id::from("stop"), Sense::button()).hover_text("Stops it");
        ui.interact(Rect{{200, 10}, {280, 32}}, Id::from("plain"), Sense::button());
    };
}

// The tooltip's text as the last pass painted it, or "" when it painted none.
std::string tip(const Harness& h) {
    // Reads the first text line of the tooltip band and returns what stands between its first two
    // quote marks; a text with a quote mark in it would come back cut short.
    const std::string dump = h.shape_dump();
    for (std::size_t at = 0; at < dump.size();) {
        const std::size_t end = dump.find('\n', at);
        const std::string line = dump.substr(at, end - at);
        if (line.starts_with("text ") && line.find("band=Tooltip") != std::string::npos) {
            const auto q = line.find('"');
            return line.substr(q + 1, line.find('"', q + 1) - q - 1);
        }
        // The last line may have no line break. Then end is npos, and end + 1 would wrap round to
        // 0 and start the search over without end.
        at = end == std::string::npos ? dump.size() : end + 1;
    }
    return "";
}

TEST(Tooltips, ShowAfterHalfASecondThroughOneDelayedPass) {
    Harness h;
    h.run(body());
    h.move(kStart.centre());
    // The pass that sees the pointer arrive must be the only one: a widget that kept asking for
    // passes during the delay would keep the window busy.
    EXPECT_EQ(h.run_until_idle(body()), 1);
    EXPECT_EQ(tip(h), "");
    const int before = h.passes_run();
    // One millisecond short of the delay, so that together with the next step the test pins the
    // moment at exactly 500 ms.
    h.advance(499ms);
    EXPECT_EQ(h.passes_run(), before) << "nothing to do before the delay";
    h.advance(1ms);
    EXPECT_EQ(h.passes_run(), before + 1) << "one pass, asked for when the hovering began";
    EXPECT_EQ(tip(h), "Starts the download");
    // The pointer is at (50, 21), the centre of kStart, so the box begins at the same x and 21
    // lower.
    EXPECT_NE(h.shape_dump().find("rect_crisp px(50,42)-("), std::string::npos) << "under the pointer:\n"
                                                                                << h.shape_dump();
    h.advance(5000ms);
    EXPECT_EQ(h.passes_run(), before + 1) << "a shown tooltip asks for nothing more";
    // Moving within the widget keeps it.
    h.move(kStart.centre() + Vec2{5, 0});
    h.run_until_idle(body());
    EXPECT_EQ(tip(h), "Starts the download");
}

// Each case starts from a tip already shown and looks twice: right after the action, and again
// once a full delay has passed. The second look tells a tip that is gone for good from one that
// comes up anew.
TEST(Tooltips, LeavingPressingOrMovingOnChangesWhatIsShown) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> then;
        std::string shown_at_once;
        std::string shown_after_delay;
    };
    const Case cases[] = {
        {"leave to nothing",
         [](Harness& h) {
             h.move({400, 300});
         },
         "", ""},
        {"leave to a widget without text",
         [](Harness& h) {
             h.move({240, 20});
         },
         "", ""},
        {"leave the window",
         [](Harness& h) {
             h.platform().push_event(Context::root(), Event{Event::Gone{}, 0});
         },
         "", ""},
        {"press", [](Harness& h) { h.press(); }, "", ""},
        {"move to another widget", [](Harness& h) { h.move(kStop.centre()); }, "", "Stops it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h;
        h.run(body());
        h.move(kStart.centre());
        h.run_until_idle(body());
        h.advance(500ms);
        // Without a tip to begin with, the cases that expect "" would pass for nothing.
        ASSERT_EQ(tip(h), "Starts the download");
        c.then(h);
        h.run_until_idle(body());
        EXPECT_EQ(tip(h), c.shown_at_once);
        // After the move to kStop the delay starts from the beginning, so "Stops it" needs another
        // 500 ms; after a press the same wait brings nothing back, though the pointer still rests
        // on the widget.
        h.advance(500ms);
        h.run_until_idle(body());
        EXPECT_EQ(tip(h), c.shown_after_delay);
    }
}

TEST(Tooltips, StayInsideTheWindow) {
    Harness h({.root_size = {300, 200}});
    const Rect corner{{200, 170}, {300, 200}};
    auto at_corner = [&](Ui& ui) {
        ui.interact(corner, Id::from("corner"), Sense::button()).hover_text("A long text near the corner");
    };
    h.run(at_corner);
    // Five points from the right and bottom edges, so a box placed below and to the right of the
    // pointer would run out of the window both ways.
    h.move({295, 195});
    h.run_until_idle(at_corner);
    h.advance(500ms);
    const ShapeList* shapes = h.ctx().shapes(Context::root());
    ASSERT_NE(shapes, nullptr);
    // Counted because the checks in the loop would all pass if no box were painted.
    int boxes = 0;
    for (const auto& s : shapes->shapes) {
        if (s.band != BandOrder::Tooltip) continue;
        if (const auto* r = std::get_if<Shape::RectCrisp>(&s.what)) {
            ++boxes;
            EXPECT_LE(r->rect.max.x, 300);
            EXPECT_LE(r->rect.max.y, 195) << "above the pointer, since there is no room below";
            EXPECT_GE(r->rect.min.x, 0);
        }
    }
    EXPECT_EQ(boxes, 1);
}

// A text of several lines (a label's full text keeps its line breaks) has its box behind every line, as
// wide as the widest.
TEST(Tooltips, ABoxHoldsEveryLineOfTheText) {
    struct Seen {
        Rect box;
        std::vector<Rect> rows;
    };
    // Shows one text in a harness of its own and returns copies of the rectangles, which stay
    // valid after that harness and its shapes are gone.
    auto shown = [](const std::string& text) {
        Harness h({.root_size = {500, 300}});
        const Rect area{{10, 10}, {90, 32}};
        auto body = [&](Ui& ui) { ui.interact(area, Id::from("lines"), Sense::button()).hover_text(text); };
        h.run(body);
        h.move(area.centre());
        h.run_until_idle(body);
        h.advance(500ms);
        Seen seen;
        for (const auto& s : h.ctx().shapes(Context::root())->shapes) {
            if (s.band != BandOrder::Tooltip) continue;
            if (const auto* r = std::get_if<Shape::RectCrisp>(&s.what)) seen.box = r->rect;
            // Rows are placed relative to their text, so they are moved by its position before
            // they can be compared with the box.
            if (const auto* t = std::get_if<Shape::Text>(&s.what))
                for (const Row& row : t->block->rows) seen.rows.push_back(row.rect.translated(t->pos));
        }
        return seen;
    };
    const Seen one = shown("Saved to the folder");
    const Seen three = shown("Saved to the folder\nwhere the category keeps its files, a longer line\nend");
    ASSERT_EQ(one.rows.size(), 1u);
    ASSERT_EQ(three.rows.size(), 3u);
    // The space around the text is the same in both boxes and cancels out, which leaves the height
    // of the two extra rows.
    EXPECT_NEAR(three.box.height() - one.box.height(), 2 * one.rows[0].height(), 0.5f);
    for (const Rect& row : three.rows) {
        EXPECT_GE(row.min.y, three.box.min.y);
        EXPECT_LE(row.max.y, three.box.max.y);
        EXPECT_LE(row.max.x, three.box.max.x);
    }
    EXPECT_GT(three.box.width(), one.box.width()) << "as wide as its widest line";
    // The second line is the widest; the 20 points leave room for the space around it but not for
    // a neighbouring line.
    EXPECT_LT(three.box.width(), three.rows[1].width() + 20) << "not as wide as the lines side by side";
}

// A window lays a node for assistive technology over a label it painted with its tip: the node, sensing
// hover only and showing nothing, does not hide the tip; what can be pressed, or shows a tip, does.
TEST(Tooltips, ATextsNodeLaidOverALabelLeavesItsTipShown) {
    struct Case {
        const char* over;
        Sense sense;
        const char* own_tip;  // nullptr: none
        std::string shown;
    } cases[] = {
        {"a node sensing hover", Sense::hover_only(), nullptr, "The whole label"},
        {"a focusable node", Sense{.hover = true, .focus = true}, nullptr, "The whole label"},
        {"a button", Sense::button(), nullptr, ""},
        {"a node with a tip", Sense::hover_only(), "Its own", "Its own"},
    };
    const Rect label{{10, 10}, {200, 26}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.over);
        auto body = [&](Ui& ui) {
            ui.interact(label, Id::from("label"), Sense::hover_only()).hover_text("The whole label");
            // Has the label's own rect and comes later in the pass, so it lies over the label and
            // is first to meet the pointer.
            const Response over = ui.interact(label, Id::from("over"), c.sense);
            if (c.own_tip != nullptr) over.hover_text(c.own_tip);
        };
        Harness h;
        h.run(body);
        h.move(label.centre());
        h.run_until_idle(body);
        h.advance(500ms);
        h.run_until_idle(body);
        EXPECT_EQ(tip(h), c.shown);
    }
}

// A pass the window asks for before the delay is up (a caret's blink) does not take the tip's own away.
TEST(Tooltips, ShowAfterTheDelayThoughAnEarlierPassWasAskedFor) {
    Harness h;
    bool ask = false;
    auto body = [&](Ui& ui) {
        ui.interact(kStart, Id::from("start"), Sense::button()).hover_text("Starts the download");
        // The exchange clears the flag, so a single pass makes the request. Asking in each pass
        // would keep passes coming, and one of them could show the tip even if its own request had
        // been lost.
        if (std::exchange(ask, false)) ui.ctx().request_repaint_after(std::chrono::milliseconds(100));
    };
    h.run(body);
    ask = true;
    h.run(body);
    h.move(kStart.centre());
    h.run_until_idle(body);
    // The earlier request falls due here, 400 ms before the tip does. Its pass must leave the
    // request for the tip standing, so that the next 400 ms complete the delay.
    h.advance(100ms);
    EXPECT_EQ(tip(h), "");
    h.advance(400ms);
    EXPECT_EQ(tip(h), "Starts the download");
}

// A long text is broken into rows that fit the window instead of running off its edge.
TEST(Tooltips, ALongTextIsWrappedWithinTheWindow) {
    const std::string text =
        "/home/someone/Downloads/Compressed/a folder with a long name/another folder inside it/"
        "the file that was saved here.tar.gz was moved";
    Harness h({.root_size = {300, 200}});
    const Rect area{{10, 10}, {90, 32}};
    auto body = [&](Ui& ui) { ui.interact(area, Id::from("long"), Sense::button()).hover_text(text); };
    h.run(body);
    h.move(area.centre());
    h.run_until_idle(body);
    h.advance(500ms);
    Rect box;
    std::vector<Rect> rows;
    std::string shown;
    for (const auto& s : h.ctx().shapes(Context::root())->shapes) {
        if (s.band != BandOrder::Tooltip) continue;
        if (const auto* r = std::get_if<Shape::RectCrisp>(&s.what)) box = r->rect;
        if (const auto* t = std::get_if<Shape::Text>(&s.what)) {
            for (const Row& row : t->block->rows) {
                rows.push_back(row.rect.translated(t->pos));
                // Joining the rows by their byte ranges gives the text back only if wrapping drops
                // nothing, not even a space at a break, and repeats nothing.
                shown += t->block->text.substr(row.byte_begin, row.byte_end - row.byte_begin);
            }
        }
    }
    EXPECT_GT(rows.size(), 1u);
    EXPECT_EQ(shown, text) << "every word is shown";
    EXPECT_GE(box.min.x, 0);
    EXPECT_LE(box.max.x, 300);
    // Staying inside the box matters as much as the box staying inside the window: a row that was
    // not broken would stick out of a box cut to fit.
    for (const Rect& row : rows) {
        EXPECT_GE(row.min.x, box.min.x);
        EXPECT_LE(row.max.x, box.max.x);
        EXPECT_LE(row.max.y, box.max.y);
    }
}

TEST(ResponseCursor, ShowsWhileHoveredOrHeld) {
    Harness h;
    auto body = [](Ui& ui) {
        ui.interact(kStart, Id::from("edge"), Sense{.click = true, .drag = true})
            .cursor(CursorIcon::ResizeHorizontal);
    };
    struct Step {
        std::function<void(Harness&)> act;
        CursorIcon shown;
    };
    // The steps share one harness and build on each other, so their order matters: the third
    // presses where the second left the pointer, and the release happens away from the widget,
    // where nothing holds the cursor any more.
    const Step steps[] = {
        {[](Harness& x) {
             x.move({300, 300});
         },
         CursorIcon::Default},
        {[](Harness& x) { x.move(kStart.centre()); }, CursorIcon::ResizeHorizontal},
        {[](Harness& x) {
             x.press().move({300, 300});
         },
         CursorIcon::ResizeHorizontal},  // dragged off, still held
        {[](Harness& x) { x.release(); }, CursorIcon::Default},
    };
    h.run(body);
    for (const auto& s : steps) {
        s.act(h);
        // A single pass per step, so the cursor has to be right in the very pass that handles the
        // event.
        h.run(body);
        EXPECT_EQ(h.platform().cursor(Context::root()), s.shown);
    }
}

}  // namespace
}  // namespace kzo::ui

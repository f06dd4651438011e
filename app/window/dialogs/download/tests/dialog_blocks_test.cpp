// The download dialogs' shared pieces: a group frame's top line open for its caption (mirrored right to
// left), a row of buttons fitted to its captions from its right end, a key pressed this frame, copyable rows
// that keep their id and copy their whole text, and the folder files picked from a ZIP go to, which never
// leaves the ZIP's own folder.

#include "app/window/dialogs/download/dialog_blocks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/view/categories/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/known_folders.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

// Checks the shared dialog pieces mostly through tables of cases, each with its exact expected
// result. Frame edges and the ZIP folder come from plain calls, while button rows, key presses and
// copyable rows need a Ui, so they run inside a harness pass and hand their results out through
// captured variables. Input is queued on the harness between passes, and the next pass sees it.
// Expected button positions that depend on the font are worked out from a width measured first.
struct Span {
    float from, to;
    friend bool operator==(Span, Span) = default;
};

// The top line's pieces, left to right.
std::vector<Span> top_line(const std::vector<Rect>& edges, float top) {
    std::vector<Span> out;
    // The side lines start at the same height but run on to the bottom, so the height test leaves
    // them out. Pieces no wider than one point are dropped too.
    for (const Rect& e : edges)
        if (e.min.y == top && e.max.y == top + 1 && e.width() > 1) out.push_back({e.min.x, e.max.x});
    // Sorting makes the comparison independent of the order in which the edges are returned.
    std::ranges::sort(out, {}, &Span::from);
    return out;
}

TEST(FramedArea, TheTopLineLeavesTheCaptionGapOpenAndMirrorsIt) {
    // 10 and 200 add up to 210, so mirroring about 0 + 210 lays the frame onto itself and the
    // three whole lines can be checked with the same rectangles in each case.
    const Rect r{{10, 5}, {200, 100}};
    struct Case {
        const char* what;
        // Given in the frame's own coordinates, not from its left edge: 20 to 80 leaves 10 to 20
        // and 81 to 200, the right piece starting one point after the gap.
        std::optional<CaptionGap> gap;
        bool mirrored;
        std::vector<Span> top;
    } cases[] = {
        {"no gap", std::nullopt, false, {{10, 200}}},
        {"gap 20 to 80", CaptionGap{20, 80}, false, {{10, 20}, {81, 200}}},
        {"the ends in either order", CaptionGap{80, 20}, false, {{10, 20}, {81, 200}}},
        {"a gap past the right edge", CaptionGap{150, 300}, false, {{10, 150}}},
        // Mirrored about 0 + 210: the frame spans 10..200 and the gap 129..190.
        {"right to left", CaptionGap{20, 80}, true, {{10, 129}, {190, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be alive while the edges are computed. Mirrored, x becomes 210 - x, so the piece 81
        // to 200 lands on 10 to 129 and 10 to 20 on 190 to 200.
        MirrorScope scope(0, 210, c.mirrored);
        const std::vector<Rect> edges = framed_area_edges(r, c.gap);
        EXPECT_EQ(top_line(edges, 5), c.top);
        // The other three lines are whole, one point thick, inside the rectangle.
        EXPECT_NE(std::ranges::find(edges, Rect{{10, 99}, {200, 100}}), edges.end());
        EXPECT_NE(std::ranges::find(edges, Rect{{10, 5}, {11, 100}}), edges.end());
        EXPECT_NE(std::ranges::find(edges, Rect{{199, 5}, {200, 100}}), edges.end());
    }
}

// The space between two buttons as laid.
float space(const std::vector<ButtonSlot>& row, std::size_t i) {
    // i names the right button of the pair and must be at least 1, as i - 1 would wrap round at 0.
    return row[i].left - (row[i - 1].left + row[i - 1].width);
}

TEST(RightAlignedButtons, CaptionsWidenTheirButtonsLeftwardsNeverPastTheMargin) {
    Harness h({.gpu = false});
    const std::string_view kLong = "Start this download right now";
    const std::string_view kTooLong = "A caption far longer than any button may ever grow to be wide";
    float need = 0;
    // The caption's width depends on the font, so it is measured in a pass and the wanted
    // positions are derived from it.
    h.run([&](Ui& ui) { need = caption_button_width(ui.ctx(), kLong, 109); });
    ASSERT_GT(need, 130) << "the test needs a caption wider than its button";
    // Keeps the caption below the limit of 200, so that the second case shows plain growth and
    // only the third one the limit.
    ASSERT_LT(need, 190);
    struct Case {
        const char* what;
        std::vector<CaptionSlot> slots;
        std::vector<ButtonSlot> want;
    } cases[] = {
        {"captions that fit keep the design",
         {{"Download &Later", 97, 109}, {"&Start Download", 225, 109}, {"Cancel", 352, 109}},
         {{97, 109}, {225, 109}, {352, 109}}},
        {"a longer caption widens its button and moves the one left of it",
         {{"Download &Later", 97, 109}, {kLong, 225, 109}, {"Cancel", 352, 109}},
         {{97 - (need - 109), 109}, {334 - need, need}, {352, 109}}},
        {"a caption twice as long stops at 200, the space kept at most the gap",
         {{"Cancel", 200, 80}, {kTooLong, 300, 109}},
         {{110, 80}, {209, 200}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<ButtonSlot> got;
        // 19 is the largest space kept between buttons, 11 the left margin and 200 the widest a
        // button may grow. If need were 150, the middle button would keep its right end at 334 and
        // start at 184, and the first would move from 97 to 56, 19 before it. In the third case
        // the designed space of 20 shrinks to 19: 209 - 19 - 80 = 110.
        h.run([&](Ui& ui) { got = fit_right_aligned_buttons(ui, c.slots, 19, 11, 200); });
        EXPECT_EQ(got, c.want);
    }
    // Too long for the row: narrowed a point at a time, the right end and the spaces kept, the margin held.
    const std::vector<CaptionSlot> slots = {{kTooLong, 97, 109}, {kTooLong, 225, 109}, {kTooLong, 352, 109}};
    std::vector<ButtonSlot> got;
    h.run([&](Ui& ui) { got = fit_right_aligned_buttons(ui, slots, 19, 11, 200); });
    // The right end is 352 + 109 = 461 and the margin 11, which leaves 450. The designed spaces of
    // 19 and 18 take 37, so the three buttons share 413 instead of 600.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].left, 11);
    EXPECT_EQ(got[2].left + got[2].width, 461);
    EXPECT_EQ(space(got, 1), 19);
    EXPECT_EQ(space(got, 2), 18);
    // Narrowing takes back only what the captions added; no button falls below its designed width.
    for (const ButtonSlot& b : got) EXPECT_GE(b.width, 109);
}

TEST(KeyPressed, OnePressOrMoreInTheFrameIsTrueAReleaseAloneIsNot) {
    struct Case {
        const char* what;
        std::function<void(Harness&)> input;
        bool want;
    } cases[] = {
        {"one press", [](Harness& h) { h.key(Key::F5); }, true},
        {"two presses in one frame", [](Harness& h) { h.key(Key::F5).key(Key::F5); }, true},
        {"a release alone", [](Harness& h) { h.key_up(Key::F5); }, false},
        {"another key", [](Harness& h) { h.key(Key::F6); }, false},
        {"nothing", [](Harness&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Harness h({.gpu = false});
        int seen = 0;
        // Counts passes in which the key was seen, not presses, so two presses in one frame still
        // add 1.
        auto body = [&](Ui& ui) { seen += key_pressed(ui.ctx(), Key::F5) ? 1 : 0; };
        // A pass without input comes first; a true result here would push the count past the
        // wanted value.
        h.run(body);
        c.input(h);
        h.run(body);
        EXPECT_EQ(seen, c.want ? 1 : 0);
    }
}

// What the pointer resting at `at` shows: the shapes of the pass after the tooltip's delay.
std::string after_rest(Harness& h, const std::function<void(Ui&)>& body, Vec2 at) {
    h.move(at);
    // The rows have to see the pointer at its new place before time moves on, or the 600 ms would
    // not count as rest over them.
    h.run(body);
    h.advance(std::chrono::milliseconds(600));
    return h.shape_dump();
}

TEST(CopyableTextRow, KeepsItsIdAcrossTextsAndCopiesTheWholeTextFromItsMenu) {
    Harness h({.gpu = false});
    std::string text = "https://example.org/files/first.zip";
    Id row_id, content_id;
    auto body = [&](Ui& ui) {
        // The first row is named by the key "url" and asks for hover text; the second takes its id
        // from the text and asks for none.
        row_id = copyable_text_row(ui, {{20, 20}, {300, 40}}, "url", text, true).id;
        content_id = copyable_text_by_content(ui, {{20, 60}, {300, 80}}, text, false).id;
    };
    h.run(body);
    // Copied before the text changes, because each pass overwrites row_id and content_id.
    const Id first_row = row_id, first_content = content_id;
    // The body holds the text by reference, so the next pass draws both rows with the new one.
    text = "https://example.org/files/second.zip";
    h.run(body);
    EXPECT_EQ(row_id, first_row) << "the key names the row";
    EXPECT_NE(content_id, first_content) << "the text names the area";
    const std::string hovered = after_rest(h, body, {50, 30});
    EXPECT_NE(hovered.find("band=Tooltip"), std::string::npos) << hovered;
    EXPECT_NE(hovered.find(text), std::string::npos) << hovered;
    const std::string plain = after_rest(h, body, {50, 70});
    EXPECT_EQ(plain.find("band=Tooltip"), std::string::npos) << "no hover text asked:\n" << plain;

    h.move({50, 30}).press(Button::Secondary).release(Button::Secondary);
    h.run_until_idle(body);
    // The menu's window id is built from the row's id, so a row whose id changed with its text
    // would lose its open menu.
    const ViewportId menu = menu::menu_window_id("copy-" + row_id.short_form(), 0);
    ASSERT_TRUE(menu::menu_testing::window_open(h, menu));
    h.click({30, 14}, menu);
    h.run_until_idle(body);
    // The clipboard must hold the entire URL, however much of it the row has room to show.
    EXPECT_EQ(h.platform().clipboard(), text);
    EXPECT_FALSE(menu::menu_testing::window_open(h, menu));
}

TEST(ZipPickFolder, TheArchiveNameBesideTheZipNeverOutsideItsFolder) {
    const std::filesystem::path home = platform::home_folder().value_or("/nonexistent-home");
    // The ending goes whatever its case, and ".part01.rar" goes as a whole. Signs such as ":" and
    // "?" become "_", and the direction mark U+202E is dropped. Where no usable name is left, as
    // with spaces before ".zip" or with "..", the folder is called "zip".
    struct Case {
        std::string destination;
        std::filesystem::path want;
    } cases[] = {
        {"/srv/dl/photos.zip", "/srv/dl/photos"},
        {"  /srv/dl/Photos.ZIP ", "/srv/dl/Photos"},
        {"/srv/dl/set.part01.rar", "/srv/dl/set"},
        {"/srv/dl/.zip", "/srv/dl/.zip"},  // only a longer name loses its ending
        {"/srv/dl/   .zip", "/srv/dl/zip"},
        {"/srv/dl/a:b?.zip", "/srv/dl/a_b_"},
        {"/srv/dl/..", "/srv/dl/zip"},
        {"/srv/dl/\u202Egpj.exe.zip", "/srv/dl/gpj.exe"},
        {"photos.zip", home / "photos"},
        {"~/dl/photos.zip", home / "dl" / "photos"},
        {"~", home},
        {"/photos.zip", "/photos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        const std::filesystem::path got = zip_pick_folder(c.destination);
        EXPECT_EQ(got, c.want);
        // Checked apart from the wanted path: the result must share its parent with the expanded
        // destination, so ".." cannot climb out of /srv/dl.
        EXPECT_EQ(got.parent_path(), app::expand_user_folder(c.destination).parent_path())
            << "beside the ZIP";
    }
    const std::string long_name = std::string(10000, 'n') + ".zip";
    const std::filesystem::path got = zip_pick_folder("/srv/dl/" + long_name);
    EXPECT_EQ(got.parent_path(), "/srv/dl");
    // size() counts bytes, and 255 is the usual limit for one file name, so the name of 10000
    // letters has to be cut.
    EXPECT_LE(got.filename().string().size(), 255u);
}

}  // namespace
}  // namespace kzo::window

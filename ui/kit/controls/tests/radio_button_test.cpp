// Radio buttons: a click on another member chooses it with one repeated frame, and the arrow keys move the
// choice round the group past disabled members; a caption too long for one line takes a second.

#include "ui/kit/controls/radio_button.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using kit_testing::LanguageScope;
using testing::Harness;

struct Group {
    std::size_t chosen = 0;
    std::vector<bool> enabled{true, true, true, true};
    int runs = 0;
    std::vector<Response> responses;
    std::optional<std::size_t> arrow;  // of the last run; the repeated frame has no keys
    std::optional<std::size_t> moved;

    void operator()(Ui& ui) {
        ++runs;
        responses.clear();
        const char* names[] = {"One", "Two", "Three", "Four"};
        for (std::size_t i = 0; i < enabled.size(); ++i) {
            responses.push_back(radio_button(ui, 20, 20 + 20.0f * i, chosen == i, names[i], enabled[i]));
            if (responses.back().clicked()) chosen = i;
        }
        arrow = radio_group_keys(ui, responses);
        if (arrow) chosen = *arrow;
        if (arrow) moved = arrow;
    }
};

Vec2 member(std::size_t i) {
    return {25, 25 + 20.0f * i};
}

TEST(RadioButton, ClickChoosesWithOneRepeatedFrame) {
    Harness h({.gpu = false});
    Group g;
    auto body = [&](Ui& ui) { g(ui); };
    h.run(body);
    h.click(member(2));
    g.runs = 0;
    h.run(body);
    EXPECT_EQ(g.chosen, 2u);
    EXPECT_EQ(g.runs, 2) << "the frame is drawn again once";
    EXPECT_EQ(h.ctx().focused(), g.responses[2].id);
    EXPECT_NE(h.access_dump().find("radio-button \"Three\" checked"), std::string::npos) << h.access_dump();
    h.click(member(2));
    g.runs = 0;
    h.run(body);
    EXPECT_EQ(g.runs, 1) << "the chosen one again: no repeat";
    // Space reports a click; Enter stays with the dialog.
    h.key(Key::Space);
    bool space = false, enter = false, dialog_enter = false;
    h.run([&](Ui& ui) { space = radio_button(ui, 20, 60, true, "Three").clicked(); });
    h.key(Key::Enter);
    h.run([&](Ui& ui) {
        enter = radio_button(ui, 20, 60, true, "Three").clicked();
        dialog_enter = enter_pressed(ui.ctx());
    });
    EXPECT_TRUE(space);
    EXPECT_FALSE(enter);
    EXPECT_TRUE(dialog_enter);
}

// A caption too long for its room goes on over a second line under the first, the circle beside the first;
// a click on the second line chooses it; a screen reader hears the whole caption.
TEST(RadioButton, ALongCaptionWrapsOntoASecondLine) {
    const std::string caption =
        "If the existing file is complete, show the download complete window; otherwise resume it";
    Harness h({.gpu = false, .root_size = {400, 200}});
    bool chosen = false;
    WrappedRadio w;
    auto body = [&](Ui& ui) {
        w = wrapping_radio_button(ui, 20, 20, chosen, caption);
        if (w.response.clicked()) chosen = true;
    };
    h.run(body);
    EXPECT_EQ(w.lines, 2);
    std::string painted;
    for (const auto& t : kit_testing::shapes_of<Shape::Text>(h.ctx()))
        painted += (painted.empty() ? "" : " ") + t.block->text;
    EXPECT_EQ(painted, caption);
    EXPECT_NE(h.access_dump().find("radio-button \"" + caption + "\""), std::string::npos) << h.access_dump();
    h.click({60, 20 + 6 + caption_line()});
    h.run_until_idle(body);
    EXPECT_TRUE(chosen);
    h.run([&](Ui& ui) { w = wrapping_radio_button(ui, 20, 20, false, "One"); });
    EXPECT_EQ(w.lines, 1);
}

TEST(RadioButton, ArrowKeysMoveRoundTheGroup) {
    struct Case {
        std::size_t focus;
        std::vector<bool> enabled;
        Key key;
        bool rtl;
        std::optional<std::size_t> chosen;
    } cases[] = {
        {3, {true, true, true, true}, Key::Down, false, 0},  // wraps round
        {0, {true, false, true, true}, Key::Down, false, 2},
        {0, {true, true, true, true}, Key::Up, false, 3},
        {1, {true, true, true, true}, Key::Right, true, 2},  // not mirrored
        {0, {true, false, false, false}, Key::Down, false, std::nullopt},
        {0, {true, true, true, true}, Key::Tab, false, std::nullopt},
    };
    for (const auto& c : cases) {
        std::optional<LanguageScope> lang;
        if (c.rtl) lang.emplace("ar");
        Harness h({.gpu = false});
        Group g;
        g.enabled = c.enabled;
        g.chosen = c.focus;
        auto body = [&](Ui& ui) {
            MirrorScope span(0, 400);
            g(ui);
        };
        h.run(body);
        h.click(c.rtl ? Vec2{400 - member(c.focus).x, member(c.focus).y} : member(c.focus));
        h.run(body);
        ASSERT_EQ(h.ctx().focused(), g.responses[c.focus].id) << static_cast<int>(&c - cases);
        h.key(c.key);
        g.runs = 0;
        h.run(body);
        EXPECT_EQ(g.runs, c.chosen ? 2 : 1) << "a move repeats the frame once";
        EXPECT_EQ(g.moved, c.chosen) << static_cast<int>(&c - cases);
        if (c.chosen) {
            EXPECT_EQ(h.ctx().focused(), g.responses[*c.chosen].id);
        }
    }
}

}  // namespace
}  // namespace kzo::ui

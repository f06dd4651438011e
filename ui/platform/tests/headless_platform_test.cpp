/*
 * Checks the headless platform with no display: how a screen size is read from text, and how
 * windows, focus and events behave when a test drives them. Windows are made from a builder, then
 * changed by a second builder or by commands, and read back through info. Events wait in a queue
 * per window until take_events drains it, so has_events turns false only after each queue that
 * holds something has been taken.
 */
#include "ui/platform/headless_platform.hpp"

#include <gtest/gtest.h>

namespace kzo::ui {
namespace {

TEST(TestScreen, ParsedAtTheFirstLowerCaseX) {
    struct Case {
        const char* text;
        std::optional<Vec2> size;
    };
    const Case cases[] = {
        {"1280x720", Vec2{1280, 720}},
        {" 1280 x 720 ", Vec2{1280, 720}},
        {"1280.5x720", Vec2{1280.5f, 720}},
        {"1280X720", std::nullopt},
        {"x720", std::nullopt},
        {"1280x", std::nullopt},
        {"1280x720x3", std::nullopt},
        {"", std::nullopt},
        {"wide x tall", std::nullopt},
    };
    // The ASSERT on has_value comes first, so *c.size is read only when both sides hold a size.
    for (const auto& c : cases) {
        const auto got = parse_test_screen(c.text);
        ASSERT_EQ(got.has_value(), c.size.has_value()) << '"' << c.text << '"';
        if (got) {
            EXPECT_EQ(*got, *c.size) << c.text;
        }
    }
}

TEST(HeadlessPlatform, FocusMovesLikeAWindowManagerMovesIt) {
    HeadlessPlatform p;
    const ViewportId a = Id::from("a"), b = Id::from("b"), menu = Id::from("menu");
    p.create_window(a, {});
    p.create_window(b, {});
    EXPECT_EQ(p.focused_window(), b) << "a new window takes the focus";
    WindowBuilder popup;
    popup.kind = WindowKind::PopupMenu;
    p.create_window(menu, popup);
    EXPECT_EQ(p.focused_window(), b) << "a popup menu never does";
    p.focus_window(a, true);
    EXPECT_EQ(p.focused_window(), a);
    // One event each means that creating windows queued no focus events. Otherwise a would hold
    // gained, lost and gained again by now.
    auto ev_a = p.take_events(a), ev_b = p.take_events(b);
    ASSERT_EQ(ev_a.size(), 1u);
    ASSERT_EQ(ev_b.size(), 1u);
    EXPECT_TRUE(std::get<Event::Focus>(ev_a[0].what).gained);
    EXPECT_FALSE(std::get<Event::Focus>(ev_b[0].what).gained);
    EXPECT_FALSE(p.has_events());
}

TEST(HeadlessPlatform, WindowsFollowBuildersAndCommands) {
    HeadlessPlatform p(HeadlessOptions{{1000, 500}, 2});
    const ViewportId w = Id::from("w");
    WindowBuilder b;
    b.inner_size = Vec2{300, 120};
    b.position = Vec2{10, 20};
    p.create_window(w, b);
    ViewportInfo info = p.info(w);
    EXPECT_EQ(*info.inner, (Rect{{10, 20}, {310, 140}}));
    // The options give 1000 by 500 pixels at 2 pixels per point, hence 500 by 250 points.
    EXPECT_EQ(*info.work_area, (Rect{{0, 0}, {500, 250}})) << "work area in points";
    EXPECT_EQ(info.native_ppp, 2);
    WindowBuilder changed = b;
    changed.inner_size = Vec2{100, 50};
    // Takes the old builder and the new one; only inner_size differs between them here.
    p.update_window(w, b, changed);
    EXPECT_EQ(p.info(w).inner->size(), (Vec2{100, 50}));
    p.command(w, WindowCommand{WindowCommand::OuterPosition, false, {1, 2}, {}});
    EXPECT_EQ(p.info(w).inner->min, (Vec2{1, 2}));
    p.command(w, WindowCommand{WindowCommand::Minimize, false, {}, {}});
    EXPECT_TRUE(p.info(w).minimized);
    p.destroy_window(w);
    EXPECT_EQ(p.window(w), nullptr);
    EXPECT_FALSE(p.info(w).inner.has_value());
}

TEST(HeadlessPlatform, EventsKeepTheirOrderPerWindow) {
    HeadlessPlatform p;
    const ViewportId a = Id::from("a"), b = Id::from("b");
    // No window was created for these ids: events are queued by id alone.
    p.push_event(a, Event{Event::Text{"1"}, 0});
    p.push_event(b, Event{Event::Text{"x"}, 0});
    p.push_event(a, Event{Event::Text{"2"}, 0});
    EXPECT_TRUE(p.has_events());
    auto ev = p.take_events(a);
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(std::get<Event::Text>(ev[1].what).utf8, "2");
    EXPECT_TRUE(p.has_events());
    EXPECT_EQ(p.take_events(b).size(), 1u);
    EXPECT_FALSE(p.has_events());
    // One wake per push; the two take_events calls neither add to the count nor reset it.
    EXPECT_EQ(p.wakes(), 3);
}

}  // namespace
}  // namespace kzo::ui

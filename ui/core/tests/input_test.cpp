/*
 * Exercises key names and the input state that a pass works from. Each call of begin replaces the
 * events and brings the pointer and modifiers up to date from them. Held buttons and the position
 * carry over to the next call, while flags such as any_pressed last for one. Widgets then take
 * events out of the list, so that later readers no longer see them.
 */
#include "ui/core/input.hpp"

#include <gtest/gtest.h>

namespace kzo::ui {
namespace {

// Gives the same key for both key fields of the event. Modifiers come before the pressed flag, so
// a release has to spell them out.
Event key(Key k, Modifiers m = {}, bool pressed = true, bool repeat = false) {
    return Event{Event::KeyE{k, k, pressed, repeat, m}, 0};
}

TEST(KeyNames, RoundTripAndUnknownNames) {
    for (auto k :
         {Key::A, Key::Z, Key::Num0, Key::Num9, Key::F1, Key::F24, Key::Enter, Key::Down, Key::Escape}) {
        EXPECT_EQ(key_from_name(key_name(k)), k) << key_name(k);
    }
    EXPECT_EQ(key_name(Key::Num7), "7");
    EXPECT_EQ(key_name(Key::Down), "ArrowDown");
    EXPECT_FALSE(key_from_name("a").has_value()) << "names are exact";
    EXPECT_FALSE(key_from_name("Other").has_value());
    EXPECT_FALSE(key_from_name("").has_value());
}

TEST(FrameInput, ConsumeKeyTakesPressesWithExactlyTheseModifiers) {
    FrameInput in;
    const Modifiers ctrl{.ctrl = true};
    in.begin({key(Key::S, ctrl), key(Key::S), key(Key::S, ctrl, true, true), key(Key::S, ctrl, false),
              key(Key::S, Modifiers{.ctrl = true, .shift = true})},
             0, 1);
    // Of the five events the press and its repeat are taken. The plain press, the release and the
    // Ctrl+Shift press stay, which leaves three, and a second call finds nothing more.
    EXPECT_EQ(in.consume_key(ctrl, Key::S), 2) << "the press and its repeat";
    ASSERT_EQ(in.events().size(), 3u);
    EXPECT_EQ(in.consume_key(ctrl, Key::S), 0);
    EXPECT_EQ(in.consume_key({}, Key::S), 1);
}

// Taking moves the matching events out in order: "a" and "b" leave the arrow key alone in the
// list. Appending puts them at the end, so the key is now first.
TEST(FrameInput, TakeAndAppendKeepOrder) {
    FrameInput in;
    in.begin({Event{Event::Text{"a"}, 0}, key(Key::Left), Event{Event::Text{"b"}, 0}}, 0, 1);
    auto texts = in.take_if([](const Event& e) { return std::holds_alternative<Event::Text>(e.what); });
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(std::get<Event::Text>(texts[0].what).utf8, "a");
    EXPECT_EQ(in.events().size(), 1u);
    in.append(std::move(texts));
    ASSERT_EQ(in.events().size(), 3u);
    EXPECT_TRUE(std::holds_alternative<Event::KeyE>(in.events()[0].what));
    EXPECT_EQ(std::get<Event::Text>(in.events()[2].what).utf8, "b");
}

TEST(FrameInput, PointerStateFollowsTheEvents) {
    FrameInput in;
    in.begin({Event{Event::Moved{{1, 1}}, 0}, Event{Event::ButtonE{{2, 3}, Button::Primary, true, {}}, 0},
              Event{Event::Moved{{6, 3}}, 0}},
             0, 1);
    const auto& p = in.pointer();
    ASSERT_TRUE(p.pos.has_value());
    EXPECT_EQ(*p.pos, (Vec2{6, 3}));
    // The origin stays where the button went down, at (2, 3), although the pointer has since moved
    // on to (6, 3).
    EXPECT_EQ(*p.press_origin, (Vec2{2, 3}));
    EXPECT_TRUE(p.is_down(Button::Primary));
    EXPECT_TRUE(p.any_pressed);
    EXPECT_FALSE(p.any_released);
    EXPECT_TRUE(p.moved());

    // An empty begin still starts a new pass: it clears what happened in the last one but not what
    // is held.
    in.begin({}, 1, 1);
    EXPECT_TRUE(in.pointer().is_down(Button::Primary)) << "held across passes";
    EXPECT_FALSE(in.pointer().any_pressed);
    EXPECT_FALSE(in.pointer().moved());

    // When the pointer leaves the window its position becomes empty and does not stay at the last
    // point.
    in.begin({Event{Event::Gone{}, 0}}, 2, 1);
    EXPECT_FALSE(in.pointer().pos.has_value());
}

// No release is sent for the button or for Ctrl here, so the loss of focus itself has to clear
// them. Otherwise they would count as held from then on.
TEST(FrameInput, LosingWindowFocusForgetsHeldButtonsAndModifiers) {
    FrameInput in;
    in.begin({Event{Event::ButtonE{{2, 3}, Button::Secondary, true, {}}, 0},
              key(Key::Ctrl, Modifiers{.ctrl = true})},
             0, 1);
    EXPECT_TRUE(in.modifiers().ctrl);
    in.begin({Event{Event::Focus{false}, 0}}, 1, 1);
    EXPECT_FALSE(in.pointer().is_down(Button::Secondary));
    EXPECT_TRUE(in.modifiers().none());
}

// A rerun must not act on the same press twice, so events and the pressed flag go. The button
// remains down and the position stays at (2, 3), known from the button event alone.
TEST(FrameInput, RerunDropsEventsButKeepsThePointer) {
    FrameInput in;
    in.begin({Event{Event::ButtonE{{2, 3}, Button::Primary, true, {}}, 0}}, 0, 1);
    in.clear_for_rerun();
    EXPECT_TRUE(in.events().empty());
    EXPECT_FALSE(in.pointer().any_pressed);
    EXPECT_TRUE(in.pointer().is_down(Button::Primary));
    EXPECT_EQ(*in.pointer().pos, (Vec2{2, 3}));
}

}  // namespace
}  // namespace kzo::ui

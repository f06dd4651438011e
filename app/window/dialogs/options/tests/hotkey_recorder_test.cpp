// The shortcut recorder's rules without a window: which presses record, which end a recording and how,
// and what the box shows for stored texts.

#include "app/window/dialogs/options/hotkey_recorder.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/window_testing_namespace.hpp"

namespace kzo::window {
namespace {

// Builds a key-down event: the third field is the pressed flag. The release case in the table
// writes its event out by hand, since this helper can't make one.
Event press(Key key, Modifiers mods = {}) {
    return Event{Event::KeyE{key, key, true, false, mods}};
}

constexpr Modifiers kCtrl{.ctrl = true};
constexpr Modifiers kCtrlAlt{.alt = true, .ctrl = true};
constexpr Modifiers kCtrlShift{.ctrl = true, .shift = true};
constexpr Modifiers kShift{.shift = true};
constexpr Modifiers kSuper{.super = true};

TEST(HotkeyRecorder, KeySequencesEndTheRecordingAsTheUserMeans) {
    using How = RecorderEnd::How;
    // An empty how means the recording goes on; text is then not compared. For Kept and Cleared
    // the text must be empty.
    struct Case {
        const char* what;
        std::vector<Event> events;
        std::optional<How> how;
        std::string text;
    };
    // Ctrl+C and Super+V are passed over, yet Ctrl+Shift+C is recorded. In the four-press case the
    // bare K and Ctrl+C decide nothing, Ctrl+F5 ends the recording, and the Escape after it no
    // longer counts.
    const std::vector<Case> cases = {
        {"Escape keeps", {press(Key::Escape)}, How::Kept, ""},
        {"Backspace clears", {press(Key::Backspace)}, How::Cleared, ""},
        {"Delete clears", {press(Key::Delete)}, How::Cleared, ""},
        {"a bare letter goes on", {press(Key::K)}, std::nullopt, ""},
        {"Shift alone goes on", {press(Key::K, kShift)}, std::nullopt, ""},
        {"Ctrl+C refused", {press(Key::C, kCtrl)}, std::nullopt, ""},
        {"Super+V refused", {press(Key::V, kSuper)}, std::nullopt, ""},
        {"Ctrl+Shift+C taken", {press(Key::C, kCtrlShift)}, How::Recorded, "Ctrl+Shift+C"},
        {"Ctrl+Alt+K taken", {press(Key::K, kCtrlAlt)}, How::Recorded, "Ctrl+Alt+K"},
        {"Ctrl+Alt+F13 goes on", {press(Key::F13, kCtrlAlt)}, std::nullopt, ""},
        {"plus is the equals key", {press(Key::Plus, kCtrlAlt)}, How::Recorded, "Ctrl+Alt+="},
        {"Ctrl+Super+PageDown",
         {press(Key::PageDown, {.ctrl = true, .super = true})},
         How::Recorded,
         "Ctrl+Cmd+PageDown"},
        {"the first deciding press wins",
         {press(Key::K), press(Key::C, kCtrl), press(Key::F5, kCtrl), press(Key::Escape)},
         How::Recorded,
         "Ctrl+F5"},
        {"a release decides nothing",
         {Event{Event::KeyE{Key::Escape, Key::Escape, false, false, {}}}},
         std::nullopt,
         ""},
    };
    for (const Case& c : cases) {
        const auto end = recorder_end(c.events);
        // A mismatch ends the whole test here, so past the next line both optionals hold a value
        // and can be read.
        ASSERT_EQ(end.has_value(), c.how.has_value()) << c.what;
        if (!end) continue;
        EXPECT_EQ(end->how, *c.how) << c.what;
        EXPECT_EQ(end->text, c.text) << c.what;
    }
}

// Recorded texts spell the Super key as Cmd, while the box shows Super and puts the modifiers in
// its own order.
TEST(HotkeyRecorder, TheBoxShowsSuperAndKeepsAnUnreadableText) {
    EXPECT_EQ(shown_hotkey("cmd+alt+k"), "Alt+Super+K");
    EXPECT_EQ(shown_hotkey("Ctrl+Alt+="), "Ctrl+Alt+=");
    // Two plain keys make no shortcut, so the text comes back as it was stored.
    EXPECT_EQ(shown_hotkey("Ctrl+K+L"), "Ctrl+K+L");
    EXPECT_EQ(shown_hotkey(""), "");
    // The trailing dots stand for the key still to come; with no modifier held there is no text at
    // all.
    EXPECT_EQ(held_modifiers_text({.ctrl = true, .shift = true}), "Ctrl+Shift+...");
    EXPECT_EQ(held_modifiers_text({}), "");
}

}  // namespace
}  // namespace kzo::window

// Plug-in hooks: where they run in a pass, what the input hook can take from a window, one plug-in per
// type; and which events an open menu takes.

#include "ui/core/plugin.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/core/context.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using testing::Harness;

// The recorders are created inside plugin<T>() without arguments, so they reach the log through
// this pointer. It must be set before any of their hooks run, as they use it unchecked, and it
// points at a local of the test that uses it.
std::vector<std::string>* g_log = nullptr;

// Only two windows occur in that test, so anything but the root is taken for the dialog.
std::string name_of(ViewportId vp) {
    return vp == Context::root() ? "root" : "dialog";
}

// The tag makes each instance a type of its own. Plug-ins are kept one per type, so 'A' and 'B'
// can exist side by side although both give the same debug name.
template <char Tag>
struct Recorder final : Plugin {
    int setups = 0;
    std::string_view debug_name() const override { return "recorder"; }
    void setup(Context&) override { ++setups; }
    void on_input(Context&, ViewportId vp, std::vector<Event>& raw) override {
        // Logs the number of raw events as well, which shows whether the hook sees a window's
        // input before the pass has used it.
        g_log->push_back(std::string(1, Tag) + " input " + name_of(vp) + " " + std::to_string(raw.size()));
    }
    void on_end_pass(Ui& root) override {
        g_log->push_back(std::string(1, Tag) + " end " + name_of(root.viewport()));
    }
};

// Takes every key event of the windows in which it is armed.
struct KeyThief final : Plugin {
    std::vector<Event> taken;
    std::string_view debug_name() const override { return "key-thief"; }
    void on_input(Context&, ViewportId, std::vector<Event>& raw) override {
        // The events are removed from the context's own list, so nothing later in the pass sees
        // them. A copy is kept for the test to count.
        std::erase_if(raw, [this](const Event& e) {
            if (!std::holds_alternative<Event::KeyE>(e.what)) return false;
            taken.push_back(e);
            return true;
        });
    }
};

const ViewportId kDialog = Id::from("dialog");

// Runs three passes with one log: the first creates A, the second adds B and has input, and the
// third is discarded and run again.
TEST(Plugins, HooksRunAtTheirPlacesInEveryPass) {
    std::vector<std::string> log;
    g_log = &log;
    Harness h;
    bool register_b = false;
    auto body = [&](Ui& ui) {
        log.push_back("ui");
        ui.ctx().plugin<Recorder<'A'>>();
        if (register_b) ui.ctx().plugin<Recorder<'B'>>();
        WindowBuilder b;
        b.title = "Dialog";
        ui.ctx().show_window(kDialog, b, [&](Ui&) { log.push_back("dialog body"); });
    };
    auto logic = [&](Context&) { log.push_back("logic"); };
    // Calls run_pass directly and not the harness's run, because the place of the logic step in
    // the order is part of what is checked.
    h.ctx().run_pass(body, logic);
    // A was made inside the pass: its end hook runs in that pass, its input hook from the next.
    EXPECT_EQ(log, (std::vector<std::string>{"logic", "ui", "dialog body", "A end root"}));
    log.clear();
    h.move({5, 5});
    // B is created during the next pass, so that pass has an input line from A alone but an end
    // line from both.
    register_b = true;
    h.ctx().run_pass(body, logic);
    // Windows come in the context's order of windows.
    auto inputs = [&](std::vector<char> tags) {
        std::vector<std::string> out;
        // The log is expected window by window, and within a window plug-in by plug-in, in the
        // order of the tags.
        for (auto vp : h.open_windows()) {
            for (char t : tags)
                out.push_back(std::string(1, t) + " input " + name_of(vp) +
                              (vp == Context::root() && tags.size() == 1 ? " 1" : " 0"));
        }
        return out;
    };
    // The pointer move was queued for the root, so its hook sees one event and the dialog's sees
    // none. The helper ties that count to a single tag because the later pass, with both plug-ins,
    // has no input.
    auto expected = inputs({'A'});
    expected.insert(expected.end(), {"logic", "ui", "dialog body", "A end root", "B end root"});
    EXPECT_EQ(log, expected)
        << "input hooks before logic, for every window; end hooks once, after the ui, in the order added";
    log.clear();
    h.ctx().run_pass(
        [&](Ui& ui) {
            body(ui);
            // The closure asks for a discard in its second run too, yet the log shows only one
            // rerun, so the request cannot loop for ever.
            ui.ctx().request_discard("again");
        },
        logic);
    expected = inputs({'A', 'B'});
    expected.insert(expected.end(),
                    {"logic", "ui", "dialog body", "ui", "dialog body", "A end root", "B end root"});
    EXPECT_EQ(log, expected) << "a discarded pass reruns the ui closure, not the hooks";
    // plugin<T>() returns the existing instance, whose count still stands at one after three
    // passes and a rerun.
    EXPECT_EQ(h.ctx().plugin<Recorder<'A'>>().setups, 1) << "asking again neither makes nor sets up another";
    // Cleared before the local log goes out of scope, so that the pointer does not dangle.
    g_log = nullptr;
}

TEST(Plugins, InputHookSeesRawEventsBeforeThePassActsOnThem) {
    Harness h;
    Response field;
    int consumed = 0;
    auto body = [&](Ui& ui) {
        field = ui.interact(Rect{{10, 10}, {60, 30}}, Id::from("field"), Sense::button());
        consumed = ui.input().consume_key({}, Key::A);
    };
    h.run(body);
    // Added between two passes, so its input hook already runs in the next one, on the keys queued
    // below.
    auto& thief = h.ctx().plugin<KeyThief>();
    h.key(Key::Tab).key(Key::A).move({1, 1});
    h.run(body);
    EXPECT_FALSE(field.has_focus) << "the Tab was taken before it could move the focus";
    EXPECT_EQ(consumed, 0);
    // The harness sends a press and a release for each key, so Tab and A make four events. The
    // pointer move is not a key event and still reaches the window.
    EXPECT_EQ(thief.taken.size(), 4u) << "two presses and two releases";
    EXPECT_EQ(h.pointer(Context::root()), (Vec2{1, 1}));
    // An accessibility action is added after the hooks, so no plug-in can divert it.
    h.ctx().handle().push_access_action(Context::root(),
                                        Event::Access{Id::from("field"), AccessAction::Focus, {}});
    // The thief is still installed here, so the focus can only come from the access action.
    h.run(body);
    EXPECT_TRUE(field.has_focus);
}

// Here the pressed flag comes right after the key, since nearly every case sets it, and the
// modifiers follow.
Event key(Key k, bool pressed, Modifiers mods = {}, bool repeat = false) {
    return Event{Event::KeyE{k, k, pressed, repeat, mods}, 0};
}

// Turns an event list into one line, such as "Ctrl+C down,copy", so that a failed comparison can
// be read at once. Modifiers are written in a fixed order: Ctrl, Alt, Shift, Super.
std::string describe(const std::vector<Event>& evs) {
    std::string out;
    for (const auto& e : evs) {
        if (!out.empty()) out += ",";
        if (const auto* k = std::get_if<Event::KeyE>(&e.what)) {
            // The std::string around the second choice is needed: two plain character pointers
            // cannot be added.
            out += (k->mods.ctrl ? "Ctrl+" : "") + std::string(k->mods.alt ? "Alt+" : "") +
                   (k->mods.shift ? "Shift+" : "") + (k->mods.super ? "Super+" : "") +
                   std::string(key_name(k->key)) + (k->pressed ? (k->repeat ? " repeat" : " down") : " up");
        } else if (const auto* t = std::get_if<Event::Text>(&e.what)) {
            out += "text " + t->utf8;
        } else if (std::holds_alternative<Event::Paste>(e.what)) {
            out += "paste";
        } else if (std::holds_alternative<Event::Copy>(e.what)) {
            out += "copy";
        } else if (std::holds_alternative<Event::Moved>(e.what)) {
            out += "moved";
        } else if (std::holds_alternative<Event::ButtonE>(e.what)) {
            out += "button";
        } else if (std::holds_alternative<Event::Wheel>(e.what)) {
            out += "wheel";
        } else if (std::holds_alternative<Event::Focus>(e.what)) {
            out += "focus";
        } else {
            out += "other";
        }
    }
    return out;
}

// Text and key presses, repeats included, go to the menu unless Ctrl is held. Alt, Shift and Super
// do not hold a press back. Releases, copy, paste, pointer and focus events stay with the window,
// and both lists keep the order of the input.
TEST(SplitMenuKeyEvents, TextAndPlainPressesGoToTheMenu) {
    const Modifiers ctrl{.ctrl = true}, shift{.shift = true}, alt{.alt = true}, super{.super = true};
    struct Case {
        std::vector<Event> in;
        std::string menu, window;
    };
    // In the first case the press of A and its text go to the menu, while the release stays with
    // the window. With Ctrl+C nothing reaches the menu, so the press, the copy and the release
    // remain together.
    const Case cases[] = {
        {{key(Key::A, true), Event{Event::Text{"a"}, 0}, key(Key::A, false)}, "A down,text a", "A up"},
        {{key(Key::Down, true), key(Key::Down, true, {}, true), key(Key::Down, false)},
         "ArrowDown down,ArrowDown repeat",
         "ArrowDown up"},
        {{key(Key::C, true, ctrl), Event{Event::Copy{}, 0}, key(Key::C, false, ctrl)},
         "",
         "Ctrl+C down,copy,Ctrl+C up"},
        {{key(Key::A, true, shift), key(Key::F, true, alt), key(Key::E, true, super)},
         "Shift+A down,Alt+F down,Super+E down",
         ""},
        {{key(Key::V, true, ctrl), Event{Event::Paste{"x"}, 0}, key(Key::Enter, true)},
         "Enter down",
         "Ctrl+V down,paste"},
        {{Event{Event::Moved{{1, 2}}, 0}, Event{Event::ButtonE{}, 0}, Event{Event::Wheel{}, 0},
          Event{Event::Focus{false}, 0}, key(Key::Escape, true)},
         "Escape down",
         "moved,button,wheel,focus"},
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        // Names the input in any failure message, since the cases carry no titles of their own.
        SCOPED_TRACE(describe(c.in));
        const auto split = split_menu_key_events(c.in);
        EXPECT_EQ(describe(split.menu), c.menu);
        EXPECT_EQ(describe(split.window), c.window);
    }
}

}  // namespace
}  // namespace kzo::ui

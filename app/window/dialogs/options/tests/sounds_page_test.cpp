// The Sounds page over the fake door: how it looks (access tree, shapes and pictures at two sizes and in
// Arabic), a WAV file picked for the selected event switching its sound on and "Play" handing that file to
// the door, the buttons disabled without a selection or a file, Delete and Space on a row, type-to-find.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_window.hpp"
#include "app/window/dialogs/options/tests/options_page_fixture.hpp"
#include "app/window/dialogs/tests/door_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/look.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/menu/menu_entry.hpp"
#include "ui/menu/tests/menu_fixture.hpp"
#include "ui/testing/golden.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using testing::Harness;

using namespace options_testing;

// 8 is the position of the Sounds page in the Options window and has to follow any change in the
// order of the pages.
void open_sounds(Harness& h, Window& w) {
    options_testing::open_page(h, w, 8);
}

void check_look(float ppp, bool arabic) {
    const testing::ArabicScope language(arabic);
    Harness h({.native_ppp = ppp});
    Window w;
    // Each event has a pair: whether its sound is on, and the file's path. Filling one event gives
    // the recorded look a row with a file beside rows without one.
    w.door.change_settings([](model::Settings& s) { s.sounds[1] = {true, "/usr/share/sounds/failed.wav"}; });
    open_sounds(h, w);
    const std::string file = testing::look_name("dialogs/options_sounds", ppp, arabic);
    testing::expect_look(h, Window::vp(), file);
}

TEST(OptionsSounds, LooksAtOnePixelPerPoint) {
    check_look(1, false);
}
TEST(OptionsSounds, LooksAtOneAndAQuarter) {
    check_look(1.25f, false);
}
TEST(OptionsSounds, IsMirroredInArabic) {
    check_look(1, true);
}

TEST(OptionsSounds, APickedFileSwitchesTheEventOnAndPlayHandsItToTheDoor) {
    Harness h({.gpu = false});
    Window w;
    open_sounds(h, w);
    EXPECT_FALSE(node(h, "button:Browse...")->enabled) << "nothing selected";
    EXPECT_FALSE(node(h, "button:Play")->enabled);
    std::optional<platform::ChooserRequest> asked;
    // Answers in place of the desktop's file dialog and keeps the request, so the test can check
    // what was asked for as well as what became of the answer.
    state(h).chooser = [&asked](const platform::ChooserRequest& r) {
        asked = r;
        return platform::ChooserAnswer{platform::ChooserOutcome::Chosen, {"/srv/sounds/done.wav"}};
    };
    // Type-to-find works on the focused list, so the list gets the focus first. A settle follows
    // so that the typed letters reach it.
    h.access("list:Sounds", AccessAction::Focus);
    w.settle(h);
    h.type("down");  // "Download complete", the first event starting so
    w.settle(h);
    ASSERT_EQ(state(h).sounds.selected, std::optional<std::size_t>(0));
    EXPECT_FALSE(node(h, "button:Play")->enabled) << "no file yet";
    h.click_node("button:Browse...");
    // The answer may come some frames later. The path of event 0 starts empty, so its becoming
    // non-empty tells that the page has taken the file.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(w.frame());
            return !state(h).open.edited.sounds[0].second.empty();
        },
        std::chrono::seconds(10)));
    ASSERT_TRUE(asked);
    ASSERT_EQ(asked->filters.size(), 1u);
    EXPECT_EQ(asked->filters[0].globs, std::vector<std::string>{"*.wav"});
    // Nothing in the test ticked the event: the true comes from picking the file.
    EXPECT_EQ(state(h).open.edited.sounds[0], (model::EventSound{true, "/srv/sounds/done.wav"}));
    w.settle(h);
    h.click_node("button:Play");
    w.settle(h);
    // Play ran before OK, so the door received the file from the edited settings and not from the
    // stored ones.
    EXPECT_EQ(w.door.sounds_played, std::vector<std::filesystem::path>{"/srv/sounds/done.wav"});
    h.click_node("button:OK");
    w.settle(h);
    EXPECT_EQ(w.door.settings()->sounds[0], (model::EventSound{true, "/srv/sounds/done.wav"}));
}

TEST(OptionsSounds, DeleteForgetsTheFileAndSpaceTicksARow) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.sounds[3] = {true, "/srv/stop.wav"}; });
    open_sounds(h, w);
    h.access("list:Sounds", AccessAction::Focus);
    w.settle(h);
    h.type("q");
    w.settle(h);
    h.type("q");  // a second q within a second: the next event starting with it
    w.settle(h);
    // The first q stops at an earlier event and the second moves on to event 3, the one given a
    // file above. If both letters were taken as one word, "qq", the selection would not get there.
    ASSERT_EQ(state(h).sounds.selected, std::optional<std::size_t>(3));
    h.key(Key::Delete);
    w.settle(h);
    // Delete clears both halves of the pair. Space then sets the tick alone, which shows that an
    // event can be on while its path is empty.
    EXPECT_EQ(state(h).open.edited.sounds[3], (model::EventSound{false, ""}));
    h.key(Key::Space);
    w.settle(h);
    EXPECT_TRUE(state(h).open.edited.sounds[3].first) << "ticked, though no file plays for it";
    EXPECT_TRUE(w.door.sounds_played.empty());
}

// Enter on a selected row asks for its file and leaves the window open (it is not OK); the file cell's
// right-click menu copies the whole path.
TEST(OptionsSounds, EnterOnARowAsksForItsFileAndTheFileCellCopiesItsPath) {
    Harness h({.gpu = false});
    Window w;
    w.door.change_settings([](model::Settings& s) { s.sounds[1] = {true, "/srv/sounds/failed.wav"}; });
    open_sounds(h, w);
    std::optional<platform::ChooserRequest> asked;
    // Records the request and answers as a cancelled dialog, so the event's old tick and path must
    // still be there afterwards.
    state(h).chooser = [&asked](const platform::ChooserRequest& r) {
        asked = r;
        return platform::ChooserAnswer{platform::ChooserOutcome::Cancelled, {}};
    };
    h.access("list:Sounds", AccessAction::Focus);
    w.settle(h);
    h.type("download f");  // "Download failed"
    w.settle(h);
    ASSERT_EQ(state(h).sounds.selected, std::optional<std::size_t>(1));
    h.key(Key::Enter);
    // A cancelled answer changes nothing in the settings, so the wait is for the request itself.
    EXPECT_TRUE(kzo::testing::eventually(
        [&] {
            h.run(w.frame());
            return asked.has_value();
        },
        std::chrono::seconds(10)));
    w.settle(h);
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->title, "Download failed");
    ASSERT_TRUE(Window::is_open(h)) << "Enter on the list is not the window's OK";
    EXPECT_EQ(state(h).open.edited.sounds[1], (model::EventSound{true, "/srv/sounds/failed.wav"}));

    const AccessNode* row = node(h, "list-item:Download failed");
    ASSERT_NE(row, nullptr);
    // The file is in the row's last column, so a point 40 left of the right edge and at half
    // height falls on the file cell and not on the event's name.
    const Vec2 cell{row->bounds.max.x - 40, row->bounds.centre().y};
    h.move(cell, Window::vp())
        .press(Button::Secondary, Window::vp())
        .release(Button::Secondary, Window::vp());
    w.settle(h);
    // The menu's window id is built from the id of the cell it belongs to. The 1 is the event's
    // index, and all parts must agree with those the page uses, or the lookup finds no window.
    const ViewportId menu =
        menu::menu_window_id("copy-" + Id::of("copyable", "sound-path", std::size_t{1}).short_form(), 0);
    ASSERT_TRUE(menu::menu_testing::window_open(h, menu));
    // The point is counted from the menu window's own corner and falls on its first entry, the one
    // that copies.
    h.click({30, 14}, menu);
    w.settle(h);
    EXPECT_EQ(h.platform().clipboard(), "/srv/sounds/failed.wav");
}

}  // namespace
}  // namespace kzo::window

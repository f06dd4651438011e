// The main window's layout over the fake door: what the tree, its splitter and the preview pane change
// reaches the door as settings changes and commands, with no application object behind it.

#include <gtest/gtest.h>

#include "app/window/main/main_window.hpp"
#include "app/window/main/main_window_layout.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "testing/environment.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using S = model::DownloadStatus;

struct FakeLayout {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    ui::testing::Harness h{{.root_size = {1000, 600}}};
    ui::testing::FakeWindowModel door;
    MainWindow window;

    std::function<void(Ui&)> frame() {
        return [this](Ui& ui) { main_window_layout(door, window, ui, ui.max_rect()); };
    }
    void settle() { h.run_until_idle(frame()); }
};

// Dragging the splitter widens the tree: the width is a settings change, one per move.
TEST(LayoutOnTheDoor, TheTreesSplitterChangesTheCategoriesWidth) {
    FakeLayout l;
    l.door.add(1, S::Complete, "a.zip");
    l.settle();
    l.door.settings_changes = 0;  // the first frame keeps the tree's choice
    l.settle();
    ASSERT_EQ(l.door.settings_changes, 0) << "drawing alone changes nothing";
    const float edge = 6 + static_cast<float>(l.door.live->categories_width);
    l.h.move({edge + 2, 300});
    l.settle();
    l.h.press();
    l.settle();
    l.h.move({edge + 52, 300});
    l.settle();
    l.h.release();
    l.settle();
    EXPECT_EQ(l.door.live->categories_width, 193u);
    EXPECT_EQ(l.door.settings_changes, 1);
}

// Choosing a branch with the pointer and closing the tree are kept with the settings.
TEST(LayoutOnTheDoor, TheTreesChoicesAreKeptWithTheSettings) {
    FakeLayout l;
    l.door.add(1, S::Complete, "a.zip");
    l.door.add(2, S::Stopped, "b.zip");
    l.settle();
    EXPECT_NE(l.h.access_dump().find("[downloads] value=\"2\""), std::string::npos);
    l.h.click_node("tree-item:Finished (1)");
    l.settle();
    ASSERT_TRUE(l.door.live->view.has_value());
    EXPECT_EQ(l.door.live->view->kind, model::ViewFilter::Kind::Finished);
    EXPECT_EQ(l.window.layout.view.kind, model::ViewFilter::Kind::Finished);
    EXPECT_NE(l.h.access_dump().find("[downloads] value=\"1\""), std::string::npos)
        << "the finished one only";
    l.h.click_node("button:Close");
    l.settle();
    EXPECT_FALSE(l.door.live->show_categories);
    EXPECT_EQ(l.h.access_dump().find("tree-item"), std::string::npos);
}

// The preview pane's cross asks the core to hide the pane.
TEST(LayoutOnTheDoor, ThePreviewsCrossIsACommand) {
    FakeLayout l;
    l.door.change_settings([](model::Settings& s) {
        s.preview_pane = true;
        s.show_categories = false;
    });
    l.settle();
    EXPECT_TRUE(l.door.ran.empty());
    l.h.click_node("button:Close");
    l.settle();
    ASSERT_EQ(l.door.ran.size(), 1u);
    EXPECT_EQ(l.door.ran[0].command, app::Command::plain(app::CommandKind::TogglePreview));
}

}  // namespace
}  // namespace kzo::ui

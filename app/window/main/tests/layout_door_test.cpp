// The main window's layout over the fake door: what the tree, its splitter and the preview pane change
// reaches the door as settings changes and commands, with no application object behind it.

#include <gtest/gtest.h>

#include "app/core/view/list/speed_text.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/main_window_layout.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "i18n/plural_text.hpp"
#include "testing/environment.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;

// The line of an access dump that names `text`.
std::string line_of(const std::string& dump, const std::string& text) {
    const auto at = dump.find(text);
    if (at == std::string::npos) return {};
    const auto begin = dump.rfind('\n', at);
    const auto end = dump.find('\n', at);
    return dump.substr(begin == std::string::npos ? 0 : begin + 1,
                       end == std::string::npos ? std::string::npos : end - (begin + 1));
}

struct FakeLayout {
    kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    ui::testing::Harness h{{.root_size = {1000, 600}}};
    window::testing::FakeWindowModel door;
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
    // The pane's edge, 3 points right of its rows: it follows the entries until dragged.
    const auto edge_now = [&] {
        ViewportId vp = Context::root();
        const AccessNode* tree = l.h.ctx().access().query(vp, "tree:Categories");
        EXPECT_NE(tree, nullptr) << l.h.access_dump();
        return tree ? tree->bounds.max.x + 3 : 0.0f;
    };
    const float edge = edge_now();
    l.h.move({edge + 2, 300});
    l.settle();
    l.h.press();
    l.settle();
    l.h.move({edge + 52, 300});
    l.settle();
    l.h.release();
    l.settle();
    EXPECT_EQ(static_cast<float>(l.door.live->categories_width), edge - 6 + 50);
    EXPECT_EQ(edge_now(), edge + 50);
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

// A click on a branch's expander opens or closes it, and only that; a click beside it chooses the row.
TEST(LayoutOnTheDoor, TheTreesExpandersOpenAndCloseTheirBranch) {
    FakeLayout l;
    l.door.add(1, S::Complete, "a.zip");
    l.settle();
    const auto expander_of = [&](std::string_view query) {
        ViewportId vp = Context::root();
        const AccessNode* row = l.h.ctx().access().query(vp, query);
        EXPECT_NE(row, nullptr) << query << " in\n" << l.h.access_dump();
        return row ? Vec2{row->bounds.min.x + 16, (row->bounds.min.y + row->bounds.max.y) / 2} : Vec2{};
    };
    const auto compressed_shown = [&] {
        return l.h.access_dump().find("tree-item \"Compressed") != std::string::npos;
    };
    ASSERT_TRUE(compressed_shown()) << "open at first\n" << l.h.access_dump();
    const Vec2 all = expander_of("tree-item:All Downloads (1)");
    l.h.move(all);
    l.settle();
    l.h.click(all);
    l.settle();
    EXPECT_FALSE(compressed_shown()) << l.h.access_dump();
    EXPECT_EQ(l.window.layout.view.kind, model::ViewFilter::Kind::All) << "the view stays";
    l.h.advance(std::chrono::seconds(2));  // not a double click
    l.h.click(all);
    l.settle();
    EXPECT_TRUE(compressed_shown()) << l.h.access_dump();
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

// The status strip sums what the running downloads fetch now, and names the limit for all downloads only
// when one is in force.
TEST(LayoutOnTheDoor, TheStatusStripSumsTheRunningSpeedsAndNamesTheLimitsInForce) {
    struct Case {
        const char* label;
        bool per_download;
        std::optional<std::uint64_t> all;
        std::optional<std::string> limiter;
    };
    const std::string hundred = app::format_speed_kb(102400), fifty = app::format_speed_kb(51200);
    const Case cases[] = {
        {"no limits", false, std::nullopt, std::nullopt},
        {"per download", true, std::nullopt, "Speed Limiter: " + hundred + " per download"},
        {"for all", false, 51200, "Speed Limiter: " + fifty + " for all downloads"},
        {"both", true, 51200, "Speed Limiter: " + hundred + " per download, " + fifty + " for all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
        ui::testing::Harness h{{.root_size = {1900, 600}}};
        window::testing::FakeWindowModel door;
        MainWindow window;
        door.add(1, S::Downloading, "a.iso");
        door.add(2, S::Downloading, "b.iso");
        door.add(3, S::Stopped, "c.iso");
        door.figures[1].live.speed = 2048;
        door.figures[2].live.speed = 1024;
        door.all_limit = c.all;
        door.change_settings([&](model::Settings& s) {
            s.speed_limit_on = c.per_download;
            s.speed_limit_kb = 100;
        });
        h.run_until_idle([&](Ui& ui) { main_window_layout(door, window, ui, ui.max_rect()); });
        const std::string strip = line_of(h.access_dump(), "downloading");
        EXPECT_NE(strip.find(i18n::plural_text(2, "{n} downloading", "{n} downloading")), std::string::npos)
            << strip;
        EXPECT_NE(strip.find(app::format_speed(3072)), std::string::npos) << strip;
        if (c.limiter) {
            EXPECT_NE(strip.find(*c.limiter), std::string::npos) << strip;
        } else {
            EXPECT_EQ(strip.find("Speed Limiter"), std::string::npos) << strip;
        }
    }
}

}  // namespace
}  // namespace kzo::window

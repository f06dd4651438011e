// "Show in list" of a finished group's window over the real main window: the main window's list shows the
// group's downloads selected, its categories tree switched to all downloads when the branch it showed hid
// them, and the switch stays.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

using model::DownloadStatus;
using model::ViewFilter;

class GroupInListTest : public main_testing::MainFrameTest {
  protected:
    // One unfinished download, then the three of group 7, all finished.
    static model::LoadedList downloads(std::optional<ViewFilter> view) {
        model::LoadedList list = app::testing::empty_store();
        for (std::uint64_t id = 1; id <= 4; ++id) {
            model::Item item;
            item.id = id;
            item.file_name = id == 1 ? "unfinished.iso" : "part-" + std::to_string(id) + ".rar";
            item.url = "https://files.example.test/" + item.file_name;
            item.dest = "/tmp/kzo-group-list/" + item.file_name;
            item.status = id == 1 ? DownloadStatus::Stopped : DownloadStatus::Complete;
            if (id > 1) item.group = 7;
            item.size = 1000;
            item.added = "Mar 07 14:05:09 2025";
            list.items.push_back(std::move(item));
        }
        list.next_id = 5;
        list.settings.show_complete = true;
        list.settings.view = view;
        return list;
    }
    void show_in_list() {
        core->tick_finished({2, 3, 4});
        h.run(frame(), 2);
        const ViewportId group = dialog_window_id("group-done-7");
        ASSERT_EQ(std::ranges::count(h.open_windows(), group), 1);
        h.focus_window(Context::root(), false);
        h.focus_window(group, true);
        settle();
        h.click_node("button:Show in list");
        settle();
        h.run(frame(), 3);
        settle();
    }
    // The tree on `view`, kept so in the settings, and the group's rows shown and selected.
    void expect_group_shown(const ViewFilter& view) {
        EXPECT_EQ(core->settings()->view.value_or(ViewFilter{}), view);
        EXPECT_EQ(window.layout.view, view) << "the tree shows the branch the settings keep";
        EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{2, 3, 4}));
        const std::string list = h.access_dump();
        EXPECT_EQ(list.find("No downloads here"), std::string::npos) << list;
        for (const char* name : {"part-2.rar", "part-3.rar", "part-4.rar"}) {
            const std::size_t row = list.find(name);
            ASSERT_NE(row, std::string::npos) << name << "\n" << list;
            EXPECT_NE(list.substr(row, list.find('\n', row) - row).find("selected"), std::string::npos)
                << list.substr(row, list.find('\n', row) - row);
        }
    }
};

TEST_F(GroupInListTest, AGroupTheTreesBranchHidesIsShownUnderAllDownloads) {
    build(downloads(ViewFilter{ViewFilter::Kind::Unfinished, std::nullopt, 0}));
    show_in_list();
    expect_group_shown(ViewFilter{});
}

TEST_F(GroupInListTest, ABranchThatShowsTheGroupStays) {
    const ViewFilter finished{ViewFilter::Kind::Finished, std::nullopt, 0};
    build(downloads(finished));
    show_in_list();
    expect_group_shown(finished);
}

}  // namespace
}  // namespace kzo::window

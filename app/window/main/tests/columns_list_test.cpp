// The Columns window over the real main window: a column hidden there is gone from the download list's
// header after OK and is kept in the layout saved with the list; Cancel leaves the list as it was.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/columns/columns_window.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

model::LoadedList one_download() {
    model::LoadedList list = app::testing::empty_store();
    model::Item item;
    item.id = 1;
    item.file_name = "disc.iso";
    item.url = "https://files.example.test/disc.iso";
    item.dest = "/tmp/kzo-columns/disc.iso";
    item.status = model::DownloadStatus::Stopped;
    item.added = "Mar 07 14:05:09 2025";
    list.items.push_back(std::move(item));
    list.next_id = 2;
    return list;
}

class ColumnsListTest : public main_testing::MainFrameTest {
  protected:
    static ViewportId columns() { return dialog_window_id(kColumnsId); }
    bool columns_open() const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, columns()) != open.end();
    }
    // The command leaves a request behind, and the window opens in a frame run afterwards, so the
    // frame comes before any focus change. The main window gives up the focus first, then the
    // Columns window takes it, leaving one focused window for the input that follows.
    void open_columns() {
        testing::run_on_core(*core, window, app::Command::plain(app::CommandKind::ColumnsDialog));
        h.run(frame());
        settle();
        h.focus_window(Context::root(), false);
        h.focus_window(columns(), true);
        settle();
    }
    // Whether the list's header paints the caption.
    bool header_shows(std::string_view caption) const {
        // The quotes around the caption make it match a whole painted text rather than part of a
        // longer one.
        return h.shape_dump().find("\"" + std::string(caption) + "\"") != std::string::npos;
    }
};

TEST_F(ColumnsListTest, AColumnHiddenThereIsGoneFromTheListAndSavedWithIt) {
    build(one_download());
    // Checked first because the column's absence at the end would prove nothing if it had never
    // been shown.
    ASSERT_TRUE(header_shows("Size"));
    open_columns();
    ASSERT_TRUE(columns_open());
    EXPECT_TRUE(window.frame.windows.waiting.empty()) << "the request no longer waits";
    h.click_node("check-box:Size");
    settle();
    EXPECT_TRUE(header_shows("Size")) << "nothing changes before OK";
    h.click_node("button:OK");
    settle();
    EXPECT_FALSE(columns_open());
    EXPECT_FALSE(header_shows("Size"));
    EXPECT_TRUE(header_shows("File Name"));
    // The size has to be right before the lines below index into the flags, so a mismatch stops
    // the test here.
    ASSERT_EQ(core->kept_layout().visible.size(), app::kColumns);
    EXPECT_FALSE(core->kept_layout().visible[app::kSizeColumn]) << "the layout the list file keeps";
    EXPECT_TRUE(core->kept_layout().visible[app::kStatusColumn]);
}

TEST_F(ColumnsListTest, CancelLeavesTheListAsItWas) {
    build(one_download());
    open_columns();
    // Two edits are made in the window, an unticked column and a reset, so Cancel has something to
    // throw away.
    h.click_node("check-box:Size");
    h.click_node("button:Reset");
    settle();
    h.click_node("button:Cancel");
    settle();
    EXPECT_FALSE(columns_open());
    EXPECT_TRUE(header_shows("Size"));
    // The header shows what was painted; this looks at the core's own view of the columns, which
    // has to agree with it.
    EXPECT_TRUE(core->list_view().visible[app::kSizeColumn]);
}

}  // namespace
}  // namespace kzo::window

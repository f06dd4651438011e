// The Delete key over the real main window and core: a finished download brings up "Confirm deletion of
// downloads"; Yes takes it off the list (with "Also delete the file from disk" ticked, its file off the disk
// too), No keeps both.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using kzo::testing::eventually;

class ConfirmDeleteFrame : public main_testing::MainFrameTest {
  protected:
    // The file really exists on disk, so each test can tell removing the list entry from deleting
    // the file. The download is selected at the end because the Delete key acts on the selection.
    void build_one_finished() {
        ASSERT_TRUE(platform::write_text_file(file, "done"));
        model::LoadedList list = app::testing::empty_store();
        model::Item item;
        item.id = 1;
        item.file_name = "report.pdf";
        item.url = "https://files.example.test/report.pdf";
        item.dest = file;
        item.status = model::DownloadStatus::Complete;
        item.added = "Mar 07 14:05:09 2025";
        list.items.push_back(std::move(item));
        list.next_id = 2;
        build(std::move(list));
        core->select({1}, 1);
        settle();
    }
    static ViewportId confirm() { return dialog_window_id("confirm-delete"); }
    bool confirm_open() const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, confirm()) != open.end();
    }
    // Stops with the question open and unanswered, so each test gives its own answer. A failed
    // ASSERT in here leaves this helper, not the test that called it.
    void press_delete() {
        h.key(Key::Delete);
        settle();
        ASSERT_TRUE(confirm_open()) << h.access_dump();
        EXPECT_NE(h.access_dump(confirm()).find("window \"Confirm deletion of downloads\""),
                  std::string::npos)
            << h.access_dump(confirm());
        EXPECT_NE(core->find(1), nullptr) << "nothing goes before the answer";
    }

    // Built from the base fixture's directory, which is ready by then because base members are
    // constructed before this one.
    fs::path file = files.path() / "report.pdf";
};

TEST_F(ConfirmDeleteFrame, NoKeepsTheDownloadAndItsFile) {
    build_one_finished();
    press_delete();
    // The tick is set before answering No, to show that No drops it along with the deletion.
    h.click_node("check-box:Also delete the file from disk");
    settle();
    h.click_node("button:No");
    settle();
    EXPECT_FALSE(confirm_open());
    EXPECT_NE(core->find(1), nullptr);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(core->settings()->confirm_delete);
}

TEST_F(ConfirmDeleteFrame, YesRemovesTheDownloadAndKeepsItsFile) {
    build_one_finished();
    press_delete();
    h.click_node("button:Yes");
    settle();
    EXPECT_FALSE(confirm_open());
    EXPECT_EQ(core->find(1), nullptr);
    EXPECT_EQ(h.access_dump().find("report.pdf"), std::string::npos) << "gone from the list\n"
                                                                     << h.access_dump();
    // The list entry is gone at once, but work on the disk may finish later. Without this wait the
    // file could still be there merely because its deletion had not run yet.
    ASSERT_TRUE(eventually([&] { return core->deletions_done(); }));
    EXPECT_TRUE(fs::exists(file));
}

TEST_F(ConfirmDeleteFrame, YesWithTheTickDeletesTheFileAndDontShowTurnsTheQuestionOff) {
    build_one_finished();
    press_delete();
    h.click_node("check-box:Also delete the file from disk");
    settle();
    h.run(frame());  // the window taller for the warning, as the platform took it
    h.click_node("check-box:Don't show this dialog again");
    settle();
    // While the question is open, the core holds its ticks, so both can be read before the answer.
    // The ASSERT guards the two dereferences below.
    ASSERT_TRUE(core->delete_confirmation());
    EXPECT_TRUE(core->delete_confirmation()->with_files) << h.access_dump(confirm());
    EXPECT_TRUE(core->delete_confirmation()->dont_show) << h.access_dump(confirm());
    // Enter answers as the Yes button does, with both ticks applied: the entry goes, the file is
    // deleted and the setting that asks is turned off.
    h.key(Key::Enter);
    settle();
    EXPECT_FALSE(confirm_open());
    EXPECT_EQ(core->find(1), nullptr);
    // Here the wait is for the file to disappear, which can happen after the row has left the
    // list.
    ASSERT_TRUE(eventually([&] { return core->deletions_done(); }));
    EXPECT_FALSE(fs::exists(file)) << "the file went with it";
    EXPECT_FALSE(core->settings()->confirm_delete);
}

}  // namespace
}  // namespace kzo::window

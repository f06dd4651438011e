// The Verify checksum window over the real main window and core: the command's request opens it, the file is
// hashed on its worker, the typed SHA-256 of the file matches and is kept in the saved list, a wrong one says
// it does not match and shows the file's own, and a file that is gone cannot be read.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/checksum_window.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/part/checksum.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/eventually.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

using kzo::testing::eventually;

// SHA-256 of "abc".
constexpr std::string_view kAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
constexpr std::string_view kWrong = "0000000000000000000000000000000000000000000000000000000000000001";

class ChecksumFrameTest : public main_testing::MainFrameTest {
  protected:
    void build_one_finished(bool file_there) {
        if (file_there) {
            ASSERT_TRUE(platform::write_text_file(file, "abc"));
        }
        model::LoadedList list = app::testing::empty_store();
        model::Item item;
        item.id = 1;
        item.file_name = "file.iso";
        item.url = "https://files.example.test/file.iso";
        item.dest = file;
        item.status = model::DownloadStatus::Complete;
        item.checksum_warning = model::HashAlgo::Md5;
        list.items.push_back(std::move(item));
        list.next_id = 2;
        build(std::move(list));
        core->select({1}, 1);
        settle();
    }
    static ViewportId checksum() { return dialog_window_id(checksum_window_id(1)); }
    bool checksum_open() const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, checksum()) != open.end();
    }
    void open_and_verify(std::string_view typed) {
        testing::run_on_core(*core, window, app::Command::plain(app::CommandKind::VerifyChecksum));
        h.run(frame());
        settle();
        ASSERT_TRUE(checksum_open());
        EXPECT_TRUE(window.frame.windows.waiting.empty()) << "the request no longer waits";
        h.focus_window(Context::root(), false);
        h.focus_window(checksum(), true);
        settle();
        h.type(typed);
        settle();
        click_in_checksum("button:Verify");
        settle();
    }
    // The main window has a Close of its own: this one is the checksum window's.
    void click_in_checksum(std::string_view query) {
        const AccessNode* node = h.ctx().access().query(checksum(), query);
        ASSERT_NE(node, nullptr) << query;
        h.click(node->bounds.centre(), checksum());
    }
    // Frames until the worker's outcome shows in the status line.
    std::string status_once_checked() {
        std::string dump;
        EXPECT_TRUE(eventually([&] {
            h.run(frame());
            settle();
            dump = h.access_dump(checksum());
            return dump.find("Checking...") == std::string::npos;
        }));
        return dump;
    }
    std::filesystem::path file = files.path() / "file.iso";
};

TEST_F(ChecksumFrameTest, TheFilesSha256MatchesAndIsKeptInTheSavedList) {
    build_one_finished(true);
    open_and_verify(kAbc);
    const std::string dump = status_once_checked();
    EXPECT_NE(dump.find("label \"The file matches (SHA-256)\""), std::string::npos) << dump;
    click_in_checksum("button:Close");
    settle();
    EXPECT_FALSE(checksum_open());
    const model::Item& item = *core->find(1);
    EXPECT_EQ(item.checksum, engine::parse_checksum(kAbc));
    EXPECT_FALSE(item.checksum_warning.has_value()) << "a match forgets the server's warning";
    ASSERT_FALSE(item.log.empty());
    EXPECT_EQ(item.log.back().second, "Expected checksum set (SHA-256)");
    // The background tick saves a changed list this way.
    ASSERT_TRUE(core->save_list());
    EXPECT_TRUE(eventually([&] {
        const auto saved = app::testing::saved_items(core->list_file());
        return saved && saved->size() == 1 && saved->front().checksum == engine::parse_checksum(kAbc);
    })) << "downloads.json keeps it";
}

TEST_F(ChecksumFrameTest, AWrongChecksumSaysSoAndShowsTheFilesOwn) {
    build_one_finished(true);
    open_and_verify(kWrong);
    const std::string dump = status_once_checked();
    EXPECT_NE(dump.find("label \"The file does NOT match (SHA-256)\""), std::string::npos) << dump;
    EXPECT_NE(dump.find("label \"" + std::string(kAbc) + "\""), std::string::npos) << dump;
    h.key(Key::Escape);
    settle();
    EXPECT_FALSE(checksum_open());
    const model::Item& item = *core->find(1);
    EXPECT_EQ(item.checksum, engine::parse_checksum(kWrong)) << "the typed checksum is still kept";
    EXPECT_TRUE(item.checksum_warning.has_value());
}

TEST_F(ChecksumFrameTest, AFileThatIsGoneCannotBeRead) {
    build_one_finished(false);
    open_and_verify(kAbc);
    const std::string dump = status_once_checked();
    EXPECT_NE(dump.find("label \"Cannot read the file: "), std::string::npos) << dump;
    EXPECT_NE(dump.find("No such file or directory"), std::string::npos) << dump;
}

}  // namespace
}  // namespace kzo::window

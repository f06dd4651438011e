// Requests from the browser's host over the real main window: the download the browser asks to see is
// selected and scrolled into view (the list going back to all downloads when its view hid it), and a
// link that duplicates a download is added once the user's question is answered.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

model::LoadedList downloads(std::size_t count) {
    model::LoadedList list = app::testing::empty_store();
    for (std::size_t i = 1; i <= count; ++i) {
        model::Item item;
        item.id = i;
        item.file_name = "file-" + std::to_string(i) + ".bin";
        item.url = "https://files.example.test/" + item.file_name;
        item.dest = "/tmp/kzo-browser-requests/" + item.file_name;
        item.status = i % 2 == 0 ? model::DownloadStatus::Complete : model::DownloadStatus::Stopped;
        item.added = "Mar 07 14:05:09 2025";
        list.items.push_back(std::move(item));
    }
    list.next_id = count + 1;
    return list;
}

class BrowserRequests : public main_testing::MainFrameTest {
  protected:
    // A hand-off as the browser's host sends it; the window takes it in its next pass.
    void hand_in(ipc::IpcRequest request) {
        core->send_request(std::move(request));
        // The intake's part of the window's pass, then the frames it asks for.
        (void)core->take_requests();
        h.run(frame());
        settle();
    }
    std::string row_of(std::string_view name) const {
        const std::string dump = h.access_dump();
        const std::size_t at = dump.find(name);
        return at == std::string::npos ? std::string() : dump.substr(at, dump.find('\n', at) - at);
    }
};

TEST_F(BrowserRequests, TheDownloadAskedForIsSelectedAndScrolledIntoView) {
    build(downloads(80));
    // The view shows finished downloads only; the one asked for is not finished.
    core->change_settings([](model::Settings& s) {
        s.view = model::ViewFilter{model::ViewFilter::Kind::Finished, std::nullopt, 0};
    });
    settle();
    ASSERT_EQ(window.list.scroll_y, 0);
    ipc::IpcRequest show;
    show.show_download = " https://files.example.test/file-71.bin ";
    hand_in(show);
    EXPECT_EQ(core->settings()->view.value_or(model::ViewFilter{}), model::ViewFilter{})
        << "the list went back to all downloads";
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{71}));
    EXPECT_GT(window.list.scroll_y, 0) << "the list scrolled down to it";
    EXPECT_NE(row_of("file-71.bin").find("selected"), std::string::npos) << h.access_dump();

    // An address no download has changes nothing.
    show.show_download = "https://files.example.test/none.bin";
    hand_in(show);
    EXPECT_EQ(core->selection().selected, (std::vector<std::uint64_t>{71}));
}

TEST_F(BrowserRequests, ADuplicateLinkIsAddedOnceTheQuestionIsAnswered) {
    build(downloads(3));
    core->change_settings([](model::Settings& s) {
        s.duplicate_action = 0;
        s.show_start_dialog = false;
    });
    ipc::IpcRequest link;
    link.url = "https://files.example.test/file-1.bin";
    link.later = true;
    link.browser_handoff = true;
    const auto same = [&] {
        return std::ranges::count_if(core->items(), [&](const model::Item& i) { return i.url == *link.url; });
    };
    core->send_request(link);
    (void)core->take_requests();
    EXPECT_EQ(same(), 1) << "the intake asks first";
    ASSERT_EQ(core->duplicate_prompts(), 1u);
    EXPECT_EQ(core->duplicate_prompt_names().front(), "file-1.bin");
    h.run(frame());
    settle();
    // The question window opens on its first choice, a numbered name; its OK answers.
    const ViewportId asked = dialog_window_id("duplicate");
    const std::vector<ViewportId> open = h.ctx().open_windows();
    ASSERT_NE(std::ranges::find(open, asked), open.end());
    EXPECT_EQ(same(), 1) << "nothing is added while it asks";
    h.focus_window(asked, true);
    h.click_node("button:OK");
    settle();
    EXPECT_EQ(same(), 2) << "added past the check, beside the stopped download";
    EXPECT_EQ(core->duplicate_prompts(), 0u);
    EXPECT_TRUE(window.frame.windows.handoffs.empty());
    EXPECT_FALSE(window.frame.windows.duplicate_prompt.has_value());
    EXPECT_FALSE(core->skips_next_duplicate_check());
}

}  // namespace
}  // namespace kzo::window

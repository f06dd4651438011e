// Opening a download as a double click or Enter does, over the fake door: a finished one asks for its file,
// another for its progress window, brought to the front when it shows already.

#include "app/window/main/list/open_requests.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "app/window/tests/fake_window_model.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui {
namespace {

using S = model::DownloadStatus;

bool offscreen() {
    const char* v = std::getenv("KZO_OFFSCREEN");
    return v != nullptr && std::string_view(v) == "1";
}

TEST(OpenRequestsOnTheDoor, AFinishedDownloadAsksForItsFileAnotherForItsProgressWindow) {
    testing::FakeWindowModel door;
    door.add(1, S::Downloading, "a.bin");
    door.add(2, S::Complete, "b.bin");
    testing::Harness h;
    open_download(door, h.ctx(), 2);
    EXPECT_EQ(door.windows, (std::vector<app::WindowRequest>{{app::WindowKind::OpenFile, 2}}));
    EXPECT_TRUE(door.progress_shown.empty());

    open_download(door, h.ctx(), 1);
    EXPECT_EQ(door.progress_shown, std::vector<std::uint64_t>{1});
    EXPECT_TRUE(focus_requests(h.ctx()).empty()) << "a window just made comes up by itself";
    // Asked again while it shows: brought to the front.
    open_download(door, h.ctx(), 1);
    EXPECT_EQ(door.progress_shown, (std::vector<std::uint64_t>{1, 1}));
    if (!offscreen()) {
        ASSERT_EQ(focus_requests(h.ctx()).size(), 1u);
        EXPECT_EQ(focus_requests(h.ctx())[0].first, progress_window_id(1));
    }
    // An id gone from the list asks for nothing.
    open_download(door, h.ctx(), 9);
    open_properties(door, h.ctx(), 9);
    EXPECT_EQ(door.windows.size(), 1u);
    EXPECT_EQ(door.progress_shown.size(), 2u);
}

TEST(OpenRequestsOnTheDoor, PropertiesNotOpenYetAreAskedOfTheCore) {
    testing::FakeWindowModel door;
    door.add(3, S::Stopped, "c.bin");
    testing::Harness h;
    open_properties(door, h.ctx(), 3);
    EXPECT_EQ(door.windows, (std::vector<app::WindowRequest>{{app::WindowKind::Properties, 3}}));
    EXPECT_TRUE(focus_requests(h.ctx()).empty());
}

}  // namespace
}  // namespace kzo::ui

// Opening a download as a double click or Enter does, over the fake door: a finished one asks for its file,
// another for its progress window, brought to the front when it shows already.

#include "app/window/main/list/open_requests.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "platform/runtime/log.hpp"
#include "ui/host/dialog_host.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using S = model::DownloadStatus;
using namespace std::chrono_literals;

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

// A window asked to the front leaves the list once it is in front; one that never shows goes at its
// deadline with a log line; while any is left another pass is asked for.
TEST(FocusRequestList, ServedUntilInFrontOrTheDeadline) {
    testing::Harness h;
    h.run([](Ui&) {});
    const auto asked = std::chrono::steady_clock::now();
    const ViewportId never = dialog_window_id("never-shown");
    h.focus_window(Context::root(), false);
    h.run([](Ui&) {});
    focus_requests(h.ctx()) = {{Context::root(), asked + 3s}, {never, asked + 3s}};
    log::Capture capture;
    serve_focus_requests(h.ctx(), asked);
    EXPECT_EQ(focus_requests(h.ctx()).size(), 2u) << "behind and not shown: both wait";
    EXPECT_TRUE(h.ctx().pass_wanted());
    h.focus_window(Context::root(), true);
    h.run([](Ui&) {});
    serve_focus_requests(h.ctx(), asked + 1s);
    ASSERT_EQ(focus_requests(h.ctx()).size(), 1u);
    EXPECT_EQ(focus_requests(h.ctx())[0].first, never);
    EXPECT_TRUE(capture.text().empty()) << "a window in front leaves silently";
    serve_focus_requests(h.ctx(), asked + 3s);
    EXPECT_TRUE(focus_requests(h.ctx()).empty());
    EXPECT_EQ(capture.text(), "a window asked to the front didn't show in time\n");
    h.run([](Ui&) {});
    serve_focus_requests(h.ctx(), asked + 4s);
    EXPECT_FALSE(h.ctx().pass_wanted()) << "an empty list asks for nothing";
}

// A window that shows but stays behind until its deadline is told apart from one that never showed, and
// both lines reach the log the program keeps (its own targets, which it writes from INFO up).
TEST(FocusRequestList, AShownWindowKeptBehindIsSaidApartFromOneNeverShown) {
    testing::Harness h;
    h.run([](Ui&) {});
    const auto asked = std::chrono::steady_clock::now();
    h.focus_window(Context::root(), false);
    h.run([](Ui&) {});
    focus_requests(h.ctx()) = {{Context::root(), asked + 3s}, {dialog_window_id("never-shown"), asked + 3s}};
    log::Capture capture;
    serve_focus_requests(h.ctx(), asked + 2s);
    EXPECT_TRUE(capture.text().empty()) << "before the deadline both wait";
    serve_focus_requests(h.ctx(), asked + 3s);
    EXPECT_TRUE(focus_requests(h.ctx()).empty());
    EXPECT_EQ(capture.text(),
              "a window asked to the front stays behind (the window manager refused it): its button flashes\n"
              "a window asked to the front didn't show in time\n");
    for (const log::Capture::Record& r : capture.records()) {
        EXPECT_EQ(r.level, log::Level::Info);
        EXPECT_TRUE(r.target.starts_with("kzo_")) << r.target;
    }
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
}  // namespace kzo::window

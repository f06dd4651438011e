// The notice in a real window on a private X display with openbox: what the desktop reads of it (title and
// class, by xprop) and the two outside ways to dismiss it, a typed Return and the window manager's close.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/messages/download/tests/message_windows_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/xvfb_display.hpp"
#include "ui/core/context.hpp"
#include "ui/platform/glfw_platform.hpp"
#include "ui/platform/tests/x_client.hpp"
#include "ui/testing/pump.hpp"
#include "ui/testing/real_windows.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using dialog_testing::Notice;
using kzo::testing::XvfbDisplay;

class NoticeOnX : public ui::testing::RealWindows {
  protected:
    void start() {
        ASSERT_NO_FATAL_FAILURE(start_windows("Kivo test main"));
        ctx_->request_repaint();
        ASSERT_TRUE(pump_until([&] { return window() != 0; })) << "the notice never got a window";
        ASSERT_TRUE(pump_until([&] {
            const ViewportInfo* i = ctx_->info(notice_.id());
            return i != nullptr && i->focused;
        })) << "openbox never gave the notice the focus";
    }

    // Passes whenever input waits or a repaint is due, until `done` or `limit` of real time.
    bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return ui::testing::pump_until(
            *ctx_,
            [this](Ui& root) {
                if (!notice_.answer) notice_(root);
            },
            done, limit);
    }

    unsigned long window() const { return x_window(notice_.id()); }
    Notice notice_;
};

TEST_F(NoticeOnX, DesktopReadsItsTitleAndClassAndReturnDismissesIt) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    const std::string props = run("xprop", {"-id", std::to_string(window()), "_NET_WM_NAME", "WM_CLASS"});
    EXPECT_NE(props.find("_NET_WM_NAME(UTF8_STRING) = \"Kivo Download Manager\""), std::string::npos)
        << props;
    EXPECT_NE(props.find("WM_CLASS(STRING) = \"kivodownloadmanager\", \"kivodownloadmanager\""),
              std::string::npos)
        << props;
    // From the pass after the window was made, the opener keeps its native handle under the window's base.
    const Id hwnd = dialog_base("notice").with("hwnd");
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return ctx_->memory().get<NativeWindow>(hwnd) != nullptr; }));
    EXPECT_EQ(ctx_->memory().get<NativeWindow>(hwnd)->window, window());
    EXPECT_FALSE(notice_.answer);
    run("xdotool", {"key", "--clearmodifiers", "Return"});
    ASSERT_TRUE(pump_until([&] { return notice_.answer.has_value(); })) << "Return never dismissed it";
    EXPECT_FALSE(notice_.closed);
    // Not asked for in the next pass, the window goes.
    ctx_->request_repaint();
    ASSERT_TRUE(pump_until([&] { return window() == 0; }));
}

TEST_F(NoticeOnX, WindowManagersCloseDismissesIt) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(start());
    ASSERT_TRUE(test_x::ask_window_manager_to_close(display_->name(), window()));
    ASSERT_TRUE(pump_until([&] { return notice_.answer.has_value(); })) << "the close never dismissed it";
    EXPECT_TRUE(notice_.closed);
}

}  // namespace
}  // namespace kzo::window

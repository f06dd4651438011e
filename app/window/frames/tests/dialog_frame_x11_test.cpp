// The secondary-window frame on real windows: Xvfb with openbox, GLFW windows in this process, read back with
// xprop, xwininfo and xdotool. The notice window opened over the active main window is its transient dialog
// with the theme's variant on its title bar; under our own caption it has no frame from the window manager;
// a dialog someone unmapped comes back, one moved off the screen is put back, and closing it gives the
// focus back to the main window, but never takes it from another program; two windows of one kind open
// one cascade step apart.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <sstream>
#include <string>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "app/window/frames/tests/frames_update.hpp"
#include "app/window/frames/window_numbers.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "testing/server_process.hpp"
#include "ui/kit/tests/kit_fixtures.hpp"
#include "ui/platform/tests/x_client.hpp"
#include "ui/testing/pump.hpp"
#include "ui/testing/real_windows.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;
using kit_testing::classic_with;
using kit_testing::ThemeScope;

std::string hex(unsigned long id) {
    std::ostringstream out;
    out << "0x" << std::hex << id;
    return out.str();
}

class DialogFrameX11 : public testing::RealWindows {
  protected:
    void open_notice(std::string_view caption_style) {
        theme_.emplace(classic_with(theme::Control::Caption, caption_style));
        theme::set_dark_mode_active(false);
        ASSERT_NO_FATAL_FAILURE(start_windows("Kivo Download Manager 1.0.1"));
        ctx_->request_repaint();
        // The focus event can come before the window manager names the window active on the root, and the
        // notice asks the root.
        ASSERT_TRUE(pump([&] {
            return ctx_->info(Context::root())->focused && active() == x_window(Context::root());
        })) << "the main window is active";
        door_.posted_notice = app::Notice{"Move/Rename", "The file could not be moved."};
        ctx_->request_repaint();
        ASSERT_TRUE(pump([&] { return viewable(notice()); }));
    }
    void TearDown() override {
        ctx_.reset();
        theme_.reset();
    }
    bool pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        return testing::pump_until(
            *ctx_, [this](Ui& root) { testing::frames_update(door_, state_, root); }, done, limit);
    }
    static ViewportId notice() { return dialog_window_id("notice"); }
    std::string prop(ViewportId id, const std::string& name) {
        return run("xprop", {"-id", std::to_string(x_window(id)), name});
    }
    bool viewable(ViewportId id) {
        if (x_window(id) == 0) return false;
        const auto info = display_->run("xwininfo", {"-id", std::to_string(x_window(id))});
        return info && info->find("IsViewable") != std::string::npos;
    }
    unsigned long active() {
        const std::string out = run("xdotool", {"getactivewindow"});
        return out.empty() ? 0 : std::stoul(out);
    }

    testing::FakeWindowModel door_;
    WindowsState state_;
    std::optional<ThemeScope> theme_;
};

TEST_F(DialogFrameX11, OverTheActiveMainWindowItIsItsDialogWithTheThemesTitleBar) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(open_notice("system"));
    const unsigned long main = x_window(Context::root());
    EXPECT_NE(prop(notice(), "WM_TRANSIENT_FOR").find(hex(main)), std::string::npos)
        << prop(notice(), "WM_TRANSIENT_FOR") << " main " << hex(main);
    EXPECT_NE(prop(notice(), "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
    EXPECT_TRUE(pump([&] {
        return prop(notice(), "_GTK_THEME_VARIANT").find("\"light\"") != std::string::npos;
    })) << prop(notice(), "_GTK_THEME_VARIANT");
    // The program goes dark: the title bar follows in the next pass.
    theme::set_dark_mode_active(true);
    ctx_->request_repaint();
    EXPECT_TRUE(
        pump([&] { return prop(notice(), "_GTK_THEME_VARIANT").find("\"dark\"") != std::string::npos; }));
    theme::set_dark_mode_active(false);

    // Closing it hands the focus back to the main window, which owned it.
    ASSERT_TRUE(pump([&] { return active() == x_window(notice()); })) << "the dialog took the focus";
    state_.pending_notice.reset();
    ctx_->request_repaint();
    EXPECT_TRUE(pump([&] { return active() == main; })) << "the main window is active again";
}

TEST_F(DialogFrameX11, ClosingItWhileAnotherProgramIsInFrontLeavesThatProgramThere) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(open_notice("system"));
    kzo::testing::ServerSpec spec;
    spec.argv = {"/usr/bin/xmessage", "another program"};
    auto other = kzo::testing::ServerProcess::start(std::move(spec));
    ASSERT_TRUE(other) << other.error();
    std::string found = run("xdotool", {"search", "--sync", "--class", "Xmessage"});
    found = found.substr(0, found.find('\n'));
    ASSERT_FALSE(found.empty());
    const unsigned long program = std::stoul(found);
    run("xdotool", {"windowactivate", "--sync", found});
    ASSERT_TRUE(pump([&] { return active() == program; }));
    ASSERT_TRUE(test_x::ask_window_manager_to_close(display_->name(), x_window(notice())));
    ASSERT_TRUE(pump([&] { return x_window(notice()) == 0; })) << "the dialog closed";
    EXPECT_FALSE(state_.pending_notice);
    pump([] { return false; }, 1s);
    EXPECT_EQ(active(), program) << "the main window did not take the focus from it";
    EXPECT_EQ(prop(Context::root(), "WM_HINTS").find("rgency"), std::string::npos)
        << "nor asked for attention";
    other->stop();
}

TEST_F(DialogFrameX11, UnderOurOwnCaptionTheWindowManagerDrawsNoFrame) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(open_notice("metro"));
    ASSERT_TRUE(pump([&] { return !prop(notice(), "_NET_FRAME_EXTENTS").empty(); }));
    EXPECT_TRUE(pump([&] {
        return prop(notice(), "_NET_FRAME_EXTENTS").find("= 0, 0, 0, 0") != std::string::npos;
    })) << prop(notice(), "_NET_FRAME_EXTENTS");
    EXPECT_NE(prop(notice(), "WM_TRANSIENT_FOR").find("not found"), std::string::npos)
        << "a window with our caption has no owner: " << prop(notice(), "WM_TRANSIENT_FOR");
}

TEST_F(DialogFrameX11, AnUnmappedDialogComesBackAndOneOffTheScreenIsPutBack) {
    KZO_SKIP_WITHOUT_XVFB(true);
    ASSERT_NO_FATAL_FAILURE(open_notice("system"));
    const std::string window = std::to_string(x_window(notice()));
    run("xdotool", {"windowunmap", "--sync", window});
    const auto hidden_at = std::chrono::steady_clock::now();
    ASSERT_TRUE(pump([&] { return viewable(notice()); }, 5s)) << "shown again";
    EXPECT_GE(std::chrono::steady_clock::now() - hidden_at, 1400ms) << "after 1.5 s, not at once";

    run("xdotool", {"windowmove", "--sync", window, "5000", "5000"});
    EXPECT_TRUE(pump([&] {
        const ViewportInfo* info = ctx_->info(notice());
        return info != nullptr && info->outer && info->outer->max.x <= 1280 && info->outer->max.y <= 1024 &&
               info->outer->min.x >= 0 && info->outer->min.y >= 0;
    })) << run("xdotool", {"getwindowgeometry", window});
}

// Two windows of a kind that can be several, "kind" and "kind-2": the window manager shows them where they
// were placed, the second 28 pt right of and below the first, both on the screen.
TEST_F(DialogFrameX11, TwoWindowsOfOneKindOpenOneStepApart) {
    KZO_SKIP_WITHOUT_XVFB(true);
    theme_.emplace(classic_with(theme::Control::Caption, "system"));
    ASSERT_NO_FATAL_FAILURE(start_windows("Kivo Download Manager 1.0.1"));
    ctx_->request_repaint();
    ASSERT_TRUE(pump([&] { return ctx_->info(Context::root())->outer.has_value(); }));
    const std::vector<std::uint32_t> numbers{state_.numbers.take("kind"), state_.numbers.take("kind")};
    auto frame = [&](Ui& root) {
        testing::frames_update(door_, state_, root);
        for (std::uint32_t n : numbers) {
            const std::string id = numbered_title(n, "kind");
            const SecondaryWindow w{id, "Kind " + std::to_string(n), {240, 100}, false, cascade_step(n)};
            (void)run_secondary_window(
                root, state_, w,
                [&](Ui& ui, float cw, float x, float y) {
                    return ok_dialog(ui, OkView{id, cw, id, 0}, Rect::from_size({x, y}, {cw, 100}));
                },
                [](OkAnswer a) { return a == OkAnswer::Dismissed; });
        }
    };
    const ViewportId first = dialog_window_id("kind");
    const ViewportId second = dialog_window_id("kind-2");
    auto inner = [&](ViewportId id) {
        const ViewportInfo* info = ctx_->info(id);
        return info != nullptr && info->inner ? info->inner : std::optional<Rect>{};
    };
    ASSERT_TRUE(testing::pump_until(
        *ctx_, frame, [&] { return viewable(first) && viewable(second) && inner(first) && inner(second); },
        10s));
    // The window manager may settle its frames a pass later.
    Vec2 step;
    EXPECT_TRUE(testing::pump_until(
        *ctx_, frame,
        [&] {
            step = inner(second)->min - inner(first)->min;
            return step == Vec2{28, 28};
        },
        5s))
        << "second window " << step.x << ", " << step.y << " from the first";
    for (ViewportId id : {first, second}) {
        const Rect r = *inner(id);
        EXPECT_TRUE(r.min.x >= 0 && r.min.y >= 0 && r.max.x <= 1280 && r.max.y <= 1024)
            << r.min.x << "," << r.min.y << " " << r.max.x << "," << r.max.y;
    }
    EXPECT_NE(run("xdotool", {"search", "--name", "^Kind 2$"}), "");
}

}  // namespace
}  // namespace kzo::window

// The main window's frame with a caption of its own: the window goes undecorated and takes resize
// borders; with the window manager's caption ("system") it stays decorated.

#include <gtest/gtest.h>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ui/menu/caption.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/builtin_themes.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {
namespace {

// Both tests draw a real core through one face and one root window of 1000 by 600, so a pointer at
// {1, 300} lies on the left edge, halfway down and far from the corners.
class WindowFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        core.attach_face(face);
        window.face = face.get();
        face->attach(h.ctx().handle());
    }
    void TearDown() override {
        // The face lets go of the context while h still exists: the members are destroyed only
        // after TearDown, h first because it is declared last.
        face->detach();
        theme::set_current_theme(before);
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { testing::frame_on_core(core, window, root); };
    }
    const HeadlessPlatform::Window& native() { return *h.platform().window(Context::root()); }

    // Taken while the fixture is built, before a test body picks its theme, so TearDown puts back
    // what was current.
    theme::ThemePtr before = theme::current_theme_ptr();
    testing::RealCore core{app::testing::empty_store(), app::testing::CoreFace::Attached};
    std::shared_ptr<WindowFace> face = std::make_shared<WindowFace>();
    MainWindow window;
    testing::Harness h{{.gpu = false, .root_size = {1000, 600}}};
};

TEST_F(WindowFrame, AnOwnCaptionMakesTheWindowUndecoratedWithResizeBorders) {
    const theme::ThemePtr metro = theme::find_builtin_theme("metro");
    ASSERT_TRUE(metro);
    theme::set_current_theme(metro);
    ASSERT_TRUE(menu::own_caption());
    h.run_until_idle(frame());
    EXPECT_EQ(native().builder.decorated, false);
    // The left edge hands the resize to the window manager.
    h.move({1, 300});
    // The move gets a frame before the press, so the border has seen the pointer by the time the
    // button goes down.
    h.run(frame());
    h.press();
    h.run(frame());
    h.release();
    h.run_until_idle(frame());
    ASSERT_EQ(native().resizes_started.size(), 1u);
    // The direction is -1 across and 0 down: the left edge alone, not a corner.
    EXPECT_EQ(native().resizes_started.front(), (Vec2{-1, 0}));
}

TEST_F(WindowFrame, TheSystemCaptionKeepsTheWindowManagersFrame) {
    const theme::ThemePtr classic = theme::find_builtin_theme("classic");
    ASSERT_TRUE(classic);
    theme::set_current_theme(classic);
    if (menu::own_caption()) GTEST_SKIP() << "the classic theme draws its own caption";
    h.run_until_idle(frame());
    // Only an explicit false fails here.
    EXPECT_NE(native().builder.decorated, false);
    h.move({1, 300});
    h.run(frame());
    h.press();
    h.run(frame());
    EXPECT_TRUE(native().resizes_started.empty()) << "the window manager's borders resize it";
}

}  // namespace
}  // namespace kzo::window

// The watchers every window shares (the desktop's look, the theme files) run while the main window does,
// and none of their threads is left once the window program's face, state and context have gone.

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "testing/thread_names.hpp"
#include "ui/testing/harness.hpp"
#include "ui/theme/system_look.hpp"

namespace kzo::window {
namespace {

using kzo::testing::threads_named;

// The main window's run as the window program has it: the face attached to the context, the window's
// state, the frame drawn over the core until idle; its end as the program's.
struct MainWindowRun {
    std::shared_ptr<WindowFace> face = std::make_shared<WindowFace>();
    std::optional<testing::RealCore> core;
    MainWindow window;
    testing::Harness h{{.gpu = false, .root_size = {900, 500}}};

    MainWindowRun() {
        model::LoadedList list = app::testing::empty_store();
        list.settings.language_asked = true;
        list.settings.helpers_asked = true;
        list.settings.extension_never_ask = true;
        core.emplace(std::move(list), app::testing::CoreFace::Attached);
        core->attach_face(face);
        window.face = face.get();
        face->attach(h.ctx().handle());
        h.run_until_idle([this](Ui& root) { testing::frame_on_core(*core, window, root); });
    }
    ~MainWindowRun() {
        face->detach();
        core.reset();
    }
};

TEST(WindowWatchers, TheWindowProgramsEndLeavesNoWatcherThread) {
    const std::size_t look = threads_named("system look");
    const std::size_t files = threads_named("theme files");
    {
        MainWindowRun run;
        EXPECT_TRUE(kzo::testing::eventually([&] {
            return threads_named("system look") == look + 1 && threads_named("theme files") == files + 1;
        }));
        // Another window asking for the look shares the one watcher.
        const auto another = theme::hold_system_look();
        EXPECT_EQ(threads_named("system look"), look + 1);
    }
    EXPECT_EQ(threads_named("system look"), look);
    EXPECT_EQ(threads_named("theme files"), files);
}

}  // namespace
}  // namespace kzo::window

// The software renderer window over the real main window and core: the View menu's command opens it, the
// look-up runs on its thread, and a driver that is there becomes the next start's renderer (the setting in
// the saved list, the renderers' markers gone so each is tried afresh); without one nothing changes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/core/tests/core_fixture.hpp"
#include "app/core/view/desktop/renderer_failures.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/tools/renderer_window.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/main/tests/main_frame_fixture.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "ipc/data_folder.hpp"
#include "model/list_file.hpp"
#include "platform/files/fs_helpers.hpp"
#include "testing/environment.hpp"
#include "testing/eventually.hpp"
#include "testing/temp_dir.hpp"
#include "ui/host/dialog_host.hpp"

namespace kzo::window {
namespace {

namespace fs = std::filesystem;
using kzo::testing::eventually;

fs::path data_folder_for_test() {
    static kzo::testing::TempDir dir{"data"};
    ipc::set_data_folder_override(dir.path());
    return *ipc::data_folder();
}

class RendererFrameTest : public main_testing::MainFrameTest {
  protected:
    static ViewportId vp() { return dialog_window_id(kRendererId); }
    bool window_open() const {
        const std::vector<ViewportId> open = h.open_windows();
        return std::ranges::find(open, vp()) != open.end();
    }
    // The command from the View menu, then frames until the look-up has answered.
    std::string open_and_look_up() {
        testing::run_on_core(*core, window, app::Command::plain(app::CommandKind::SoftwareRenderer));
        h.run(frame());
        settle();
        EXPECT_TRUE(window_open());
        std::string dump;
        EXPECT_TRUE(eventually([&] {
            h.run(frame());
            settle();
            dump = h.access_dump(vp());
            return dump.find("Looking up") == std::string::npos;
        }));
        return dump;
    }
    std::vector<fs::path> markers() const {
        std::vector<fs::path> out;
        for (const auto kind : {app::RendererKind::OpenGl, app::RendererKind::Llvmpipe}) {
            const auto [starting, failed] = app::renderer_marker_files_in(folder, kind);
            out.push_back(starting);
            out.push_back(failed);
        }
        return out;
    }
    // The list saved as the background tick saves it, then read back as the next start reads it.
    bool saved_with_choice(bool software) {
        if (!core->save_list()) return false;
        return eventually([&] {
            const auto text = platform::read_file(core->list_file());
            if (!text) return false;
            const auto file = model::read_list_file(*text);
            return file && file->settings.software_renderer_asked == software;
        });
    }

    fs::path folder = data_folder_for_test();
    kzo::testing::TempDir drivers{"dri"};
};

TEST_F(RendererFrameTest, TheSystemsDriverIsTheNextStartsRendererAndItsMarkersGo) {
    std::ofstream(drivers.path() / "swrast_dri.so") << "x";
    kzo::testing::ScopedVariable path{"LIBGL_DRIVERS_PATH", drivers.path().string()};
    build(app::testing::empty_store());
    for (const fs::path& f : markers()) std::ofstream(f) << "x";
    ASSERT_FALSE(core->settings()->software_renderer_asked);

    const std::string dump = open_and_look_up();
    EXPECT_NE(dump.find((drivers.path() / "swrast_dri.so").string()), std::string::npos) << dump;
    EXPECT_NE(dump.find("KZO draws with it from its next start."), std::string::npos) << dump;
    EXPECT_TRUE(core->settings()->software_renderer_asked);
    for (const fs::path& f : markers()) EXPECT_FALSE(fs::exists(f)) << f;
    EXPECT_TRUE(saved_with_choice(true)) << "the saved list holds the choice";

    h.focus_window(Context::root(), false);
    h.focus_window(vp(), true);
    h.key(Key::Enter);
    settle();
    EXPECT_FALSE(window_open());
}

TEST_F(RendererFrameTest, WithoutTheDriverThePackageIsNamedAndNothingChanges) {
    kzo::testing::ScopedVariable path{"LIBGL_DRIVERS_PATH", drivers.path().string()};
    build(app::testing::empty_store());
    const std::string dump = open_and_look_up();
    EXPECT_NE(dump.find("install the package libgl1-mesa-dri"), std::string::npos) << dump;
    EXPECT_FALSE(core->settings()->software_renderer_asked);
    EXPECT_TRUE(saved_with_choice(false));
}

}  // namespace
}  // namespace kzo::window

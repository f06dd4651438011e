// The main window's frame over the fake door with a running download's progress window open: the bar's
// glide asks for frames of that window alone, and such a pass leaves the main window as it was.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <tuple>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/progress_window.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/tests/fake_window_model.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "engine/request/send_request.hpp"
#include "testing/environment.hpp"
#include "ui/core/mesh_change.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window {
namespace {

using namespace std::chrono_literals;

using testing::receiving;

// A running download at 25 % with its progress window open over the fake door, settled.
struct GlideRig {
    explicit GlideRig(bool details) {
        model::Item item;
        item.id = 1;
        item.file_name = "file.iso";
        item.url = "http://example.test/file.iso";
        item.status = model::DownloadStatus::Downloading;
        item.size = 1000;
        item.downloaded = 250;
        door.state.add_item(item);
        app::ProgressWindowState w;
        w.id = 1;
        w.details_shown = details;
        door.progress_states.push_back(w);
        app::ProgressFacts facts;
        facts.live_run = true;
        facts.snapshot = receiving(1000, 250);
        if (details) facts.snapshot->segments = {{0, 125, 500}, {500, 625, 1000}};
        facts.running = 1;
        door.progress_by_id[1] = facts;
        h.run(frame, 2);
        settle();
    }
    // Settled: the pictures decoded on the images thread are in (each arrival asks for a whole pass).
    void settle() {
        for (int i = 0; i < 4; ++i) {
            h.run_until_idle(frame);
            if (!h.ctx().images().wait_idle(std::chrono::seconds(5))) break;
        }
        h.run_until_idle(frame);
    }

    // Only the built-in file icons: the desktop's come in their own time, each asking for a whole pass.
    const kzo::testing::ScopedVariable system_icons{"KZO_SYSTEM_ICONS", "0"};
    testing::FakeWindowModel door;
    MainWindow window;
    testing::Harness h{{.gpu = false, .root_size = {1000, 600}}};
    const std::function<void(Ui&)> frame = [this](Ui& root) { main_frame(door, window, root); };
    const ViewportId progress = dialog_window_id(progress_window_name(1));
};

TEST(GlideFrame, TheBarsGlideDrawsTheProgressWindowAloneAndKeepsTheMainWindowsLastFrame) {
    GlideRig rig(false);
    auto [door, h, frame, progress] = std::tie(rig.door, rig.h, rig.frame, rig.progress);
    ASSERT_NE(h.ctx().shapes(progress), nullptr) << "the progress window is open";
    // The run moves on: the bar glides towards 75 % over several frames of its own.
    door.progress_by_id[1].snapshot->bytes_done = 750;
    h.run(frame);
    rig.settle();
    const std::string main_tree = h.access_dump();
    ASSERT_NE(main_tree.find("file.iso"), std::string::npos) << main_tree;
    int kept = 0;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        const ShapeList* main_before = h.ctx().shapes(Context::root());
        const ShapeList* progress_before = h.ctx().shapes(progress);
        const int passes = h.passes_run();
        h.advance(80ms);
        ASSERT_GT(h.passes_run(), passes) << "the glide asked for a frame";
        EXPECT_NE(h.ctx().shapes(progress), progress_before) << "the progress window is drawn";
        EXPECT_EQ(h.access_dump(), main_tree) << "the main window's tree is kept";
        if (h.ctx().shapes(Context::root()) == main_before) ++kept;
    }
    // A whole pass a worker asked for meanwhile (a picture decoded, the desktop's look read) draws it; the
    // glide's own passes leave it.
    EXPECT_GE(kept, 4) << "the main window is laid out again for the glide's frames";
}

// The glide moves the bar and the segment map only: each of its frames draws those pixels again, not the
// labels, buttons and rows between them.
TEST(GlideFrame, TheBarsGlideDrawsAgainOnlyTheBarAndTheSegmentMap) {
    GlideRig rig(true);
    auto [door, h, frame, progress] = std::tie(rig.door, rig.h, rig.frame, rig.progress);
    ASSERT_NE(h.ctx().mesh(progress), nullptr) << "the progress window is open";
    // Figures that last changed 0.4 s ago glide to the new ones over half a second. A window keeps its mesh
    // while a pass draws the same again, so a new mesh is a frame in which the bar moved.
    h.advance(400ms);
    door.progress_by_id[1].snapshot->bytes_done = 750;
    door.progress_by_id[1].snapshot->segments = {{0, 375, 500}, {500, 875, 1000}};
    h.run(frame);
    int glides = 0;
    for (int step = 0; step < 6; ++step) {
        SCOPED_TRACE(step);
        const std::shared_ptr<const Mesh> before = h.ctx().mesh(progress);
        h.advance(80ms);
        const std::shared_ptr<const Mesh> now = h.ctx().mesh(progress);
        ASSERT_NE(now, nullptr);
        if (now == before) continue;
        ++glides;
        const Rect whole{{0, 0}, h.ctx().shapes(progress)->size * h.ctx().shapes(progress)->ppp};
        float pixels = 0;
        for (const Rect& r : changed_areas(*before, *now))
            pixels += r.intersect(whole).width() * r.intersect(whole).height();
        EXPECT_LT(pixels, whole.width() * whole.height() / 12) << "a few rows of the window, not its middle";
    }
    EXPECT_GE(glides, 3) << "the bar glides over several frames";
}

}  // namespace
}  // namespace kzo::window

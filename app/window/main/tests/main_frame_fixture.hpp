#pragma once
// The main window's whole frame (main_frame) in the harness over a real application object, built from a
// list of downloads, with the window face attached to the harness's context.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::ui::main_testing {

class MainFrameTest : public ::testing::Test {
  protected:
    void SetUp() override { fixture.face.reset(); }
    void build(model::LoadedList list) {
        core = fixture.build(std::move(list));
        core->face = face;
        window.face = face.get();
        face->attach(h.ctx().handle());
        settle();
    }
    void TearDown() override {
        face->detach();
        if (core) app::drop_app_core(std::move(core));
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { testing::frame_on_core(*core, window, root); };
    }
    void settle() { h.run_until_idle(frame()); }

    app::testing::CoreFixture fixture;
    std::shared_ptr<WindowFace> face = std::make_shared<WindowFace>();
    std::unique_ptr<app::AppCore> core;
    MainWindow window;
    testing::Harness h{{.gpu = false, .root_size = {900, 500}}};
};

}  // namespace kzo::ui::main_testing

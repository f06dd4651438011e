#pragma once
// The main window's whole frame (main_frame) in the harness over the real core, built from a list of
// downloads, with the window face attached to the harness's context, and a folder for the files the test's
// downloads name.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include "app/core/tests/core_fixture.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_face.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/tests/core_door.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"
#include "testing/temp_dir.hpp"
#include "ui/testing/harness.hpp"

namespace kzo::window::main_testing {

class MainFrameTest : public ::testing::Test {
  protected:
    // A returning user's list: the first start's questions were answered, so neither the welcome
    // window nor the extension offer opens. `clock`: the core's timers' (none: the system's).
    void build(model::LoadedList list, const platform::Clock* clock = nullptr) {
        list.settings.language_asked = true;
        list.settings.helpers_asked = true;
        list.settings.extension_never_ask = true;  // and said no more to the browser extension offer
        core.emplace(std::move(list), app::testing::CoreFace::Attached, clock);
        core->attach_face(face);
        window.face = face.get();
        face->attach(h.ctx().handle());
        settle();
    }
    void TearDown() override {
        face->detach();
        core.reset();
    }
    std::function<void(Ui&)> frame() {
        return [this](Ui& root) { testing::frame_on_core(*core, window, root); };
    }
    void settle() { h.run_until_idle(frame()); }

    kzo::testing::TempDir files{"main-frame"};
    std::shared_ptr<WindowFace> face = std::make_shared<WindowFace>();
    std::optional<testing::RealCore> core;
    MainWindow window;
    testing::Harness h{{.gpu = false, .root_size = {900, 500}}};
};

}  // namespace kzo::window::main_testing

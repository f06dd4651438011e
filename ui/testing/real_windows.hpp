#pragma once
// A test fixture base for real windows: a private Xvfb with openbox, GLFW windows in this process and one
// context on them. Header-only, so only the test binaries that use it link the Xvfb support.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/xvfb_display.hpp"
#include "ui/core/context.hpp"
#include "ui/platform/glfw_platform.hpp"

namespace kzo::ui::testing {

class RealWindows : public ::testing::Test {
  protected:
    // Call through ASSERT_NO_FATAL_FAILURE.
    void start_windows(std::string root_title) {
        auto d = kzo::testing::XvfbDisplay::start({.window_manager = true});
        ASSERT_TRUE(d) << d.error();
        display_.emplace(std::move(*d));
        in_process_.emplace(display_->name());
        auto p = GlfwPlatform::create();
        ASSERT_TRUE(p) << p.error();
        platform_ = p->get();
        ctx_ = std::make_unique<Context>(
            std::move(*p), ContextOptions{.root_size = {400, 300}, .root_title = std::move(root_title)});
        platform_->attach(*ctx_);
    }
    // The X window behind a viewport; 0 while it has none.
    unsigned long x_window(ViewportId id) const {
        const ViewportInfo* i = ctx_->info(id);
        return i != nullptr ? i->native.window : 0;
    }
    // A program's standard output, run on the private display.
    std::string run(std::string_view program, std::vector<std::string> args) {
        auto out = display_->run(program, std::move(args));
        EXPECT_TRUE(out) << out.error();
        return out ? *out : std::string();
    }
    void TearDown() override { ctx_.reset(); }

    std::optional<kzo::testing::XvfbDisplay> display_;
    std::optional<kzo::testing::XvfbDisplay::ProcessDisplay> in_process_;
    GlfwPlatform* platform_ = nullptr;
    std::unique_ptr<Context> ctx_;
};

}  // namespace kzo::ui::testing

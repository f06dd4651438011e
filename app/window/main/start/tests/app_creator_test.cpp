// The core is made once from what the start handed over; a second creation is refused and builds nothing.

#include "app/window/main/start/app_creator.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kzo::window {
namespace {

class CountingCore : public LoopCore {
  public:
    std::vector<app::StartMode> built;
    void build(LoopCoreParts parts) override { built.push_back(parts.mode); }
    void with_door(WindowFace*, const std::function<void(WindowModel&)>&) override {}
    void run_loop_pass() override {}
    bool exit_requested() const override { return false; }
    CoreCounts counts() const override { return {}; }
    void set_file_clipboard(FileClipboard) override {}
    void stop(std::optional<Deadline>) override {}
};

TEST(AppCreator, MakesTheCoreOnceAndRefusesASecondTime) {
    LoopCoreParts parts;
    parts.mode = app::StartMode::WithSession;
    StartCell cell(std::move(parts));
    CountingCore core;
    EXPECT_TRUE(make_app(cell, core));
    const auto again = make_app(cell, core);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "the app was already made");
    EXPECT_EQ(core.built, std::vector<app::StartMode>{app::StartMode::WithSession});
}

}  // namespace
}  // namespace kzo::window

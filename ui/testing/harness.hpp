#pragma once
// Frame tests without a display: a context on the headless platform and a fake clock, scripted input that
// goes to the next pass of a window in order, and the window's shapes, access tree and pixels to compare.

#include <gtest/gtest.h>
#include <chrono>

#include <bitset>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/clock.hpp"
#include "testing/installed.hpp"
#include "ui/core/context.hpp"
#include "ui/platform/headless_platform.hpp"

namespace kzo::ui::gl {
class Renderer;
}

namespace kzo::ui::testing {

struct HarnessOptions {
    Vec2 screen{1280, 800};
    float native_ppp = 1.0f;
    float zoom = 1.0f;
    bool gpu = true;
    Vec2 root_size{800, 600};
};

class Harness {
  public:
    explicit Harness(HarnessOptions options = {});
    ~Harness();

    Context& ctx() { return *ctx_; }
    HeadlessPlatform& platform() { return *platform_; }
    platform::FakeClock& clock() { return clock_; }

    // Runs `passes` passes whatever is pending; returns the passes run.
    int run(const std::function<void(Ui&)>& ui, int passes = 1);
    // Runs passes while input waits or a repaint is due, at most `max`; returns the passes run.
    int run_until_idle(const std::function<void(Ui&)>& ui, int max = 20);

    // Pointer and keys go to `vp`; keys without one go to the focused window, else the main window.
    Harness& move(Vec2 pos, std::optional<ViewportId> vp = {});
    Harness& press(Button b = Button::Primary, std::optional<ViewportId> vp = {});
    Harness& release(Button b = Button::Primary, std::optional<ViewportId> vp = {});
    Harness& click(Vec2 pos, std::optional<ViewportId> vp = {});
    Harness& double_click(Vec2 pos, std::optional<ViewportId> vp = {});
    // "button:OK": a click at the centre of the first such node of any open window.
    Harness& click_node(std::string_view query);
    Harness& key(Key k, Modifiers mods = {});
    Harness& key_down(Key k, Modifiers mods = {});
    Harness& key_up(Key k, Modifiers mods = {});
    // The modifier change a platform reports beside the key events.
    Harness& mods_changed(Modifiers mods);
    Harness& type(std::string_view utf8);
    Harness& paste(std::string utf8);
    Harness& wheel(float lines, std::optional<ViewportId> vp = {});
    Harness& focus_window(ViewportId vp, bool focused);
    Harness& close_window(ViewportId vp);
    Harness& access(std::string_view query, AccessAction action, std::string value = {});
    // Moves the fake clock on and runs the passes that fall due, with the ui closure last run.
    Harness& advance(std::chrono::milliseconds step);

    std::string access_dump(ViewportId vp = Context::root()) const;
    std::string shape_dump(ViewportId vp = Context::root()) const;
    // The window's last drawing through the GL renderer; empty when no GL could be had (see gpu_skip_reason).
    Image screenshot(ViewportId vp = Context::root());
    // Why screenshots cannot be taken here; empty when they can.
    std::string gpu_skip_reason();
    std::vector<ViewportId> open_windows() const;
    int passes_run() const { return passes_run_; }
    // Where the pointer is now, per window.
    std::optional<Vec2> pointer(ViewportId vp) const;

  private:
    ViewportId keyboard_target() const;
    ViewportId pointer_target(std::optional<ViewportId> vp) const;
    void push(ViewportId vp, decltype(Event::what) what);
    const AccessNode* find_node(std::string_view query, ViewportId& vp) const;

    HarnessOptions options_;
    platform::FakeClock clock_;
    HeadlessPlatform* platform_ = nullptr;
    std::unique_ptr<Context> ctx_;
    std::function<void(Ui&)> last_ui_;
    std::unique_ptr<gl::Renderer> renderer_;
    std::optional<std::string> gpu_error_;
    std::map<ViewportId, Vec2> pointer_;
    std::map<ViewportId, std::bitset<kButtonCount>> held_;
    Modifiers held_mods_;
    int passes_run_ = 0;
};

// Skips the test, with the reason, when the harness cannot render.
#define KZO_SKIP_WITHOUT_GPU(harness)                                                             \
    if (const std::string kzo_gpu_reason = (harness).gpu_skip_reason(); kzo_gpu_reason.empty()) { \
    } else                                                                                        \
        KZO_SKIP_MISSING() << "no OpenGL for screenshots: " << kzo_gpu_reason

}  // namespace kzo::ui::testing

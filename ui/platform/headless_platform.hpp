#pragma once
// A platform without a display, for tests: virtual windows that keep what they were asked to be, monitors
// from the options (or KZO_TEST_SCREEN), focus set by the test, a clipboard in memory and the last drawing of
// every window.

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ui/core/platform.hpp"

namespace kzo::ui {

struct HeadlessOptions {
    Vec2 screen{1280, 800};  // px
    float native_ppp = 1;

    // test_screen_size() replaces the screen size when there is one.
    static HeadlessOptions from_environment();
};

// The rule KZO_TEST_SCREEN is read with: split at the first lower-case x, each side trimmed and parsed as a
// decimal number, without a range check.
std::optional<Vec2> parse_test_screen(std::string_view text);
// KZO_TEST_SCREEN ("1280x720") by that rule, in any run (not only a test's), as the first call found it: the
// size in pixels taken for the screen's work area.
std::optional<Vec2> test_screen_size();

class HeadlessPlatform final : public Platform {
  public:
    struct Window {
        WindowBuilder builder;
        ViewportInfo info;
        FrameOutput last_frame;
        int presents = 0;
        int moves_started = 0;              // StartMove commands: the window manager would take the drag over
        std::vector<Vec2> resizes_started;  // StartResize commands, by their edge
    };

    explicit HeadlessPlatform(HeadlessOptions options = {});

    void create_window(ViewportId id, const WindowBuilder& builder) override;
    void update_window(ViewportId id, const WindowBuilder& applied, const WindowBuilder& wanted) override;
    void destroy_window(ViewportId id) override;
    void command(ViewportId id, const WindowCommand& cmd) override;
    ViewportInfo info(ViewportId id) const override;
    std::vector<Event> take_events(ViewportId id) override;
    bool has_events() const override;
    // Blocks in real steady time until an event, a wake or the deadline: the harness never calls it, the
    // window loop and the benchmarks do.
    void wait_events(std::optional<platform::Clock::SteadyTime> deadline) override;
    void wake() override;
    void present(ViewportId id, const FrameOutput& frame) override;
    void set_clipboard(std::string text) override;
    void set_cursor(ViewportId id, CursorIcon icon) override;
    std::vector<Monitor> monitors() const override;
    float default_native_ppp() const override { return options_.native_ppp; }

    // Test side.
    void push_event(ViewportId id, Event ev);
    // Focus moves as a window manager would move it: the window gains it, the one that had it loses it.
    void focus_window(ViewportId id, bool focused);
    void close_window(ViewportId id);  // the close button: reported, never acted on
    std::optional<ViewportId> focused_window() const;
    const Window* window(ViewportId id) const;
    std::vector<ViewportId> windows() const;
    std::string clipboard() const;
    void set_clipboard_from_outside(std::string text);
    std::optional<CursorIcon> cursor(ViewportId id) const;
    int wakes() const { return wakes_.load(); }

  private:
    HeadlessOptions options_;
    mutable std::mutex mutex_;
    std::map<ViewportId, Window> windows_;
    std::map<ViewportId, std::vector<Event>> queues_;
    std::map<ViewportId, CursorIcon> cursors_;
    std::vector<ViewportId> creation_order_;
    std::condition_variable woken_cv_;
    bool woken_ = false;
    bool changed_ = false;
    std::string clipboard_;
    std::atomic<int> wakes_{0};
};

}  // namespace kzo::ui

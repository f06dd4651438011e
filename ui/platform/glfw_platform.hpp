#pragma once
// The platform on a real X display, through GLFW 3.3 and our own Xlib hints: one native window per viewport,
// all sharing one GL object space with a hidden root context; input routed to the window it happened in;
// popups that the window manager never sees and that never take the focus; utility windows without a taskbar
// button; moves and resizes handed to the window manager; cursors; monitors with their work areas; file
// drops; the clipboard (read on a thread of its own with a time limit); the scale from Xft.dpi. While nothing
// happens it sleeps in glfwWaitEvents (or glfwWaitEventsTimeout up to the next repaint), and any thread wakes
// it with glfwPostEmptyEvent. A close button only reports the request: the window stays until its opener
// stops asking for it.
//
// GLFW is one per process, so there is at most one GlfwPlatform at a time. All calls but wake() are for the
// thread that made it.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/runtime/clock.hpp"
#include "ui/core/platform.hpp"

namespace kzo::ui {

class Context;

struct GlfwOptions {
    // WM_CLASS of every window unless its builder names another.
    std::string app_id = "kivodownloadmanager";
    // Windows never take the focus when shown (test runs beside someone's desktop).
    bool offscreen = false;
    // The clock that stamps input events; the context's own, so double clicks are timed on one clock.
    const platform::Clock* clock = nullptr;
    // How long a paste waits for the clipboard's owner to answer; the windows keep running meanwhile.
    std::chrono::milliseconds clipboard_limit{500};

    // offscreen from KZO_OFFSCREEN=1.
    static GlfwOptions from_environment();
};

class GlfwPlatform final : public Platform {
  public:
    // Fails when GLFW cannot start (no display) or no OpenGL 3.3 core context can be had.
    static std::expected<std::unique_ptr<GlfwPlatform>, std::string> create(GlfwOptions options = {});
    ~GlfwPlatform() override;
    GlfwPlatform(const GlfwPlatform&) = delete;
    GlfwPlatform& operator=(const GlfwPlatform&) = delete;

    // The context this platform serves: windows draw with its glyph atlas and textures, and points become
    // pixels at its zoom. Call once, right after the context is made; until then windows draw their shapes
    // without text or images.
    void attach(Context& ctx);

    void create_window(ViewportId id, const WindowBuilder& builder) override;
    void update_window(ViewportId id, const WindowBuilder& applied, const WindowBuilder& wanted) override;
    void destroy_window(ViewportId id) override;
    void command(ViewportId id, const WindowCommand& cmd) override;
    ViewportInfo info(ViewportId id) const override;
    std::vector<Event> take_events(ViewportId id) override;
    bool has_events() const override;
    void wait_events(std::optional<platform::Clock::SteadyTime> deadline) override;
    void wake() override;
    void present(ViewportId id, const FrameOutput& frame) override;
    void set_clipboard(std::string text) override;
    void set_cursor(ViewportId id, CursorIcon icon) override;
    // KZO_TEST_SCREEN ("1280x720"), in any run, replaces the real monitors with one of that size.
    std::vector<Monitor> monitors() const override;
    float default_native_ppp() const override;

    // GL_RENDERER of the shared context.
    const std::string& renderer_name() const;
    // GL_VERSION of the shared context.
    const std::string& version_text() const;
    // Whether the shared context was lost with the graphics card (a robust context's reset status): the
    // reason's words once a reset is seen, else none. Drivers without the robustness extensions never
    // report one.
    std::optional<std::string> context_reset();
    // Called on this thread after each paint of a window that failed (its context not made current, or the
    // driver out of memory, without a framebuffer or lost): whether it is the main window, the driver's
    // words, the failures in a row and the seconds since the window's last painted frame. A good paint
    // starts the count again.
    using PaintFailureHook = std::function<void(bool main_window, const std::string& error,
                                                std::uint32_t failures, std::uint64_t seconds)>;
    void on_paint_failure(PaintFailureHook hook);
    // Tests: every paint from now on fails (until false again), as on a driver that lost its frames.
    void fail_paints_for_tests(bool fail);
    // How often a window was drawn and swapped (presents and exposes alike).
    int draws(ViewportId id) const;
    // How often wait_events returned.
    int wakeups() const;
    // A paste waits for the clipboard's owner; the events of its window from the paste on are held back.
    bool clipboard_read_pending() const;
    // The cursor last set on a window (none before the first).
    std::optional<CursorIcon> cursor(ViewportId id) const;
    // The GL contexts the windows draw in (the hidden root's among them) and the GL objects alive in the
    // root's context (programs and buffers are shared by every context; vertex arrays are each context's).
    // KZO_TEST_WINDOW_CONTEXTS "own" gives each window a context of its own, as a display without a frame
    // configuration of its default visual does; "refused" makes the first window's binding of the root's
    // context fail, as a driver that refuses it would, after which every window gets its own. On the software
    // renderer a secondary window lets its drawable go once it was not drawn for 3 s, and makes it again at
    // its next draw. Besides: the bytes the buffers' stores hold, and those of the meshes the windows
    // keep (the platform's and the context's, each mesh once), by their vectors' capacities.
    struct GlCounts {
        int contexts = 0, programs = 0, buffers = 0, vertex_arrays = 0;
        int drawables = 0;  // of the secondary windows that draw in the root's context
        std::size_t buffer_bytes = 0, mesh_bytes = 0;
    };
    GlCounts gl_counts() const;

  private:
    // A parked menu window made into `id`'s window; false when none fits.
    bool reuse_parked(ViewportId id, const WindowBuilder& b);
    struct Impl;
    explicit GlfwPlatform(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kzo::ui

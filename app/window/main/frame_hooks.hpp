#pragma once
// What the main window's frame reports about the run: the first frame (once; the renderer on trial passed,
// the fonts move to their worker, the log says when), which renderer draws, and in the test mode the
// windows' access trees written to KZO_TEST_UI_DUMP.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/drops/file_results.hpp"
#include "app/window/main/frame_state.hpp"
#include "app/window/main/renderer_choice.hpp"
#include "ui/core/context.hpp"
#include "ui/core/plugin.hpp"

namespace kzo::window {

// The renderer of this attempt, set before its window opens.
void set_drawing_kind(RendererKind kind);
RendererKind drawing_kind();

// Whether KZO_TEST_NO_FIRST_FRAME (honoured in the test mode only) keeps the report from being made: "1",
// or the trimmed name of the renderer drawing ("opengl", "llvmpipe").
bool first_frame_held_back(RendererKind kind);
// Whether KZO_TEST_FAIL_START (the test mode only; the same values) has the renderer refuse to start before
// its window opens.
bool start_fails_for_tests(RendererKind kind);
// Whether KZO_TEST_LOSE_CONTEXT (the test mode only; the same values) has the window's context count as
// lost once its first frame was reported.
bool context_lost_for_tests(RendererKind kind, const FrameState& frame);
// The "renderer-lost" test step: the next check after a first frame counts the context as lost, whatever
// renderer draws.
void ask_context_loss_for_tests();

// What decides the OpenGL stall of the test mode (KZO_TEST_GL_STALL "1"): it runs once, in an OpenGL
// window, after the first frame and at least 5 s after the start.
struct GlStallFacts {
    bool asked = false;  // the test mode with the variable "1"
    RendererKind kind = RendererKind::OpenGl;
    bool first_frame = false;
    std::uint64_t uptime_ms = 0;
    bool ran_before = false;
};
bool gl_stall_due(const GlStallFacts& facts);
// The stall itself: the window thread sleeps 12 s while drawing with OpenGL, for the freeze watch and the
// crash monitor to find as a driver's.
void stall_for_gl_test(const FrameState& frame);

// KZO_TEST_SLOW_START's milliseconds (the off-screen test mode only): the trimmed value's digits, after an
// optional "+", within 64 bits; none for anything else.
std::optional<std::uint64_t> slow_start_ms(std::string_view value);
// The test hook: the app is made that much later, with the log saying so.
void slow_start_for_tests();

// Once the main window has shown a frame.
void report_first_frame(FrameState& frame, Context& ctx);

// Test mode: each open window's access tree into "<folder>/<window>.access.txt" and its nodes' places into
// "<folder>/<window>.places.txt", each rewritten when it changed, and the main window's passes so far into
// "<folder>/passes.txt".
void dump_windows_for_tests(Context& ctx);
// Test mode: the addresses the open link grabber lists into "<folder>/grabber-links.txt" (one a line; no
// file while it never opened), rewritten when it changed.
void dump_grabber_for_tests(const WindowModel& door);

// After a frame, the pass the application's tick asked for (its timers, retries, schedules, notices and
// saves): none when it has nothing timed ahead, so that an idle window sleeps until something happens, and
// at most 250 ms away while a download runs.
void request_tick_frame(Context& ctx, const WindowModel& door);

// One more pass after every pass in which the user acted (a key, typed text, a button, the wheel, a paste,
// an assistive action): what a click changed mid-pass is drawn everywhere, also in the parts drawn before it,
// without waiting for an input that an idle window would not get. Pointer moves alone ask for nothing.
class SettlingPass final : public Plugin {
  public:
    std::string_view debug_name() const override { return "settling-pass"; }
    void on_input(Context& ctx, ViewportId, std::vector<Event>& events) override;
};

}  // namespace kzo::window

#pragma once
// Which OpenGL draws the window: the system's driver first, then Mesa's software renderer llvmpipe
// (LIBGL_ALWAYS_SOFTWARE=1 before the process's first context). A renderer on trial leaves a start marker in
// the data folder until its first frame; a start that hangs or dies before it, or a window that draws no
// first frame within 10 s, is remembered in the renderer's failure file, and the next start passes the
// renderer over (for 7 days, until the drivers change, or until it draws again). A failed attempt starts
// the program again, since a process cannot change its OpenGL once one was loaded. The records and marker
// files are the application's (app/core/renderer); this is the window's policy over them.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/view/desktop.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

using app::RendererKind;

inline constexpr std::int64_t kPassedOverSeconds = 7 * 24 * 3600;
inline constexpr std::int64_t kForgetSeconds = 30 * 24 * 3600;
inline constexpr std::int64_t kLostExcuseSeconds = 600;
inline constexpr std::int64_t kBusyLoginSeconds = 180;
// A failure without an adapter or in the driver waits longer than a start that drew nothing; each
// failed retry doubles the wait, up to the cap.
inline constexpr std::uint64_t kPassedOverCapSeconds = 90 * 24 * 3600;
inline constexpr std::uint64_t kPassedOverNoAdapterSeconds = 30 * 24 * 3600;
inline constexpr std::uint64_t kPassedOverNoAdapterCapSeconds = 180 * 24 * 3600;
inline constexpr std::uint64_t kClockBackSeconds = 86'400;

// The record's text for the log: "{text} (on {date}, {adapter}, {n} starts in a row; tried again from
// {date})", the retry as of `now` (Unix seconds).
std::string describe_failure(const app::RendererFailure& failure, std::int64_t now);
// The UTC date of Unix seconds as "2026-01-31"; the number itself beyond the calendar.
std::string failure_date(std::uint64_t t);

// When a passed-over renderer is tried again, as the menu tells it: at the next start (a busy login's
// start), on a date, or only after a driver update (a too-old OpenGL). None: it may be tried at once.
struct RendererRetry {
    enum class Form : std::uint8_t { NextStart, Waiting, DriverUpdateOnly };
    Form form = Form::Waiting;
    std::uint64_t when = 0;   // the failure
    std::uint64_t retry = 0;  // when waiting
    bool drivers = false;     // the record describes the drivers it failed with
};
std::optional<RendererRetry> renderer_retry(const app::RendererFailure& failure, std::int64_t now);

// How long a failure is passed over before it is tried again on its own (not for a too-old OpenGL).
std::uint64_t passed_over_seconds(const app::RendererFailure& failure);

// Whether a graphics card was lost (the "direct3d-lost" and "opengl-lost" times) less than 600 s before
// `when`: a failure then is the driver resetting, not the renderer's.
bool just_after_a_lost_card(const std::filesystem::path& folder, std::uint64_t when);

// Whether the kind is passed over at this start (`now` in Unix seconds); a start marker left behind
// becomes an ended-early record first, and a failure just after a graphics card was lost is excused. The
// decision is logged in words that name the failure; a kind passed over is remembered for this run, and so
// is whether a failure was found, which is all that the first frame's confirmation answers.
bool renderer_passed_over(const std::filesystem::path& folder, RendererKind kind, std::int64_t now);

struct RendererPlan {
    std::vector<RendererKind> order;
    std::vector<RendererKind> guarded;  // get a start marker and the first-frame watch
    bool automatic = false;
    std::string reason;  // why the first comes first
};
// The value after "/renderer" (leading "/" and "-" stripped, any case), else KZO_RENDERER; blank is none.
std::optional<std::string> renderer_override(const std::vector<std::string>& arguments);
// "gl", "opengl" and "llvmpipe", "mesa", "software"; anything else is none.
std::optional<RendererKind> parse_renderer_name(std::string_view name);
// A valid override draws as it names, unwatched; otherwise the choice of View -> Draw with (Software) comes
// first unless it failed here before, then the system's OpenGL unless that failed and Mesa did not.
RendererPlan plan_renderers(const std::optional<std::string>& override_name, bool software_chosen,
                            bool opengl_passed_over, bool mesa_passed_over,
                            const std::string& opengl_failure);

// The OpenGL version a context reports, from GL_VERSION ("4.5 (Core Profile) Mesa 22.3.6", "OpenGL ES 3.2
// ..."); none when it does not start with major.minor.
struct GlVersion {
    std::uint32_t major = 0;
    std::uint32_t minor = 0;
    bool embedded = false;
    bool operator==(const GlVersion&) const = default;
};
std::optional<GlVersion> gl_version_of(std::string_view version_text);
// A test's stand-in version, "major.minor" (each side digits after an optional "+", 32 bits); none else.
std::optional<GlVersion> gl_version_override(std::string_view value);
// "OpenGL 2.1 is older than 3.0" ("OpenGL ES" for an embedded profile) below 3.0; none from 3.0 on.
std::optional<std::string> gl_too_old(const GlVersion& version);

// The crash report window's renderers in order (the crash monitor draws it): KZO_RENDERER's, else the
// system's OpenGL unless it left a start marker or a failure file here, then llvmpipe when installed and
// without marks of its own. The marks are only looked at: nothing is recorded, retried or forgotten.
std::vector<RendererKind> crash_window_renderers(const std::filesystem::path& folder);

// The first-frame watch's clock: it counts only while it runs, so the program's own work on a frame is no
// renderer's delay. A pause while paused, or a resume while running, changes nothing.
class FirstFrameClock {
  public:
    using Clock = std::chrono::steady_clock;
    void arm(Clock::time_point now);
    void pause(Clock::time_point now);
    void resume(Clock::time_point now);
    Clock::duration counted(Clock::time_point now) const;

  private:
    std::optional<Clock::time_point> since_;  // running since
    Clock::duration counted_{};
};

// The first-frame watch of one attempt: from `arm` on, the window must report its first frame within the
// limit of counted time, else the failure is recorded and the program starts again.
void arm_first_frame_watch(const std::optional<std::filesystem::path>& folder, RendererKind kind,
                           std::chrono::milliseconds limit = std::chrono::seconds(10));
// The main window drew and showed its first frame: the watch ends, and the start markers go (on a thread of
// their own, joined by the next arm or the end: the window thread touches no file here); a renderer
// tried again and drawing now has its failure forgotten. A failure in its driver (lost twice, frozen or
// crashed there) strikes at random: it is kept, marked with the time it drew again (`now`), and forgotten
// once 30 days have passed without another.
void note_first_frame(const std::optional<std::filesystem::path>& folder, RendererKind kind,
                      std::int64_t now);
bool first_frame_done();
// The time the armed watch has counted so far (the renderer's, not the program's own work); none while no
// watch waits for a first frame.
std::optional<std::chrono::milliseconds> painting_time();
// The attempt is over (the window loop ended): its watch stops without recording anything.
void end_first_frame_watch();
// Around the program's own work on a frame while the watch waits; nothing once the first frame is drawn.
void pause_first_frame_clock();
void resume_first_frame_clock();

// What a lost OpenGL context means for this run, by the rules of the lost-device records: a first loss
// starts the program again with the same renderer, a second within 600 s records "lost-twice" for the
// renderer that ran so the new copy takes the next one, and when OpenGL was passed over at this start
// already (a restart would draw with it again) the window goes on as it can.
enum class LostVerdict : std::uint8_t { StartAgain, KeepRunning };
LostVerdict on_context_lost(const std::optional<std::filesystem::path>& folder, RendererKind running,
                            std::int64_t now, const std::string& reason);

// A window the OpenGL painter failed to paint `failures` times in a row, `seconds` after its last painted
// frame. Persistent failures (main window: 5 in a row over 2 s; any other: 10 over 5 s) count as a lost
// context, once per process (`reported`): the answer is the reason to start again with, none to go on.
struct PaintFailure {
    bool main_window = false;
    std::string error;
    std::uint32_t failures = 0;
    std::uint64_t seconds = 0;
};
std::optional<std::string> on_opengl_paint_failure(const std::optional<std::filesystem::path>& folder,
                                                   RendererKind running, std::int64_t now,
                                                   const PaintFailure& failure, std::atomic<bool>& reported);

}  // namespace kzo::window

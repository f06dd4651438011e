#pragma once
// Which OpenGL draws the window: the system's driver first, then Mesa's software renderer llvmpipe
// (LIBGL_ALWAYS_SOFTWARE=1 before the process's first context). A renderer on trial leaves a start marker in
// the data folder until its first frame; a start that hangs or dies before it, or a window that draws no
// first frame within 10 s, is remembered in the renderer's failure file, and the next start passes the
// renderer over (for 7 days, or until it draws again). A failed attempt starts the program again, since a
// process cannot change its OpenGL once one was loaded.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kzo::ui {

// The marker kinds of the two renderers of this build.
enum class DrawKind : std::uint8_t { OpenGl = 2, Mesa = 3 };
std::string_view draw_kind_label(DrawKind kind);  // "OpenGL", "OpenGL (Mesa's llvmpipe)"

struct MarkerFiles {
    std::filesystem::path starting, failed;
};
// "opengl-starting" / "opengl-unfit.txt", "llvmpipe-starting" / "llvmpipe-failed.txt" in `folder`.
MarkerFiles renderer_marker_files(const std::filesystem::path& folder, DrawKind kind);

enum class FailureReason : std::uint8_t {
    NoAdapter,
    NoFirstFrame,
    EndedEarly,
    LostTwice,
    TooOld,
    FrozeInDriver,
    CrashedInDriver,
    Other
};
std::string_view failure_reason_name(FailureReason reason);

struct RendererFailure {
    FailureReason reason = FailureReason::Other;
    std::string text;
    std::int64_t when = 0;  // Unix seconds
    std::uint32_t tries = 1;
    std::optional<std::int64_t> drew;
    std::optional<std::string> adapter;  // what drew, as the driver names it
    bool operator==(const RendererFailure&) const = default;
};
// The reason's name, the text, then "when=", "tries=", "drew=" and "adapter=", one per line; line breaks
// inside the text become spaces.
std::string renderer_record_text(const RendererFailure& failure);
std::optional<RendererFailure> parse_renderer_record(std::string_view text);

inline constexpr std::int64_t kPassedOverSeconds = 7 * 24 * 3600;
inline constexpr std::int64_t kForgetSeconds = 30 * 24 * 3600;

// Whether the kind is passed over at this start (`now` in Unix seconds); a start marker left behind
// becomes an EndedEarly record first. The decision is logged in words that name the failure.
bool renderer_passed_over(const std::filesystem::path& folder, DrawKind kind, std::int64_t now);
// Writes the failure file, counting the tries in a row.
void record_renderer_failure(const std::filesystem::path& folder, DrawKind kind, RendererFailure failure);

struct RendererPlan {
    std::vector<DrawKind> order;
    std::vector<DrawKind> guarded;  // get a start marker and the first-frame watch
    bool automatic = false;
    std::string reason;  // why the first comes first
};
// The value after "/renderer" (leading "/" and "-" stripped, any case), else KZO_RENDERER; blank is none.
std::optional<std::string> renderer_override(const std::vector<std::string>& arguments);
// "gl", "opengl" and "llvmpipe", "mesa", "software"; anything else is none.
std::optional<DrawKind> parse_renderer_name(std::string_view name);
RendererPlan plan_renderers(const std::optional<std::string>& override_name, bool opengl_passed_over,
                            bool mesa_passed_over, const std::string& opengl_failure);

// The first-frame watch of one attempt: from `arm` on, the window must report its first frame within the
// limit, else the failure is recorded and the program starts again.
void arm_first_frame_watch(const std::optional<std::filesystem::path>& folder, DrawKind kind,
                           std::chrono::milliseconds limit = std::chrono::seconds(10));
// The main window drew and showed its first frame: the watch ends, and the start markers go; a renderer
// tried again and drawing now has its failure forgotten.
void note_first_frame(const std::optional<std::filesystem::path>& folder, DrawKind kind);
bool first_frame_done();
// The attempt is over (the window loop ended): its watch stops without recording anything.
void end_first_frame_watch();

// Logs "{text}: starting KZO again", starts the program again with "/updated" alone and without
// KZO_RENDERER, and ends this process.
[[noreturn]] void relaunch_with_renderer(const std::string& text);

}  // namespace kzo::ui

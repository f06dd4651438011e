/*
 * Works out which helper programs can be installed and paints a status line and a progress bar. An
 * install is offered from two sources: the probe's answer, which rules out helpers already there,
 * and the job list, which rules out one still being installed. The painting functions take all
 * positions from the caller.
 */
#include "app/window/frames/setup_services.hpp"

#include <algorithm>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/progress_bar.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using tools::ToolKind;

std::uint8_t radius_byte(float r) {
    return static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f));
}

}  // namespace

std::vector<ToolKind> setup_helper_kinds(bool needs_runtime) {
    std::vector<ToolKind> kinds{ToolKind::YtDlp, ToolKind::Ffmpeg};
    if (needs_runtime) kinds.push_back(ToolKind::JsRuntime);
    return kinds;
}

bool helper_job_running(std::span<const HelperJob> jobs, ToolKind kind) {
    return std::ranges::any_of(jobs, [kind](const HelperJob& job) {
        // A job without a slot counts as running, which keeps a second install from being offered;
        // one whose slot holds a result no longer counts, even while it is still listed.
        return job.kind == kind && (!job.slot || !job.slot->get().has_value());
    });
}

bool helper_needs_install(const HelpersStepState& state, ToolKind kind) {
    // Until the probe has answered, the has_ flags say nothing yet about what is there.
    if (state.probe || !state.tools_folder) return false;
    if (kind == ToolKind::YtDlp && state.has_ytdlp) return false;
    if (kind == ToolKind::Ffmpeg && state.has_ffmpeg) return false;
    if (kind == ToolKind::JsRuntime && state.has_own_node) return false;
    return !helper_job_running(state.jobs, kind);
}

Rect paint_ok_line(Ui& ui, Painter& painter, float x, float y, std::string_view text, Rgba8 colour) {
    const Rect clip = painter.clip();
    // x is unmirrored but the clip is as painted: with an axis of 520 and a clip ending at 510,
    // the left limit is 520 - 510 = 10.
    const float clip_left = mirror_axis() ? *mirror_axis() - clip.max.x : clip.min.x;
    const FittedLabel line = paint_fitted_text(ui, x, y, text, colour, clip_left + 6 + 16 + 4);
    const float text_left = x + 1 - line.rect.width();
    paint_status_mark(ui, painter, text_left - 4 - 16, y - 12, StatusMark::Ok);
    return line.rect;
}

void paint_progress_bar(Painter& painter, Rect rect, float fraction, Rgba8 colour) {
    const float themed = theme::theme_size(theme::Size::Radius);
    const float quarter = rect.height() * 0.25f;
    // A bar 12 high has a quarter of 3, so a themed radius of 5 becomes 3.
    const float radius = std::isnan(quarter) ? themed : std::floor(std::min(themed, quarter));
    const float f = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
    if (paint_styled_progress_bar(painter, rect, 0, f, colour, false)) return;
    const auto& pal = theme::active_palette();
    const float b = theme::theme_size(theme::Size::Border);
    painter.rect(rect, Radii::all(radius_byte(radius)), pal[theme::Role::MeterTrack]);
    const Rect inner{{rect.min.x + b, rect.min.y + b}, {rect.max.x - b, rect.max.y - b}};
    // Rounded down to whole points: half of an inner width of 99 fills 49, and less than one point
    // draws no fill.
    const float filled = std::floor(f * inner.width());
    if (filled > 0) {
        painter.rect({inner.min, {inner.min.x + filled, inner.max.y}},
                     Radii::all(radius_byte(std::max(radius - b, 0.0f))), colour);
    }
    painter.rect_stroke(rect, Radii::all(radius_byte(radius)), Stroke{b, pal[theme::Role::MeterEdge]});
}

}  // namespace kzo::window

#include "app/window/dialogs/setup/helpers_page.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "app/core/view/setup.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/banner_head.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using namespace std::chrono_literals;
using tools::ToolKind;
using TR = theme::Role;

constexpr std::uint8_t kRuntimeUnknown = 2;

struct HelperRow {
    std::string_view icon, title, description, install;
};

HelperRow row_of(ToolKind kind) {
    switch (kind) {
        case ToolKind::YtDlp:
            return {"helper-video", "yt-dlp: finds the video",
                    "Reads a page and lists every quality the site offers, up to 4K, from YouTube, Vimeo and "
                    "over "
                    "a thousand other sites.",
                    "Install yt-dlp"};
        case ToolKind::Ffmpeg:
            return {"helper-merge", "ffmpeg: joins picture and sound",
                    "Sites send their best quality as separate video and audio. ffmpeg puts them together "
                    "into one "
                    "file that plays anywhere.",
                    "Install ffmpeg"};
        default:
            break;
    }
    return {
        "helper-script", "Node.js: unlocks YouTube's qualities",
        "YouTube makes yt-dlp run a piece of JavaScript before it lists its videos, and this computer has "
        "nothing to run it with. Node.js does.",
        "Install Node.js"};
}

bool present(const HelpersStepState& s, ToolKind kind) {
    if (kind == ToolKind::YtDlp) return s.has_ytdlp;
    if (kind == ToolKind::Ffmpeg) return s.has_ffmpeg;
    return kind == ToolKind::JsRuntime && s.has_own_node;
}

void start_probe(HelpersStepState& state, WindowModel& door, std::uint8_t tag) {
    if (!state.tools_folder) return;
    auto [sender, receiver] = platform::make_channel<app::HelperPresence>();
    // A thread that cannot start drops the sender with its job: the page sees a probe that ended.
    door.setup().probe_setup_helpers(*state.probes, std::move(sender), *state.tools_folder, tag);
    state.probe = std::move(receiver);
}

void take_probe_answer(HelpersStepState& state, Context& ctx) {
    if (!state.probe) return;
    auto [status, answer] = state.probe->recv_for(0ms);
    if (status == platform::RecvStatus::Timeout) {
        ctx.request_repaint_after(50ms);
        return;
    }
    state.probe.reset();
    // Only the first probe settles the runtime question; a repeat keeps what is known.
    if (answer) take_presence(state, *answer, answer->tag == kRuntimeUnknown);
}

void runtime_check(HelpersStepState& state, WindowModel& door) {
    if (state.runtime_check_wanted && !state.runtime_check.slot) {
        state.runtime_check.slot = std::make_shared<RuntimeCheckSlot>(door.repaint());
        state.runtime_check.wanted = true;
        door.setup().look_for_js_runtime(state.tools_folder, state.runtime_check.slot);
    }
    if (const auto found = take_job_result(state.runtime_check)) {
        state.runtime_check_wanted = false;
        if (state.jobs.empty()) state.needs_runtime = !found->has_value();
    }
}

void finished_installs(HelpersStepState& state, WindowModel& door) {
    std::vector<HelperJob> running;
    bool any = false;
    for (HelperJob& job : state.jobs) {
        std::optional<std::expected<void, app::InstallFailure>> result =
            job.slot ? job.slot->get() : std::nullopt;
        if (!result) {
            running.push_back(std::move(job));
            continue;
        }
        any = true;
        if (*result) {
            state.installed_here = true;
        } else {
            state.failure = SetupInstallFailure{std::move(result->error()), job.kind};
        }
    }
    state.jobs = std::move(running);
    if (any) start_probe(state, door, state.needs_runtime ? 1 : 0);
}

// The column of a row: "Installed", the install's progress, or its button; true when the button was pressed.
bool row_column(HelpersStepState& state, Ui& ui, Painter& p, ToolKind kind, float left, float right, float r,
                std::size_t i) {
    if (present(state, kind)) {
        const std::string_view text = i18n::translate("Installed");
        const Rect at = paint_ok_line(ui, p, right, r + 17, text, theme::theme_colour(TR::Success));
        readable_label_indexed(ui, at, {"helpers-there", "", i}, text);
        return false;
    }
    if (helper_job_running(state.jobs, kind)) {
        const std::optional<int> percent = app::helper_job_percent(state.tools_folder, kind);
        const float f = percent ? static_cast<float>(*percent) / 100 : 0;
        paint_progress_bar(p, mirror(Rect{{left, r + 8}, {right, r + 16}}), f,
                           theme::theme_colour(TR::Accent));
        std::string text = !percent          ? std::string(i18n::translate("Starting..."))
                           : *percent >= 100 ? std::string(i18n::translate("Checking..."))
                                             : std::to_string(*percent) + "%";
        const FittedLabel l =
            paint_fitted_text(ui, right, r + 34, text, theme::theme_colour(TR::TextMuted), left);
        readable_label_indexed(ui, Rect{{left, r + 22}, {right, r + 38}}, {"helpers-progress", "", i}, text);
        (void)l;
        return false;
    }
    if (!helper_needs_install(state, kind)) return false;
    return access_key_button(ui, Rect{{left, r + 2}, {right, r + 27}}, row_of(kind).install,
                             ButtonKind::Normal, false, false, 0)
        .clicked();
}

// The rows from `r`; the helpers whose button was pressed, and the top of what follows.
float paint_rows(HelpersStepState& state, Ui& ui, Painter& p, float x, float r,
                 std::vector<ToolKind>& pressed) {
    Context& ctx = ui.ctx();
    const std::vector<ToolKind> kinds = setup_helper_kinds(state.needs_runtime);
    float column = 0;
    for (ToolKind k : kinds)
        column = std::max(column, std::min(200.0f, caption_button_width(ctx, row_of(k).install, 110)));
    const float right = x + 502, left = right - column;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const HelperRow row = row_of(kinds[i]);
        if (const auto icon = outline_icon_of_name(row.icon))
            paint_outline_icon(ui, p, *icon, mirror(Rect::from_size({x + 22, r + 2}, {32, 32})), true);
        const std::string_view title = i18n::translate(row.title);
        const auto block = layout_text(ctx, ui_font_bold(), title, theme::theme_colour(TR::Text));
        const float tl = mirror_axis() ? mirror_x(x + 68) - block->rect.width() : x + 68;
        paint_text_block(ctx, p, tl, r + 11, block, theme::theme_colour(TR::Text));
        readable_label_indexed(ui, {{x + 68, r - 1}, {x + 68 + block->rect.width(), r + 15}},
                               {"helpers-name", "", i}, title);
        const std::string_view what = i18n::translate(row.description);
        const auto d = static_cast<float>(
            wrapped_text(ui, x + 68, r + 29, what, theme::theme_colour(TR::TextMuted), left - 12, 14));
        readable_label_indexed(ui, {{x + 68, r + 17}, {left - 12, r + 33 + (d - 1) * 14}},
                               {"helpers-what", "", i}, what);
        if (row_column(state, ui, p, kinds[i], left, right, r, i)) pressed.push_back(kinds[i]);
        r += std::max(72.0f, 51 + (d - 1) * 14);
    }
    return r;
}

constexpr std::string_view kAllCaption = "Yes, download them (recommended)";

// The promise under the rows; the top of the button row after its separator.
float paint_promise(const HelpersStepState& state, Ui& ui, Painter& p, float x, float r) {
    Context& ctx = ui.ctx();
    if (const auto icon = outline_icon_of_name("helper-checked"))
        paint_outline_icon(ui, p, *icon, mirror(Rect::from_size({x + 22, r + 2}, {32, 32})), true);
    const std::string_view title = i18n::translate("Free, official and checked");
    const auto block = layout_text(ctx, ui_font_bold(), title, theme::theme_colour(TR::Text));
    const float tl = mirror_axis() ? mirror_x(x + 68) - block->rect.width() : x + 68;
    paint_text_block(ctx, p, tl, r + 11, block, theme::theme_colour(TR::Text));
    readable_label(ui, {{x + 68, r - 1}, {x + 68 + block->rect.width(), r + 15}}, {"helpers-name", "promise"},
                   title);
    const std::string_view text = i18n::translate(
        state.needs_runtime ? "All three are open source. KZO gets them from their official releases with "
                              "its own downloader and "
                              "checks each file's signature before it runs. About 140 MB, once."
                            : "Both are open source. KZO gets them from their official releases with its own "
                              "downloader and checks "
                              "each file's signature before it runs. About 100 MB, once.");
    const auto lines = static_cast<float>(readable_wrapped_text(ui, p, x + 68, r + 29, text,
                                                                theme::theme_colour(TR::TextMuted), x + 502,
                                                                14, {"helpers-what", "promise"}, false));
    const float h = std::max(72.0f, 29 + 22 + (lines - 1) * 14);
    etched_separator(p, x + 16, r + h - 8, 488);
    return r + h + 4;
}

// The status line and, after a failure, its advice; the height the page needs.
float paint_status(const HelpersStepState& state, Ui& ui, Painter& p, float x, float s, float right,
                   bool waiting) {
    std::string text;
    Rgba8 colour = theme::theme_colour(TR::TextMuted);
    float text_x = x + 18;
    // Worded as it is drawn, so a change of language shows at once.
    const std::optional<app::Problem> failure =
        state.failure ? std::optional(app::install_failure_problem(state.failure->failure)) : std::nullopt;
    if (failure) {
        text = i18n::format_named(
            i18n::translate("{name} could not be downloaded: {error}"),
            {{"name", app::helper_display_name(state.failure->kind)}, {"error", failure->problem}});
        colour = theme::theme_colour(TR::Error);
        paint_status_mark(ui, p, x + 18, s + 1, StatusMark::Fail);
        text_x += 20;
    } else if (waiting && std::ranges::any_of(setup_helper_kinds(state.needs_runtime), [&](ToolKind k) {
                   return helper_job_running(state.jobs, k);
               })) {
        text = i18n::translate("They keep downloading if you close this window.");
    } else if (waiting || !state.installed_here) {
        text = i18n::translate("Not now? Get them later from Tasks → Download video from a page.");
    } else {
        text = i18n::translate("All set: on a page with a video, use Tasks → Download video from a page.");
        colour = theme::theme_colour(TR::Success);
    }
    const auto t = static_cast<float>(readable_wrapped_text(
        ui, p, text_x, s + 13, text, colour, right, 16, {"helpers", "status"}, state.failure.has_value()));
    float need = s + 30 + (t - 1) * 16;
    if (!failure) return need;
    const std::string advice =
        failure->advice
            ? *failure->advice
            : std::string(i18n::translate(
                  "Check your connection, then try again, or get them later from the video window."));
    const auto a = static_cast<float>(readable_wrapped_text(ui, p, x + 18, s + 13 + (t - 1) * 16 + 18, advice,
                                                            theme::theme_colour(TR::TextMuted), x + 502, 16,
                                                            {"helpers", "advice"}, false));
    return need + (a - 1) * 16 + 18;
}

void start_installs(HelpersStepState& state, WindowModel& door, const std::vector<ToolKind>& kinds) {
    if (!state.tools_folder) return;
    for (ToolKind kind : kinds) {
        auto slot = std::make_shared<SetupInstallSlot>(door.repaint());
        if (!door.setup().install_setup_helper(kind, slot)) continue;
        std::erase_if(state.jobs, [kind](const HelperJob& j) { return j.kind == kind; });
        state.jobs.push_back({kind, std::move(slot)});
        if (state.failure && state.failure->kind == kind) state.failure.reset();
    }
}

}  // namespace

HelpersStepState new_helpers_step(WindowModel& door, const std::optional<std::filesystem::path>& tools) {
    HelpersStepState state;
    state.tools_folder = tools;
    if (!tools) return state;
    start_probe(state, door, kRuntimeUnknown);
    auto [status, answer] = state.probe->recv_for(100ms);
    if (status == platform::RecvStatus::Timeout) return state;
    state.probe.reset();
    if (answer) take_presence(state, *answer, true);
    return state;
}

void take_presence(HelpersStepState& state, const app::HelperPresence& answer, bool settle_runtime) {
    state.has_ytdlp = answer.ytdlp;
    state.has_ffmpeg = answer.ffmpeg;
    state.has_own_node = answer.own_node;
    if (!settle_runtime) return;
    state.needs_runtime = (answer.tag & 1) != 0;
    state.runtime_check_wanted = answer.tag == kRuntimeUnknown;
}

float helpers_page(HelpersStepState& state, Ui& ui, WindowModel& door, float x, float top) {
    Context& ctx = ui.ctx();
    take_probe_answer(state, ctx);
    runtime_check(state, door);
    finished_installs(state, door);
    // A probe asked again just now is polled from the next frame on: that frame must come without input.
    if (state.probe) ctx.request_repaint_after(50ms);
    const std::vector<ToolKind> kinds = setup_helper_kinds(state.needs_runtime);
    const bool running =
        std::ranges::any_of(kinds, [&](ToolKind k) { return helper_job_running(state.jobs, k); });
    if (running) ctx.request_repaint_after(150ms);
    Painter p = ui.painter();
    std::vector<ToolKind> pressed;
    const float r = paint_rows(state, ui, p, x, top + 12, pressed);
    const float s = paint_promise(state, ui, p, x, r);
    std::vector<ToolKind> offered;
    for (ToolKind k : kinds)
        if (helper_needs_install(state, k)) offered.push_back(k);
    float status_right = x + 502;
    if (offered.size() >= 2) {
        const std::array<std::pair<std::string_view, float>, 1> row{{{kAllCaption, 212}}};
        const ButtonSlot slot = right_aligned_button_row(ui, row, x + 502, 8, 300)[0];
        status_right = slot.left - 12;
        if (access_key_button(ui, Rect::from_size({slot.left, s}, {slot.width, 25}), kAllCaption,
                              ButtonKind::Accent, false, false, 0)
                .clicked())
            pressed = offered;
    }
    const float need = paint_status(state, ui, p, x, s, status_right, running || !offered.empty());
    start_installs(state, door, pressed);
    return need - top;
}

}  // namespace kzo::window

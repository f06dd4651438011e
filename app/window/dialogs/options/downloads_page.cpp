#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/translate.hpp"
#include "model/regional.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

Rgba8 colour(TR role) {
    return theme::theme_colour(role);
}

// A button right-aligned at x 392, as wide as its caption needs up to 160.
Rect edit_button(Ui& ui, Vec2 o, float top, std::string_view caption) {
    const float w = button_width(ui.ctx(), caption, 73, 160);
    return Rect{{o.x + 392 - w, o.y + top}, {o.x + 392, o.y + top + 21}};
}

void progress_row(Ui& ui, OptionsState& s, Vec2 o) {
    const model::Settings& e = s.open.edited;
    const Rect b = edit_button(ui, o, 89, i18n::translate("Edit..."));
    const std::string label(i18n::translate("Customize \"Download progress\" dialog"));
    (void)paint_fitted_text(ui, b.min.x - 13 - 1, o.y + 104, label, colour(TR::Text), o.x + 21);
    if (push_button(ui, b, i18n::translate("Edit..."), ButtonKind::Normal, false).clicked()) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Progress;
        r.text = std::string(e.show_progress ? "1" : "0") + (e.show_progress_minimized ? "1" : "0");
        s.request = r;
    }
}

struct CheckRow {
    float x, y;  // its fixed place
    bool& value;
    std::string_view caption;
    bool enabled = true;
};

// Check boxes at their fixed places, down to `bottom`: a caption that does not fit goes on over a second line
// while the section has room for it, the rows coming closer (no nearer than 2 points); past that room the
// caption is shortened.
template <std::size_t N>
std::array<Response, N> section_checks(Ui& ui, std::array<CheckRow, N> rows, float bottom) {
    constexpr float kNearest = 2;
    std::array<int, N> lines{};
    for (std::size_t i = 0; i < N; ++i) lines[i] = check_caption_lines(ui, rows[i].x, rows[i].caption);
    float closer = 0;
    for (;;) {
        float extra = 0, narrowest = bottom;
        for (std::size_t i = 0; i < N; ++i) extra += kCaptionLine * static_cast<float>(lines[i] - 1);
        for (std::size_t i = 0; i + 1 < N; ++i)
            narrowest = std::min(narrowest, rows[i + 1].y - rows[i].y - 13);
        closer =
            N > 1 ? std::max(extra - (bottom - rows[N - 1].y - 13), 0.0f) / static_cast<float>(N - 1) : 0;
        if (closer <= narrowest - kNearest || extra == 0) break;
        // No room for every second line: the lowest two-line caption is shortened instead.
        for (std::size_t i = N; i-- > 0;)
            if (lines[i] == 2) {
                lines[i] = 1;
                break;
            }
    }
    std::array<Response, N> out;
    float lower = 0;
    for (std::size_t i = 0; i < N; ++i) {
        const CheckRow& r = rows[i];
        const float y = std::round(r.y + lower - closer * static_cast<float>(i));
        out[i] = lines[i] == 2 ? wrapping_check_box(ui, r.x, y, r.value, r.caption, r.enabled).response
                               : check_box(ui, r.x, y, r.value, r.caption, r.enabled);
        lower += kCaptionLine * static_cast<float>(lines[i] - 1);
    }
    return out;
}

void window_checks(Ui& ui, OptionsState& s, Vec2 o) {
    model::Settings& e = s.open.edited;
    const auto boxes =
        section_checks<4>(ui,
                          {{{o.x + 24, o.y + 120, e.show_start_dialog, "Show start download dialog"},
                            {o.x + 50, o.y + 141, e.only_add_to_queue,
                             "Do not start downloading, only add files to the queue", !e.show_start_dialog},
                            {o.x + 24, o.y + 160, e.show_complete, "Show download complete dialog"},
                            {o.x + 24, o.y + 179, e.hold_popups,
                             "Don't show pop-ups while a full-screen app or presentation is running"}}},
                          o.y + 198);
    boxes[3].hover_text(i18n::translate(
        "\"Download complete\" and the other windows KZO opens by itself wait while a full-screen game, app "
        "or "
        "video, a presentation or the locked screen is on, and show when you're back. The windows you open "
        "yourself, and links from your browser, always show"));
}

// The snooze line with its "Resume now" link, or the note when nothing is snoozed.
void snooze_row(Ui& ui, OptionsState& s, Vec2 o, const model::Regional& regional) {
    Context& ctx = ui.ctx();
    const auto line = app::snooze_line(s.snooze, model::effective_regional(regional).clock24);
    if (!line) {
        (void)caption_at(ui, o.x + 31, o.y + 210,
                         i18n::translate("Note: These settings don't relate to queue processing"),
                         colour(TR::Text));
        return;
    }
    const std::string resume(i18n::translate("Resume now"));
    const float tail = 6 + 16 + 5 + text_width(ctx, ui_font(), resume);
    const Rect shown =
        show_fitted_label(ui, o.x + 31, o.y + 210, *line, colour(TR::Text), o.x + 402 - tail, "snooze-line");
    Painter p = ui.painter();
    const float end = mirror_axis() ? mirror_x(shown.min.x) : shown.max.x;
    paint_status_mark(ui, p, end + 6, o.y + 198, StatusMark::Warn);
    if (link_label(ui, p, end + 6 + 16 + 5, o.y + 210, "Resume now", "snooze-resume")) s.resume_snooze = true;
}

void queue_checks(Ui& ui, OptionsState& s, Vec2 o) {
    model::Settings& e = s.open.edited;
    Painter p = ui.painter();
    etched_separator(p, o.x + 21, o.y + 217, 381);
    (void)section_checks<4>(
        ui,
        {{{o.x + 24, o.y + 231, e.start_immediately,
           "Start downloading immediately while displaying \"Download File Info\" dialog"},
          {o.x + 24, o.y + 251, e.queue_panel_later,
           "Show queue selection panel on pressing \"Download Later\" button"},
          {o.x + 24, o.y + 271, e.queue_panel_batch,
           "Show queue selection panel on closing batch download dialogs"},
          {o.x + 24, o.y + 291, e.ignore_mtime,
           "Ignore file modification time changes when resuming a download"}}},
        o.y + 312);
    etched_separator(p, o.x + 21, o.y + 314, 381);
    (void)caption_at(ui, o.x + 21, o.y + 334, i18n::translate("If a duplicate download link is added:"),
                     colour(TR::Text));
    std::array<std::string_view, app::kDuplicateChoices.size()> shown{};
    std::array<std::string, app::kDuplicateChoices.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = i18n::translate(app::kDuplicateChoices[i]);
        shown[i] = texts[i];
    }
    const std::size_t current = std::min<std::size_t>(e.duplicate_action, shown.size() - 1);
    const menu::ComboResult r = menu::combo_box(ui, Rect{{o.x + 21, o.y + 340}, {o.x + 401, o.y + 361}},
                                                shown, {}, current, true, "opt-duplicate");
    if (r.changed) e.duplicate_action = static_cast<std::uint8_t>(r.index);
}

// "User-Agent for manually added downloads:", its "Automatic" switch and the box under them.
void agent_rows(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    etched_separator(p, o.x + 21, o.y + 367, 381);
    const std::string automatic(i18n::translate("Automatic"));
    const float check_x = 402 - (text_width(ctx, ui_font(), automatic) + 18);
    (void)caption_before(ui, o.x + 21, o.y + 388, i18n::translate("User-Agent for manually added downloads:"),
                         colour(TR::Text), o.x + check_x - 6, o.x + 21, "opt-user-agent");
    const auto found = net::looked_up_browser_identity();
    const std::string agent = net::default_user_agent();
    const std::string hover = app::agent_state_line(found) + "\n" + agent;
    bool on = s.open.automatic_agent;
    const Response tick = check_box(ui, o.x + check_x, o.y + 378, on, "Automatic");
    tick.hover_text(hover);
    if (on != s.open.automatic_agent) app::set_automatic_agent(s.open, on, agent);
    const Rect box{{o.x + 21, o.y + 398}, {o.x + 402, o.y + 421}};
    if (s.open.automatic_agent)
        readonly_field(ui, box, agent, "opt-user-agent").hover_text(hover);
    else
        (void)framed_text_box(ui, mirror(box), s.open.edited.user_agent, true, false,
                              BoxReading::LeftToRight);
}

void virus_row(Ui& ui, Vec2 o) {
    Painter p = ui.painter();
    etched_separator(p, o.x + 21, o.y + 426, 381);
    const Rect b = edit_button(ui, o, 436, i18n::translate("Edit..."));
    (void)paint_fitted_text(ui, b.min.x - 17 - 1, o.y + 451, i18n::translate("Virus checking settings"),
                            colour(TR::TextDisabled), o.x + 21);
    (void)push_button(ui, b, i18n::translate("Edit..."), ButtonKind::Disabled, false);
}

}  // namespace

void downloads_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    page_header(ui, o, OutlineIcon::PageDownloads, "Default download settings",
                398 - text_width(ctx, ui_font_bold(), "Default download settings"), 58, 398);
    progress_row(ui, s, o);
    window_checks(ui, s, o);
    snooze_row(ui, s, o, door.settings()->regional);
    queue_checks(ui, s, o);
    agent_rows(ui, s, o);
    virus_row(ui, o);
}

}  // namespace kzo::window

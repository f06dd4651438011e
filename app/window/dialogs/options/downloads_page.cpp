#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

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
#include "ui/kit/line_layout.hpp"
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
    const Rect b = edit_button(ui, o, 85, i18n::translate("Edit..."));
    const std::string label(i18n::translate("Customize \"Download progress\" dialog"));
    (void)paint_fitted_text(ui, b.min.x - 13 - 1, o.y + 100, label, colour(TR::Text), o.x + 21);
    if (push_button(ui, b, i18n::translate("Edit..."), ButtonKind::Normal, false).clicked()) {
        OptionsSubwindow r;
        r.kind = OptionsSubwindow::Kind::Progress;
        r.text = std::string(e.show_progress ? "1" : "0") + (e.show_progress_minimized ? "1" : "0");
        s.request = r;
    }
}

struct CheckRow {
    float x;
    bool& value;
    std::string_view caption;
    bool enabled = true;
    float right = 0;  // where the caption's room ends (less the toolkit's 5-point margin)
};

// The page flows down from its first check box: each group is as tall as its captions' lines, the rows of
// both groups equally near, as near as the last row (virus checking) needs to end inside the panel.
constexpr float kChecksTop = 114;
constexpr float kLowestEnd = 466;
constexpr float kWidestGap = 7, kNearestGap = 2;
// What the margins above and below the note can give when even the nearest gap is too wide.
constexpr float kMarginsGive = 8;
// Below the first group, besides the second group's rows: the note, the second group's margins and the
// rows from the duplicate choice to virus checking.
constexpr float kRestHeight = 21 + 9 + 6 + 47 + 53 + 29;
constexpr std::size_t kGroupRows = 4;

using CheckGroup = std::array<CheckRow, kGroupRows>;
using GroupLines = std::array<int, kGroupRows>;

struct ChecksPlan {
    GroupLines window, queue;
    std::vector<std::string> note;  // the note's lines between the two groups
    float gap = kWidestGap;
    float tight = 0;  // taken from the note's margins, half above and half below
};

constexpr std::string_view kNote = "Note: These settings don't relate to queue processing";
constexpr float kNoteX = 31, kNoteRight = 402;
constexpr std::string_view kAgentCaption = "User-Agent for manually added downloads:";

// The "Automatic" tick's x, its caption ending at 402.
float automatic_x(Context& ctx) {
    return 402 - (text_width(ctx, ui_font(), i18n::translate("Automatic")) + 18);
}

// The captions end where the page's separators end, inside the panel.
constexpr float kChecksRight = 402 + 5;

CheckGroup with_right(CheckGroup rows, Vec2 o) {
    for (CheckRow& r : rows) r.right = o.x + kChecksRight;
    return rows;
}

CheckGroup window_rows(model::Settings& e, Vec2 o) {
    return with_right({{{o.x + 24, e.show_start_dialog, "Show start download dialog"},
                        {o.x + 50, e.only_add_to_queue,
                         "Do not start downloading, only add files to the queue", !e.show_start_dialog},
                        {o.x + 24, e.show_complete, "Show download complete dialog"},
                        {o.x + 24, e.hold_popups,
                         "Don't show pop-ups while a full-screen app or presentation is running"}}},
                      o);
}

CheckGroup queue_rows(model::Settings& e, Vec2 o) {
    return with_right(
        {{{o.x + 24, e.start_immediately,
           "Start downloading immediately while displaying \"Download File Info\" dialog"},
          {o.x + 24, e.queue_panel_later, "Show queue selection panel on pressing \"Download Later\" button"},
          {o.x + 24, e.queue_panel_batch, "Show queue selection panel on closing batch download dialogs"},
          {o.x + 24, e.ignore_mtime, "Ignore file modification time changes when resuming a download"}}},
        o);
}

// Each caption's lines and the rows' gap; when even the nearest gap leaves too little room the note's
// margins give some, and past that the lowest two-line caption is shortened instead, until the rest fits.
ChecksPlan plan_checks(Ui& ui, const CheckGroup& window, const CheckGroup& queue) {
    ChecksPlan plan;
    plan.note = layout_lines(ui.ctx(), i18n::translate(kNote), ui_font(), kNoteRight - kNoteX);
    if (plan.note.empty()) plan.note.emplace_back();
    for (std::size_t i = 0; i < kGroupRows; ++i) {
        plan.window[i] = check_caption_lines(ui, window[i].x, window[i].caption, window[i].right);
        plan.queue[i] = check_caption_lines(ui, queue[i].x, queue[i].caption, queue[i].right);
    }
    constexpr float kGaps = 2 * (kGroupRows - 1);
    for (;;) {
        int lines = static_cast<int>(plan.note.size()) - 1;
        for (std::size_t i = 0; i < kGroupRows; ++i) lines += plan.window[i] + plan.queue[i];
        const float room = kLowestEnd - kChecksTop - kRestHeight - caption_line() * static_cast<float>(lines);
        plan.tight = std::clamp(kNearestGap * kGaps - room, 0.0f, kMarginsGive);
        plan.gap = std::min((room + plan.tight) / kGaps, kWidestGap);
        if (plan.gap >= kNearestGap) return plan;
        bool shortened = false;
        for (GroupLines* group : {&plan.queue, &plan.window})
            for (std::size_t i = kGroupRows; i-- > 0 && !shortened;)
                if ((*group)[i] == 2) {
                    (*group)[i] = 1;
                    shortened = true;
                }
        if (!shortened) return plan;
    }
}

// The group's check boxes from y down; y ends where its last caption ends.
std::array<Response, kGroupRows> place_checks(Ui& ui, const CheckGroup& rows, const GroupLines& lines,
                                              float gap, float& y) {
    std::array<Response, kGroupRows> out;
    for (std::size_t i = 0; i < kGroupRows; ++i) {
        const CheckRow& r = rows[i];
        const float at = std::round(y);
        out[i] = lines[i] == 2
                     ? wrapping_check_box(ui, r.x, at, r.value, r.caption, r.enabled, r.right).response
                     : check_box(ui, r.x, at, r.value, r.caption, r.enabled, r.right);
        y += caption_line() * static_cast<float>(lines[i]) + (i + 1 < kGroupRows ? gap : 0);
    }
    return out;
}

// The snooze line with its "Resume now" link, or the note when nothing is snoozed, below the first group's
// end; gives the separator's place under it.
float snooze_row(Ui& ui, OptionsState& s, Vec2 o, float end, const ChecksPlan& plan,
                 const model::Regional& regional) {
    Context& ctx = ui.ctx();
    const float y = std::round(end + 15 - plan.tight / 2), separator = std::round(end + 21 - plan.tight / 2);
    const auto line = app::snooze_line(s.snooze, model::effective_regional(regional).clock24);
    if (!line) {
        for (std::size_t i = 0; i < plan.note.size(); ++i)
            (void)caption_at(ui, o.x + kNoteX, y + caption_line() * static_cast<float>(i), plan.note[i],
                             colour(TR::Text));
        return separator + caption_line() * static_cast<float>(plan.note.size() - 1);
    }
    const std::string resume(i18n::translate("Resume now"));
    const float tail = 6 + 16 + 5 + text_width(ctx, ui_font(), resume);
    const Rect shown =
        show_fitted_label(ui, o.x + 31, y, *line, colour(TR::Text), o.x + 402 - tail, "snooze-line");
    Painter p = ui.painter();
    const float right = mirror_axis() ? mirror_x(shown.min.x) : shown.max.x;
    paint_status_mark(ui, p, right + 6, y - 12, StatusMark::Warn);
    if (link_label(ui, p, right + 6 + 16 + 5, y, "Resume now", "snooze-resume")) s.resume_snooze = true;
    return separator;
}

// The second group under the separator at top and the duplicate choice; gives the next separator's place.
float queue_checks(Ui& ui, OptionsState& s, Vec2 o, const ChecksPlan& plan, float top) {
    model::Settings& e = s.open.edited;
    Painter p = ui.painter();
    etched_separator(p, o.x + 21, top, 381);
    float y = top + 9 - std::round(plan.tight / 2);
    (void)place_checks(ui, queue_rows(e, o), plan.queue, plan.gap, y);
    const float sep = std::round(y) + 6;
    etched_separator(p, o.x + 21, sep, 381);
    (void)caption_at(ui, o.x + 21, sep + 16, i18n::translate("If a duplicate download link is added:"),
                     colour(TR::Text));
    std::array<std::string_view, app::kDuplicateChoices.size()> shown{};
    std::array<std::string, app::kDuplicateChoices.size()> texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = i18n::translate(app::kDuplicateChoices[i]);
        shown[i] = texts[i];
    }
    const std::size_t current = std::min<std::size_t>(e.duplicate_action, shown.size() - 1);
    const menu::ComboResult r = menu::combo_box(ui, Rect{{o.x + 21, sep + 22}, {o.x + 401, sep + 43}}, shown,
                                                {}, current, true, "opt-duplicate");
    if (r.changed) e.duplicate_action = static_cast<std::uint8_t>(r.index);
    return sep + 47;
}

// "User-Agent for manually added downloads:", its "Automatic" switch and the box under them.
float agent_rows(Ui& ui, OptionsState& s, Vec2 o, float top) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    etched_separator(p, o.x + 21, top, 381);
    const float check_x = automatic_x(ctx);
    const std::string_view caption = i18n::translate(kAgentCaption);
    // A caption too long for the room before the tick has the whole line, and the tick goes beside the box.
    const bool beside_box = 21 + text_width(ctx, ui_font(), caption) > check_x - 11;
    (void)caption_before(ui, o.x + 21, top + 18, caption, colour(TR::Text),
                         o.x + (beside_box ? 408 : check_x - 6), o.x + 21, "opt-user-agent");
    const auto found = net::looked_up_browser_identity();
    const std::string agent = net::default_user_agent();
    const std::string hover = app::agent_state_line(found) + "\n" + agent;
    bool on = s.open.automatic_agent;
    const Response tick = check_box(ui, o.x + check_x, top + (beside_box ? 32 : 8), on, "Automatic");
    tick.hover_text(hover);
    if (on != s.open.automatic_agent) app::set_automatic_agent(s.open, on, agent);
    const Rect box{{o.x + 21, top + 27}, {o.x + (beside_box ? check_x - 6 : 402), top + 50}};
    if (s.open.automatic_agent)
        readonly_field(ui, box, agent, "opt-user-agent").hover_text(hover);
    else
        (void)framed_text_box(ui, mirror(box), s.open.edited.user_agent, true, false,
                              BoxReading::LeftToRight);
    return top + 53;
}

void virus_row(Ui& ui, Vec2 o, float top) {
    Painter p = ui.painter();
    etched_separator(p, o.x + 21, top, 381);
    const Rect b = edit_button(ui, o, top - o.y + 8, i18n::translate("Edit..."));
    (void)paint_fitted_text(ui, b.min.x - 17 - 1, top + 23, i18n::translate("Virus checking settings"),
                            colour(TR::TextDisabled), o.x + 21);
    (void)push_button(ui, b, i18n::translate("Edit..."), ButtonKind::Disabled, false);
}

}  // namespace

void downloads_page(Ui& ui, OptionsState& s, Vec2 o, WindowModel& door) {
    Context& ctx = ui.ctx();
    page_header(ui, o, OutlineIcon::PageDownloads, "Default download settings",
                398 - text_width(ctx, ui_font_bold(), "Default download settings"), 58, 398);
    progress_row(ui, s, o);
    model::Settings& e = s.open.edited;
    const CheckGroup window = window_rows(e, o);
    const ChecksPlan plan = plan_checks(ui, window, queue_rows(e, o));
    float y = o.y + kChecksTop;
    const auto boxes = place_checks(ui, window, plan.window, plan.gap, y);
    boxes[3].hover_text(i18n::translate(
        "\"Download complete\" and the other windows KZO opens by itself wait while a full-screen game, app "
        "or "
        "video, a presentation or the locked screen is on, and show when you're back. The windows you open "
        "yourself, and links from your browser, always show"));
    y = snooze_row(ui, s, o, y, plan, door.settings()->regional);
    y = queue_checks(ui, s, o, plan, y);
    virus_row(ui, o, agent_rows(ui, s, o, y));
}

}  // namespace kzo::window

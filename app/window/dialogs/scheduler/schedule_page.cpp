/*
 * Draws the Schedule tab every frame and writes each change straight into the shown queue's form.
 * `schedule_page` lays the rows from top to bottom at fixed offsets from the page origin `o` and
 * leaves the start, wake and finishing blocks to `start_rows`, `wake_rows` and `done_rows`. One
 * call both draws a control and reads it, so order matters: a tick changed in an upper row already
 * decides what the rows below enable in that frame. Translated captions are measured first and
 * push the boxes beside them to the right, within limits. The form becomes a queue only in a
 * temporary copy, for the wake note.
 */
#include "app/window/dialogs/scheduler/schedule_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/clock.hpp"
#include "platform/runtime/log.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/button_face.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using app::WakeSupport;

constexpr std::string_view kLogTarget = "kzo_app::scheduler";
// Ties the file dialog that `done_rows` starts to the answer it collects in a later frame; both
// calls must use the same key.
constexpr std::string_view kOpenFileKey = "sched-open-file";

// Rounded up to a whole point, so a column placed after a caption never cuts into it: 100.2 gives
// 101.
float w(Context& ctx, std::string_view english) {
    return std::ceil(text_width(ctx, ui_font(), i18n::translate(english)));
}

// Index i here is index i of the form's `days`, so Sunday must stay first. The English names are
// also the translation keys.
constexpr std::array<std::string_view, 7> kDays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                "Thursday", "Friday", "Saturday"};

// The outline marks the place and the reason shows only on hover. The page number is part of the
// Id, so each queue's warning is a widget of its own.
void paint_warning(Ui& ui, Rect r, std::string_view key, std::size_t page, std::string_view text) {
    Painter p = ui.painter();
    paint_number_focus(p, mirror(r));
    const Response hover = ui.interact(mirror(r), Id::of(key).with(page), Sense::hover_only());
    hover_text_if(ui.ctx(), hover, true, i18n::translate(text));
}

// Seven boxes fill three columns downwards: Sunday to Tuesday, Wednesday to Friday, then Saturday
// alone. `d` shifts the whole grid right, and the boxes are enabled only for a daily start.
void weekdays(Ui& ui, app::ScheduleForm& f, Vec2 o, float d, bool enabled, std::size_t page,
              const model::Date& today) {
    constexpr std::array<float, 3> kColumns{310, 420, 531};
    constexpr std::array<float, 3> kRows{173, 189, 205};
    const bool daily = enabled && !f.once_set;
    for (std::size_t i = 0; i < 7; ++i) {
        // Thursday, i = 4, gets column 1 and row 1, so it stands at x 420 + d and y 189.
        const std::size_t col = i < 6 ? i / 3 : 2;
        const float x = o.x + kColumns[col] + d;
        // A caption may run as far as the next column's boxes; the last column has no neighbour
        // and so no limit.
        const std::optional<float> limit =
            col < 2 ? std::optional<float>(o.x + kColumns[col + 1] + d) : std::nullopt;
        bool ticked = f.days[i];
        (void)check_box(ui, x, o.y + kRows[i < 6 ? i % 3 : 0], ticked, kDays[i], daily, limit);
        f.days[i] = ticked;
    }
    // With the clock start off, neither a past date nor an empty week matters. The two warnings
    // below can share one key because one needs `once_set` and the other its opposite.
    if (!f.start_set) return;
    if (f.once_set && std::tie(f.once_date.year, f.once_date.month, f.once_date.day) <
                          std::tie(today.year, today.month, today.day))
        paint_warning(ui, Rect{{o.x + 228, o.y + 139}, {o.x + 627, o.y + 167}}, "start-warning", page,
                      "This date has passed: the queue will not start");
    // Looks at the ticks as they stand after the loop above, so the warning goes in the frame in
    // which a day is ticked.
    if (!f.once_set && std::ranges::none_of(f.days, [](bool b) { return b; }))
        paint_warning(ui, Rect{{o.x + 305 + d, o.y + 168}, {o.x + 627, o.y + 222}}, "start-warning", page,
                      "No day is ticked: the queue will not start");
}

void start_rows(Ui& ui, SchedulerWindowState& s, Vec2 o, const model::Regional& regional,
                const model::Date& today) {
    Context& ctx = ui.ctx();
    app::ScheduleForm& f = s.edit.forms[s.edit.shown_page];
    // The time box moves right with its caption: 100 points give 350, raised to 382, and 200
    // points give 450. The upper limit of 538 plus the box's 89 points ends at 627, the rows'
    // right edge.
    const float l1 = std::clamp(w(ctx, "Start download at") + 250, 382.0f, 538.0f);
    const float l2 = std::clamp(w(ctx, "Once at") + 257, 337.0f, 439.0f);
    // A long "Daily" caption pushes the weekday grid right, but only while Saturday's still fits.
    // With "Daily" 80 points wide and "Saturday" 60, the limits are 337 and 326, so d is 16;
    // Saturday's box then starts at 547 and leaves 80 points for the box and its caption. Short
    // captions give 0.
    const float d = std::max(
        0.0f,
        std::min(std::max(386 - w(ctx, "Saturday"), 310.0f), std::max(310.0f, w(ctx, "Daily") + 257)) - 310);
    (void)check_box(ui, o.x + 228, o.y + 114, f.start_set, "Start download at", true, o.x + l1);
    (void)time_picker(ui, Rect{{o.x + l1, o.y + 108}, {o.x + l1 + 89, o.y + 132}}, f.start_time, f.start_set,
                      "start-at", s.focus, regional);
    // Kept in the order once, daily, because the index that `radio_group_keys` returns is read
    // against it: 0 means once.
    std::array<Response, 2> when{};
    when[0] = radio_button(ui, o.x + 235, o.y + 144, f.once_set, "Once at", f.start_set, o.x + l2);
    if (when[0].clicked()) f.once_set = true;
    date_field(ui, o.x + l2, o.y + 141, f.once_date, f.start_set && f.once_set, s.focus, regional, today);
    when[1] = radio_button(ui, o.x + 235, o.y + 173, !f.once_set, "Daily", f.start_set, o.x + 310 + d);
    if (when[1].clicked()) f.once_set = false;
    if (const auto moved = radio_group_keys(ui, when)) f.once_set = *moved == 0;
    // Comes after the two choices and the arrow keys, so the days are enabled by the choice just
    // made.
    weekdays(ui, f, o, d, f.start_set, s.edit.shown_page, today);
}

// Covers the limits the user can't lift from this page. Other values give an empty text, which
// `wake_rows` takes as no note to draw.
std::string_view wake_limit_text(WakeSupport support) {
    switch (support) {
        case WakeSupport::NeedsAdmin:
            return "Only an administrator can allow this";
        case WakeSupport::MacAdmin:
            return "On macOS, only an administrator can schedule a wake";
        case WakeSupport::NoAlarm:
            return "This computer has no wake alarm that programs can set";
        default:
            return "";
    }
}

// The refusal in the interface language, as the page draws.
std::string wake_refusal_user_text(const platform::WakeRefusal& refusal) {
    const platform::WakeRefusalWords words = platform::wake_refusal_words(refusal);
    // Without a placeholder name the sentence is complete as translated; otherwise the value is
    // put in after translation, so a translator can place it anywhere in the sentence.
    if (words.place.empty()) return std::string(i18n::translate(words.text));
    return i18n::format_named(i18n::translate(words.text), {{words.place, words.value}});
}

// An empty `text` means no note and an empty `link` means no link. `link` holds the untranslated
// English, which `wake_rows` compares to choose the action; as a view it must point at text that
// outlives the note, such as a literal.
struct WakeNote {
    std::string text;
    TR colour = TR::Text;
    std::string_view link;
};

// Picks one note, and the first case that applies wins: what the computer can't do, then nothing
// while waking isn't asked for, then power settings, then a refusal, and last the wake time
// itself.
WakeNote wake_note(const SchedulerWindowState& s, WakeSupport support,
                   const std::optional<platform::WakeRefusal>& failure, const model::Regional& regional) {
    const app::SchedulerState& e = s.edit;
    const app::ScheduleForm& f = e.forms[e.shown_page];
    // Told even when the box is unticked, since it explains why the box is disabled. A missing
    // alarm gets no help link.
    if (app::wake_impossible(support))
        return {std::string(i18n::translate(wake_limit_text(support))), TR::Text,
                support == WakeSupport::NoAlarm ? "" : "How to allow it"};
    if (!f.wake || !f.start_set) return {};
    if (support == WakeSupport::NotOnBattery)
        return {std::string(i18n::translate("Windows allows wake timers only while plugged in")), TR::Text,
                "Change"};
    if (support == WakeSupport::BatteryOff)
        return {std::string(i18n::translate("On battery, Windows' power options don't allow wake timers")),
                TR::Warning, "Change"};
    if (support == WakeSupport::TimersOff)
        return {std::string(i18n::translate("Windows' power options don't allow wake timers")), TR::Warning,
                "Change"};
    // Must stand before the time is worked out, or the page would promise a wake that was refused.
    if (failure) return {wake_refusal_user_text(*failure), TR::Warning, ""};
    // The form goes into a copy, so the time follows edits not yet applied while the working queue
    // stays as it was.
    model::Queue copy = e.queues[e.shown_page];
    app::write_schedule_editor(f, copy);
    const auto now = app::local_now();
    if (!now) return {};
    // No value means the schedule has no coming start, for example when no start can be found from
    // `now`; the note is then left out.
    const auto start = app::next_queue_start(copy.schedule, *now);
    if (!start) return {};
    const app::LocalDateTime wake = app::wake_time_before(*start, *now);
    return {app::wake_time_text(regional, wake.date, wake.seconds), TR::Text, ""};
}

void wake_rows(Ui& ui, SchedulerWindowState& s, Vec2 o, const std::optional<platform::WakeRefusal>& failure,
               const model::Regional& regional, const std::function<void(std::string_view)>& open_help) {
    Context& ctx = ui.ctx();
    app::ScheduleForm& f = s.edit.forms[s.edit.shown_page];
    const WakeSupport support = app::wake_timer_support();
    const bool possible = !app::wake_impossible(support);
    // A local stands in for `f.wake`: where waking is impossible the box shows unticked, yet the
    // stored choice survives.
    bool shown = possible && f.wake;
    const Response box = check_box(ui, o.x + 228, o.y + 229, shown, "Wake the computer to run this queue",
                                   possible && f.start_set);
    // Written back only while the box is enabled, so switching the clock start off and on again
    // keeps the user's wake choice.
    if (possible && f.start_set) f.wake = shown;
    // Disabled boxes explain themselves too: first the missing start time, otherwise the limit of
    // the computer or the account.
    std::string_view hover =
        possible && f.start_set
            ? "The computer is woken a minute before the start time and kept awake while "
              "the queue runs. Kivo Download Manager has to be running (it can wait in the "
              "notification area)."
        : possible ? "Tick \"Start download at\" first: the computer is woken for the start time"
                   : wake_limit_text(support);
    hover_text_if(ctx, box, true, i18n::translate(hover));
    const WakeNote note = wake_note(s, support, failure, regional);
    if (note.text.empty()) return;
    // Note and link share the 383 points from 244 to 627. A link 52 points wide takes 60 with its
    // gap, leaving 323 for the note; a very long link leaves 0, never a negative width.
    const float link_w = note.link.empty() ? 0 : w(ctx, note.link) + 8;
    const float room = note.link.empty() ? 383 : std::max(0.0f, 383 - link_w);
    const Rect shown_note =
        label_with_hover(ui, o.x + 244, o.y + 257, note.text, theme::theme_colour(note.colour),
                         o.x + 244 + room, "sched-wake-note");
    if (note.link.empty()) return;
    Painter p = ui.painter();
    // The label's rect is in drawn coordinates. In a mirrored layout its left edge is where the
    // text ends, so that edge is turned back into layout coordinates before the gap of 8 is added.
    const bool clicked =
        link_label(ui, p, (mirror_axis() ? mirror_x(shown_note.min.x) : shown_note.max.x) + 8, o.y + 257,
                   note.link, "sched-wake-link");
    // Nothing opens in the test mode; this system has no power options page to open.
    if (!clicked || platform::offscreen_test_mode()) return;
    if (note.link == "Change")
        log::info(kLogTarget, "wake: the power options have no page here");
    else if (open_help)
        open_help("queues-and-scheduler.md#wake-the-computer-to-run-a-queue");
}

// The finishing block: retries, a file to open, and what to do with the modem, the program and the
// computer. Each dependent control is enabled by the tick in front of it.
void done_rows(Ui& ui, app::ScheduleForm& f, Vec2 o) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    // The count's box ends where the rows' right edge is; a caption longer than the room before it goes on
    // over a second line, the row rising to keep both above the separator.
    constexpr std::string_view kRetries = "Number of retries for each file if downloading failed :";
    const float box_left = o.x + 627 - 48;
    const int lines = check_caption_lines(ui, o.x + 229, kRetries, box_left);
    const float top = lines == 1 ? o.y + 307 : o.y + 300;
    (void)wrapping_check_box(ui, o.x + 229, top, f.retries_set, kRetries, true, box_left);
    // Centres the box of 23 points on the two caption lines: with a line step of 13 the block is
    // 26 high, so the box starts 1.5 points below `top`.
    const float box_top = lines == 1 ? o.y + 300 : top + (13 + caption_line() - 23) / 2;
    const Response retries = number_box(ui, mirror(Rect{{box_left, box_top}, {o.x + 627, box_top + 23}}),
                                        f.retries_text, 1, 9999, f.retries_set);
    // The caption belongs to the check box, so the number box is given the same words for screen
    // readers.
    a11y_text(ctx, retries.id, i18n::translate(kRetries));
    etched_separator(p, o.x + 229, o.y + 330, 398);
    (void)check_box(ui, o.x + 228, o.y + 340, f.program_set, "Open the following file when done:");
    (void)framed_text_box(ui, mirror(Rect{{o.x + 228, o.y + 358}, {o.x + 584, o.y + 381}}), f.program_text,
                          f.program_set, false);
    // The click is tested against the tick as well, so a disabled button can't open the dialog.
    if (push_button(ui, Rect{{o.x + 592, o.y + 359}, {o.x + 613, o.y + 380}}, "...",
                    f.program_set ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() &&
        f.program_set) {
        host::FileDialogRequest pick = host::open_file_request(
            std::string(i18n::translate("Open the following file when done")), {}, {});
        pick.chooser.filters.clear();  // any file
        (void)host::start_file_dialog(ui, kOpenFileKey, std::move(pick));
    }
    // Asked every frame, because the dialog answers some frames after it was started. No answer
    // leaves the text alone.
    if (const auto picked = host::take_pick_answer(ui, kOpenFileKey)) f.program_text = picked->string();
    (void)check_box(ui, o.x + 228, o.y + 388, f.hang_up, "Hang up modem when done");
    (void)check_box(ui, o.x + 228, o.y + 406, f.exit_when_done, "Exit Kivo Download Manager when done");
    // The form stores the position in this list, so changing the order would change the meaning of
    // choices already made.
    constexpr std::array<std::string_view, 3> kKinds{"Shut down", "Sleep", "Hibernate"};
    const float most = 627 - (w(ctx, "Turn off computer when done") + 16 + 8);
    const float width = fit_combo_width(ui, kKinds, 119, most);
    (void)check_box(ui, o.x + 228, o.y + 424, f.turn_off_set, "Turn off computer when done", true,
                    o.x + 627 - width);
    const menu::ComboResult kind =
        menu::combo_box(ui, Rect{{o.x + 627 - width, o.y + 423}, {o.x + 627, o.y + 444}}, kKinds, {},
                        f.turn_off_choice, f.turn_off_set, "turn-off");
    // Written only on a change and held to the last entry, so the stored number always names one
    // of the three.
    if (kind.changed) f.turn_off_choice = static_cast<std::uint32_t>(std::min<std::size_t>(kind.index, 2));
    (void)check_box(ui, o.x + 246, o.y + 442, f.force_close, "Force processes to terminate", f.turn_off_set);
}

}  // namespace

void paint_panel_box(Painter& p, Rect rect) {
    const float r = theme::theme_size(theme::Size::RadiusToolkit);
    // NaN passes through `clamp`, and converting it to an integer is undefined, so it becomes 0
    // first. Otherwise 3.4 gives 3 and 300 gives 255.
    const auto corner =
        static_cast<std::uint8_t>(std::isnan(r) ? 0 : std::clamp(std::round(r), 0.0f, 255.0f));
    // The fill goes first; drawn second, it would cover the inner half of the border.
    p.rect(rect, Radii::all(corner), theme::theme_colour(theme::Role::ToolkitWindow));
    p.rect_stroke(rect, Radii::all(corner), Stroke{1, theme::theme_colour(theme::Role::ToolkitWindowBorder)});
}

float fit_combo_width(Ui& ui, std::span<const std::string_view> entries, float min, float max) {
    float widest = 0;
    for (std::string_view e : entries)
        widest = std::max(widest, text_width(ui.ctx(), ui_font(), i18n::translate(e)));
    // `std::clamp` requires its lower bound not to exceed the upper, so a `max` below `min` is
    // raised to it and `min` wins. No entries at all give 24 points before clamping.
    return std::clamp(std::ceil(widest + 24), min, std::max(min, max));
}

Response icon_button(Ui& ui, Rect rect, std::string_view icon_name, std::string_view salt, bool enabled,
                     std::string_view tooltip) {
    Context& ctx = ui.ctx();
    // Two buttons with the same icon need different salts, or they would share one Id and its
    // state.
    const Id id = Id::of("icon-button-light", icon_name, salt);
    // A disabled button still senses the pointer, so its tooltip can be read, but it takes no
    // clicks.
    const Response r = ui.interact(mirror(rect), id, enabled ? Sense::button() : Sense::hover_only());
    const std::string_view text = i18n::translate(tooltip);
    describe_widget(ctx, r, Role::Button, text, enabled);
    // The first match wins: a button held down under the pointer is also hovered and must look
    // pressed.
    const WidgetState state = !enabled    ? WidgetState::Disabled
                              : r.down_on ? WidgetState::Pressed
                              : r.hovered ? WidgetState::Hot
                                          : WidgetState::Normal;
    const ButtonKind kind = enabled ? ButtonKind::Normal : ButtonKind::Disabled;
    Painter p = ui.painter();
    (void)paint_button_face(p, mirror(rect), kind, state,
                            button_fill_colour(kind, state, theme::active_palette(), current_button_style()),
                            ButtonShape::Compact);
    focus_ring_if_focused(ui, r, mirror(rect));
    hover_text_if(ctx, r, true, text);
    return r;
}

// Relies on `e.shown_page` naming a queue with a form; on the "Download limits" row, whose index
// is the queue count, it draws nothing.
void schedule_page(Ui& ui, SchedulerWindowState& s, Vec2 o,
                   const std::optional<platform::WakeRefusal>& wake_failure,
                   const std::function<void(std::string_view)>& open_help, const model::Regional& regional) {
    app::SchedulerState& e = s.edit;
    if (e.shown_page >= e.queues.size() || e.shown_page >= e.forms.size()) return;
    app::ScheduleForm& f = e.forms[e.shown_page];
    // The kind of queue is only displayed here: the choice that doesn't apply is disabled, and
    // neither response is read.
    const bool sync = e.queues[e.shown_page].sync;
    // Read once a frame, so the date field and the passed-date warning agree even at midnight.
    const model::Date today = app::local_today(platform::default_clock());
    // Ends before the second choice's circle.
    (void)radio_button(ui, o.x + 228, o.y + 51, !sync, "One-time downloading", !sync, o.x + 429);
    (void)radio_button(ui, o.x + 429, o.y + 51, sync, "Periodic synchronization", sync);
    Painter p = ui.painter();
    etched_separator(p, o.x + 228, o.y + 71, 399);
    (void)check_box(ui, o.x + 228, o.y + 79, f.start_on_startup,
                    "Start download on Kivo Download Manager startup");
    etched_separator(p, o.x + 228, o.y + 99, 399);
    start_rows(ui, s, o, regional, today);
    wake_rows(ui, s, o, wake_failure, regional, open_help);
    Painter line = ui.painter();
    etched_separator(line, o.x + 229, o.y + 267, 398);
    // Same rule as the start time's box: the caption's width plus 251, between 384 and 538, so the
    // 89-point box ends at 627 at the latest.
    const float l3 = std::clamp(w(ui.ctx(), "Stop download at") + 251, 384.0f, 538.0f);
    (void)check_box(ui, o.x + 229, o.y + 283, f.stop_set, "Stop download at", true, o.x + l3);
    (void)time_picker(ui, Rect{{o.x + l3, o.y + 278}, {o.x + l3 + 89, o.y + 301}}, f.stop_time, f.stop_set,
                      "stop-at", s.focus, regional);
    done_rows(ui, f, o);
}

}  // namespace kzo::window

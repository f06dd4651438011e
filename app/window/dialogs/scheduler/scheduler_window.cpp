/*
 * Draws the Scheduler's main window and the small window that names a new queue. The tree on the
 * left chooses `shown_page`; the right side then shows that queue's two tabs, or the download
 * limits when the index equals the queue count. The tree comes before the page and the buttons, so
 * all of them follow a click in the same frame. Button presses are only gathered while drawing and
 * acted on at the end, where they change the working copy or add requests for the caller. Both
 * windows answer 0 while they stay open.
 */
#include "app/window/dialogs/scheduler/scheduler_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/scheduler/queue_files_page.hpp"
#include "app/window/dialogs/scheduler/schedule_page.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/tab_strip.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr float kTreeRow = 16;
// The row's caption in English, which serves as its translation key.
constexpr std::string_view kLimitsRow = "Download limits";

// The tree's rows: the queues by their translated names, then "Download limits".
class TreeRows : public RowModel {
  public:
    // Keeps a reference, so the queues must outlive it; `queue_tree` builds a new one each frame.
    explicit TreeRows(const std::vector<model::Queue>& queues) : queues_(queues) {}
    // One more than the queues for the limits row, so the tree has a row even without queues.
    std::size_t count() const override { return queues_.size() + 1; }
    std::string name(std::size_t row) const override {
        return std::string(
            i18n::translate(row < queues_.size() ? std::string_view(queues_[row].name) : kLimitsRow));
    }

  private:
    const std::vector<model::Queue>& queues_;
};

// Draws one row's icon and name. An index past the queues is the limits row, which has its own
// icon and must not be looked up in `queues`.
void paint_tree_row(Ui& ui, const TreeRows& rows, const std::vector<model::Queue>& queues, std::size_t i,
                    Rect r, const RowLook& look) {
    // The list fills the selected and hovered rows itself.
    Painter p = ui.painter();
    // Only an unselected row gets the pressed fill; on a selected one it would hide the selection.
    if (look.pressed && !look.selected) p.rect(mirror(r), Radii{}, theme::theme_colour(TR::RowPressed));
    // The selection's text colour needs both flags: a selected row in an unfocused tree keeps the
    // normal colour.
    const Rgba8 text = theme::theme_colour(look.selected && look.focused ? TR::SelectionText : TR::Text);
    const std::string_view icon =
        i >= queues.size() ? "folder_delete" : (queues[i].sync ? "folder_link" : "folder");
    (void)paint_theme_icon(ui, p, icon, mirror(Rect::from_size({r.min.x + 4, r.min.y}, {16, 16})), text);
    (void)label_with_hover(ui, r.min.x + 24, r.min.y + 11, rows.name(i), text, r.max.x - 3,
                           "sched-tree-full");
}

void queue_tree(Ui& ui, SchedulerWindowState& s, Vec2 o, bool& delete_key) {
    app::SchedulerState& e = s.edit;
    s.tree.label = std::string(i18n::translate("Queues"));
    // `shown_page` is the truth and is copied into the list each frame, so a page changed
    // elsewhere moves the selection too. A difference after the list has run can only come from
    // the user.
    s.tree.selected = e.shown_page;
    TreeRows rows(e.queues);
    const Rect box{{o.x + 11, o.y + 44}, {o.x + 184, o.y + 463}};
    const RowListOutcome out = typed_row_list(ui, "sched-tree", box, kTreeRow, s.tree, rows,
                                              [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
                                                  paint_tree_row(u, rows, e.queues, i, r, look);
                                              });
    // Just passed on: the key is acted on with the buttons, once drawing is over.
    delete_key = out.deleted;
    if (s.tree.selected && *s.tree.selected != e.shown_page) {
        app::show_scheduler_page(e, *s.tree.selected);
        // An open date picker belonged to the queue shown before.
        forget_once_picker(ui.ctx(), s.focus);
    }
}

// What the caller has to act on; Help is missing because `button_row` deals with it itself.
struct ButtonPresses {
    bool add = false, remove = false, start = false, stop = false, apply = false, close = false;
};

// Captions, slots, `enabled` and `pressed` share one order, and the numbers below index it, so a
// new button has to be added to all of them.
ButtonPresses button_row(Ui& ui, const SchedulerWindowState& s, Vec2 o, const SchedulerFrameInput& in,
                         bool running, std::array<ButtonSlot, 7>& fitted) {
    const app::SchedulerState& e = s.edit;
    const bool queue_shown = e.shown_page < e.queues.size();
    constexpr std::array<std::string_view, 7> kCaptions{"&New queue", "&Delete", "&Start now", "S&top",
                                                        "&Help",      "&Apply",  "&Close"};
    // The left edges wanted when captions are short; `fit_button_row` gets them with a least width
    // of 73 and may place the buttons elsewhere.
    constexpr std::array<float, 7> kSlots{21, 102, 216, 297, 390, 484, 565};
    std::array<CaptionSlot, 7> slots;
    for (std::size_t i = 0; i < slots.size(); ++i) slots[i] = {kCaptions[i], o.x + kSlots[i], 73};
    std::vector<ButtonSlot> placed = fit_button_row(ui, slots, 8, o.x + kSchedulerWidth - 8, 200);
    // A row too long for its captions (German at 125 %) gives up half of each gap before a caption.
    for (std::size_t i = 0; i < placed.size(); ++i) {
        // One button narrower than its caption needs is enough to lay out the whole row again with
        // gaps of 4 instead of 8, so the loop stops there.
        if (placed[i].width < caption_button_width(ui.ctx(), kCaptions[i], 73)) {
            placed = fit_button_row(ui, slots, 4, o.x + kSchedulerWidth - 8, 200);
            break;
        }
    }
    // Start and Stop are never enabled together, and on the limits page both are off.
    const std::array<bool, 7> enabled{true,
                                      app::may_delete_shown_queue(e),
                                      queue_shown && !running,
                                      queue_shown && running,
                                      true,
                                      app::has_unapplied_edits(e),
                                      true};
    std::array<bool, 7> pressed{};
    // The bound of 7 guards the fixed arrays; a slot that isn't placed stays zero in `fitted`.
    for (std::size_t i = 0; i < placed.size() && i < 7; ++i) {
        fitted[i] = placed[i];
        const Rect r = Rect::from_size({placed[i].left, o.y + 472}, {placed[i].width, 21});
        // The click is combined with `enabled`, so a disabled button never reports a press.
        pressed[i] = push_button(ui, r, i18n::translate(kCaptions[i]),
                                 enabled[i] ? ButtonKind::Normal : ButtonKind::Disabled, false)
                         .clicked() &&
                     enabled[i];
    }
    if (pressed[4] && in.open_help) in.open_help("queues-and-scheduler.md#the-scheduler-window");
    // Skips index 4, Help, so the order here must follow the struct's fields.
    return {pressed[0], pressed[1], pressed[2], pressed[3], pressed[5], pressed[6]};
}

void vertical_separator(Ui& ui, Vec2 o, const std::array<ButtonSlot, 7>& fitted) {
    // The line runs down between Delete and Start only if x 193 to 201 is free there. With the
    // slots as set, Delete ends at 102 + 73 = 175 and Start begins at 216, so it reaches y 493,
    // the buttons' lower edge; otherwise it stops at 466, above their top at 472.
    const bool room = fitted[1].left + fitted[1].width <= o.x + 193 && fitted[2].left >= o.x + 201;
    const float height = room ? 482 : 455;
    Painter p = ui.painter();
    // A dark and a light line side by side make the etched look.
    p.rect(mirror(Rect::from_size({o.x + 197, o.y + 11}, {1, height})), Radii{},
           theme::theme_colour(TR::EtchShadow));
    p.rect(mirror(Rect::from_size({o.x + 198, o.y + 11}, {1, height})), Radii{},
           theme::theme_colour(TR::EtchLight));
}

// The sentence line's text runs and its number boxes (`texts` in placeholder order).
void sentence_line(Ui& ui, const SentenceLine& line, Vec2 o, float baseline, float box_top, float gap,
                   std::span<std::string* const> texts, std::span<const std::uint64_t> maxima, bool on,
                   std::string_view a11y) {
    const Rgba8 colour = theme::theme_colour(on ? TR::Text : TR::TextDisabled);
    // The right edge of the piece drawn last; every later piece starts `gap` after it.
    float x = 0;
    std::size_t field = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const SentencePiece& piece = line[i];
        if (piece.kind == SentencePiece::Field) {
            const float left = i == 0 ? o.x + 387 : x + gap;
            // The box is chosen by the placeholder's name and not by its position, so a
            // translation may put the hours first.
            const std::size_t f = piece.text == "mb" ? 0 : 1;
            const Rect box = Rect::from_size({left, o.y + box_top}, {36, 20});
            // Read before the box runs, because the box may have put a number in by the time it
            // reports the lost focus.
            const bool was_empty = texts[f]->empty();
            const Response r = number_box(ui, mirror(box), *texts[f], 1, maxima[f], on);
            // A cleared box keeps its empty text, which the snapshot reads as the value at opening.
            if (r.lost_focus && was_empty) texts[f]->clear();
            a11y_text(ui.ctx(), r.id, a11y);
            x = left + 36;
            ++field;
            continue;
        }
        const float w = text_width(ui.ctx(), ui_font(), piece.text);
        // A line's first text ends at 381, so a text 120 points wide starts at 261; one wider than
        // 381 starts at the window's edge.
        const float left = i == 0 ? std::max(o.x, o.x + 381 - w) : x + gap;
        (void)caption_at(ui, left, o.y + baseline, piece.text, colour);
        x = left + w;
    }
}

// Keeps the first `most` digits and drops everything else: "12a34" with 3 gives "123". It doesn't
// check the value, and text without digits gives an empty string.
std::string digits_only(std::string_view text, std::size_t most) {
    std::string out;
    for (char c : text)
        if (c >= '0' && c <= '9' && out.size() < most) out += c;
    return out;
}

// The page for the tree's last row. The sentence with its two boxes comes from one translated
// string, so word order is the translator's.
void limits_page(Ui& ui, app::SchedulerState& e, Vec2 o) {
    (void)check_box(ui, o.x + 239, o.y + 33, e.limits_on, "Download limits");
    constexpr std::array<std::string_view, 2> kFields{"mb", "hours"};
    const std::string_view sentence =
        i18n::translate("Download no more than {mb} MBytes\nevery {hours} hours");
    const std::vector<SentenceLine> lines = split_words(sentence, kFields);
    // The same sentence as plain lines, used as the boxes' accessible names; if there are fewer of
    // them than drawn lines, the last one serves again.
    const std::vector<std::string> names = wrap_words(sentence, kFields);
    // Megabytes first, then hours: `kMaxima` and the index chosen in `sentence_line` depend on
    // this order.
    std::array<std::string*, 2> texts{&e.mb_text, &e.hours_text};
    constexpr std::array<std::uint64_t, 2> kMaxima{999999, 999};
    constexpr std::array<float, 2> kBase{77, 108}, kTop{64, 95}, kGap{8, 11};
    // The layout has places for two lines; a translation that splits into more shows only its
    // first two.
    for (std::size_t l = 0; l < lines.size() && l < 2; ++l)
        sentence_line(ui, lines[l], o, kBase[l], kTop[l], kGap[l], texts, kMaxima, e.limits_on,
                      names.empty() ? sentence : std::string_view(names[std::min(l, names.size() - 1)]));
    // Runs after the boxes each frame, so typed or pasted letters don't stay. Six and three digits
    // match the maxima 999999 and 999.
    e.mb_text = digits_only(e.mb_text, 6);
    e.hours_text = digits_only(e.hours_text, 3);
    (void)check_box(ui, o.x + 239, o.y + 127, e.limits_warn, "Show warning before stopping downloads",
                    e.limits_on);
}

// Needs `shown_page` to be a real queue, since it indexes `queues` directly; `scheduler_window`
// checks that first.
void queue_page(Ui& ui, SchedulerWindowState& s, Vec2 o, const SchedulerFrameInput& in) {
    app::SchedulerState& e = s.edit;
    Context& ctx = ui.ctx();
    const std::string_view name = i18n::translate(e.queues[e.shown_page].name);
    const float w = text_width(ctx, ui_font(), name);
    // The name is centred on x 412 but kept right of the separator: 100 points wide starts at 362,
    // while 500 would start at 162 and is moved to 203.
    const float x = std::max(std::round(o.x + 412 - w / 2), o.x + 203);
    (void)label_with_hover(ui, x, o.y + 15, name, theme::theme_colour(TR::Text), o.x + 640, "sched-header");
    constexpr std::array<TabSpec, 2> kTabs{TabSpec{"Schedule", 213, 271, 215, 269},
                                           TabSpec{"Files in the queue", 268, 367, 271, 363}};
    const Rect strip{{o.x + 213, o.y + 23}, {o.x + 641, o.y + 466}};
    // The pick is stored before the choice below, so the new tab's page appears in the same frame.
    if (auto picked = tab_strip(ui, o, mirror(strip), kTabs, e.files_tab ? 1 : 0)) e.files_tab = *picked == 1;
    if (e.files_tab)
        queue_files_page(ui, s, o, in.items, in.speed_of);
    else
        schedule_page(ui, s, o, in.wake_failure, in.open_help, in.regional);
}

// Ctrl+Tab, Ctrl+Page Down, Ctrl+Shift+Tab, Ctrl+Page Up switch the two tabs.
void tab_keys(Ui& ui, app::SchedulerState& e) {
    for (const Event& ev : ui.input().events()) {
        const auto* k = std::get_if<Event::KeyE>(&ev.what);
        if (k == nullptr || !k->pressed || !k->mods.ctrl) continue;
        // With only two tabs, forward and back are the same switch, so Shift needs no test. Two
        // presses in one frame cancel out.
        if (k->key == Key::Tab || k->key == Key::PageDown || k->key == Key::PageUp)
            e.files_tab = !e.files_tab;
    }
}

// Runs once everything is drawn, so a page is never drawn from a queue list changed halfway
// through the frame.
void act_on_buttons(SchedulerWindowState& s, const ButtonPresses& b, bool delete_key,
                    std::vector<app::SchedulerRequest>& requests) {
    app::SchedulerState& e = s.edit;
    const bool queue_shown = e.shown_page < e.queues.size();
    if (b.add) app::propose_new_queue(e);
    // The Delete key doesn't pass through the button's `enabled`, so the permission is checked
    // again here.
    if ((b.remove || delete_key) && app::may_delete_shown_queue(e)) app::ask_delete_shown_queue(e);
    if (b.apply) app::apply_scheduler_edits(e, requests);
    if (b.start && queue_shown) {
        // The edits go into the list before the start request, so the queue starts with the
        // settings on screen.
        app::apply_scheduler_edits(e, requests);
        requests.push_back({app::SchedulerRequest::Start{e.queues[e.shown_page].name}});
    }
    // Stopping leaves unapplied edits as they are.
    if (b.stop && queue_shown) requests.push_back({app::SchedulerRequest::Stop{e.queues[e.shown_page].name}});
}

}  // namespace

int scheduler_window(Ui& ui, SchedulerWindowState& s, Vec2 o, const SchedulerFrameInput& in,
                     std::vector<app::SchedulerRequest>& requests) {
    app::SchedulerState& e = s.edit;
    Context& ctx = ui.ctx();
    // Must live until the end of the function: while it does, `mirror` turns positions around
    // within the window's width.
    MirrorScope span(o.x, o.x + kSchedulerWidth);
    // Held to the count and not to the last index, because the count itself means the limits row:
    // with 3 queues, 7 becomes 3.
    e.shown_page = std::min(e.shown_page, e.queues.size());
    // The counter is compared instead of a flag being cleared, so several resets before this frame
    // act as one.
    if (s.files_reset_seen != e.files_reset) {
        s.files_reset_seen = e.files_reset;
        s.files = RowListState{};
    }
    Painter p = ui.painter();
    (void)paint_theme_icon(ui, p, "tb-scheduler", mirror(Rect::from_size({o.x + 11, o.y + 7}, {32, 32})),
                           theme::theme_colour(TR::Text));
    (void)caption_at(ui, o.x + 74, o.y + 34, i18n::translate("Queues"), theme::theme_colour(TR::Text));
    bool delete_key = false;
    queue_tree(ui, s, o, delete_key);
    // Worked out after the tree, which may just have changed the page.
    const bool queue_shown = e.shown_page < e.queues.size();
    if (queue_shown) {
        if (!in.blocked) tab_keys(ui, e);
        queue_page(ui, s, o, in);
    } else {
        limits_page(ui, e, o);
    }
    const bool running =
        queue_shown && std::ranges::find(in.running, e.queues[e.shown_page].name) != in.running.end();
    std::array<ButtonSlot, 7> fitted{};
    const ButtonPresses b = button_row(ui, s, o, in, running, fitted);
    vertical_separator(ui, o, fitted);
    // With a child window open this one is still drawn, but its buttons, Delete and Escape do
    // nothing.
    if (in.blocked) return 0;
    act_on_buttons(s, b, delete_key, requests);
    // The first Escape only leaves the date or time field and is used up here; otherwise the line
    // below would close the window as well.
    if (s.focus.field_name && consume_key_press(ctx, Key::Escape, ctx.current_viewport())) s.focus = {};
    // Close and Escape give the same answer, so the caller treats them alike.
    return b.close || escape_pressed(ctx) ? 2 : 0;
}

// Measures the same two prompt lines that `new_queue_dialog` draws and adds 11 points of margin on
// each side. A longer translation widens the window; a shorter one never narrows it.
float queue_name_width(Context& ctx) {
    float widest = 0;
    for (const std::string_view line :
         {"Enter a name for the new queue that will be", "displayed in the list of queues"})
        widest = std::max(widest, std::ceil(text_width(ctx, ui_font(), i18n::translate(line))));
    return std::max(kQueueNameWidth, widest + 22);
}

// Edits `name` in place and answers 1 for OK, 2 for Cancel or Escape and 0 while undecided. The
// caller does the adding.
int new_queue_dialog(Ui& ui, Vec2 o, std::string& name, const std::vector<model::Queue>& queues) {
    Context& ctx = ui.ctx();
    const float width = queue_name_width(ctx);
    // The English layout, wider by the room a longer prompt takes; the buttons stay in the middle.
    const float wider = width - kQueueNameWidth, middle = std::floor(wider / 2);
    MirrorScope span(o.x, o.x + width);
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)caption_at(ui, o.x + 11, o.y + 20, i18n::translate("Enter a name for the new queue that will be"),
                     text);
    (void)caption_at(ui, o.x + 11, o.y + 33, i18n::translate("displayed in the list of queues"), text);
    // Both keys are read before the text box runs, so the answer doesn't depend on what the box
    // does with them.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const Response box = framed_text_box(
        ui, mirror(Rect{{o.x + 11, o.y + 46}, {o.x + 269 + wider, o.y + 69}}), name, true, false);
    // The prompt is two captions on screen but one sentence to a screen reader, so it is joined
    // for the box.
    const std::string both = std::string(i18n::translate("Enter a name for the new queue that will be")) +
                             " " + std::string(i18n::translate("displayed in the list of queues"));
    a11y_text(ctx, box.id, both);
    // Focused once, then the proposed name selected once the focus is there (false until then), so a name
    // typed at once replaces it; the key goes when the window closes.
    const Id focused = Id::of(kQueueNameId).with("queue-name-focused");
    // Three states: no flag before the first frame, false while waiting for the focus, true once
    // the name was selected. Without the last one, every frame would select the text again under
    // the user's typing.
    if (bool* selected = ctx.memory().get_mut<bool>(focused); selected == nullptr) {
        ctx.memory().get_or<bool>(focused) = false;
        ctx.request_focus(box.id);
    } else if (!*selected && box.has_focus) {
        select_all_text(ctx, box.id, name);
        *selected = true;
    }
    std::optional<std::string_view> reason;
    // A name of spaces alone counts as empty. While `reason` is set, neither OK nor Enter can
    // accept the name.
    if (platform::trim_unicode_space(name).empty())
        reason = i18n::translate("Type the queue's name");
    else if (app::queue_name_taken(queues, name))
        reason = i18n::translate("There is already a queue with this name");
    // Only a taken name gets the red line; an empty one is explained just by the hover text on OK.
    if (reason && app::queue_name_taken(queues, name))
        (void)label_with_hover(ui, o.x + 11, o.y + 80, *reason, theme::theme_colour(TR::Error),
                               o.x + 269 + wider, "queue-name-taken");
    const Response ok =
        push_button(ui, Rect::from_size({o.x + 55 + middle, o.y + 87}, {73, 21}), i18n::translate("OK"),
                    reason ? ButtonKind::Disabled : ButtonKind::Default, false);
    hover_text_if(ctx, ok, reason.has_value(), reason.value_or(""));
    const bool cancel = push_button(ui, Rect::from_size({o.x + 148 + middle, o.y + 87}, {73, 21}),
                                    i18n::translate("Cancel"), ButtonKind::Normal, false)
                            .clicked();
    // Tested before OK, so cancelling wins if both arrive in one frame.
    if (cancel || escape) return 2;
    if (!reason && (ok.clicked() || enter)) return 1;
    return 0;
}

}  // namespace kzo::window

/*
 * Draws the progress window anew in each pass and returns the action the user asked for, leaving
 * it to the caller to carry out. The upper part is the tab row with the open page; the lower
 * block, 28 units further down, has the bar, the buttons and the optional details. The open page,
 * the hidden tabs and the details switch live in the window state, and several steps change it
 * midway, so the drawing order decides whether a change shows in this pass or the next. Apart from
 * the drawing, glide_progress turns byte counts that arrive in jumps into figures that move
 * evenly, using a record it updates on each call.
 */
#include "app/window/dialogs/progress/progress_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/dialogs/progress/progress_parts.hpp"
#include "app/window/dialogs/progress/progress_texts.hpp"
#include "app/window/dialogs/progress/torrent_tabs.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tab_strip.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/kit/window_utilities.hpp"
#include "ui/menu/popup_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using K = app::ProgressActionKind;
using TR = theme::Role;

// The index is the page number used in `w.tab`, `w.hidden_tabs` and progress_window's choice of
// page, so a new order here must be matched there.
constexpr std::array<std::string_view, 3> kPages{"Download status", "Speed Limiter", "Options on completion"};

bool hidden_page(const app::ProgressWindowState& w, std::uint8_t page) {
    return std::ranges::find(w.hidden_tabs, page) != w.hidden_tabs.end();
}

// The tab row of the pages left shown; the open page's number.
std::uint8_t page_tabs(Ui& ui, app::ProgressWindowState& w, Vec2 o) {
    // Maps a tab's position to its page number, as the two differ once a tab is hidden: with page
    // 1 hidden this is {0, 2}, and picking position 1 opens page 2.
    std::vector<std::uint8_t> shown;
    std::vector<std::string> captions;
    for (std::uint8_t i = 0; i < kPages.size(); ++i) {
        // Page 0 is shown even if listed as hidden, so `shown` is not empty and the lookup by
        // `chosen` below is valid.
        if (i != 0 && hidden_page(w, i)) continue;
        shown.push_back(i);
        captions.emplace_back(kPages[i]);
    }
    const std::vector<TabPlace> places = tab_layout(ui, captions, 20, 525);
    std::vector<TabSpec> specs;
    for (std::size_t i = 0; i < shown.size(); ++i)
        specs.push_back(
            {kPages[shown[i]], places[i].left - 2, places[i].right + 2, places[i].left, places[i].right});
    // Stays 0, the status page, when the page in `w.tab` is not among those shown.
    std::size_t chosen = 0;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == w.tab) chosen = i;
    if (auto picked = tab_strip(ui, o, Rect{{o.x + 18, o.y + 8}, {o.x + 532, o.y + 201}}, specs, chosen))
        chosen = *picked;
    w.tab = shown[chosen];
    return w.tab;
}

// Kept in the context's memory under the window's id, so the menu stays open from pass to pass and
// each progress window has its own.
struct TabMenu {
    bool open = false;
    Vec2 at;
};

// The focused widget's rectangle of the last pass when its centre lies in `row`.
std::optional<Rect> focus_in(const Context& ctx, Rect row) {
    // The last pass is used because tab_menu runs before page_tabs has placed this pass's tabs.
    const std::optional<Id> focused = ctx.focused();
    if (!focused) return std::nullopt;
    const std::optional<Rect> at = ctx.last_rect(*focused);
    if (!at || !row.contains(at->centre())) return std::nullopt;
    return at;
}

// A secondary click over the tab row (the menu at the pointer), or Shift+F10 or the menu key while the focus
// is on a widget in it (the menu at that widget's lower corner on the reading side).
std::optional<Vec2> tab_menu_asked(Ui& ui, Vec2 o) {
    // Mirrored here because it is compared with pointer positions and with rectangles of widgets
    // as drawn.
    const Rect row = mirror(Rect{{o.x + 18, o.y + 6}, {o.x + 532, o.y + 28}});
    for (const Event& ev : ui.input().events()) {
        // The click counts on release, not on press.
        if (const auto* b = std::get_if<Event::ButtonE>(&ev.what);
            b != nullptr && b->button == Button::Secondary && !b->pressed && row.contains(b->pos))
            return b->pos;
        const auto* k = std::get_if<Event::KeyE>(&ev.what);
        if (k == nullptr || !k->pressed) continue;
        const bool asked = (k->key == Key::F10 && k->mods.shift && !k->mods.ctrl && !k->mods.alt) ||
                           (k->key == Key::ContextMenu && k->mods.none());
        if (!asked) continue;
        if (const std::optional<Rect> at = focus_in(ui.ctx(), row))
            return Vec2{mirror_axis() ? at->max.x : at->min.x, at->max.y};
    }
    return std::nullopt;
}

// The tab row's menu with its one entry, "&Show hidden tabs".
void tab_menu(Ui& ui, app::ProgressWindowState& w, Vec2 o) {
    TabMenu& m = ui.ctx().memory().get_or<TabMenu>(Id::of("progress-tab-menu", w.id));
    // A new request while the menu is open moves it to the new place.
    if (auto at = tab_menu_asked(ui, o)) m = {true, *at};
    if (!m.open) return;
    // The entry is listed even when no tab is hidden; the last argument is then false.
    const std::array<menu::MenuEntry, 1> entries{
        menu::MenuEntry::item("&Show hidden tabs", 1, !w.hidden_tabs.empty())};
    const menu::MenuOutcome out = menu::popup_menu(
        ui, menu::MenuMode::Context, "progress-tab-menu-" + std::to_string(w.id), m.at, entries);
    // With a single entry, Picked alone tells which one it was.
    if (out.state == menu::MenuOutcome::Picked) w.hidden_tabs.clear();
    if (out.state != menu::MenuOutcome::None) m.open = false;
}

// The progress bar of the lower block: an after-step's own fraction, else the shown one.
void progress_bar(Ui& ui, const ProgressView& v, Vec2 d) {
    Painter p = ui.painter();
    const Rect bar = mirror(Rect{{d.x + 17, d.y + 180}, {d.x + 530, d.y + 196}});
    // Set only while verifying or merging reports its own fraction; without one, these phases keep
    // the download's fraction and colour.
    std::optional<double> after;
    if (v.facts.snapshot && (v.facts.snapshot->state == engine::RunState::Verifying ||
                             v.facts.snapshot->state == engine::RunState::Merging))
        if (v.facts.snapshot->detail.after_fraction)
            after = std::clamp<double>(*v.facts.snapshot->detail.after_fraction, 0, 1);
    const double fraction = after ? *after : v.shown.fraction.value_or(0);
    p.rect(bar, Radii{}, theme::theme_colour(TR::ProgressTrack));
    // Whole device pixels: a pass in which the bar grew by less than one shows the same frame, which the
    // window then does not draw again.
    const float ppp = p.ppp();
    // At 1.5 pixels per unit the 513 wide bar at 0.5 gives 384.75 pixels, cut to 384, which is 256
    // units. A full fraction takes the bar's own width, so rounding leaves no gap at the end.
    const float filled =
        fraction >= 1 ? bar.width() : std::floor(static_cast<float>(fraction) * bar.width() * ppp) / ppp;
    // Mirrored on its own, so the fill starts from the reading side in a mirrored window.
    const Rect fill = mirror(Rect{{d.x + 17, d.y + 180}, {d.x + 17 + filled, d.y + 196}});
    p.rect(fill, Radii{}, theme::theme_colour(after ? TR::ProgressConnections : TR::ProgressBar));
    // With no known fraction the bar is drawn empty, but no value of 0 is published for it.
    if (after || v.shown.fraction)
        publish_progress_meter(ui, bar, Id::from("progress").with(v.item.id).with("bar"), fraction);
}

// Of the captions a button can show, the one that needs the widest button once translated: the button is
// sized for it, so it keeps its width whichever it shows.
std::string_view widest_caption(Context& ctx, std::span<const std::string_view> captions, float designed) {
    // The list must not be empty. On equal widths the earlier caption stays.
    std::string_view widest = captions.front();
    float most = 0;
    for (std::string_view c : captions)
        if (const float w = caption_button_width(ctx, c, designed); w > most) {
            most = w;
            widest = c;
        }
    return widest;
}

// The button row; the action of the button pressed.
K button_row(Ui& ui, WindowModel& door, app::ProgressWindowState& w, const ProgressView& v, Vec2 d) {
    const RunButton run = run_button(v.item, v.facts);
    // Once offered, a caption stays in the sizing list, so the button does not shrink when the
    // offer ends.
    w.has_stop_and_keep = w.has_stop_and_keep || run.stop_and_keep;
    w.has_stop_and_save = w.has_stop_and_save || run.stop_and_save;
    const bool browser = !v.facts.live_run && sent_a_web_page(v.item, v.facts);
    const std::string_view details = w.details_shown ? "<< Hide details" : "Show details >>";
    const std::array<std::string_view, 2> toggles{"Show details >>", "<< Hide details"};
    std::vector<std::string_view> runs{"Pause", "Resume"};
    if (w.has_stop_and_keep) runs.emplace_back("Stop and keep");
    if (w.has_stop_and_save) runs.emplace_back("Stop and save");
    // The order of the slots must match the order of the rect(i++) calls below: details, browser
    // if offered, run, Cancel.
    std::vector<CaptionSlot> slots{{widest_caption(ui.ctx(), toggles, 138), 30, 138}};
    if (browser) slots.push_back({"Open in browser", 176, 127});
    slots.push_back({widest_caption(ui.ctx(), runs, 82), 311, 82});
    slots.push_back({"Cancel", 422, 73});
    const std::vector<ButtonSlot> fitted = fit_right_aligned_buttons(ui, slots, 8, 30, 200);
    const auto rect = [&](std::size_t i) {
        return mirror(Rect::from_size({d.x + fitted[i].left, d.y + 206}, {fitted[i].width, 22}));
    };
    K out = K::None;
    std::size_t i = 0;
    // Is the default button on the pages other than the status page; there "Open in browser" takes
    // that part, if offered.
    if (push_button(ui, rect(i++), i18n::translate(details),
                    w.tab != 0 ? ButtonKind::Default : ButtonKind::Normal, false)
            .clicked())
        w.details_shown = !w.details_shown;
    // The index advances only when `browser` is true, since && skips the rest; that matches the
    // slot added above under the same condition.
    if (browser && push_button(ui, rect(i++), i18n::translate("Open in browser"),
                               w.tab == 0 ? ButtonKind::Default : ButtonKind::Normal, false)
                       .clicked())
        door.main_window().open_web_address(v.item.url);
    const Response run_r = button_if(ui, rect(i++), i18n::translate(run.caption), false, run.enabled);
    if (run.enabled && run_r.clicked()) out = run.action;
    if (push_button(ui, rect(i++), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked())
        out = K::Cancel;
    return out;
}

}  // namespace

Response button_if(Ui& ui, Rect r, std::string_view caption, bool is_default, bool enabled) {
    // Disabled wins over default.
    const ButtonKind kind = !enabled     ? ButtonKind::Disabled
                            : is_default ? ButtonKind::Default
                                         : ButtonKind::Normal;
    return push_button(ui, r, caption, kind, false);
}

std::string progress_window_name(std::uint64_t id) {
    return "progress-" + std::to_string(id);
}

// Whether the item is a torrent matters only while the details are shown.
Vec2 progress_window_size(const model::Item& item, bool details_shown) {
    if (!details_shown) return {kProgressWidth, kProgressHeight};
    return {kProgressWidth, item.torrent ? kProgressTorrentHeight : kProgressDetailsHeight};
}

// Returns one action for each pass. A pressed button comes before Escape, and Escape alone gives
// Closed rather than Cancel.
app::ProgressActionKind progress_window(Ui& ui, WindowModel& door, app::ProgressWindowState& w,
                                        const ProgressView& v, Vec2 o) {
    Context& ctx = ui.ctx();
    const bool escape = escape_pressed(ctx);
    // Has to be alive before the first mirror() call and until the last, as it sets the span they
    // flip within.
    MirrorScope span(o.x, o.x + kProgressWidth);
    // Comes before page_tabs, so tabs brought back by the menu appear in the same pass.
    tab_menu(ui, w, o);
    const std::uint8_t page = page_tabs(ui, w, o);
    if (page == 0) (void)status_page(ui, w, v, o);
    if (page == 1) speed_page(ui, w, v, o);
    if (page == 2) completion_page(ui, w, v, o);
    if (page != 0 && hide_tab_button(ui, o.x, o.y)) {
        // The check keeps a page from being listed twice.
        if (!hidden_page(w, page)) w.hidden_tabs.push_back(page);
        // The hidden page is already drawn in this pass, so the status page needs another one; the
        // repaint request makes sure it comes.
        w.tab = 0;
        ctx.request_repaint();
    }
    const Vec2 d{o.x, o.y + 28};
    progress_bar(ui, v, d);
    // Runs before the details are drawn, so a click on the details button takes effect at once
    // below.
    const K pressed = button_row(ui, door, w, v, d);
    // The torrent tabs take the connections' place (their own view).
    if (w.details_shown && !v.item.torrent) connection_details(ui, v, d);
    if (w.details_shown && v.item.torrent) progress_torrent_tabs(ui, door, v.item, o, w.torrent_tab);
    if (pressed != K::None) return pressed;
    return escape ? K::Closed : K::None;
}

// Moves the shown figures in a straight line from where they stood to the newest counts. A change
// starts a new glide from the values on show, so nothing jumps forward; the first call and a
// complete download skip the glide and show the real counts.
ProgressShown glide_progress(ProgressGlide& g, std::vector<std::pair<std::uint64_t, std::uint64_t>> segments,
                             std::uint64_t done, bool complete, std::optional<double> fraction,
                             std::optional<std::uint64_t> size, double now) {
    // The part of the glide covered so far, 0 to 1. A length of 0 counts as finished and avoids
    // the division.
    const auto t_of = [&] { return g.secs <= 0 ? 1.0 : std::clamp((now - g.changed_at) / g.secs, 0.0, 1.0); };
    if (!g.started || complete) {
        g = ProgressGlide{};
        g.started = true;
        g.changed_at = now;
        g.target = segments;
        g.target_done = done;
        g.from_done = static_cast<double>(done);
        for (const auto& s : segments) g.from.push_back(static_cast<double>(s.second));
    } else if (done != g.target_done || segments != g.target) {
        // Must be taken before `changed_at`, `secs` and `target` are replaced, since it places the
        // old glide.
        const double t = t_of();
        std::vector<double> from;
        for (const auto& [start, written] : segments) {
            double value = 0;
            // Segments are matched by start, not by index, so one added in between does not take
            // over another's figure. A new start begins at 0, and a segment whose count fell drops
            // to that count at once.
            for (std::size_t i = 0; i < g.target.size() && i < g.from.size(); ++i)
                if (g.target[i].first == start)
                    value = std::min(g.from[i] + (static_cast<double>(g.target[i].second) - g.from[i]) * t,
                                     static_cast<double>(written));
            from.push_back(value);
        }
        const double shown_done = g.from_done + (static_cast<double>(g.target_done) - g.from_done) * t;
        g.from_done = std::min(shown_done, static_cast<double>(done));
        // Slightly longer than the last gap, so the next change usually finds the glide still
        // moving: changes 0.2 s apart give 0.25 s, and 2 s apart are held to 0.5 s. The lower
        // bound also keeps the division below away from zero.
        g.secs = std::clamp(1.25 * (now - g.changed_at), 0.05, 0.5);
        // Bytes per second of this glide: from 400 to 900 in 0.25 s is 2000.
        g.rate = (static_cast<double>(done) - g.from_done) / g.secs;
        g.changed_at = now;
        g.target = std::move(segments);
        g.target_done = done;
        g.from = std::move(from);
    }
    // Taken again, as a change in this call has just set it back to 0; the output then equals what
    // was on show.
    const double t = t_of();
    ProgressShown out;
    out.done = g.from_done + (static_cast<double>(g.target_done) - g.from_done) * t;
    for (std::size_t i = 0; i < g.target.size() && i < g.from.size(); ++i)
        out.segments.emplace_back(g.target[i].first,
                                  g.from[i] + (static_cast<double>(g.target[i].second) - g.from[i]) * t);
    // Without a size above 0 there is no fraction. The caller's own fraction is the upper limit,
    // so the glide does not run ahead of it.
    if (fraction && size && *size > 0)
        out.fraction = std::min(*fraction, std::clamp(out.done / static_cast<double>(*size), 0.0, 1.0));
    // The rate holds for 1 s after the last change, though the glide itself takes at most 0.5 s,
    // and then falls to 0.
    out.rate = (t < 1 || now - g.changed_at < 1) ? g.rate : 0;
    return out;
}

}  // namespace kzo::window

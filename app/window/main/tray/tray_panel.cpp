/*
 * Draws the small borderless window that lists downloads in progress, and carries out what is
 * pressed in it. In each frame with the panel open, rows are built from the door, the window is
 * sized from their number and placed near the click, and the drawing code only collects actions.
 * These are carried out once drawing is over, because some of them end the panel's state. That
 * state, in `window.frame.tray.panel`, also holds the ids of downloads paused here, so that their
 * rows stay and can be resumed.
 */
#include "app/window/main/tray/tray_panel.hpp"

#include <algorithm>
#include <cmath>

#include "app/core/view/list.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/running_figures.hpp"
#include "app/window/main/list/status_marks.hpp"
#include "app/window/main/list_host.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/window_showing.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using Kind = TrayPanelAction::Kind;
using S = model::DownloadStatus;

// The drawing code's fixed offsets assume this width: content runs from 12 to 368, leaving 12
// points on either side.
constexpr float kWidth = 380;
// Used by both the drawing and the height, which must agree on how many rows are visible.
constexpr std::size_t kShownRows = 5;

std::string status_line(const model::Item& item, const app::LiveRow* live) {
    // An unknown or zero size leaves just the amount downloaded. Speed is added only with live
    // figures, and the time left only when there is a text for it, so no separator is left
    // dangling.
    std::string line = item.size && *item.size > 0
                           ? i18n::format_named(i18n::translate("{done} of {size}"),
                                                {{"done", i18n::format_size(item.downloaded)},
                                                 {"size", i18n::format_size(*item.size)}})
                           : i18n::format_size(item.downloaded);
    if (live) line += " \u00b7 " + app::format_speed(live->speed);
    const std::string left = app::time_left_text(item, live != nullptr, live ? live->speed : 0);
    if (!left.empty()) line += " \u00b7 " + left;
    return line;
}

void cross(Painter& p, Rect r) {
    // The centre is rounded to whole points and the ends lie on half points, 8 points apart in
    // both directions, so the two strokes form an even cross wherever the button sits.
    const float cx = std::round((r.min.x + r.max.x) / 2), cy = std::round((r.min.y + r.max.y) / 2);
    const Stroke s{1, theme::theme_colour(TR::Text)};
    const Vec2 a[] = {{cx - 3.5f, cy - 3.5f}, {cx + 4.5f, cy + 4.5f}};
    const Vec2 b[] = {{cx - 3.5f, cy + 4.5f}, {cx + 4.5f, cy - 3.5f}};
    p.polyline(a, s);
    p.polyline(b, s);
}

void close_button(Ui& ui, Vec2 o, std::vector<TrayPanelAction>& out) {
    const Rect r = mirror(Rect{{o.x + 348, o.y + 4}, {o.x + 372, o.y + 28}});
    const Id id = Id::of(ui.viewport(), "tray-panel-close");
    const Response resp = ui.interact(r, id, {true, true, false, true});
    resp.hover_text(i18n::translate("Close"));
    // This button is painted by hand, so its role, label and bounds for assistive tools are filled
    // in here too.
    auto& node = ui.ctx().access().node(id);
    node.role = Role::Button;
    node.label = std::string(i18n::translate("Close"));
    node.bounds = r;
    Painter p = ui.painter();
    if (resp.hovered) p.rect(r, {}, theme::theme_colour(TR::HighlightHot));
    cross(p, r);
    if (resp.clicked()) out.push_back({Kind::Close, 0});
}

// `h` is the row's top measured from the panel's top. The columns are shared by all rows, so the
// buttons line up even when their captions differ.
void row_buttons(Ui& ui, Vec2 o, float h, const TrayPanelRow& row, const TrayButtonColumns& c,
                 std::vector<TrayPanelAction>& out) {
    // Each button's id comes from its corner: one row's buttons never meet another's.
    const TrayFirstButton b = tray_first_button(row);
    const Rect first = mirror(Rect::from_size({o.x + c.first_left, o.y + h + 20}, {c.first_width, 21}));
    const Rect second = mirror(Rect::from_size({o.x + c.second_left, o.y + h + 20}, {c.second_width, 21}));
    // The click is evaluated before `b.action`, so the button is drawn in either case; the second
    // test keeps a button without an action from reading an empty optional.
    if (push_button(ui, first, i18n::translate(b.caption),
                    b.enabled ? ButtonKind::Normal : ButtonKind::Disabled, false)
            .clicked() &&
        b.action)
        out.push_back({*b.action, row.id});
    if (push_button(ui, second, i18n::translate("Cancel"), ButtonKind::Normal, false).clicked())
        out.push_back({Kind::Cancel, row.id});
}

void panel_row(Ui& ui, Vec2 o, float h, const TrayPanelRow& row, const TrayButtonColumns& c,
               std::vector<TrayPanelAction>& out) {
    Painter p = ui.painter();
    file_icon(ui, p, FileIconRequest{row.name}, mirror(Rect::from_size({o.x + 12, o.y + h + 4}, {16, 16})));
    const std::string name = i18n::isolate_text(i18n::kFsi, row.name);
    // The labels' y is one point above their baseline.
    show_fitted_label(ui, o.x + 32, o.y + h + 15, name, theme::theme_colour(TR::Text), o.x + 368,
                      "tray-panel-name-" + std::to_string(row.id));
    // The bar ends 10 points before the first button. As that column starts at 190 or further
    // right, the bar is at least 190 - 10 - 12 = 168 points wide.
    const Rect track = mirror(Rect{{o.x + 12, o.y + h + 24}, {o.x + c.first_left - 10, o.y + h + 38}});
    p.rect(track, {}, theme::theme_colour(TR::MeterTrack));
    // An unknown size draws an empty bar, and a download larger than its stated size stops at a
    // full one.
    const float f = static_cast<float>(std::clamp(row.fraction.value_or(0.0), 0.0, 1.0));
    Rect fill{track.min, {track.min.x + track.width() * f, track.max.y}};
    // `track` is already mirrored, so its min is still the left edge; right to left, the fill has
    // to grow from max instead.
    if (ui_is_rtl()) fill = Rect{{track.max.x - track.width() * f, track.min.y}, track.max};
    p.rect(fill, {}, theme::theme_colour(TR::MeterFill));
    p.rect_stroke(track, {}, Stroke{1, theme::theme_colour(TR::MeterEdge)});
    row_buttons(ui, o, h, row, c, out);
    paint_download_mark(ui, p, row.status_kind, o.x + 12, o.y + h + 41, false);
    show_fitted_label(ui, o.x + 32, o.y + h + 53, row.status_line, theme::theme_colour(TR::TextMuted),
                      o.x + 368, "tray-panel-line-" + std::to_string(row.id));
    const Id id = Id::of(ui.viewport(), "tray-panel-item", row.id);
    auto& node = ui.ctx().access().node(id);
    node.role = Role::ListItem;
    std::string label = row.name;
    // Rounded down, so 99.7% is read out as 99% and not as finished. With no known size the
    // percentage is left out.
    if (row.fraction) label += ", " + std::to_string(static_cast<int>(std::floor(*row.fraction * 100))) + "%";
    node.label = label + ", " + row.status_line;
    node.bounds = mirror(Rect{{o.x, o.y + h}, {o.x + kWidth, o.y + h + 60}});
}

// In bold, its baseline 20 points below the panel's top.
void header(Ui& ui, Vec2 o) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const Rgba8 colour = theme::theme_colour(TR::Text);
    const auto block = layout_text(ctx, ui_font_bold(), i18n::translate("Downloads in progress"), colour);
    // The mirrored x is where the text's right edge belongs, so its width is taken off to get the
    // left edge the painter needs.
    const float left = mirror_axis() ? mirror_x(o.x + 12) - block->rect.width() : o.x + 12;
    (void)paint_text_block(ctx, p, left, o.y + 19, block, colour);
}

// Changes nothing itself but appends to `out`. The vertical steps here must add up to what
// tray_panel_height returns, or the bottom button is cut off or floats.
void body(Ui& ui, const std::vector<TrayPanelRow>& rows, std::vector<TrayPanelAction>& out) {
    const Rect r = ui.max_rect();
    const Vec2 o = r.min;
    Painter p = ui.painter();
    p.rect(r, {}, theme::theme_colour(TR::Window));
    p.rect_stroke(r, {}, Stroke{1, theme::theme_colour(TR::DropTargetEdge)});
    header(ui, o);
    close_button(ui, o, out);
    etched_separator(p, o.x + 8, o.y + 30, 364);
    const TrayButtonColumns columns = tray_button_columns(ui.ctx(), rows);
    float h = 32;
    for (std::size_t i = 0; i < rows.size() && i < kShownRows; ++i) {
        panel_row(ui, o, h, rows[i], columns, out);
        h += 60;
        etched_separator(p, o.x + 8, o.y + h - 2, 364);
    }
    // The note takes 30 points, either for an empty list or for the rows beyond the fifth: with 7
    // rows it says 2 more.
    if (rows.empty() || rows.size() > kShownRows) {
        const std::string note =
            rows.empty() ? std::string(i18n::translate("No downloads are running"))
                         : i18n::plural_text(rows.size() - kShownRows, i18n::translate("And {n} more"),
                                             i18n::translate("And {n} more"));
        show_fitted_label(ui, o.x + 12, o.y + h + 18, note, theme::theme_colour(TR::TextMuted), o.x + 368,
                          "tray-panel-note");
        h += 30;
    }
    // Kept between 200 and 356 points, the latter being the full content width from 12 to 368.
    const float open_width =
        std::min(356.0f, std::max(200.0f, caption_button_width(ui.ctx(), "Open Kivo Download Manager", 200)));
    const Rect open = mirror(Rect{{o.x + 368 - open_width, o.y + h + 11}, {o.x + 368, o.y + h + 34}});
    if (access_key_button(ui, open, "Open Kivo Download Manager", ButtonKind::Default, false, false, 0)
            .clicked())
        out.push_back({Kind::OpenMain, 0});
    const ViewportInfo* info = ui.ctx().info(ui.viewport());
    // Escape and a close request from the window system take the same path as the close button, so
    // the closing time is recorded for them as well.
    if (escape_pressed(ui.ctx()) || (info != nullptr && info->close_requested))
        out.push_back({Kind::Close, 0});
}

// Adds or removes an id so that it occurs at most once; asking for the state it already has
// changes nothing.
void keep(std::vector<std::uint64_t>& ids, std::uint64_t id, bool on) {
    const auto it = std::ranges::find(ids, id);
    if (on && it == ids.end()) ids.push_back(id);
    if (!on && it != ids.end()) ids.erase(it);
}

void carry_out(WindowModel& door, MainWindow& window, Ui& root, const TrayPanelAction& a) {
    log::info("kzo_app::tray", "tray panel: " + tray_panel_action_text(a));
    // A reference to the optional itself, since an earlier action of the same frame may have
    // emptied it. That is why the cases below test it before touching `kept`.
    auto& panel = window.frame.tray.panel;
    switch (a.kind) {
        case Kind::Pause:
            // Once stopped, the download is no longer running, and without its id in `kept` the
            // row would vanish along with its Resume button.
            if (panel) keep(panel->kept, a.id, true);
            door.run(app::Command::plain(app::CommandKind::Stop), a.id);
            return;
        case Kind::Resume:
            // No longer kept, the row shows only while the download really runs.
            if (panel) keep(panel->kept, a.id, false);
            door.run(app::Command::plain(app::CommandKind::Resume), a.id);
            return;
        case Kind::Cancel:
            if (panel) keep(panel->kept, a.id, false);
            door.cancel(a.id);
            return;
        case Kind::OpenMain:
            // Opening the main window does not set `panel_closed_at`; only the Close case does.
            panel.reset();
            show_main_window(door, window, root);
            return;
        case Kind::Close:
            panel.reset();
            // The time lets the tray frame know that the panel has just closed, through its
            // `panel_closed_at` fact.
            window.frame.tray.panel_closed_at = TrayClock::now();
            return;
    }
}

}  // namespace

std::string tray_panel_action_text(const TrayPanelAction& action) {
    switch (action.kind) {
        case Kind::Pause:
            return "Pause(" + std::to_string(action.id) + ")";
        case Kind::Resume:
            return "Resume(" + std::to_string(action.id) + ")";
        case Kind::Cancel:
            return "Cancel(" + std::to_string(action.id) + ")";
        case Kind::OpenMain:
            return "OpenMain";
        case Kind::Close:
            return "Close";
    }
    return {};
}

// Rows follow the list's order. A download gets one while it runs, or when it was paused in the
// panel and is not complete; an id in `kept` that the list no longer holds has no effect.
std::vector<TrayPanelRow> tray_panel_rows(const WindowModel& door, const std::vector<std::uint64_t>& kept) {
    std::vector<TrayPanelRow> rows;
    for (const model::Item& item : door.list().items()) {
        const std::optional<RunningFigures> figures = door.running(item.id);
        const bool running = figures.has_value();
        if (!running && (item.status == S::Complete || std::ranges::find(kept, item.id) == kept.end()))
            continue;
        std::optional<app::LiveRow> live;
        TrayPanelRow row;
        if (running) {
            live = figures->live;
            // Without video figures `first_kind` keeps its default. The wide "Stop and save"
            // caption is allowed for unless the code is 2 and the outcome is known, so the columns
            // have room for it before it is settled.
            if (const auto& video = figures->video) {
                row.first_kind = video->code;
                row.may_stop_and_save = video->code != 2 || !video->outcome_known;
            }
        }
        row.id = item.id;
        row.name = item.file_name;
        // The test for zero also guards the division; `fraction` stays none when the size is
        // unknown.
        if (item.size && *item.size > 0)
            row.fraction = static_cast<double>(item.downloaded) / static_cast<double>(*item.size);
        row.status_line = status_line(item, live ? &*live : nullptr);
        row.status = item.status;
        row.status_kind = status_icon_kind(item, live ? &*live : nullptr, door.list().live_side.of(item.id),
                                           door.progress().run_facts(item.id));
        row.running = running;
        rows.push_back(std::move(row));
    }
    return rows;
}

// Picks the caption and action by `first_kind`: 0 switches between "Stop and save" and Resume, 2
// between Pause and Resume, and other values give a disabled button.
TrayFirstButton tray_first_button(const TrayPanelRow& row) {
    const bool stopped = row.status == S::Stopped || row.status == S::Error;
    if (row.first_kind == 0) {
        // A video run that is not running again reads as what the button does then.
        if (row.running && row.status == S::Downloading) return {"Stop and save", true, Kind::Pause};
        return {"Resume", true, Kind::Resume};
    }
    if (row.first_kind != 2) return {"Stop and save", false, std::nullopt};
    if (row.running) return {"Pause", true, Kind::Pause};
    if (stopped) return {"Resume", true, Kind::Resume};
    // Neither running nor stopped or failed, such as a paused row whose status has not settled
    // yet: the button stays visible but cannot be pressed.
    return {"Pause", false, std::nullopt};
}

// Lays the columns out from the right edge at 368. With both widths at 73, Cancel starts at 295,
// the first column ends at 289 and starts at 216.
TrayButtonColumns tray_button_columns(Context& ctx, const std::vector<TrayPanelRow>& rows) {
    std::vector<std::string_view> captions{"Pause", "Resume"};
    if (std::ranges::any_of(rows, &TrayPanelRow::may_stop_and_save)) captions.push_back("Stop and save");
    std::string_view widest = captions.front();
    float widest_need = 0;
    for (std::string_view c : captions) {
        const float need = caption_button_width(ctx, c, 0);
        if (need > widest_need) widest = c, widest_need = need;
    }
    TrayButtonColumns out;
    out.second_width = button_width(ctx, "Cancel", 73, 160);
    // The first column needs 73 points from 190 on, plus a gap of 6, so Cancel cannot start before
    // 269. A Cancel width of 120 would start at 248; it is moved to 269 and narrowed to 99 below.
    out.second_left = std::max(368 - out.second_width, 190 + 73 + 6.0f);
    out.second_width = 368 - out.second_left;
    out.first_width = button_width(ctx, widest, 73, 160);
    const float first_right = std::min(289.0f, out.second_left - 6);
    // The same left limit of 190 protects the progress bar: a caption that wants more room is
    // given a narrower button instead.
    out.first_left = std::max(first_right - out.first_width, 190.0f);
    out.first_width = first_right - out.first_left;
    return out;
}

// Header 32, 60 for each visible row, 30 for a note and 44 for the bottom button: one row gives
// 136, seven rows 32 + 300 + 30 + 44 = 406.
float tray_panel_height(std::size_t rows) {
    const float note = rows == 0 || rows > kShownRows ? 30 : 0;
    return 32 + 60 * static_cast<float>(std::min(rows, kShownRows)) + note + 44;
}

Vec2 place_tray_panel(std::optional<Vec2> click, float height, std::optional<Rect> w, bool rtl) {
    Vec2 at;
    if (click && w) {
        // Centred on the click (190 is half the width) and 8 points above it, then held inside the
        // work area. For an area of 1920 by 1040, a click at (1900, 1060) and height 136, this
        // gives (1540, 904). The minimum edge is applied last, so in an area too small for the
        // panel its top left corner stays visible.
        at = {std::max(std::min(click->x - 190, w->max.x - kWidth), w->min.x),
              std::max(std::min(click->y - height - 8, w->max.y - height), w->min.y)};
    } else if (click) {
        at = {std::max(click->x - 190, 0.0f), click->y - height - 8};
        // Without a work area only the top can be checked: a click at y 30 with height 136 would
        // give -114, so the panel opens below, at 38.
        if (at.y < 0) at.y = click->y + 8;
    } else if (w) {
        // No click position, so the panel goes to the bottom corner, on the left when the
        // interface runs right to left.
        at = {rtl ? w->min.x + 8 : w->max.x - kWidth - 8, w->max.y - height - 8};
    } else {
        at = {8, 40};
    }
    return {std::round(at.x), std::round(at.y)};
}

// A fixed id, so each frame addresses the same window and there is at most one panel.
ViewportId tray_panel_id() {
    return Id::from("tray-panel");
}

// Meant to run every frame; it does nothing while no panel is open.
void show_tray_panel(WindowModel& door, MainWindow& window, Ui& root) {
    auto& panel = window.frame.tray.panel;
    if (!panel) return;
    Context& ctx = root.ctx();
    const std::vector<TrayPanelRow> rows = tray_panel_rows(door, panel->kept);
    const float height = tray_panel_height(rows.size());
    const ViewportInfo* main = ctx.info(Context::root());
    WindowBuilder b;
    b.title = std::string(i18n::translate("Downloads in progress"));
    b.app_id = "kivodownloadmanager";
    b.position = place_tray_panel(panel->click, height, main ? main->work_area : std::nullopt, ui_is_rtl());
    b.inner_size = Vec2{kWidth, height};
    b.kind = WindowKind::Utility;
    b.decorated = false;
    b.taskbar = false;
    b.resizable = false;
    b.always_on_top = true;
    std::vector<TrayPanelAction> actions;
    // The actions are only gathered here: carrying one out while drawing could reset `panel`,
    // which the focus check below still reads.
    ctx.show_window(tray_panel_id(), b, [&](Ui& ui) { body(ui, rows, actions); });
    // Losing the focus it had closes it; the test mode has no focus to lose.
    if (!platform::offscreen_test_mode()) {
        if (const ViewportInfo* info = ctx.info(tray_panel_id())) {
            if (info->focused)
                panel->focused_once = true;
            else if (panel->focused_once)
                actions.push_back({Kind::Close, 0});
        }
    }
    // Keeps the figures moving twice a second even when no input asks for a frame.
    ctx.request_repaint_after(std::chrono::milliseconds(500));
    // Two Close actions in one frame do no harm: the second resets an already empty panel and
    // stamps the time again.
    for (const TrayPanelAction& a : actions) carry_out(door, window, root, a);
}

}  // namespace kzo::window

/*
 * Draws and runs a window that edits a copy of the columns' order and ticks, one pass at a time.
 * columns_window_step turns a waiting request into fresh state in the context's memory, shows
 * columns_dialog in a secondary window while that state exists, then drops it and hands an
 * accepted answer to the door. In columns_dialog, Enter and Escape are read first, column_list and
 * the side buttons change s.edit, and the outcome is decided last. Edits made after the rows are
 * painted request another pass, so the list catches up.
 */
#include "app/window/dialogs/columns/columns_window.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <variant>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/access_keys.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr float kListLeft = 11, kListTop = 30, kListRight = 243, kListBottom = 272;
constexpr std::array<std::string_view, 3> kSideButtons{"Move up", "Move down", "Reset"};

Id list_id() {
    return Id::of("columns-rows");
}

// The widest translated caption plus 24 pt, rounded up, and at least 95: a 60 pt caption still
// gives 95, one of 80.3 pt gives 105. kSideButtons must hold the captions that columns_dialog
// draws, or a long one would not count.
float side_button_width(Context& ctx) {
    float widest = 95;
    for (std::string_view caption : kSideButtons)
        widest = std::max(widest, std::ceil(text_width(ctx, ui_font(), i18n::translate(caption)) + 24));
    return widest;
}

// The 1 pt border on each side leaves 272 - 30 - 2 = 240 pt, and 1 pt more above and below the
// rows leaves 238; 238 / 17 gives 14 whole rows. A list too low for one row would still count one.
std::size_t visible_rows() {
    const float inner = kListBottom - kListTop - 2;
    return std::max<std::size_t>(1, static_cast<std::size_t>((inner - 2) / kColumnsRowHeight));
}

void keep_in_view(ColumnsWindowState& s) {
    if (s.edit.selection) s.scroll_row = first_row_showing(s.scroll_row, *s.edit.selection, visible_rows());
}

// The rows as the row list's cores read them: the columns' names in the interface language.
class ColumnRows : public RowModel {
  public:
    explicit ColumnRows(const ColumnsWindowState& s) : s_(s) {}
    std::size_t count() const override { return s_.edit.order.size(); }
    std::string name(std::size_t row) const override {
        return std::string(column_display_name(s_.edit.order[row]));
    }

  private:
    const ColumnsWindowState& s_;
};

bool is_navigation(Key key) {
    return key == Key::Down || key == Key::Up || key == Key::Home || key == Key::End ||
           key == Key::PageDown || key == Key::PageUp || key == Key::Delete;
}

// The row list's navigation keys while it has the focus, in the order pressed; whether one moved the
// selection. Delete is taken and does nothing.
bool navigation_keys(FrameInput& in, ColumnsWindowState& s) {
    if (s.edit.order.empty()) return false;
    // Presses with Ctrl or Alt are not taken, so Alt+Up and Alt+Down, which move the column, do
    // not move the selection here. Shift is not looked at: Shift+Down acts like Down.
    const std::vector<Event> keys = in.take_if([](const Event& e) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        return k != nullptr && k->pressed && !k->mods.ctrl && !k->mods.alt && is_navigation(k->key);
    });
    bool moved = false;
    for (const Event& e : keys) {
        // Each key starts from the selection and scroll the key before it left, so End and then
        // Home in one frame finish on the first row.
        const auto to = row_key_target(std::get<Event::KeyE>(e.what).key, s.edit.selection,
                                       s.edit.order.size(), s.scroll_row, visible_rows());
        if (!to) continue;
        s.edit.selection = to;
        keep_in_view(s);
        moved = true;
    }
    return moved;
}

void typed_keys(Ui& ui, ColumnsWindowState& s) {
    FrameInput& in = ui.input();
    const Modifiers m = in.modifiers();
    if (m.ctrl || m.alt || m.super) return;
    std::string typed;
    for (const Event& e :
         in.take_if([](const Event& e) { return std::holds_alternative<Event::Text>(e.what); }))
        typed += std::get<Event::Text>(e.what).utf8;
    if (auto row = type_to_find(s.typed, typed, in.time(), s.edit.selection, ColumnRows(s))) {
        s.edit.selection = row;
        keep_in_view(s);
    }
}

// A row's tick: a 13 pt box reacting 2 pt beyond it; the File Name row's is ticked, disabled and inert.
bool row_check(Ui& ui, Rect box, bool checked, bool enabled, std::string_view name, std::uint32_t column) {
    Context& ctx = ui.ctx();
    const Id id = Id::of("row-check").with("columns-row").with(column);
    // Shrinking by -2 grows the 13 pt box to 17 pt, exactly a row's height, so the reacting areas
    // of neighbouring rows meet without overlapping.
    const Response r = ui.interact(mirror(box.shrunk(-2)), id,
                                   enabled ? Sense{true, true, false, false} : Sense::hover_only());
    auto& node = ctx.access().node(id);
    node.role = Role::CheckBox;
    node.label = without_access_marks(name);
    node.checked = checked;
    node.enabled = enabled;
    node.bounds = mirror(box);
    node.parent = list_id();
    Painter p = ui.painter();
    paint_check_box(p, mirror(box), checked, box_state(enabled, r));
    return enabled && r.clicked_by[0];
}

// The rows from the first shown; the row whose tick was clicked.
std::optional<std::size_t> paint_rows(Ui& ui, ColumnsWindowState& s, Rect inner, bool focused) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    std::optional<std::size_t> ticked;
    const std::size_t n = s.edit.order.size();
    for (std::size_t row = s.scroll_row; row < std::min(n, s.scroll_row + visible_rows()); ++row) {
        const std::uint32_t column = s.edit.order[row];
        // The first row shown starts 1 pt below the inner edge: with scroll_row 1, row 3 starts at
        // 1 + 2 * 17 = 35 pt. column_list undoes the same sum to find the row under the pointer.
        const float top = inner.min.y + 1 + static_cast<float>(row - s.scroll_row) * kColumnsRowHeight;
        const Rect line{{inner.min.x, top}, {inner.max.x, top + kColumnsRowHeight}};
        const bool selected = s.edit.selection == row;
        if (selected)
            p.rect(mirror(line), Radii{},
                   theme::theme_colour(focused ? TR::Selection : TR::SelectionInactive));
        const std::string_view name = column_display_name(column);
        auto& item = ctx.access().node(list_id().with("row").with(column));
        item.role = Role::ListItem;
        item.label = std::string(name);
        item.selected = selected;
        item.bounds = mirror(line);
        item.parent = list_id();
        item.pos_in_set = std::pair{static_cast<int>(row) + 1, static_cast<int>(n)};
        const Rect box = Rect::from_size({inner.min.x + 5, top + 2}, {13, 13});
        const bool file_name = column == app::kFileNameColumn;
        if (row_check(ui, box, file_name || s.edit.visible[column], !file_name, name, column)) ticked = row;
        const Rgba8 text = theme::theme_colour(selected && focused ? TR::SelectionText : TR::Text);
        (void)show_fitted_label(ui, inner.min.x + 24, top + 13, name, text, inner.max.x - 4,
                                "columns-name-" + std::to_string(column));
    }
    return ticked;
}

// The list box: frame, rows, keys, typing, and at most one visibility change.
void column_list(Ui& ui, ColumnsWindowState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const Rect frame{{o.x + kListLeft, o.y + kListTop}, {o.x + kListRight, o.y + kListBottom}};
    const Rect inner = frame.shrunk(1);
    Painter p = ui.painter();
    p.rect(mirror(frame), Radii{}, theme::theme_colour(TR::ListFrame));
    p.rect(mirror(inner), Radii{}, theme::theme_colour(TR::List));
    // Enter answers the window, never ticks the chosen row.
    const Response r = interact_ignoring_enter(ui, mirror(inner), list_id(), Sense{true, true, false, true});
    focus_on_press(ctx, r);
    ctx.lock_focus_keys(list_id(), FocusLock{false, true, false});
    auto& node = ctx.access().node(list_id());
    node.role = Role::List;
    node.label = i18n::translate("Columns");
    node.bounds = mirror(inner);
    const bool focused = r.has_focus;
    FrameInput& in = ui.input();
    // list_focused comes from the end of the previous pass. The move is made before the rows are
    // painted, so this pass already shows it.
    if (s.list_focused) {
        if (in.consume_key({.alt = true}, Key::Up) > 0) app::move_selected_column(s.edit, -1);
        if (in.consume_key({.alt = true}, Key::Down) > 0) app::move_selected_column(s.edit, +1);
    }
    if (focused) {
        if (navigation_keys(in, s)) ctx.request_repaint();
        typed_keys(ui, s);
    }
    std::optional<std::size_t> pointed;
    const std::optional<Vec2> pointer = in.pointer().pos;
    if (r.contains_pointer && pointer) {
        const float dy = pointer->y - inner.min.y - 1;
        // With nothing scrolled, 40 pt below the first row's top gives 40 / 17, row 2. The clamp
        // to 0 keeps the gap above the rows on the first row shown and a negative number out of
        // the unsigned conversion.
        const std::size_t row =
            s.scroll_row + static_cast<std::size_t>(std::max(0.0f, dy) / kColumnsRowHeight);
        if (row < s.edit.order.size()) pointed = row;
    }
    const std::optional<std::size_t> ticked = paint_rows(ui, s, inner, focused);
    // Copied after the Alt moves and the navigation keys, which the painted rows already include;
    // only what follows needs another pass.
    const app::ColumnsEdit before = s.edit;
    // At most one change is made. A tick comes first, so clicking a box does not also choose its
    // row, and a double click is tested before a single one, which would only choose the row.
    if (ticked) {
        app::toggle_column_row(s.edit, *ticked);
    } else if (focused && r.keyboard_activated && s.edit.selection) {
        app::toggle_column_row(s.edit, *s.edit.selection);
    } else if (pointed && r.double_clicked) {
        app::toggle_column_row(s.edit, *pointed);
    } else if (pointed && r.clicked_by[0]) {
        s.edit.selection = pointed;
    }
    // The rows were drawn before the change: the next pass shows it.
    if (s.edit != before) ctx.request_repaint();
    if (focused) paint_focus_ring(ctx, p, mirror(inner), 0);
    s.list_focused = ctx.focused() == list_id();
}

}  // namespace

std::string_view column_display_name(std::size_t column) {
    return menu::tr_ctx("column", app::column_source_name(column));
}

ColumnsOutcome columns_dialog(Ui& ui, ColumnsWindowState& s, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const float width = side_button_width(ctx);
    // columns_window_step sizes the window from the stored width before this body runs, so a new
    // width needs one more pass to fit the window.
    if (width != s.button_width) {
        s.button_width = width;
        ctx.request_repaint();
    }
    const float w = kColumnsBaseWidth + s.button_width;
    MirrorScope span(o.x, o.x + w);
    caption_at(ui, o.x + 11, o.y + 20, i18n::translate("Choose columns to show"),
               theme::theme_colour(TR::Text));
    column_list(ui, s, o);
    const std::size_t n = s.edit.order.size();
    // The buttons start 11 pt right of the list (254 - 243) and, as w is 265 plus their width, end
    // 11 pt before the right edge.
    const auto side = [&](float top, float bottom) {
        return Rect{{o.x + 254, o.y + top}, {o.x + 254 + s.button_width, o.y + bottom}};
    };
    const std::optional<std::size_t> sel = s.edit.selection;
    const app::ColumnsEdit listed = s.edit;
    const auto kind = [](bool enabled) { return enabled ? ButtonKind::Normal : ButtonKind::Disabled; };
    if (push_button(ui, side(30, 51), i18n::translate("Move up"), kind(sel && *sel > 0), false).clicked())
        app::move_selected_column(s.edit, -1);
    // Written as *sel + 1 < n because n - 1 would wrap round for an empty list. Of 14 rows, row 13
    // gives 14 < 14 and disables the button.
    if (push_button(ui, side(57, 78), i18n::translate("Move down"), kind(sel && *sel + 1 < n), false)
            .clicked())
        app::move_selected_column(s.edit, +1);
    if (push_button(ui, side(92, 113), i18n::translate("Reset"), ButtonKind::Normal, false).clicked()) {
        app::reset_columns_edit(s.edit);
        s.scroll_row = 0;
    }
    // Whatever toggled or reset the copy, File Name is made visible again here, before the
    // comparison and before the answer is built.
    s.edit.visible[app::kFileNameColumn] = true;
    if (s.edit != listed) ctx.request_repaint();  // the list shows the buttons' change in the next pass
    // The parameter is the distance from the content's right edge to the button's left one: at a
    // width of 360, OK spans 188 to 261 and Cancel 272 to 345.
    const auto bottom = [&](float left) {
        return Rect{{o.x + w - left, o.y + 284}, {o.x + w - left + 73, o.y + 305}};
    };
    const bool ok = push_button(ui, bottom(172), i18n::translate("OK"), ButtonKind::Default, false).clicked();
    const bool cancel =
        push_button(ui, bottom(88), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    // Closing is tested first: Escape and Enter in the same frame leave the list unchanged.
    if (cancel || escape) return {ColumnsOutcome::Kind::Closed, {}};
    if (ok || enter) return {ColumnsOutcome::Kind::Accepted, app::columns_answer(s.edit)};
    return {};
}

namespace {

Id state_key() {
    return Id::of(kColumnsId).with("state");
}

// Takes out every waiting request for this window, so several open it once; one left behind would
// start the edit over on each pass. Other kinds stay in the queue.
bool asked_for(WindowsState& windows) {
    const auto asks = [](const app::WindowRequest& r) { return r.kind == app::WindowKind::Columns; };
    return std::erase_if(windows.waiting, asks) > 0;
}

}  // namespace

void columns_window_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    // A second ask starts over from the list as it is now.
    if (asked_for(windows)) {
        ColumnsWindowState fresh;
        fresh.edit = app::new_columns_edit(door.list_view());
        ctx.memory().get_or<std::optional<ColumnsWindowState>>(state_key()) = std::move(fresh);
        ctx.request_repaint();
    }
    auto* open = ctx.memory().get_mut<std::optional<ColumnsWindowState>>(state_key());
    if (open == nullptr || !*open) return;
    ColumnsWindowState& s = **open;
    const Vec2 size{kColumnsBaseWidth + s.button_width, kColumnsHeight};
    const SecondaryWindow w{kColumnsId, native_bidi_text(i18n::translate("Columns")), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return columns_dialog(ui, s, Rect::from_size({x, y}, {cw, size.y}));
        },
        [](const ColumnsOutcome& o) { return o.kind != ColumnsOutcome::Kind::Pending; });
    if (frame.kept) return;
    if (!frame.closed && frame.result.kind == ColumnsOutcome::Kind::Pending) return;
    // The frame's own close counts as Cancel, even if the body answered OK in the same pass.
    const bool accepted = !frame.closed && frame.result.kind == ColumnsOutcome::Kind::Accepted;
    const app::ColumnsAnswer answer = frame.result.answer;
    // s refers into the optional and must not be used from here on; the answer is a copy of its
    // own. With the state gone the next pass returns early, so an OK is applied once.
    open->reset();
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
    if (accepted) door.tool_windows().apply_columns_answer(answer);
}

}  // namespace kzo::window

/*
 * Shows the files of one queue and changes their order and membership in s.edit. Each frame
 * queue_files_page joins the queue's ids with the items, lets the row list change a copy of the
 * selection through FileRows, stores that copy back and only then runs the buttons, which act on
 * the new selection. Rows are painted before the buttons act, so a move or a removal shows in the
 * next frame. The header runs before the list because it settles the column widths that the rows
 * use; dragged widths are kept in the context's memory.
 */
#include "app/window/dialogs/scheduler/queue_files_page.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <unordered_map>

#include "app/core/view/list.hpp"
#include "app/core/view/scheduler.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/scheduler/schedule_page.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/number_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using Widths = std::array<float, 4>;

// In points, 377 together; fitted_widths keeps this sum as long as the name column can give up the
// room.
constexpr Widths kDefaultWidths{191, 67, 52, 67};
// 16 points of content and 1 for the grid line under it; paint_file_row draws to the same split.
constexpr float kRow = 17;
constexpr std::array<std::string_view, 4> kTitles{"File Name", "Size", "Status", "Time left"};

// Lives in the context's memory from the press to the release. The width and the pointer position
// are those at the press, so each frame works out the width from the start and rounding does not
// add up.
struct Drag {
    std::size_t column = 0;
    float width = 0;
    float press_x = 0;
};

// Translates between the list's row numbers and the selection, which holds file ids and so still
// means the same files after a reorder. It keeps pointers into the caller's items and a reference
// to the selection, so both must outlive it; it is built anew each frame. Row numbers have to be
// below count(), except in select_range.
class FileRows : public RowModel {
  public:
    FileRows(std::vector<const model::Item*> rows, app::FilesSelection& sel)
        : rows_(std::move(rows)), sel_(sel) {}
    std::size_t count() const override { return rows_.size(); }
    std::string name(std::size_t row) const override { return rows_[row]->file_name; }
    bool multi_select() const override { return true; }
    bool is_selected(std::size_t row) const override {
        return std::ranges::find(sel_.selected, rows_[row]->id) != sel_.selected.end();
    }
    // Replaces the whole selection. The ends may come in either order, so 5 to 2 selects rows 2 to
    // 5, and rows past the end are left out.
    void select_range(std::size_t from, std::size_t to) override {
        const auto [lo, hi] = std::minmax(from, to);
        sel_.selected.clear();
        for (std::size_t i = lo; i <= hi && i < rows_.size(); ++i) sel_.selected.push_back(rows_[i]->id);
    }
    void toggle(std::size_t row) override {
        const auto at = std::ranges::find(sel_.selected, rows_[row]->id);
        if (at == sel_.selected.end())
            sel_.selected.push_back(rows_[row]->id);
        else
            sel_.selected.erase(at);
    }
    const model::Item& item(std::size_t row) const { return *rows_[row]; }

  private:
    std::vector<const model::Item*> rows_;
    app::FilesSelection& sel_;
};

// The rows follow the order of the queue, not that of `items`. An id without an item gets no row,
// so a row number can differ from the position in q.items. The pointers are good only as long as
// `items` is.
std::vector<const model::Item*> queue_rows(const model::Queue& q, std::span<const model::Item> items) {
    std::unordered_map<std::uint64_t, const model::Item*> by_id;
    by_id.reserve(items.size());
    for (const model::Item& item : items) by_id.emplace(item.id, &item);
    std::vector<const model::Item*> rows;
    for (std::uint64_t id : q.items)
        if (auto it = by_id.find(id); it != by_id.end()) rows.push_back(it->second);
    return rows;
}

// The number box stands where the translated sentence has its {files} mark, so words may come
// before it, after it or on both sides. Only the first line of the split sentence is drawn.
void files_at_once(Ui& ui, app::ScheduleForm& f, Vec2 o) {
    constexpr std::array<std::string_view, 1> kFields{"files"};
    const std::string_view sentence = i18n::translate("Download {files} files at the same time");
    const std::vector<SentenceLine> lines = split_words(sentence, kFields);
    const Rgba8 text = theme::theme_colour(TR::Text);
    float x = o.x + 242;
    bool first = true;
    if (lines.empty()) return;
    for (const SentencePiece& piece : lines.front()) {
        if (piece.kind == SentencePiece::Field) {
            // x already includes the gap of 5 after the last word, so the box starts 3 points
            // after that word, but never left of 297. With the mark first in the sentence, x is
            // 242 and the box stands at 297.
            const float left = std::max(o.x + 297, x - 5 + 3);
            const Response r = spin_box(ui, mirror(Rect::from_size({left, o.y + 53}, {39, 23})),
                                        f.files_at_once_text, 1, 99, true, "files-at-once");
            // The box is described by the whole sentence, as its own text is only a number.
            a11y_text(ui.ctx(), r.id, wrap_words(sentence, kFields).front());
            x = left + 39 + 5;
            continue;
        }
        const Rect shown = caption_at(ui, x, o.y + 66, piece.text, text);
        x += shown.width() + 5;
        first = false;
    }
    (void)first;
}

// The columns until the user drags one: Size, Status and Time left wide enough for their titles and the
// states a queued file shows, in the language shown; the name takes what is left of the list.
Widths fitted_widths(Context& ctx) {
    // Widens `least` to the longest translated text, rounded up, plus 10 for the space around it:
    // a title 71.3 wide gives 72 + 10 = 82. The result is never below the default.
    const auto fit = [&](std::initializer_list<std::string_view> texts, float least) {
        for (std::string_view t : texts)
            least = std::max(least, std::ceil(text_width(ctx, ui_font(), i18n::translate(t))) + 10);
        return least;
    };
    Widths w = kDefaultWidths;
    w[1] = fit({"Size"}, w[1]);
    w[2] = fit({"Status", "Complete", "Stopped", "Waiting", "Error"}, w[2]);
    w[3] = fit({"Time left"}, w[3]);
    const float total = kDefaultWidths[0] + kDefaultWidths[1] + kDefaultWidths[2] + kDefaultWidths[3];
    // If Status grows from 52 to 82, the name shrinks from 191 to 161. Below 120 it stops
    // shrinking, and the columns together become wider than the defaults.
    w[0] = std::max(120.0f, total - w[1] - w[2] - w[3]);
    return w;
}

// Handles the drag before it paints and returns the widths, so the titles and the rows of one
// frame agree.
Widths header(Ui& ui, Vec2 o) {
    Context& ctx = ui.ctx();
    const Id key = Id::of(kFilesWidthsKey);
    const Widths* dragged = ctx.memory().get_mut<Widths>(key);
    // Until the first drag the widths are fitted anew each frame and follow a change of language;
    // from then on the stored ones are used.
    Widths widths = dragged != nullptr ? *dragged : fitted_widths(ctx);
    const Rect band{{o.x + 230, o.y + 83}, {o.x + 624, o.y + 106}};
    Painter p = ui.painter();
    p.rect(mirror(band), Radii{}, theme::theme_colour(TR::Header));
    const Response r = ui.interact(mirror(band), key.with("header"), Sense{true, false, true, false});
    const PointerState& ptr = ui.input().pointer();
    // Takes the pointer back to unmirrored coordinates, so the edge test and the drag below need
    // no case of their own for a mirrored window.
    const auto local_x = [&](float x) { return mirror_axis() ? mirror_x(x) : x; };
    auto* drag = ctx.memory().get_mut<Drag>(key.with("drag"));
    if (r.down_on && drag == nullptr && ptr.press_origin) {
        float edge = o.x + 230;
        for (std::size_t i = 0; i < 4; ++i) {
            edge += widths[i];
            // A press within 4 points of a column's right edge grabs that column. With the default
            // widths the first edge is at 230 + 191 = 421, so a press at 424 takes the name
            // column; a press elsewhere starts no drag.
            if (std::abs(local_x(ptr.press_origin->x) - edge) <= 4) {
                ctx.memory().get_or<Drag>(key.with("drag")) =
                    Drag{i, widths[i], local_x(ptr.press_origin->x)};
                break;
            }
        }
        drag = ctx.memory().get_mut<Drag>(key.with("drag"));
    }
    if (drag != nullptr && ptr.is_down(Button::Primary) && ptr.pos) {
        // A column 191 wide, pressed at 421 and pulled to 451, becomes 191 + 451 - 421 = 221. The
        // lower limit keeps a column wide enough to be grabbed again.
        widths[drag->column] =
            std::clamp(std::round(drag->width + local_x(ptr.pos->x) - drag->press_x), 30.0f, 600.0f);
        // Stores all four widths, so the columns that were not dragged stop following the language
        // too.
        ctx.memory().get_or<Widths>(key) = widths;
    } else if (drag != nullptr) {
        ctx.memory().remove(key.with("drag"));
    }
    float left = o.x + 230;
    for (std::size_t i = 0; i < 4; ++i) {
        const float right = left + widths[i];
        (void)show_fitted_label(ui, left + 6, o.y + 99, i18n::translate(kTitles[i]),
                                theme::theme_colour(TR::Text), std::min(right - 3, o.x + 623), "sched-title");
        paint_column_divider(p, right, o.y + 83, o.y + 106, theme::theme_colour(TR::HeaderLine));
        left = right;
    }
    paint_header_edge(p, o.x + 230, o.x + 624, o.y + 106, false);
    return widths;
}

void paint_file_row(Ui& ui, const FileRows& rows, std::size_t i, Rect r, const RowLook& look,
                    const Widths& widths, bool cursor, const SpeedOf& speed_of) {
    // The list fills the selected and hovered rows; the cursor row's own look goes over that.
    Painter p = ui.painter();
    const bool selected = rows.is_selected(i);
    // Three looks for the cursor row: the field colour when it is not selected, and the active or
    // the inactive selection colour when it is, depending on the list's focus.
    if (cursor && !selected) p.rect(mirror(r), Radii{}, theme::theme_colour(TR::Field));
    if (cursor && selected)
        p.rect(mirror(r), Radii{}, theme::theme_colour(look.focused ? TR::Selection : TR::SelectionInactive));
    if (!selected && !cursor && look.pressed) p.rect(mirror(r), Radii{}, theme::theme_colour(TR::RowPressed));
    // The light text belongs on a selection fill. A selected cursor row in a list without focus
    // has the inactive fill and keeps the normal text colour.
    const bool light = (selected && !cursor) || (cursor && selected && look.focused);
    const Rgba8 text = theme::theme_colour(light ? TR::SelectionText : TR::Text);
    const model::Item& item = rows.item(i);
    const std::optional<double> speed = speed_of ? speed_of(item.id) : std::nullopt;
    // U+2068 opens a Unicode isolate, so a file name in a right-to-left script does not reorder
    // the text around it. An unknown size leaves its cell empty.
    const std::array<std::string, 4> cells{i18n::isolate_text(U'\u2068', item.file_name),
                                           item.size ? app::progress_size_text(*item.size) : std::string(),
                                           app::download_status_text(item, {}),
                                           app::time_left_text(item, speed.has_value(), speed.value_or(0))};
    const Rgba8 grid = theme::theme_colour(TR::Grid);
    // The file-type icon the download list shows, in the room the name leaves before itself.
    Painter icon = p.clipped(mirror(Rect{{r.min.x, r.min.y}, {r.min.x + widths[0] - 1, r.min.y + 16}}));
    file_icon(ui, icon, FileIconRequest{item.file_name},
              mirror(Rect{{r.min.x + 4, r.min.y}, {r.min.x + 20, r.min.y + 16}}));
    float left = r.min.x;
    for (std::size_t c = 0; c < 4; ++c) {
        const float right = left + widths[c];
        (void)show_fitted_label(ui, left + (c == 0 ? 24 : 6), r.min.y + 12, cells[c], text,
                                std::min(right, r.max.x) - 3, "sched-cell");
        p.rect(mirror(Rect{{right - 1, r.min.y}, {right, r.min.y + 16}}), Radii{}, grid);
        left = right;
    }
    // The last of the row's 17 points, under the cells.
    p.rect(mirror(Rect{{r.min.x, r.min.y + 16}, {r.max.x, r.min.y + 17}}), Radii{}, grid);
}

// `ids` are the rows as shown in this frame, before any button acts. The caller has checked that
// shown_page is a valid index.
void icon_buttons(Ui& ui, SchedulerWindowState& s, Vec2 o, const std::vector<std::uint64_t>& ids,
                  bool delete_key) {
    app::SchedulerState& e = s.edit;
    model::Queue& q = e.queues[e.shown_page];
    struct Spec {
        float left;
        std::string_view icon, fallback, tooltip;
        bool enabled;
    };
    // The loop below relies on this order: 0 moves down, 1 moves up, 2 removes.
    const std::array<Spec, 3> specs{
        Spec{233, "misc-down", "arrow_down", "Move down", app::rows_can_move(ids, e.files_selection, false)},
        Spec{263, "misc-up", "arrow_up", "Move up", app::rows_can_move(ids, e.files_selection, true)},
        Spec{290, "misc-remove", "cross", "Remove from the queue", !e.files_selection.empty()}};
    for (std::size_t i = 0; i < specs.size(); ++i) {
        const Spec& b = specs[i];
        const Rect r = Rect::from_size({o.x + b.left, o.y + 427}, {19, 21});
        const Response pressed = icon_button(ui, r, b.fallback, "sched-files", b.enabled, b.tooltip);
        Painter p = ui.painter();
        const Rect icon = mirror(Rect::from_size({r.min.x + 2, r.min.y + 2}, {16, 16}));
        // The stand-by is a Silk picture: without a desktop icon theme the buttons still show theirs. A
        // disabled button's icon is faded, as a disabled caption is.
        paint_icon(ui, p, IconSpec{IconSpec::Themed{std::string(b.icon), std::string(b.fallback)}}, icon,
                   b.enabled ? 1.0f : kDisabledIconOpacity);
        // This also stops the Delete key when nothing is selected, as the remove button is
        // disabled then.
        if (!b.enabled) continue;
        const bool act = pressed.clicked() || (i == 2 && delete_key);
        if (!act) continue;
        if (i < 2) {
            (void)app::move_selected_rows(q.items, ids, e.files_selection, i == 1);
            if (s.files.selected) {
                // The cursor is a row number and has to follow its file. With rows A, B, C and the
                // cursor on A, moving A down gives B, A, C, and the cursor goes from 0 to 1. Ids
                // that have no row are filtered out first, or the position would count them.
                const std::uint64_t at = ids[std::min(*s.files.selected, ids.size() - 1)];
                std::vector<std::uint64_t> shown;
                for (std::uint64_t id : q.items)
                    if (std::ranges::find(ids, id) != ids.end()) shown.push_back(id);
                const auto pos = std::ranges::find(shown, at);
                s.files.selected = static_cast<std::size_t>(pos - shown.begin());
            }
        } else {
            app::remove_selected_rows(q.items, e.files_selection);
            e.files_selection.clear();
            // The cursor and the anchor are row numbers, which would point at other files once
            // rows are gone.
            s.files.selected.reset();
            s.files.anchor.reset();
        }
    }
}

}  // namespace

void queue_files_page(Ui& ui, SchedulerWindowState& s, Vec2 o, std::span<const model::Item> items,
                      const SpeedOf& speed_of) {
    app::SchedulerState& e = s.edit;
    // The queue and its form share one index, so the page has to exist in both lists.
    if (e.shown_page >= e.queues.size() || e.shown_page >= e.forms.size()) return;
    files_at_once(ui, e.forms[e.shown_page], o);
    Painter p = ui.painter();
    p.rect(mirror(Rect{{o.x + 229, o.y + 82}, {o.x + 625, o.y + 416}}), Radii{},
           theme::theme_colour(TR::ListFrame));
    const Widths widths = header(ui, o);
    std::vector<const model::Item*> rows = queue_rows(e.queues[e.shown_page], items);
    std::vector<std::uint64_t> ids;
    // Taken before `rows` is moved into the model below; the buttons need the ids at the end.
    for (const model::Item* item : rows) ids.push_back(item->id);
    app::keep_files_selection(e.files_selection, ids, s.files.selected);
    app::FilesSelection sel{e.files_selection, s.files.anchor};
    FileRows model(std::move(rows), sel);
    s.files.label = std::string(i18n::translate("Files in the queue"));
    const Rect list{{o.x + 229, o.y + 107}, {o.x + 625, o.y + 416}};
    const RowListOutcome out =
        typed_row_list(ui, "sched-files", list, kRow, s.files, model,
                       [&](Ui& u, std::size_t i, Rect r, const RowLook& look) {
                           paint_file_row(u, model, i, r, look, widths, s.files.selected == i, speed_of);
                       });
    // FileRows changed only the copy in `sel`. It has to be stored before icon_buttons, which
    // reads e.files_selection to enable its buttons and to act.
    e.files_selection = sel.selected;
    if (ids.empty()) {
        Painter ep = ui.painter();
        (void)icon_label(ui, ep, Rect{{o.x + 230, o.y + 108}, {o.x + 624, o.y + 415}}, EmptyStateIcon::Files,
                         i18n::translate("No files in this queue"),
                         i18n::translate("Downloads added to this queue show here."), std::nullopt,
                         "sched-files-empty");
    }
    icon_buttons(ui, s, o, ids, out.deleted);
}

}  // namespace kzo::window

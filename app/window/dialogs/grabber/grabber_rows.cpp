/*
 * Draws the grabber's link list for one frame and turns that frame's clicks and keys into changes
 * of the grabber state. grabber_rows takes the package totals, flattens packages and links into
 * rows, and has the row list call back to paint them. Painting only reads the grabber state and
 * leaves the click spots behind. Requests from keys and clicks gather in one Changes value, which
 * apply writes after the list has been drawn, so totals, rows and indexes describe the same state
 * until then. Last, the current package follows the selection.
 */
#include "app/window/dialogs/grabber/grabber_rows.hpp"

#include <algorithm>
#include <array>
#include <map>

#include "app/core/view/links.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/tree_rows.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr float kRow = 18;
constexpr float kHeader = 20;
// arrow_keys builds the list's focus id from "row-list" and this key, so typed_row_list must be
// given the same one or the arrow keys stop reaching packages.
constexpr std::string_view kListKey = "grabber-list";

// The byte size with the space between number and unit doubled, as the list's columns show it.
std::string wide_size(std::uint64_t bytes) {
    std::string text = i18n::format_size(bytes);
    // Only the last space is doubled, the one before the unit: "1.5 MB" becomes "1.5  MB". A text
    // without a space stays as it is.
    if (const std::size_t space = text.rfind(' '); space != std::string::npos) text.insert(space, " ");
    return text;
}

struct ListRows final : RowModel {
    const app::GrabberState& s;
    const std::vector<GrabberRow>& rows;
    ListRows(const app::GrabberState& state, const std::vector<GrabberRow>& order) : s(state), rows(order) {}
    std::size_t count() const override { return rows.size(); }
    std::string name(std::size_t row) const override {
        const GrabberRow& r = rows[row];
        return r.package ? s.packages[r.index].name : s.links[r.index].name;
    }
};

struct Columns {
    float left = 0, right = 0, status = 0;  // inner edges and the Status column's left edge
};

// The Status width is measured on a fixed set of translated texts, not on the current rows, so the
// column stays put while look-ups finish. For an area from x 0 to 618 and a widest text of 100,
// left is 1, inner is 616 and status is 617 - 118 = 499. A scroll bar moves only right, from 617
// to 600.
Columns columns_of(Ui& ui, Rect area, bool bar) {
    constexpr std::array<std::string_view, 7> kShort{
        "Alt+click the link", "Open in browser", "Refresh the address", "Download it again", "Can't resume",
        "Try again later",    "Not found"};
    float widest = 0;
    for (std::string_view text : kShort)
        widest = std::max(widest, text_width(ui.ctx(), ui_font(), i18n::translate(text)));
    Columns c;
    c.left = area.min.x + 1;
    c.right = area.max.x - 1 - (bar ? 17 : 0);
    const float inner = area.width() - 2;
    c.status = area.max.x - 1 - status_column_width(widest, inner);
    return c;
}

std::string count_text(const app::PackageTotals& totals) {
    return i18n::plural_text(totals.shown, "{n} file", "{n} files");
}

std::string package_summary(const app::PackageTotals& totals) {
    std::string text = "(" + count_text(totals);
    if (totals.size) text += ", " + wide_size(*totals.size);
    return text + ")";
}

// The click spots of a visible row, for this frame's clicks.
struct Spots {
    // Kept as laid out left to right; the click test mirrors them, as painting does. A link row
    // fills only check, so arrow is read for package rows alone.
    Rect arrow, check;
};

struct RowPaint {
    const app::GrabberState& s;
    const std::vector<app::PackageTotals>& totals;
    Columns c;
};

void paint_package(Ui& ui, const RowPaint& rp, std::size_t p, Rect r, const RowLook& look, Spots& spots) {
    Painter painter = ui.painter();
    const app::GrabberPackage& package = rp.s.packages[p];
    const app::PackageTotals& totals = rp.totals[p];
    const float l = rp.c.left;
    // The arrow's click area takes the full row height. It ends at l + 20, before the check box
    // starts at l + 22, so one click cannot hit both.
    spots.arrow = {{l + 6, r.min.y}, {l + 20, r.max.y}};
    tree_arrow(painter, l + 10, r.min.y + 5, package.open);
    const Rect box{{l + 22, r.min.y + 2}, {l + 35, r.min.y + 15}};
    spots.check = box;
    // With three shown links, three ticked gives a full tick, one or two the partial mark, none an
    // empty box. 0 == 0 does not arise here, because grabber_row_order makes no row for a package
    // without shown links.
    const bool all = totals.ticked == totals.shown;
    paint_check_box(painter, mirror(box), all, look.hovered ? WidgetState::Hot : WidgetState::Normal);
    if (totals.ticked > 0 && !all) part_ticked_box(painter, box.min.x, box.min.y);
    readable_text(ui, box, "grabber-pkg-" + std::to_string(p), package.name + ", " + count_text(totals));
    paint_file_icon(ui, painter, FolderIcon{}, l + 41, r.min.y + 1, 16);
    const bool on = look.selected && look.focused;
    const Rgba8 text = theme::theme_colour(on ? TR::SelectionText : TR::Text);
    const std::string shown = i18n::isolate_text(i18n::kFsi, package.name);
    (void)elided_text(ui, l + 61, r.min.y + 13, shown, shown, text, rp.c.status - 146,
                      "grabber-pkg-name-" + std::to_string(p));
    // The summary follows the name, whose end is capped. With left 1 and status 499 the cap is
    // 353: a name 100 wide ends at 162 and the summary starts at 170; one 400 wide is cut at 353
    // and the summary starts at 361.
    const float name_end = std::min(l + 61 + text_width(ui.ctx(), ui_font(), shown), rp.c.status - 146);
    const std::string summary = package_summary(totals);
    (void)elided_text(ui, name_end + 8, r.min.y + 13, summary, summary,
                      on ? text : theme::theme_colour(TR::TextMuted), rp.c.right - 8,
                      "grabber-pkg-what-" + std::to_string(p));
}

std::string link_access_name(const app::GrabberLink& link, const LinkStatusText& status) {
    std::string name = app::link_display_name(link);
    if (link.size) name += ", " + wide_size(*link.size);
    if (!status.hover.empty()) name += ", " + status.hover;
    return name;
}

void paint_link(Ui& ui, const RowPaint& rp, std::size_t i, Rect r, const RowLook& look, Spots& spots) {
    Painter painter = ui.painter();
    const app::GrabberLink& link = rp.s.links[i];
    // Here s is the Status column's left edge, not the state. The name is cut at s - 84, which
    // keeps the strip up to s - 14 free for the size.
    const float l = rp.c.left, s = rp.c.status;
    const Rect box{{l + 40, r.min.y + 2}, {l + 53, r.min.y + 15}};
    spots.check = box;
    paint_check_box(painter, mirror(box), link.ticked, look.hovered ? WidgetState::Hot : WidgetState::Normal);
    const LinkStatusText status = link_status_text(link);
    readable_text(ui, box, "grabber-link-" + std::to_string(i), link_access_name(link, status));
    paint_file_icon(ui, painter, FileIconSource{link.name}, l + 59, r.min.y + 1, 16);
    const bool on = look.selected && look.focused;
    const Rgba8 text = theme::theme_colour(on ? TR::SelectionText : TR::Text);
    const std::string shown = i18n::isolate_text(i18n::kFsi, app::link_display_name(link));
    (void)elided_text(ui, l + 79, r.min.y + 13, shown, shown, text, s - 84,
                      "grabber-name-" + std::to_string(i));
    if (link.size) (void)paint_fitted_text(ui, s - 14, r.min.y + 13, wide_size(*link.size), text, s - 84);
    if (status.text.empty()) return;
    // A selected row shows its status in the row's text colour; the error, success and muted
    // colours are for unselected rows.
    const Rgba8 colour = on || look.selected ? text
                         : status.error      ? theme::theme_colour(TR::Error)
                         : status.success    ? theme::theme_colour(TR::Success)
                                             : theme::theme_colour(TR::TextMuted);
    (void)elided_text(ui, s - 6, r.min.y + 13, status.text, status.hover, colour, rp.c.right - 6,
                      "grabber-state-" + std::to_string(i));
}

// Also paints the list's frame and background, so it must run before the rows. Inside, each fill
// covers part of the one before: the field colour leaves a 1 wide edge of the frame colour, then
// the header band goes on top.
void header(Ui& ui, Rect area, const Columns& c) {
    Painter p = ui.painter();
    p.rect(mirror(area), Radii{}, theme::theme_colour(TR::ListFrame));
    p.rect(mirror(Rect{{area.min.x + 1, area.min.y + 1}, {area.max.x - 1, area.max.y - 1}}), Radii{},
           theme::theme_colour(TR::Field));
    const Rect head{{area.min.x + 1, area.min.y + 1}, {area.max.x - 1, area.min.y + 1 + kHeader}};
    p.rect(mirror(head), Radii{}, theme::theme_colour(TR::Header));
    p.rect(mirror(Rect{{head.min.x, head.max.y - 1}, {head.max.x, head.max.y}}), Radii{},
           theme::theme_colour(TR::TableLine));
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)caption_at(ui, c.left + 25, head.min.y + 14, i18n::translate("Name"), text);
    (void)paint_fitted_text(ui, c.status - 14, head.min.y + 14, i18n::translate("Size"), text, c.status - 84);
    (void)caption_at(ui, c.status - 6, head.min.y + 14, i18n::translate("Status"), text);
}

// What this frame's input asks of the rows.
struct Changes {
    // Indexes into the state's packages and links, not row numbers. Each slot holds one request,
    // so asking twice for the same toggle in one frame still flips it once.
    std::optional<std::size_t> open_package, tick_package, tick_link;
};

// Opens or closes the selected package, with the two keys swapped when the interface reads right
// to left. A key is consumed only when it would change something, so Right on an open package
// stays available. Runs before the row list, which therefore does not act on a consumed key.
void arrow_keys(Ui& ui, const app::GrabberState& s, const GrabberListView& view,
                const std::vector<GrabberRow>& rows, Changes& ch) {
    Context& ctx = ui.ctx();
    if (ctx.focused() != Id::of("row-list", kListKey) || !view.rows.selected) return;
    if (*view.rows.selected >= rows.size() || !rows[*view.rows.selected].package) return;
    const std::size_t p = rows[*view.rows.selected].index;
    const bool open = s.packages[p].open;
    if (!open && consume_key_press(ctx, ui_is_rtl() ? Key::Left : Key::Right, ui.viewport()))
        ch.open_package = p;
    if (open && consume_key_press(ctx, ui_is_rtl() ? Key::Right : Key::Left, ui.viewport()))
        ch.open_package = p;
}

void activate(const GrabberRow& row, bool double_click, Changes& ch) {
    if (row.package) {
        (double_click ? ch.open_package : ch.tick_package) = row.index;
    } else {
        ch.tick_link = row.index;
    }
}

void apply(app::GrabberState& s, const std::vector<app::PackageTotals>& totals, const Changes& ch) {
    if (ch.open_package) s.packages[*ch.open_package].open = !s.packages[*ch.open_package].open;
    if (ch.tick_package) {
        const std::size_t p = *ch.tick_package;
        // With two of three ticked, all three become ticked; with three of three, all are cleared.
        // The totals date from the start of the frame and still match, as no tick has changed
        // since. Hidden links keep their tick.
        const bool tick = totals[p].ticked < totals[p].shown;
        for (app::GrabberLink& link : s.links)
            if (link.package_index == p && !app::is_hidden_link(link, s.hide_pages, s.hide_page_images))
                link.ticked = tick;
    }
    if (ch.tick_link) s.links[*ch.tick_link].ticked = !s.links[*ch.tick_link].ticked;
}

void empty_notice(Ui& ui, Rect area) {
    Painter p = ui.painter();
    const Rect body{{area.min.x + 1, area.min.y + 1 + kHeader}, {area.max.x - 1, area.max.y - 1}};
    const std::string_view title = i18n::translate("No links yet");
    const std::string_view text =
        i18n::translate("Paste links here (Ctrl+V), or send a page's links from the browser.");
    (void)icon_label(ui, p, body, EmptyStateIcon::Links, title, text, std::nullopt, "grabber-empty");
    readable_text(ui, body, "grabber-empty", std::string(title) + ". " + std::string(text));
}

}  // namespace

std::vector<GrabberRow> grabber_row_order(const app::GrabberState& s,
                                          const std::vector<app::PackageTotals>& totals) {
    // One pass sorts the links by package in their own order, so the loop below need not search
    // all links for each package. Every package_index must be below packages.size(), and totals
    // needs one entry per package.
    std::vector<std::vector<std::size_t>> shown(s.packages.size());
    for (std::size_t i = 0; i < s.links.size(); ++i)
        if (!app::is_hidden_link(s.links[i], s.hide_pages, s.hide_page_images))
            shown[s.links[i].package_index].push_back(i);
    std::vector<GrabberRow> rows;
    // An open package A with shown links 0 and 2 and a closed package B with link 1 give the rows
    // A, 0, 2, B.
    for (std::size_t p = 0; p < s.packages.size(); ++p) {
        if (totals[p].shown == 0) continue;
        rows.push_back({true, p});
        if (!s.packages[p].open) continue;
        for (std::size_t i : shown[p]) rows.push_back({false, i});
    }
    return rows;
}

// The text's width plus 10 is held between 118 and 260, then limited to what inner leaves after
// 382, though never under 118. With inner 616 that limit is 234: widest 150 gives 160 and widest
// 400 gives 234. With inner 400 the result is 118.
float status_column_width(float widest, float inner) {
    return std::min(std::clamp(10 + widest, 118.0f, 260.0f), std::max(inner - 382, 118.0f));
}

LinkStatusText link_status_text(const app::GrabberLink& link) {
    const auto same = [](std::string_view text) {
        const std::string t(i18n::translate(text));
        return LinkStatusText{t, t, false, false};
    };
    return std::visit(
        [&](const auto& c) -> LinkStatusText {
            using C = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<C, app::LinkUnchecked>) {
                // no_lookup is tested first, so a magnet link with it set reads "Not looked up".
                // With neither, the empty result makes paint_link leave the cell blank.
                if (link.offer.no_lookup) return same("Not looked up");
                if (link.magnet) return same("Magnet link");
                return {};
            } else if constexpr (std::is_same_v<C, app::LinkChecking>) {
                return same("Checking...");
            } else if constexpr (std::is_same_v<C, app::LinkOnline>) {
                LinkStatusText t = same("Online");
                t.success = true;
                return t;
            } else if constexpr (std::is_same_v<C, app::LinkOffline>) {
                const std::string t = i18n::format_named(i18n::translate("Offline ({status})"),
                                                         {{"status", std::to_string(c.status)}});
                return {t, t, true, false};
            } else if constexpr (std::is_same_v<C, app::LinkLoginNeeded>) {
                return same("Needs a login");
            } else if constexpr (std::is_same_v<C, app::LinkTryLater>) {
                return same("Busy, try later");
            } else {
                // Takes every check state not named above, so each of those must have a problem
                // member or this does not compile. The title goes in the cell, the text in the
                // hover.
                app::LinkProblemWords words = app::link_problem_words(c.problem);
                return {std::move(words.title), std::move(words.text), true, false};
            }
        },
        link.check);
}

void grabber_rows(Ui& ui, app::GrabberState& s, GrabberListView& view, Rect area) {
    const std::vector<app::PackageTotals> totals = app::package_totals(s);
    const std::vector<GrabberRow> rows = grabber_row_order(s, totals);
    const float body_height = area.height() - 1 - kHeader;
    // Worked out before anything is drawn, because the column edges depend on whether a scroll bar
    // takes room. An area 236 high leaves 215 for rows.
    const bool bar = rows.size() > rows_that_fit(body_height, kRow);
    const Columns c = columns_of(ui, area, bar);
    header(ui, area, c);
    // Tests for links, not rows: when links exist but all are hidden, the list is drawn without
    // rows instead of this notice. The early return leaves the selection and current package
    // untouched.
    if (s.links.empty()) {
        empty_notice(ui, area);
        return;
    }
    Changes ch;
    arrow_keys(ui, s, view, rows, ch);
    view.rows.label = std::string(i18n::translate("Links"));
    ListRows model(s, rows);
    // Filled by the paint callback, so only rows painted this frame have an entry; the click test
    // below checks for one first.
    std::map<std::size_t, Spots> spots;
    const RowPaint rp{s, totals, c};
    const Rect body{{area.min.x, area.min.y + kHeader}, area.max};
    const RowListOutcome out = typed_row_list(ui, kListKey, body, kRow, view.rows, model,
                                              [&](Ui& u, std::size_t row, Rect r, const RowLook& look) {
                                                  const GrabberRow& g = rows[row];
                                                  if (g.package)
                                                      paint_package(u, rp, g.index, r, look, spots[row]);
                                                  else
                                                      paint_link(u, rp, g.index, r, look, spots[row]);
                                              });
    const std::optional<Vec2> at = ui.input().pointer().pos;
    if (out.clicked && at && spots.contains(*out.clicked) && *out.clicked < rows.size()) {
        const Spots& sp = spots[*out.clicked];
        const GrabberRow& row = rows[*out.clicked];
        if (row.package && mirror(sp.arrow).contains(*at)) ch.open_package = row.index;
        if (mirror(sp.check).contains(*at)) activate(row, false, ch);
    }
    if (out.double_clicked && *out.double_clicked < rows.size())
        activate(rows[*out.double_clicked], true, ch);
    if (out.space && view.rows.selected && *view.rows.selected < rows.size())
        activate(rows[*view.rows.selected], false, ch);
    // The rows were painted from the old state, so another frame is needed to show the change.
    if (ch.open_package || ch.tick_package || ch.tick_link) ui.ctx().request_repaint();
    apply(s, totals, ch);
    // Tested against the rows from before apply, the ones this frame's list worked on. A selected
    // link makes its package current; a selection past the end changes nothing.
    if (view.rows.selected && *view.rows.selected < rows.size()) {
        const GrabberRow& row = rows[*view.rows.selected];
        s.current_package = row.package ? row.index : s.links[row.index].package_index;
    }
}

}  // namespace kzo::window

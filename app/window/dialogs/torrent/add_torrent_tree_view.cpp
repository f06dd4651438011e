#include "app/window/dialogs/torrent/add_torrent_tree_view.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/row_list.hpp"
#include "ui/kit/lists/tree_rows.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

constexpr float kRow = 17;
constexpr float kHeader = 20;
constexpr std::string_view kTreeKey = "torrent-tree";

struct TreeRows final : RowModel {
    const app::AddTorrentState& s;
    const std::vector<std::size_t>& rows;
    TreeRows(const app::AddTorrentState& state, const std::vector<std::size_t>& shown)
        : s(state), rows(shown) {}
    std::size_t count() const override { return rows.size(); }
    std::string name(std::size_t row) const override {
        const app::TorrentTreeNode& node = s.tree[rows[row]];
        return node.name + ", " + app::size_text_wide(node.size);
    }
};

// Where a visible row's arrow and tick sit, for this frame's clicks.
struct RowSpots {
    Rect arrow, check;
};

float indent_of(const app::TorrentTreeNode& node) {
    return 6 + 16 * static_cast<float>(node.depth);
}

void paint_tree_row(Ui& ui, const AddTorrentWindow& w, const app::TorrentTreeNode& node, std::size_t index,
                    Rect r, const RowLook& look, RowSpots& spots) {
    Context& ctx = ui.ctx();
    Painter p = ui.painter();
    const float x = r.min.x + indent_of(node);
    const bool open = index < w.state.expanded.size() && w.state.expanded[index];
    spots.arrow = {{x, r.min.y}, {x + 14, r.max.y}};
    if (!node.is_file) tree_arrow(p, x + 4, r.min.y + 5, open);
    const Rect box{{x + 16, r.min.y + 2}, {x + 29, r.min.y + 15}};
    spots.check = box;
    const app::TreeCheck check = app::tree_check_state(node.files, w.state.chosen);
    paint_check_box(p, mirror(box), check == app::TreeCheck::All,
                    look.hovered ? WidgetState::Hot : WidgetState::Normal);
    if (check == app::TreeCheck::Some) part_ticked_box(p, box.min.x, box.min.y);
    const float icon_x = box.max.x + 6;
    const FileIconSource icon =
        node.is_file ? FileIconSource{node.name}
                     : (open ? FileIconSource{OpenFolderIcon{}} : FileIconSource{FolderIcon{}});
    paint_file_icon(ui, p, icon, icon_x, r.min.y, 16);
    const bool on_selection = look.selected && look.focused;
    const Rgba8 text = theme::theme_colour(on_selection ? TR::SelectionText : TR::Text);
    const Rgba8 size_colour =
        on_selection ? text : theme::theme_colour(!node.is_file && !look.selected ? TR::TextMuted : TR::Text);
    const std::string size = app::size_text_wide(node.size);
    const float size_width = text_width(ctx, ui_font(), size);
    (void)paint_fitted_text(ui, r.max.x - 8, r.min.y + 13, size, size_colour, r.min.x);
    const std::string shown = i18n::isolate_text(U'\u2068', node.name);
    (void)elided_text(ui, icon_x + 20, r.min.y + 13, shown, shown, text, r.max.x - 8 - size_width - 12,
                      "torrent-name-" + std::to_string(index));
}

struct Toggles {
    std::optional<std::size_t> folder, check;
};

void arrow_keys(Ui& ui, const AddTorrentWindow& w, const std::vector<std::size_t>& rows, Toggles& t) {
    Context& ctx = ui.ctx();
    if (ctx.focused() != Id::of("row-list", kTreeKey) || !w.tree_rows.selected) return;
    if (*w.tree_rows.selected >= rows.size()) return;
    const std::size_t node = rows[*w.tree_rows.selected];
    if (w.state.tree[node].is_file) return;
    const bool open = node < w.state.expanded.size() && w.state.expanded[node];
    // Left and Right stay with others on a file row and on a folder already as asked.
    if (!open && consume_key_press(ctx, ui_is_rtl() ? Key::Left : Key::Right, ui.viewport())) t.folder = node;
    if (open && consume_key_press(ctx, ui_is_rtl() ? Key::Right : Key::Left, ui.viewport())) t.folder = node;
}

void apply_toggles(AddTorrentWindow& w, const Toggles& t) {
    if (t.folder && *t.folder < w.state.expanded.size())
        w.state.expanded[*t.folder] = !w.state.expanded[*t.folder];
    if (t.check && *t.check < w.state.tree.size())
        app::toggle_tree_check(w.state.tree[*t.check], w.state.chosen);
}

// The visible rows, walked again only when the tree, its open folders or the root's rule changed.
const std::vector<std::size_t>& shown_rows(AddTorrentWindow& w) {
    const app::AddTorrentState& s = w.state;
    ShownTreeRows& c = w.shown;
    const void* tree = s.tree.data();
    if (c.walked && c.tree_revision == s.tree_revision && c.tree == tree && c.nodes == s.tree.size() &&
        c.create_folder == s.create_folder && c.folder_rename == s.rename.folder && c.expanded == s.expanded)
        return c.rows;
    c.rows = app::visible_tree_rows(s.tree, s.expanded, s.create_folder, s.rename.folder);
    c.tree_revision = s.tree_revision;
    c.tree = tree;
    c.nodes = s.tree.size();
    c.expanded = s.expanded;
    c.create_folder = s.create_folder;
    c.folder_rename = s.rename.folder;
    c.walked = true;
    return c.rows;
}

void tree_rows(Ui& ui, AddTorrentWindow& w, Rect list) {
    const std::vector<std::size_t>& rows = shown_rows(w);
    Toggles t;
    arrow_keys(ui, w, rows, t);
    w.tree_rows.label = std::string(i18n::translate("Files"));
    TreeRows model(w.state, rows);
    std::map<std::size_t, RowSpots> spots;
    const RowListOutcome out =
        typed_row_list(ui, kTreeKey, list, kRow, w.tree_rows, model,
                       [&](Ui& u, std::size_t row, Rect r, const RowLook& look) {
                           paint_tree_row(u, w, w.state.tree[rows[row]], rows[row], r, look, spots[row]);
                       });
    const std::optional<Vec2> at = ui.input().pointer().pos;
    if (out.clicked && at && spots.contains(*out.clicked)) {
        const RowSpots& s = spots[*out.clicked];
        const std::size_t node = rows[*out.clicked];
        if (!w.state.tree[node].is_file && mirror(s.arrow).contains(*at)) t.folder = node;
        if (mirror(s.check).contains(*at)) t.check = node;
    }
    if (out.double_clicked && *out.double_clicked < rows.size()) {
        const std::size_t node = rows[*out.double_clicked];
        if (w.state.tree[node].is_file)
            t.check = node;
        else
            t.folder = node;
    }
    if (out.space && w.tree_rows.selected && *w.tree_rows.selected < rows.size())
        t.check = rows[*w.tree_rows.selected];
    if (t.folder || t.check) ui.ctx().request_repaint();
    apply_toggles(w, t);
}

void peer_status(Ui& ui, const AddTorrentWindow& w, Rect body, std::chrono::steady_clock::time_point now) {
    const Vec2 centre{(body.min.x + body.max.x) / 2, (body.min.y + body.max.y) / 2};
    const Rgba8 muted = theme::theme_colour(TR::TextMuted);
    Context& ctx = ui.ctx();
    const auto centred = [&](std::string_view text, float y, Rgba8 colour, std::string_view id) {
        const float width = std::min(text_width(ctx, ui_font(), text), body.width() - 48);
        const Rect at =
            label_with_hover(ui, centre.x - width / 2, y, text, colour, centre.x + width / 2 + 1, id);
        readable_text(ui, at, id, text);
    };
    if (!w.state.magnet || !w.state.peer_progress) {
        paint_busy_spinner(ui, {centre.x, centre.y - 14}, 12, ui.input().time());
        centred(i18n::translate("Reading the file list..."), centre.y + 22, muted, "torrent-reading");
        return;
    }
    const app::PeerSearchLines lines = app::peer_search_lines(
        *w.state.peer_progress, w.state.peer_progress->dht_nodes.load(), w.state.lookup_started, now);
    paint_busy_spinner(ui, {centre.x, centre.y - 34}, 12, ui.input().time());
    centred(lines.status, centre.y + 2, theme::theme_colour(TR::Text), "torrent-peers");
    centred(lines.sources, centre.y + 22, muted, "torrent-sources");
    if (lines.hint) {
        const Rect hint_at{{body.min.x + 24, centre.y + 52}, {body.max.x - 24, centre.y + 52}};
        (void)wrapped_text(ui, hint_at.min.x, hint_at.min.y, *lines.hint, muted, hint_at.max.x, 16);
        readable_text(ui, Rect{{hint_at.min.x, centre.y + 40}, {hint_at.max.x, centre.y + 90}},
                      "torrent-hint", *lines.hint);
    }
    // The seconds and the hint follow the clock without other input.
    ctx.request_repaint_after(std::chrono::milliseconds(500));
}

void header(Ui& ui, Rect box) {
    Painter p = ui.painter();
    const Rect head{{box.min.x + 1, box.min.y + 1}, {box.max.x - 1, box.min.y + 1 + kHeader}};
    p.rect(mirror(head), Radii{}, theme::theme_colour(TR::Header));
    p.rect(mirror(Rect{{head.min.x, head.max.y - 1}, {head.max.x, head.max.y}}), Radii{},
           theme::theme_colour(TR::TableLine));
    const Rgba8 text = theme::theme_colour(TR::Text);
    (void)caption_at(ui, box.min.x + 25, head.min.y + 14, i18n::translate("Name"), text);
    (void)paint_fitted_text(ui, box.max.x - 24, head.min.y + 14, i18n::translate("Size"), text,
                            box.min.x + 200);
}

}  // namespace

void show_torrent_tree(Ui& ui, AddTorrentWindow& w, Rect box, std::chrono::steady_clock::time_point now) {
    Painter p = ui.painter();
    p.rect(mirror(box), Radii{}, theme::theme_colour(TR::Field));
    p.rect_stroke(mirror(box), Radii{}, Stroke{1, theme::theme_colour(TR::ListFrame)});
    header(ui, box);
    const Rect body{{box.min.x, box.min.y + 1 + kHeader}, box.max};
    if (app::lookup_busy(w.state)) {
        peer_status(ui, w, body, now);
        return;
    }
    if (!w.state.listing) {
        Painter q = ui.painter();
        (void)icon_label(ui, q, body, EmptyStateIcon::Torrent, i18n::translate("No torrent yet"),
                         i18n::translate("Paste a magnet link or choose a .torrent file, then Look up."),
                         std::nullopt, "torrent-empty");
        return;
    }
    tree_rows(ui, w, body);
}

}  // namespace kzo::window

/*
 * Draws the torrent part of a progress window anew each frame: the tab strip, the pieces bar shown
 * above whichever tab is chosen, and that tab's content. progress_torrent_tabs fetches one set of
 * torrent data, lets tab_row settle the chosen tab, and passes the data to that tab's function.
 * The tabs turn it into rows and show them through the shared `table` helper. Control flows back
 * in two places: a picked tab is written to the caller's `chosen`, and a flipped file tick goes to
 * the progress model as a new choice.
 */
#include "app/window/dialogs/progress/torrent_tabs.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/progress/torrent_pieces.hpp"
#include "app/window/dialogs/progress/torrent_rows.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/file_table.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/tab_strip.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// The order must match kTabCaptions, because the index of a picked caption is cast straight to
// this type.
enum class TorrentTab : std::uint8_t { Files, Peers, Trackers, Pieces, General };
constexpr std::array<std::string_view, 5> kTabCaptions{"Files", "Peers", "Trackers", "Pieces", "General"};
constexpr std::size_t kVisibleRows = 6;

// The hooks through which a table draws file icons and opens its copy menu; every table here gets
// the same ones.
FileTableLook table_look() {
    FileTableLook look;
    look.icon = [](Ui& ui, Painter& p, std::string_view name, Rect square) {
        file_icon(ui, p, FileIconRequest{std::string(name)}, square);
    };
    look.copy_menu = [](Ui& ui, Id cell, std::string_view text) { (void)menu::copy_menu(ui, cell, text); };
    return look;
}

// Shows one table with the settings common to all tabs. The tabs pass lambdas that capture their
// locals by reference, so `cells` and `tick` may be called only while this call runs.
TableClick table(Ui& ui, Vec2 area, std::string_view id, std::span<const TableColumn> columns,
                 std::span<const float> dividers, std::size_t rows,
                 std::function<std::vector<std::string>(std::size_t)> cells,
                 std::function<std::optional<bool>(std::size_t)> tick = {}) {
    FileTable t;
    t.id = id;
    t.columns = columns;
    t.dividers = dividers;
    t.rows = rows;
    t.cells = std::move(cells);
    t.tick = std::move(tick);
    // Leaving out `tick` means a table without tick boxes. The test reads t.tick because the
    // parameter has just been moved from.
    t.tick_boxes = static_cast<bool>(t.tick);
    t.visible = kVisibleRows;
    t.look = table_look();
    return show_file_table(ui, area, t);
}

// The strip's five tabs between 16 and 530; the tab picked this frame becomes the chosen one at once.
TorrentTab tab_row(Ui& ui, Vec2 area, std::uint8_t& chosen) {
    std::vector<std::string> english(kTabCaptions.begin(), kTabCaptions.end());
    const std::vector<TabPlace> places = tab_layout(ui, english, 16, 530);
    std::vector<TabSpec> specs;
    for (std::size_t i = 0; i < places.size(); ++i)
        specs.push_back(
            {kTabCaptions[i], places[i].left - 2, places[i].right + 2, places[i].left, places[i].right});
    // The value belongs to the caller, so one outside the five tabs falls back to Files before it
    // is used; the cast at the end then always gives a named tab.
    if (chosen >= kTabCaptions.size()) chosen = 0;
    const Rect strip{{area.x + 14, area.y + 226}, {area.x + 535, area.y + 406}};
    if (const auto picked = tab_strip(ui, {area.x, area.y + 226}, mirror(strip), specs, chosen))
        chosen = static_cast<std::uint8_t>(*picked);
    return static_cast<TorrentTab>(chosen);
}

void files_tab(Ui& ui, WindowModel& door, const model::Item& item, Vec2 area,
               const app::TorrentTabData& data) {
    // Each column needs its string from file_cells, in the same order. The dividers stand 5 points
    // before the column they open, 330 for the one at 335, and the other tables keep that
    // distance.
    static constexpr std::array<TableColumn, 3> kColumns{{{25, "File"}, {335, "Size"}, {430, "Done"}}};
    static constexpr std::array<float, 2> kDividers{330, 425};
    // A share of its own keeps this list alive until the end of the function, so the clicked row
    // and the choice refer to the same rows that were shown.
    const std::shared_ptr<const std::vector<app::TorrentFileRow>> rows = data.files;
    const TableClick click = table(
        ui, area, "t-files", kColumns, kDividers, rows->size(),
        [&](std::size_t r) { return file_cells(data, (*rows)[r]); },
        [&](std::size_t r) { return std::optional<bool>((*rows)[r].wanted); });
    if (!click.toggled) return;
    // Unticking the last wanted file gives no choice, and nothing is sent. The tick itself is not
    // changed here: the box is drawn from `wanted`, so it flips once the model's data carries the
    // new choice.
    if (std::optional<app::TorrentFileChoice> choice = toggled_choice(*rows, click.row))
        door.progress().choose_torrent_files(item.id, std::move(*choice));
}

void peers_tab(Ui& ui, Vec2 area, const app::TorrentTabData& data) {
    static constexpr std::array<TableColumn, 4> kColumns{
        {{25, "Address"}, {190, "Client"}, {340, "Received"}, {425, "Sent"}}};
    static constexpr std::array<float, 3> kDividers{185, 335, 420};
    (void)table(ui, area, "t-peers", kColumns, kDividers, data.peers.size(),
                [&](std::size_t r) { return peer_cells(data.peers[r]); });
}

void trackers_tab(Ui& ui, Vec2 area, const app::TorrentTabData& data) {
    static constexpr std::array<TableColumn, 1> kColumns{{{25, "Tracker"}}};
    // Built once before the table, so the lambda just indexes it. The list is never empty, as the
    // sentence about the DHT takes the place of missing trackers.
    const std::vector<std::string> rows = tracker_rows(data.trackers);
    (void)table(ui, area, "t-trackers", kColumns, {}, rows.size(),
                [&](std::size_t r) { return std::vector<std::string>{rows[r]}; });
}

void pieces_tab(Ui& ui, Vec2 area, const app::TorrentTabData& data) {
    // The header is a count, not a caption: the table translates titles, the count is translated here.
    const PieceFacts& facts = piece_facts(ui, data.have);
    const std::string header = pieces_count_text(facts.had, facts.have.size(), data.piece_length, true);
    const std::array<TableColumn, 1> columns{{{25, header}}};
    (void)table(ui, area, "t-pieces", columns, {}, 0, {});
    // The table was shown with no rows and an empty cell function, so it supplies the header and
    // an empty body; the legend and the grid are painted after it to lie on top.
    paint_pieces_legend(ui, area);
    paint_piece_grid(ui, area, facts);
}

void general_tab(Ui& ui, Vec2 area, const model::Item& item, const app::TorrentTabData& data, bool sharing) {
    static constexpr std::array<TableColumn, 2> kColumns{{{25, "Property"}, {130, "Value"}}};
    static constexpr std::array<float, 1> kDividers{125};
    // The rows are worked out once here, not per cell, since general_rows counts all the piece
    // flags.
    const std::vector<std::array<std::string, 2>> rows = general_rows(item, data, sharing);
    (void)table(ui, area, "t-general", kColumns, kDividers, rows.size(), [&](std::size_t r) {
        return std::vector<std::string>{rows[r][0], rows[r][1]};
    });
}

void no_torrent(Ui& ui, Vec2 area) {
    // An untitled table without rows keeps the look of the other tabs behind the message.
    static constexpr std::array<TableColumn, 1> kColumns{{{25, ""}}};
    (void)table(ui, area, "t-none", kColumns, {}, 0, {});
    const std::string_view text = i18n::translate("Shown while the torrent is downloading.");
    const Rect painted = caption_at(ui, area.x + 25, area.y + 312, text, theme::theme_colour(TR::Text));
    // Painted text alone is no widget; the hover-only interaction over its rectangle gives
    // describe_widget a response to attach the label to.
    const Response r = ui.interact(painted, Id::of("t-none-text"), Sense::hover_only());
    describe_widget(ui.ctx(), r, Role::Label, text, true);
}

}  // namespace

void progress_torrent_tabs(Ui& ui, WindowModel& door, const model::Item& item, Vec2 origin,
                           std::uint8_t& chosen) {
    const Vec2 area{origin.x, origin.y + 34};
    // Fetched once and held for the whole call, so the bar and the tab show the same figures and
    // the tables' lambdas can refer to it.
    const std::optional<app::TorrentTabData> data = door.progress().torrent_tab_data(item.id);
    const TorrentTab tab = tab_row(ui, area, chosen);
    // Without data an empty span is passed, which gives a single run of 511 missing columns, so
    // the bar is still drawn.
    paint_pieces_bar(
        ui, area,
        piece_facts(ui, data ? std::span<const std::uint8_t>(data->have) : std::span<const std::uint8_t>{}));
    // Tested after the strip and the bar, so tabs can be switched even while there is nothing to
    // show in them.
    if (!data) {
        no_torrent(ui, area);
        return;
    }
    switch (tab) {
        case TorrentTab::Files:
            files_tab(ui, door, item, area, *data);
            break;
        case TorrentTab::Peers:
            peers_tab(ui, area, *data);
            break;
        case TorrentTab::Trackers:
            trackers_tab(ui, area, *data);
            break;
        case TorrentTab::Pieces:
            pieces_tab(ui, area, *data);
            break;
        case TorrentTab::General:
            // The setting is read in each frame that shows this tab, so a change appears in the
            // next one drawn.
            general_tab(ui, area, item, *data, door.settings()->torrent_keep_sharing);
            break;
    }
}

}  // namespace kzo::window

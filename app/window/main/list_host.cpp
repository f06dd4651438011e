/*
 * Turns the door's downloads into the main window's list: which rows show, their order, texts,
 * icons and notes, and what a click or key on them starts. In a pass, host_download_list takes the
 * running downloads' figures once, brings the row cache in the layout state up to date, prunes the
 * selection, draws, and then acts on the outcome. The order counts, as the outcome's positions are
 * read against the ids just drawn. list_rows makes the rows without the cache. The status strip,
 * the empty state and the menus read the same door and view.
 */
#include "app/window/main/list_host.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/running_figures.hpp"
#include "app/window/main/list/column_cells.hpp"
#include "app/window/main/list/download_list.hpp"
#include "app/window/main/list/list_commands.hpp"
#include "app/window/main/list/list_drag_out.hpp"
#include "app/window/main/stored_time.hpp"
#include "i18n/active_language.hpp"
#include "i18n/message_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/text_case.hpp"
#include "i18n/translate.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/menu_labels.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using K = app::CommandKind;
using S = model::DownloadStatus;
using TR = theme::Role;
using app::Command;

// Read by column number, so the order must match the column constants. These are the English keys
// that header_menu translates; it replaces the short "Q" with "Queue".
constexpr std::array<std::string_view, app::kColumns> kColumnNames{
    "File Name",   "Q",     "Size",   "Status", "Time left",   "Transfer rate", "Last Try Date",
    "Description", "Added", "Source", "Peers",  "Share ratio", "Upload speed",  "Save To"};

// What a choice filter on the Status column compares. It stays the same while the cell shows other
// words, such as "Extracting...".
std::string_view status_key(S status) {
    return app::status_word(status);
}

std::string time_left_text(const app::LiveRow* live) {
    // Written as a negated >= so that a NaN, which fails every comparison, gives an empty cell
    // just as a negative time does.
    if (!live || !live->seconds_left || !(*live->seconds_left >= 0)) return {};
    // Rounded before the unit is chosen: 59.6 becomes 60 and reads "1 min 0 sec", not "60 sec".
    // Likewise 3725 gives 3725 / 3600 = 1 h and 3725 / 60 % 60 = 2 min, with the seconds dropped.
    const auto s = static_cast<std::uint64_t>(std::llround(*live->seconds_left));
    if (s < 60) return i18n::format_named(i18n::translate("{s} sec"), {{"s", std::to_string(s)}});
    if (s < 3600) {
        return i18n::format_named(i18n::translate("{m} min {s} sec"),
                                  {{"m", std::to_string(s / 60)}, {"s", std::to_string(s % 60)}});
    }
    return i18n::format_named(i18n::translate("{h} h {m} min"),
                              {{"h", std::to_string(s / 3600)}, {"m", std::to_string(s / 60 % 60)}});
}

// What the row makers need besides the item, gathered once per pass. It holds references, so the
// settings, the queued ids and the door must outlive it and its copies; running is the number of
// running downloads, for limiter_note.
struct RowInputs {
    const model::Settings& settings;
    const std::unordered_set<std::uint64_t>& queued;
    std::size_t running;
    const WindowModel& door;
    // The pass's cells of the columns that need no run (sizes, stored times, folders): an hour's or a
    // folder's text looked up once for all the rows a pass formats. None: each cell the whole way.
    ColumnCells* cells = nullptr;
};

// Names the limit that binds this download. Its own limit times the running downloads is what they
// would use together: with 100 for each and 3 running that is 300, so a shared limit of 200 is the
// one named, while with a shared 400 it is the own 100. With neither limit there is no note.
std::optional<std::string> limiter_note(const RowInputs& in, const app::LiveRow& live) {
    // At least 1, as the overflow check below divides by it.
    const std::uint64_t r = std::max<std::size_t>(in.running, 1);
    // The shared limit as the core applies it now; the per-download figure is no limit for all.
    const std::optional<std::uint64_t> all = in.door.tray().limit_for_all();
    const auto fill = [](std::string_view pattern, std::uint64_t limit) {
        return i18n::format_named(i18n::translate(pattern), {{"limit", app::format_speed_kb(limit)}});
    };
    if (!live.own_limit) {
        if (all) return fill("Speed Limiter: {limit} for all downloads together", *all);
        return std::nullopt;
    }
    const std::uint64_t o = *live.own_limit;
    // The product stops at the largest value instead of wrapping round; a wrapped, small product
    // would hide a shared limit that is in fact the lower one.
    const std::uint64_t spread = o > UINT64_MAX / r ? UINT64_MAX : o * r;
    if (all && *all < spread) return fill("Speed Limiter: {limit} for all downloads together", *all);
    return fill("Speed Limiter: at most {limit} for this download", o);
}

std::optional<std::string> private_note(const model::Settings& settings, const model::Item& item,
                                        const app::ItemRuntime& run) {
    // Two marks can tell of a private window: one in the runtime side and one in the item itself.
    // Only the runtime mark together with the setting off says "in memory only"; the item's own
    // mark alone reads as kept, whatever the setting.
    if (!run.private_mark && !item.private_window) return std::nullopt;
    if (run.private_mark && !settings.keep_private_list) {
        return std::string(
            i18n::translate("From a private window: in memory only, gone from the list when KZO closes"));
    }
    return std::string(i18n::translate("From a private window: kept in the list"));
}

std::string ratio_text(const model::Item& item, const app::LiveRow* live) {
    // The item must have a torrent, which the caller checks. The running figure goes before the
    // stored one. With 150 sent and 100 received the ratio is 1.5, written with two decimals; with
    // nothing received it is 0, which avoids dividing by zero.
    const std::uint64_t up = live && live->uploaded ? *live->uploaded : item.torrent->uploaded;
    // The interface language's decimal sign: a Polish list reads "0,00".
    return app::format_decimal(
        item.downloaded == 0 ? 0.0 : static_cast<double>(up) / static_cast<double>(item.downloaded), 2);
}

// The Status cell's long explanation: an after-step, a damaged archive, a checksum that did not match.
std::optional<std::string> status_detail(const model::Item& item, const app::RunFacts& facts) {
    // The first that applies wins, so a step under way hides a note on damage, and damage hides a
    // checksum warning.
    if (auto phase = app::progress_phase_text(item, facts, false)) return phase;
    if (auto damaged = app::damaged_text(item, false)) return damaged;
    return app::checksum_warning_text(item, false);
}

const app::ItemRuntime& live_side_of(const RowInputs& in, const model::Item& item) {
    return in.door.list().live_side.of(item.id);
}

// One cell's text, so that a filter on one column formats only that column.
std::string cell_text(const RowInputs& in, const model::Item& item, const app::LiveRow* live,
                      std::size_t column) {
    // The pass's cells take the columns they can write. Without them, or for another column, the
    // text is made below, and both ways must give the same text, as a filter may use one and the
    // painted row the other.
    if (in.cells != nullptr && ColumnCells::writes(column)) {
        std::string out;
        in.cells->write(out, item, column);
        return out;
    }
    switch (column) {
        case app::kFileNameColumn:
            return item.file_name;
        case app::kSizeColumn:
            return item.size ? i18n::format_size(*item.size) : "";
        case app::kStatusColumn:
            // Goes before the download's own status, as build_row does with the icon, so that the
            // word and the icon agree.
            if (in.door.main_window().extracting(item.id))
                return std::string(i18n::translate("Extracting..."));
            return app::download_status_text(item, in.door.progress().run_facts(item.id));
        case app::kTimeLeftColumn:
            return time_left_text(live);
        case app::kRateColumn:
            return live ? app::format_speed(live->speed) : "";
        case app::kLastTryColumn:
            return item.last_try ? stored_time_text(*item.last_try) : "";
        case app::kDescriptionColumn:
            // An error's text takes the place of the description as long as there is one.
            return item.error.value_or(item.description);
        case app::kAddedColumn:
            return item.added ? stored_time_text(*item.added) : "";
        case app::kSourceColumn:
            return std::string(app::source_word(item));
        case app::kPeersColumn:
            // Blank for a plain download, so that a 0 here means a torrent without peers. The two
            // columns below keep to the same rule.
            return item.torrent ? i18n::format_count(app::torrent_peers(live_side_of(in, item), live)) : "";
        case app::kRatioColumn:
            return item.torrent ? ratio_text(item, live) : "";
        case app::kUploadColumn:
            return item.torrent ? app::format_speed(app::torrent_upload_speed(live_side_of(in, item), live))
                                : "";
        case app::kSaveToColumn:
            return folder_text(item.dest);
        // The queue column ends here with no text: its state travels in the row's in_queue, and
        // choice_value handles its filter.
        default:
            return {};
    }
}

// Formats every column, which makes a whole row dear. Code that needs a single column's text calls
// cell_text instead.
void fill_cells(ListRow& row, const RowInputs& in, const model::Item& item, const app::LiveRow* live) {
    for (std::size_t column = 0; column < app::kColumns; ++column)
        row.cells[column] = cell_text(in, item, live, column);
}

ListRow build_row(const RowInputs& in, const model::Item& item, const app::LiveRow* live) {
    ListRow row;
    // A download whose fraction can't be told has progress 0 and no bar, and a full one has no bar
    // either: 0.4 shows it, 1.0 doesn't.
    const auto fraction = app::progress_fraction(item, item.downloaded);
    row.show_progress = fraction && *fraction < 1.0;
    row.progress = fraction.value_or(0);
    row.file_extension = file_extension(item.file_name);
    row.status_key = std::string(status_key(item.status));
    const app::ItemRuntime& run = live_side_of(in, item);
    // While the archive is extracted the row speaks of that alone: the checking icon, no checksum
    // mark and no status detail.
    const bool extracting = in.door.main_window().extracting(item.id);
    const app::RunFacts facts = in.door.progress().run_facts(item.id);
    row.status_icon = extracting ? StatusIconKind::Checking : status_icon_kind(item, live, run, facts);
    row.checksum_warning = !extracting && app::checksum_warning_text(item, true).has_value();
    row.in_queue = in.queued.contains(item.id);
    fill_cells(row, in, item, live);
    if (!extracting) row.status_detail = status_detail(item, facts);
    if (live) row.limiter_note = limiter_note(in, *live);
    row.private_note = private_note(in.settings, item, run);
    return row;
}

// The text filters' needles, lowered once for a rebuild rather than once per row.
using Needles = std::array<std::string, app::kColumns>;
// Columns without a text filter keep an empty needle. The cells are lowered in the same way before
// the comparison, so "ZIP" finds "backup.zip".
Needles lowered_needles(const app::ListView& view) {
    Needles needles;
    for (std::size_t j = 0; j < app::kColumns; ++j)
        if (view.filters[j].kind == app::ColumnFilter::Kind::Text)
            needles[j] = i18n::lower_text(view.filters[j].text);
    return needles;
}

// The row's value a choice filter of column `j` compares.
std::string choice_value(const ListRow& row, std::size_t j) {
    // These two strings are compared letter for letter with the filter's choices, so they must
    // match the ones stored there and are not translated.
    if (j == app::kQueueColumn) return row.in_queue ? "In a queue" : "Not in a queue";
    return j == app::kStatusColumn ? row.status_key : row.cells[j];
}

// `row(j)` gives the row for a choice filter, `lowered(j)` column j's lowered text for a text filter.
template <class Row, class Lowered>
bool passes_filters_by(const app::ListView& view, const Needles& needles, Row&& row, Lowered&& lowered) {
    // A row must pass every set filter of a visible column; the filter of a hidden column doesn't
    // count. Both callbacks run only when a filter asks for them, and kept_shown_ids relies on
    // this to avoid building a row for a text filter.
    for (std::size_t j = 0; j < app::kColumns; ++j) {
        const auto& filter = view.filters[j];
        if (!filter.is_set() || !view.visible[j]) continue;
        if (filter.kind == app::ColumnFilter::Kind::Choices) {
            if (std::ranges::find(filter.choices, choice_value(row(), j)) == filter.choices.end())
                return false;
        } else if (!std::string_view(lowered(j)).contains(needles[j])) {
            return false;
        }
    }
    return true;
}

// The plain form for a row that is already built. The lowered text is a temporary that lives until
// the comparison is done.
bool passes_filters(const ListRow& row, const app::ListView& view, const Needles& needles) {
    return passes_filters_by(
        view, needles, [&row]() -> const ListRow& { return row; },
        [&row](std::size_t j) { return i18n::lower_text(row.cells[j]); });
}

// Asked once per shown row every pass: a set, as asking the selection itself walks it for each row (all
// 100,000 downloads selected made a pass of ten billion comparisons).
std::unordered_set<std::uint64_t> selected_set(const app::Selection& selection) {
    return {selection.selected.begin(), selection.selected.end()};
}

// One flag per shown id, in the same order, so a row's position finds its flag.
std::vector<bool> selected_flags(const app::Selection& selection, std::span<const std::uint64_t> ids) {
    const auto chosen = selected_set(selection);
    std::vector<bool> out;
    out.reserve(ids.size());
    for (const auto id : ids) out.push_back(chosen.contains(id));
    return out;
}

// A view of the row cache's own ids, good until the cache is updated again. The positions in a
// list outcome count along it.
struct ShownIds {
    std::span<const std::uint64_t> ids;
};

// Carries out what the drawn list reported. Positions are turned into ids right away, since a
// position means something only for the rows of this pass. The selection is changed first, so that
// a menu opened by the same click finds it up to date.
void apply_outcome(LayoutFrame& f, const ListOutcome& out, const ShownIds& shown) {
    const auto id_at = [&](std::optional<std::size_t> i) -> std::optional<std::uint64_t> {
        // Empty space and a position past the rows both give no id, and the steps that need one
        // are then skipped.
        if (!i || *i >= shown.ids.size()) return std::nullopt;
        return shown.ids[*i];
    };
    if (out.select) {
        app::Selection& selection = f.door.selection();
        const app::Selection before = selection;
        app::list_selection(selection, *out.select, shown.ids);
        // The rows of this pass were drawn with the old selection: the change shows at once, not at the
        // next event (a right click's menu takes the input, and the window would wait for the idle tick).
        if (selection != before) f.ui.ctx().request_repaint();
    }
    if (out.properties_focus) {
        if (const auto id = id_at(out.focus)) f.set_pending(Command::plain(K::Properties), id);
    }
    if (const auto id = id_at(out.double_clicked)) {
        const model::Item* item = f.door.find_item(*id);
        const bool complete = item && item->status == S::Complete;
        // A finished download opens its properties when the setting to open on a double click is
        // off. One not finished, or no longer found, takes Open in either case.
        f.set_pending(
            Command::plain(complete && !f.door.settings()->double_click_open ? K::Properties : K::Open), id);
    }
    if (out.open_focus) {
        if (const auto id = id_at(out.focus)) f.set_pending(Command::plain(K::Open), id);
    }
    if (out.menu) {
        // A click on empty space opens the menu too, with a target that has no row.
        ContextTarget target{ContextTarget::Kind::ListRow, id_at(out.menu->row), true, std::nullopt};
        f.open_context_menu(target, out.menu->position);
    }
    if (out.header_menu) f.open_context_menu({ContextTarget::Kind::Header, {}, true, {}}, *out.header_menu);
    if (const auto id = id_at(out.drag_out)) (void)start_list_drag_out(f.door, f.ui.ctx(), shown.ids, *id);
}

void draw_empty_state(LayoutFrame& f, Rect r) {
    const EmptyState e = empty_state(f.door, f.state);
    Painter p = f.ui.painter();
    // The texts arrive as English keys and are translated here. icon_label answers true when its
    // button is used, which starts the command that came with the texts.
    if (icon_label(f.ui, p, r, EmptyStateIcon::Downloads, i18n::translate(e.title), i18n::translate(e.text),
                   i18n::translate(e.button), "empty-action")) {
        f.set_pending(e.command);
    }
}

}  // namespace

// The text after the last dot, lowered: "a.tar.GZ" gives "gz". A name without a dot, or ending in
// one, gives an empty text.
std::string file_extension(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return i18n::lower_text(name.substr(dot + 1));
}

StatusIconKind status_icon_kind(const model::Item& item, const app::LiveRow* live,
                                const app::ItemRuntime& run, const app::RunFacts& facts) {
    // The order decides: work on the file comes before damage, and damage before the plain status.
    // A finished download that is being moved or tested thus shows as checking, even when it is
    // marked damaged.
    if (item.move_from || item.testing) return StatusIconKind::Checking;
    // Verifying or merging after the transfer is work on the file, not downloading.
    if (app::progress_phase_text(item, facts, true)) return StatusIconKind::Checking;
    if (item.status == S::Complete && item.damaged) return StatusIconKind::Error;
    switch (item.status) {
        case S::Queued:
            return StatusIconKind::Waiting;
        case S::Downloading:
            return StatusIconKind::Downloading;
        case S::Stopped:
            return StatusIconKind::Stopped;
        case S::Error:
            return StatusIconKind::Error;
        case S::Complete:
            // A finished torrent counts as seeding while it has peers or sends something;
            // otherwise it looks like any other finished download.
            if (item.torrent &&
                (app::torrent_peers(run, live) > 0 || app::torrent_upload_speed(run, live) > 0))
                return StatusIconKind::Seeding;
            return StatusIconKind::Complete;
    }
    // Reached only by a value outside the five statuses above, each of which returns.
    return StatusIconKind::Waiting;
}

namespace {

using LiveRows = std::map<std::uint64_t, app::LiveRow>;

// The running downloads' rows from their snapshots, by id.
LiveRows live_rows(const WindowModel& door, std::span<const std::uint64_t> running) {
    LiveRows live;
    for (const std::uint64_t id : running) {
        // An id for which the door has no figures is left out, and its row is then made like that
        // of a download that doesn't run.
        if (auto figures = door.running(id)) live[id] = std::move(figures->live);
    }
    return live;
}

// The running download's figures for its row; none for a download that does not run.
const app::LiveRow* live_row_of(const LiveRows& live, const model::Item& item) {
    // The result points into the map, so the map must stay alive and unchanged while it is used.
    const auto it = live.find(item.id);
    return it == live.end() ? nullptr : &it->second;
}

// The list as the view shows it, with the running downloads' figures.
app::ListInput list_input(const WindowModel& door, const model::ViewFilter& view, const LiveRows& live) {
    // The lookup holds live by reference, so the input must not outlive the map it was made with.
    return {door.list().items(), door.list().queues(), view,
            [&live](const model::Item& item) { return live_row_of(live, item); }, &door.list().live_side};
}

// The tree choice and the column filters (which need the formatted cells only when one is set), then the
// sort of the rows that passed: a filter letter over a long list sorts only what it keeps.
std::vector<std::uint64_t> shown_ids(const WindowModel& door, const model::ViewFilter& view,
                                     const RowInputs& in, const LiveRows& live,
                                     std::vector<ListRow>* rows = nullptr,
                                     app::SortedOrders* orders = nullptr) {
    const app::ListInput input = list_input(door, view, live);
    const app::ListView& list_view = door.list_view();
    // Without a filter keep stays empty and no row is built to decide what shows. With one, a
    // download's row is built once, tested, and kept for the caller if it passed and the caller
    // wants rows.
    const bool filtered = list_view.any_filter_set();
    const Needles needles = filtered ? lowered_needles(list_view) : Needles{};
    // The rows built for the filters, by the download's place in the list, kept for the caller.
    std::unordered_map<const model::Item*, ListRow> built;
    std::function<bool(const model::Item&)> keep;
    if (filtered)
        keep = [&](const model::Item& item) {
            ListRow row = build_row(in, item, live_row_of(live, item));
            if (!passes_filters(row, list_view, needles)) return false;
            if (rows) built.emplace(&item, std::move(row));
            return true;
        };
    std::vector<std::uint64_t> ids;
    for (const model::Item* item : app::visible_rows(input, list_view.sort, keep, orders)) {
        ids.push_back(item->id);
        if (!rows) continue;
        const auto it = built.find(item);
        // Takes the row made for the filter instead of formatting it again. It is moved out, which
        // is fine as a download appears once among the visible rows.
        rows->push_back(it != built.end() ? std::move(it->second)
                                          : build_row(in, *item, live_row_of(live, *item)));
    }
    return ids;
}

// The shown ids through the kept filter: a letter added asks again only the rows that passed, and a text
// filter's cells are formatted and lowered once while the list stays the same.
std::vector<std::uint64_t> kept_shown_ids(const WindowModel& door, const model::ViewFilter& view,
                                          const RowInputs& in, const LiveRows& live,
                                          app::SortedOrders* orders, app::KeptFilter& kept) {
    const app::ListInput input = list_input(door, view, live);
    const app::ListView& list_view = door.list_view();
    const bool filtered = list_view.any_filter_set();
    const Needles needles = filtered ? lowered_needles(list_view) : Needles{};
    ColumnCells cells;
    // Works on places in the list, not on ids, as the kept filter stores its answers and texts by
    // place. The tree choice is asked first, since it needs no text.
    const auto shown = [&](std::size_t position) {
        const model::Item& item = input.items[position];
        if (!app::matches_tree_choice(input.queues, view, item)) return false;
        if (!filtered) return true;
        // Built for the first choice filter that asks and shared by the others. A view with text
        // filters alone never builds it.
        std::optional<ListRow> row;
        const auto built = [&]() -> const ListRow& {
            if (!row) row = build_row(in, item, live_row_of(live, item));
            return *row;
        };
        const auto lowered = [&](std::size_t j) {
            // The first request for a column finds no text and has the whole column made, for
            // every place in the list; later requests find it ready. If there is still none, the
            // text is empty and no needle with letters in it matches.
            if (const auto text = kept.lowered(j, position)) return *text;
            kept.make_column(j, [&](std::size_t p, std::string& out) {
                const model::Item& other = input.items[p];
                // write answers false for a column it doesn't make, and the full cell is then
                // added instead.
                if (!cells.write(out, other, j)) out += cell_text(in, other, live_row_of(live, other), j);
            });
            return kept.lowered(j, position).value_or(std::string_view{});
        };
        return passes_filters_by(list_view, needles, built, lowered);
    };
    std::vector<std::uint64_t> ids;
    for (const model::Item* item :
         app::passed_rows(input, list_view.sort, kept.passed(view, list_view, shown), orders))
        ids.push_back(item->id);
    return ids;
}

}  // namespace

std::optional<std::string> downloading_text(const WindowModel& door) {
    const LiveRows live = live_rows(door, door.main_window().running_ids());
    return app::downloading_summary(door.list().items(),
                                    [&live](const model::Item& item) -> const app::LiveRow* {
                                        const auto it = live.find(item.id);
                                        return it == live.end() ? nullptr : &it->second;
                                    });
}

ShownRows list_rows(const WindowModel& door, const LayoutState& state) {
    const auto queued = app::queued_ids(door.list().queues());
    const std::vector<std::uint64_t> running = door.main_window().running_ids();
    const LiveRows live = live_rows(door, running);
    // Held here so that the settings stay alive while the inputs below refer to them.
    const std::shared_ptr<const model::Settings> settings = door.settings();
    // No pass cells are given, so each text is made on its own, and a row is built for every shown
    // download, on screen or not. The ids and rows come back in the same order and number.
    const RowInputs in{*settings, queued, running.size(), door};
    ShownRows out;
    out.ids = shown_ids(door, state.view, in, live, &out.rows);
    return out;
}

namespace {

// The columns whose texts follow the running downloads' snapshots.
bool live_column(std::size_t column) {
    // Size and Status are among them because a run can change both. A column missing here would
    // keep an old order while it sorts the list, as ids_follow_the_tick asks this function.
    switch (column) {
        case app::kSizeColumn:
        case app::kStatusColumn:
        case app::kTimeLeftColumn:
        case app::kRateColumn:
        case app::kPeersColumn:
        case app::kRatioColumn:
        case app::kUploadColumn:
            return true;
        default:
            return false;
    }
}

// Whether the shown ids follow the snapshots: a sort or a set filter on a live column.
bool ids_follow_the_tick(const app::ListView& view) {
    if (view.sort && live_column(view.sort->column)) return true;
    for (std::size_t c = 0; c < app::kColumns; ++c)
        if (view.filters[c].is_set() && live_column(c)) return true;
    return false;
}

// The cache brought up to this pass: the ids rebuilt when the list, the tree, the sort, the filters or the
// number running changed (and with every pass while a live column sorts or filters them); all rows dropped
// when their inputs changed, the running downloads' rows at every pass, and formatted again as painted.
// `more_passes` set: the filters' texts made ahead copy the list's values a slice a pass.
// `pass_cells`: the pass's, for the rows it formats.
RowCache& cached_rows(const WindowModel& door, LayoutState& st,
                      const std::unordered_set<std::uint64_t>& queued,
                      const std::vector<std::uint64_t>& running, const LiveRows& live,
                      ColumnCells& pass_cells, bool& more_passes) {
    const app::ListState& list = door.list();
    const app::ListView& view = door.list_view();
    const std::shared_ptr<const model::Settings> settings = door.settings();
    // Counts the changes in the number running: going from 2 to 3 raises it by one, staying at 3
    // leaves it.
    if (running.size() != st.rows_tasks) ++st.rows_tasks_changed;
    st.rows_tasks = running.size();
    // The tick stands still while nothing runs, so an idle list isn't sorted again even when a
    // live column sorts it.
    if (!running.empty()) ++st.rows_tick;
    // Sorted by transfer rate, the ids are made again with every pass that has a running download;
    // sorted by name, only when the number running changes.
    const std::uint64_t ids_tick = ids_follow_the_tick(view) ? st.rows_tick : st.rows_tasks_changed;
    const IdsGeneration ids_gen{list.list_revision(), ids_tick,    st.view, view.sort,
                                view.filters,         view.visible};
    // The running downloads' figures are no part of this, or every row would be dropped at each
    // pass. Their rows are renewed through the running ids handed to update below.
    const RowsGeneration rows_gen{list.list_revision(), st.rows_tasks_changed, settings.get(),
                                  i18n::language_index(), 0};
    const RowInputs in{*settings, queued, running.size(), door, &pass_cells};
    // A sort that follows the snapshots sorts only the shown rows, once a tick.
    app::SortedOrders* orders = ids_follow_the_tick(view) ? nullptr : &st.rows_orders;
    if (orders) orders->keep_for(list.list_revision(), ids_tick, list.items());
    // The cells are written with the settings and the language.
    const std::uint64_t cells =
        reinterpret_cast<std::uintptr_t>(settings.get()) * 31 + i18n::language_index();
    // Before the update, whose ids callback reads this filter: it must first let go of what
    // belongs to an older list.
    st.rows_filter.keep_for(list.list_revision(), ids_tick, list.items(), cells);
    // Holds the address and length of the list too, as texts made ahead over several passes belong
    // to exactly these items.
    const AheadKey ahead{list.list_revision(), st.rows_tasks_changed, cells, list.items().data(),
                         list.items().size()};
    if (st.rows_ahead.follow(ahead, list.items(), view.visible)) more_passes = true;
    // After keep_for above, so that the filter already stands at this generation when it receives
    // the texts made ahead.
    st.rows_ahead.hand_to(st.rows_filter, ahead, running.empty(), orders);
    // Runs the first callback only for a new ids generation and tells whether it did. The second
    // is kept and called when a row is read, which is after this function has returned.
    const bool ids_built = st.rows.update(
        ids_gen, rows_gen, list.items(),
        [&] { return kept_shown_ids(door, st.view, in, live, orders, st.rows_filter); },
        [in, &live](const model::Item& item) {
            // The inputs are captured by value, as the local ones are gone when a row is painted.
            // The live map, the queued ids and the pass cells they refer to belong to the caller,
            // who must keep them until the list is drawn.
            const auto it = live.find(item.id);
            return build_row(in, item, it == live.end() ? nullptr : &it->second);
        },
        running);
    // Serves as the version of the shown ids, by which kept_selected_flags sees that its flags are
    // old.
    if (ids_built) ++st.rows_ids_built;
    return st.rows;
}

// The selected flags of the shown rows, made again only when the selection or the shown ids changed.
const std::vector<char>& kept_selected_flags(LayoutFrame& f, std::span<const std::uint64_t> ids) {
    LayoutState& st = f.state;
    const app::Selection& selection = f.door.selection();
    // The ids' version, the selection and the length must all match for the flags to be reused.
    // They are kept as chars because the caller needs them side by side in memory, which
    // std::vector<bool> doesn't give.
    if (st.selected_flags_ids != st.rows_ids_built || st.selected_flags_of != selection.selected ||
        st.selected_flags.size() != ids.size()) {
        const std::vector<bool> flags = selected_flags(selection, ids);
        st.selected_flags.assign(flags.begin(), flags.end());
        st.selected_flags_of = selection.selected;
        st.selected_flags_ids = st.rows_ids_built;
    }
    return st.selected_flags;
}

}  // namespace

void prune_selection(app::Selection& selection, std::span<const std::uint64_t> shown) {
    // While a marquee is being drawn the selection still builds on its base, so nothing is taken
    // from it.
    if (selection.marquee_base) return;
    const auto chosen = selected_set(selection);
    // What is left follows the order of the rows: with 9, 5 and 2 selected and 1, 2 and 5 shown, 2
    // and 5 remain. A download that a filter hides is thus no longer selected, and a command can't
    // act on a row the user doesn't see.
    std::vector<std::uint64_t> kept;
    for (const auto id : shown) {
        if (chosen.contains(id)) kept.push_back(id);
    }
    selection.selected = std::move(kept);
    const auto on_screen = [&](const std::optional<std::uint64_t>& id) {
        return id && std::ranges::find(shown, *id) != shown.end();
    };
    if (!on_screen(selection.anchor)) selection.anchor.reset();
    if (!on_screen(selection.focus)) selection.focus.reset();
}

EmptyState empty_state(const WindowModel& door, const LayoutState& state) {
    const app::ListState& list = door.list();
    const app::ListInput input{list.items(), list.queues(), state.view, {}, &list.live_side};
    // Asked when no row shows. The filters are named as the cause only if the view holds something
    // without them; a filter over an empty category falls through to the next text, as clearing it
    // would bring nothing back.
    if (door.list_view().any_filter_set() && !app::visible_row_ids(input, std::nullopt).empty()) {
        return {"No downloads match the filters", "The column filters hide every download in this view.",
                "Clear all filters", Command::plain(K::ClearFilters)};
    }
    if (!list.items().empty()) {
        return {"No downloads here", "This category or queue holds no downloads yet.", "Show all downloads",
                Command::plain(K::ShowAll)};
    }
    return {"No downloads yet", "The downloads you add, or drop on this window, show here.",
            "Add new download", Command::plain(K::AddUrl)};
}

void host_download_list(LayoutFrame& f, float left_offset, std::optional<float> preview_left, float top) {
    const float left = f.left + left_offset;
    const float right = preview_left ? *preview_left - 4 : f.left + f.width() - 7;
    const Rect rect = mirror(Rect{{left, top}, {right, f.bottom - 26}});
    ListGestures& gestures = *f.list;
    if (f.state.previous_view != f.state.view) {
        gestures.scroll_y = 0;  // another view's rows start at the top
        f.state.previous_view = f.state.view;
    }
    const auto queued = app::queued_ids(f.door.list().queues());
    const std::vector<std::uint64_t> running = f.door.main_window().running_ids();
    // Declared here, like the queued ids and the cells, because the cache formats rows from them
    // during the drawing further down.
    const LiveRows live = live_rows(f.door, running);
    bool more_passes = false;
    ColumnCells cells;
    RowCache& rows = cached_rows(f.door, f.state, queued, running, live, cells, more_passes);
    if (more_passes) f.ui.ctx().request_repaint();
    const ShownIds shown{rows.ids()};
    // Before the flags and the focus are worked out, as both are taken from the pruned selection.
    prune_selection(f.door.selection(), shown.ids);
    const std::vector<char>& sel = kept_selected_flags(f, shown.ids);
    std::optional<std::size_t> focus;
    if (const auto fid = f.door.selection().focus) {
        // The list wants a position, the selection holds an id. After the pruning a focus is among
        // the shown ids, except while a marquee holds the pruning off.
        const auto it = std::ranges::find(shown.ids, *fid);
        if (it != shown.ids.end()) focus = static_cast<std::size_t>(it - shown.ids.begin());
    }
    Ui list_ui = f.ui.child(rect);
    // An open menu takes the input, so a click meant for it doesn't also reach a row beneath.
    if (f.menus_open()) list_ui.disable();
    const std::span<const bool> selected(reinterpret_cast<const bool*>(sel.data()), sel.size());
    // The zone that has the keys decides whether the list has them; a press inside the list, or its rows
    // area taking the focus, gives them to it, and a press elsewhere takes them away.
    if (f.state.zone) gestures.active = f.has_zone(FocusZone::List);
    // Read before the drawing, which can change it; the comparison afterwards tells keys just
    // gained from keys held all along.
    const bool had_keys = gestures.active;
    const ListOutcome out = download_list(list_ui, rect, f.door.list_view(), gestures, rows, selected, focus,
                                          shown.ids, f.door.list().items());
    // Takes the zone when the list has just gained the keys, or at a press while it has them. It
    // gives the zone up only when it was the list's own, so another zone's hold is left alone.
    if (gestures.active && (!had_keys || f.ui.input().pointer().any_pressed)) {
        f.focus(FocusZone::List);
    } else if (!gestures.active && f.has_zone(FocusZone::List)) {
        f.state.zone.reset();
    }
    apply_outcome(f, out, shown);
    if (f.state.drop_hover) f.ui.painter().rect_stroke(rect, {}, Stroke{2, theme::theme_colour(TR::Accent)});
    store_list_layout(f.door);
    // Drawn in the rows' area, below the header, or over the whole list when that area has no
    // width.
    if (shown.ids.empty()) draw_empty_state(f, out.rows_rect.width() > 0 ? out.rows_rect : rect);
}

std::string status_strip_left(std::size_t shown, std::size_t selected) {
    std::string left = i18n::plural_text(shown, "{n} download", "{n} downloads");
    // A single selected download isn't mentioned: 12 shown and 3 selected read "12 downloads   3
    // selected", with 1 selected just "12 downloads". The three spaces are the mark that
    // draw_status_strip later turns into a comma.
    if (selected >= 2) left += "   " + i18n::plural_text(selected, "{n} selected", "{n} selected");
    return left;
}

void draw_status_strip(LayoutFrame& f) {
    Context& ctx = f.ui.ctx();
    // Holds to the end of the function, so that the texts are measured in the style they are drawn
    // in.
    const TextStyleScope small(TextStyle::Small);
    const float top = f.bottom - 22;
    const app::ListState& list = f.door.list();
    const std::shared_ptr<const model::Settings> settings = f.door.settings();
    const app::ListInput input{list.items(), list.queues(), f.state.view, {}, &list.live_side};
    const std::size_t shown = app::visible_download_ids(input, f.door.list_view()).size();
    const std::string left = status_strip_left(shown, f.door.selection().selected.size());
    const auto limiter = app::speed_limiter_summary(*settings, f.door.tray().limit_for_all());
    const auto downloading = downloading_text(f.door);
    // Joins the parts that are there with three spaces and skips the missing ones, so no gap is
    // left at either end.
    const auto join = [](std::initializer_list<const std::optional<std::string>*> parts) {
        std::string out;
        for (const auto* p : parts) {
            if (!*p) continue;
            if (!out.empty()) out += "   ";
            out += **p;
        }
        return out;
    };
    std::optional<std::string> reading;
    if (!f.state.imports.empty()) {
        reading = i18n::format_named(i18n::translate("Reading {file}..."),
                                     {{"file", f.state.imports.front().path.filename().string()}});
    }
    std::string right = join({&reading, &limiter, &downloading});
    // The right text may take half the width less 18: 382 of 800. If it is wider, the limiter goes
    // first, and what is then still too long is cut to fit below.
    if (text_width(ctx, ui_font(), right) > f.width() / 2 - 18) right = join({&reading, &downloading});
    const Rgba8 muted = theme::theme_colour(TR::TextMuted);
    label_with_hover(f.ui, f.left + 8, top + 11, left, muted, f.left + f.width() / 2, "strip-left");
    const std::string fitted = fit_text(ctx, ui_font(), right, f.width() / 2 - 18);
    const float rw = text_width(ctx, ui_font(), fitted);
    // Set from the right edge by the width of the fitted text, so it stays aligned as the figures
    // change.
    caption_at(f.ui, f.right - 10 - rw, top + 11, fitted, muted);
    const Id id = Id::of("status-strip");
    auto& node = ctx.access().node(id);
    node.role = Role::Label;
    // The accessible label takes the right text before it was cut, so a narrow window doesn't
    // shorten what is read out.
    std::string label = left + (right.empty() ? "" : ", " + right);
    // Each gap of three spaces becomes a comma and a space. Every step makes the text one
    // character shorter, so the loop ends.
    for (std::size_t at; (at = label.find("   ")) != std::string::npos;) label.replace(at, 3, ", ");
    node.label = label;
    node.bounds = {{f.left, top}, {f.right, f.bottom}};
}

MainMenu header_menu(const app::ListView& view) {
    MainMenu m;
    for (std::size_t c = 0; c < app::kColumns; ++c) {
        const std::string_view name = c == app::kQueueColumn ? "Queue" : kColumnNames[c];
        std::string label;
        // An "&" in a translated name is doubled, as a single one would mark an access letter in
        // the menu.
        for (const char ch : menu::tr_ctx("column", name)) {
            label += ch;
            if (ch == '&') label += '&';
        }
        // The label is a local string, so its text is interned to outlive the loop. The file
        // name's entry is greyed: that column can't be hidden from here.
        m.entries.push_back(m.item(menu::intern_str(label), Command::toggle_column(c),
                                   c != app::kFileNameColumn, view.visible[c]));
    }
    m.entries.push_back(menu::MenuEntry::separator());
    m.entries.push_back(m.item("&Columns...", Command::plain(K::ColumnsDialog)));
    m.entries.push_back(m.item("Clear all &filters", Command::plain(K::ClearFilters), view.any_filter_set()));
    m.entries.push_back(m.item("&Reset columns", Command::plain(K::ResetColumns)));
    return m;
}

MainMenu list_menu(const WindowModel& door, const LayoutState& state, std::optional<std::uint64_t> row) {
    MainMenu m;
    if (row) {
        // The row's own entries: what acts on that download (with the selection when it is part of it).
        const SelectionFacts s = selection_facts(door);
        // Start and stop look at the selection and at the clicked row: with one download running
        // and one stopped in the selection, both entries are on.
        m.entries = {
            m.item("&Open", Command::plain(K::Open)),
            m.item("Open &folder", Command::plain(K::OpenFolder)),
            menu::MenuEntry::separator(),
            m.item("&Download Now", Command::plain(K::Resume), s.can_start || !door.is_running(*row)),
            m.item("&Stop Download", Command::plain(K::Stop), s.any_running || door.is_running(*row)),
            m.item("&Remove", Command::plain(K::Remove)),
            m.item("Move/&Rename", Command::plain(K::MoveRename)),
            menu::MenuEntry::separator(),
            m.item("&Properties", Command::plain(K::Properties))};
        return m;
    }
    const app::ListState& list = door.list();
    const app::ListView& view = door.list_view();
    const app::ListInput input{list.items(), list.queues(), state.view, {}, &list.live_side};
    // Looks at the whole list and not at the view, so the entry is on even when the finished
    // downloads are filtered out.
    const bool complete =
        std::ranges::any_of(list.items(), [](const model::Item& i) { return i.status == S::Complete; });
    // The menu of the empty space. Select all goes by what shows with the filters on, so it is
    // grey when they hide every row.
    m.entries = {
        m.item("Add &new download...", Command::plain(K::AddUrl)),
        menu::MenuEntry::separator(),
        m.item("Select &all", Command::plain(K::SelectAll), !app::visible_download_ids(input, view).empty()),
        arrange_menu(m, view.sort),
        m.item("Clear all &filters", Command::plain(K::ClearFilters), view.any_filter_set()),
        menu::MenuEntry::separator(),
        m.item("&Delete All Completed", Command::plain(K::DeleteCompleted), complete)};
    return m;
}

// transitional: removed once the caller takes the door
}  // namespace kzo::window

/*
 * Shows the files of a torrent with their ticks, sizes and progress, and passes what the user
 * picks to the door. Each pass first takes the waiting requests, then refreshes the bytes done,
 * draws the window and acts on the answer. The state is kept in the context's memory between
 * passes. Drawing only changes that state and notes what is to be opened; the calls that open
 * files or send a choice come after the frame. No tick change leaves a non-empty list without a
 * wanted file.
 */
#include "app/window/dialogs/torrent/torrent_files_window.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/download/dialog_blocks.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/number_format.hpp"
#include "i18n/plural_text.hpp"
#include "i18n/size_text.hpp"
#include "i18n/translate.hpp"
#include "platform/runtime/log.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/icons/file_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/lists/file_table.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/menu/edit_menu.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace fs = std::filesystem;

namespace {

using TR = theme::Role;

constexpr std::string_view kLogTarget = "kzo_app::window";
// Used by the table and by the double-click lookup. They must agree, or the row found isn't the
// row drawn under the pointer.
constexpr std::size_t kVisibleRows = 15;

// Gives the cells in the order of the columns. An unwanted file reads Skipped even if it has
// bytes; for a wanted one, 5242880 of 20971520 bytes gives 25.0%.
std::vector<std::string> file_cells(const TorrentFilesRow& row) {
    std::string done;
    if (row.wanted) {
        // An empty file counts as whole, which also avoids dividing by zero. The cap below keeps a
        // count above the size from showing more than 100%.
        const double fraction =
            row.size == 0 ? 1.0 : static_cast<double>(row.done) / static_cast<double>(row.size);
        done = i18n::format_percent(std::min(fraction, 1.0), 1);
    } else {
        done = i18n::translate("Skipped");
    }
    return {row.path, i18n::format_size(row.size), std::move(done)};
}

TableClick files_table(Ui& ui, Vec2 origin, const std::vector<TorrentFilesRow>& files) {
    static constexpr std::array<TableColumn, 3> kColumns{{{25, "File"}, {335, "Size"}, {430, "Done"}}};
    static constexpr std::array<float, 2> kDividers{330, 425};
    FileTable t;
    // The lookup of the first visible row builds its key from this same id, so the two must change
    // together.
    t.id = "torrent-files";
    t.columns = kColumns;
    t.dividers = kDividers;
    t.rows = files.size();
    t.cells = [&](std::size_t r) { return file_cells(files[r]); };
    t.tick = [&](std::size_t r) { return std::optional<bool>(files[r].wanted); };
    t.tick_boxes = true;
    t.visible = kVisibleRows;
    t.look.icon = [](Ui& u, Painter& p, std::string_view name, Rect square) {
        file_icon(u, p, FileIconRequest{std::string(name)}, square);
    };
    t.look.copy_menu = [](Ui& u, Id cell, std::string_view text) { (void)menu::copy_menu(u, cell, text); };
    return show_file_table(ui, origin, t);
}

// The row under a double click on the names, sizes or progress of the rows shown; none elsewhere.
std::optional<std::size_t> double_clicked_row(Ui& ui, Vec2 o, std::size_t rows) {
    // Starts to the right of the tick boxes, so double clicks there don't open a file. It is
    // mirrored along with the table for right-to-left languages.
    const Rect area{{o.x + 42, o.y + 62}, {o.x + 511, o.y + 315}};
    const Response r =
        ui.interact(mirror(area), Id::of("torrent-files").with("rows"), Sense{true, true, false, false});
    if (!r.double_clicked || !r.interact_pos) return std::nullopt;
    const std::size_t first =
        table_first_row(ui, table_key(ui, "torrent-files"), mirror(area), rows, kVisibleRows);
    // The distance below the first row, in whole rows, is added to the first row shown: with row 4
    // on top, a click 2.5 row heights down is in row 6. The check after it drops clicks in the
    // empty space under a short list.
    const auto row =
        first + static_cast<std::size_t>(std::floor((r.interact_pos->y - (o.y + 62)) / kTableRowHeight));
    if (row >= rows) return std::nullopt;
    return row;
}

// True for an empty list too, which is why the caller also asks for a non-empty list before it
// counts a change.
bool all_wanted(const std::vector<TorrentFilesRow>& files) {
    return std::ranges::all_of(files, [](const TorrentFilesRow& f) { return f.wanted; });
}

}  // namespace

// Copies the list into rows the window may change. The file list pointer in data must not be null.
TorrentFilesState torrent_files_state(const model::Item& item, const app::TorrentTabData& data) {
    TorrentFilesState s;
    s.id = item.id;
    s.folder = item.torrent ? item.torrent->folder : item.dest.parent_path();
    s.finished = item.status == model::DownloadStatus::Complete;
    // Outside the session there are no figures; a finished download then has every wanted file whole.
    const bool whole = s.finished && data.file_done.empty();
    std::uint64_t total = 0;
    for (const app::TorrentFileRow& row : *data.files) {
        // Looks up the bytes by the file's index in the torrent, not by its row. An index without
        // a figure gives the full size for a wanted file of a finished download, and 0 otherwise.
        const std::uint64_t done = row.index < data.file_done.size() ? data.file_done[row.index]
                                   : whole && row.wanted             ? row.size
                                                                     : 0;
        s.files.push_back({row.path, row.size, row.index, row.wanted, done});
        // The heading's total includes the unwanted files, unlike the size in a choice.
        total += row.size;
    }
    s.heading = item.file_name + "  (" + i18n::plural_text(s.files.size(), "{n} file", "{n} files") + ", " +
                i18n::format_size(total) + ")";
    return s;
}

void select_all_files(std::vector<TorrentFilesRow>& files, bool all) {
    for (TorrentFilesRow& f : files) f.wanted = all;
    // Clearing all ticks keeps the last file, so the torrent still has something to fetch.
    if (!all && !files.empty()) files.back().wanted = true;
}

// Flips the tick and puts it back if no file would be left wanted. A row outside the list is
// ignored.
void toggle_file(std::vector<TorrentFilesRow>& files, std::size_t row) {
    if (row >= files.size()) return;
    files[row].wanted = !files[row].wanted;
    if (std::ranges::none_of(files, [](const TorrentFilesRow& f) { return f.wanted; }))
        files[row].wanted = true;
}

// Collects the torrent indices and the summed size of the wanted files only.
app::TorrentFileChoice file_choice_of(const std::vector<TorrentFilesRow>& files) {
    app::TorrentFileChoice choice;
    for (const TorrentFilesRow& f : files)
        if (f.wanted) {
            choice.files.push_back(f.index);
            choice.size += f.size;
        }
    choice.all = all_wanted(files);
    return choice;
}

std::optional<fs::path> path_inside(const fs::path& folder, std::string_view path) {
    const fs::path relative(path);
    // A rooted path must be turned away before the join, because joining it would replace the
    // folder.
    if (path.empty() || relative.has_root_path() || folder.empty()) return std::nullopt;
    const fs::path base = folder.lexically_normal();
    const fs::path joined = (base / relative).lexically_normal();
    // Shows where the joined path ends up as seen from the folder. For "/d" and "a/../../x" the
    // join gives "/x", seen from there as "../x", so it is refused; "a/../b" comes back as "b" and
    // passes.
    const fs::path back = joined.lexically_relative(base);
    if (back.empty() || *back.begin() == ".." || *back.begin() == ".") return std::nullopt;
    return joined;
}

FilesAnswer show_torrent_files(TorrentFilesState& s, Ui& ui, Rect content, FilesOpen& open) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Read at the start but answered after all controls are drawn, so the closing frame is
    // complete.
    const bool escape = escape_pressed(ctx);
    MirrorScope span(o.x, o.x + kTorrentFilesWidth);
    const FittedLabel heading =
        short_label(ui, o.x + 18, o.y + 24, s.heading, theme::theme_colour(TR::Text), o.x + 528);
    (void)copyable_text_row(ui, heading.rect, "torrent-files-heading", s.heading, heading.cut);
    bool all = all_wanted(s.files);
    const bool all_before = all;
    (void)check_box(ui, o.x + 20, o.y + 327, all, "Select all");
    // Only the rows a frame touches are compared: a pass never walks the file list twice.
    bool changed = all != all_before && !s.files.empty();
    // Done before the table is drawn, so its ticks show the new state in the same frame.
    if (changed) select_all_files(s.files, all);
    const TableClick click = files_table(ui, {o.x, o.y - 237}, s.files);
    if (click.toggled && click.row < s.files.size()) {
        const bool was = s.files[click.row].wanted;
        toggle_file(s.files, click.row);
        // Compared with the earlier tick because toggle_file may undo the click: on the only
        // wanted file nothing changes, and no choice is sent.
        changed = changed || s.files[click.row].wanted != was;
    }
    if (const auto row = double_clicked_row(ui, o, s.files.size()); row && s.finished)
        open.file = s.files[*row].path;
    const auto button = [&](float x0, float x1) {
        return Rect{{o.x + x0, o.y + 407}, {o.x + x1, o.y + 429}};
    };
    // With several files the button can't tell which one is meant; a double click on a row opens
    // one of them instead.
    const bool can_open = s.finished && s.files.size() == 1;
    const ButtonKind open_kind = can_open ? ButtonKind::Normal : ButtonKind::Disabled;
    if (push_button(ui, button(18, 93), i18n::translate("Open"), open_kind, true).clicked())
        open.file = s.files.front().path;
    if (push_button(ui, button(380, 455), i18n::translate("Open folder"), ButtonKind::Normal, true).clicked())
        open.folder = true;
    const bool close =
        push_button(ui, button(458, 530), i18n::translate("Close"), ButtonKind::Normal, true).clicked();
    if (close || escape) return FilesAnswer::Close;
    if (changed) s.choice = file_choice_of(s.files);
    return FilesAnswer::StillOpen;
}

namespace {

// The key holds no item id, so there is one such window at a time.
Id state_key() {
    return Id::of("torrent-files").with("state");
}

// The last request for a torrent download whose files can be read; it replaces an open window.
std::optional<TorrentFilesState> asked_state(WindowModel& door, WindowsState& windows) {
    std::optional<TorrentFilesState> made;
    for (const app::WindowRequest& r : windows.waiting) {
        if (r.kind != app::WindowKind::TorrentFiles || !r.item) continue;
        const model::Item* item = door.find_item(*r.item);
        if (!item || !item->torrent) continue;
        if (const std::optional<app::TorrentTabData> data = door.torrents().torrent_file_list(item->id))
            made = torrent_files_state(*item, *data);
    }
    // Drops the requests that couldn't be met as well, so they don't wait for a later pass.
    std::erase_if(windows.waiting,
                  [](const app::WindowRequest& r) { return r.kind == app::WindowKind::TorrentFiles; });
    return made;
}

// The bytes done, fresh from the session while it holds the torrent.
void refresh_done(WindowModel& door, TorrentFilesState& s) {
    const std::optional<app::TorrentTabData> data = door.progress().torrent_tab_data(s.id);
    if (!data) return;
    for (TorrentFilesRow& f : s.files)
        if (f.index < data->file_done.size()) f.done = data->file_done[f.index];
}

void open_asked(WindowModel& door, const TorrentFilesState& s, const FilesOpen& open, Context& ctx) {
    if (open.folder) door.main_window().open_folder(s.folder);
    if (!open.file) return;
    // The path comes from the torrent, so it is opened only if it stays within the download
    // folder; otherwise a warning is logged.
    const std::optional<fs::path> file = path_inside(s.folder, *open.file);
    if (!file) {
        log::warn(kLogTarget, "torrent files: \"" + *open.file +
                                  "\" is not opened: its path leaves the folder " + s.folder.string());
        return;
    }
    door.progress().open_file_asked(std::make_shared<ProgressDoor::OpenSlot>(), *file, false,
                                    [handle = ctx.handle()] { handle.request_repaint(); });
}

}  // namespace

void torrent_files_step(WindowModel& door, WindowsState& windows, Ui& root) {
    Context& ctx = root.ctx();
    auto& open = ctx.memory().get_or<std::optional<TorrentFilesState>>(state_key());
    if (std::optional<TorrentFilesState> asked = asked_state(door, windows)) {
        open = std::move(asked);
        ctx.request_repaint();
    }
    if (!open) return;
    TorrentFilesState& s = *open;
    // The item may have been removed while the window was open; the state goes with it.
    if (!door.find_item(s.id)) {
        open.reset();
        return;
    }
    refresh_done(door, s);
    const std::string id = std::string(kTorrentFilesId) + std::to_string(s.id);
    const Vec2 size{kTorrentFilesWidth, kTorrentFilesHeight};
    const SecondaryWindow w{id, native_bidi_text(i18n::translate("Torrent files")), size};
    FilesOpen asked;
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return show_torrent_files(s, ui, Rect::from_size({x, y}, {cw, size.y}), asked);
        },
        [](FilesAnswer a) { return a == FilesAnswer::Close; });
    if (frame.kept) return;
    // Comes before the closing check, because that resets the state which s refers to.
    open_asked(door, s, asked, ctx);
    if (frame.closed || frame.result == FilesAnswer::Close) {
        // A change made in the closing frame is dropped.
        ctx.memory().get_or<std::optional<TorrentFilesState>>(state_key()).reset();
        ctx.request_repaint();
        return;
    }
    if (s.choice) {
        door.progress().choose_torrent_files(s.id, std::move(*s.choice));
        // Moving the choice out leaves the optional filled, so without this reset the next pass
        // would send it again.
        s.choice.reset();
    }
}

}  // namespace kzo::window

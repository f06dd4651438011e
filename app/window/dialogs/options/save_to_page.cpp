/*
 * Draws the options page that sets a download folder per category, and takes back what the
 * category editor saved. Each call of save_to_page draws and handles input in one pass: the combo
 * box settles which category is shown, the layout is planned from that category's name, and the
 * rows are drawn from the plan. Edits land in s.open.edited, while s.open.folder_text holds the
 * text being typed for the category at s.category; these two must change together.
 * category_editor_requests follows the editor over several passes through the editor fields in the
 * state. Positions are offsets from the page's origin.
 */
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/core/view/categories.hpp"
#include "app/core/view/desktop.hpp"
#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/categories/category_editor_window.hpp"
#include "app/window/dialogs/download/category_icon.hpp"
#include "app/window/dialogs/download/dialog_shell.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "app/window/dialogs/options/options_pages.hpp"
#include "app/window/dialogs/options/options_tabs.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/icons/outline_icons.hpp"
#include "ui/icons/svg_icons.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/line_layout.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using model::Category;

// Ties the chooser started by "Browse" to the answer that folder_row collects; both calls must use
// the same key.
constexpr std::string_view kPickKey = "options-category-folder";

Rgba8 colour(TR role) {
    return theme::theme_colour(role);
}

// The pattern is translated while it still holds {category} and the name goes in afterwards, so a
// translation can put the name where its grammar wants it.
std::string named(std::string_view pattern, const std::string& category) {
    return i18n::format_named(i18n::translate(pattern), {{"category", category}});
}

// The category list; choosing another commits the typed folder first and shows the new one's.
void category_combo(Ui& ui, OptionsState& s, Vec2 o, const std::vector<model::CategoryKind>& rows) {
    const model::Settings& e = s.open.edited;
    std::vector<std::string> names;
    std::vector<IconSpec> icons;
    for (const model::CategoryKind& c : rows) {
        names.push_back(app::category_name(e, c));
        icons.push_back(category_icon(c.kind));
    }
    // These views point into names, so names must be complete before this line and must outlive
    // the combo_box call.
    const std::vector<std::string_view> items(names.begin(), names.end());
    (void)caption_at(ui, o.x + 30, o.y + 127, i18n::translate("Category"), colour(TR::Text));
    const menu::ComboResult r = menu::combo_box(ui, Rect{{o.x + 30, o.y + 136}, {o.x + 242, o.y + 157}},
                                                items, icons, s.category, true, "opt-category");
    if (!r.changed || r.index == s.category) return;
    // Commits under the old index, because folder_text still belongs to it. After the next line
    // the old category's folder would be filed under the new one.
    app::commit_category_folder(s.open, s.category, s.open.default_folder);
    s.category = r.index;
    s.open.folder_text = app::category_folder_text(s.open.edited, s.category, s.open.default_folder);
}

// "New" and "Edit..." keep the typed folder, then ask for the category editor on the chosen category.
void category_buttons(Ui& ui, OptionsState& s, Vec2 o, const model::CategoryKind& chosen) {
    const std::array<std::string_view, 2> labels{"New", "Edit..."};
    // Both buttons take the width of the longer caption, 73 to 142, and grow to the left from a
    // right edge at 392. A caption 80.2 wide gives 81 + 16 = 97, so the buttons start at 295.
    const float w = std::clamp(std::ceil(widest_text_width(labels, ui)) + 16, 73.0f, 142.0f);
    const auto at = [&](float top) { return Rect{{o.x + 392 - w, o.y + top}, {o.x + 392, o.y + top + 21}}; };
    const bool new_one =
        push_button(ui, at(105), i18n::translate("New"), ButtonKind::Normal, false).clicked();
    const bool edit =
        push_button(ui, at(137), i18n::translate("Edit..."), ButtonKind::Normal, false).clicked();
    if (!new_one && !edit) return;
    app::commit_category_folder(s.open, s.category, s.open.default_folder);
    s.editor_asked = true;
    // Stores the close count from before the editor opens. category_editor_requests compares
    // against it: with 4 stored here it waits while it reads 4 and goes on when it reads 5.
    s.editor_closes = last_category_editor_close(ui.ctx()).closes;
    // An empty value stands for a new category; otherwise it is the category whose properties are
    // to be edited.
    s.editor_category = edit ? std::optional<model::CategoryKind>(chosen) : std::nullopt;
}

// The chosen category's types, read-only; General and Torrents say what they take instead.
void types_row(Ui& ui, OptionsState& s, Vec2 o, const model::CategoryKind& chosen, const std::string& name) {
    // Inside the group: a long category name is shortened before the group's frame.
    (void)label_with_hover(
        ui, o.x + 31, o.y + 178,
        named("Automatically put in \"{category}\" category the following file types:", name),
        colour(TR::Text), o.x + 396, "opt-category-types-label");
    const Rect box{{o.x + 31, o.y + 185}, {o.x + 393, o.y + 208}};
    (void)readonly_field(ui, box, app::category_description(s.open.edited, chosen), "opt-category-types");
}

// The folder box with "Browse"; under one-folder mode every category shows General's folder, read-only.
void folder_row(Ui& ui, OptionsState& s, Vec2 o, const model::CategoryKind& chosen, const std::string& name) {
    const std::string label = named("Default download directory for \"{category}\" category", name);
    (void)label_with_hover(ui, o.x + 30, o.y + 230, label, colour(TR::Text), o.x + 396,
                           "opt-category-folder-label");
    const std::string browse(i18n::translate("Browse"));
    // A wider button takes its room from the folder box. At the least width of 73 the button
    // starts at 319 and the box ends 7 before it, at 312.
    const float w = button_width(ui.ctx(), browse, 73, 160);
    const Rect button{{o.x + 392 - w, o.y + 240}, {o.x + 392, o.y + 261}};
    const Rect box{{o.x + 31, o.y + 239}, {button.min.x - 7, o.y + 262}};
    // General stays editable in this mode, since its folder is the one the other categories show.
    const bool one_folder = s.open.edited.one_folder && chosen.kind != Category::General;
    if (one_folder) {
        (void)readonly_field(ui, box, app::category_folder_text(s.open.edited, 0, s.open.default_folder),
                             "opt-category-folder");
        (void)push_button(ui, button, browse, ButtonKind::Disabled, false);
        return;
    }
    const Response field =
        framed_text_box(ui, mirror(box), s.open.folder_text, true, false, BoxReading::LeftToRight);
    a11y_text(ui.ctx(), field.id, label);
    if (push_button(ui, button, browse, ButtonKind::Normal, false).clicked()) {
        host::FileDialogRequest request = host::folder_field_request(s.open.folder_text);
        request.chooser.title = label;
        (void)host::start_file_dialog(ui, kPickKey, std::move(request),
                                      s.chooser ? s.chooser : host::desktop_chooser());
    }
    // Looked for outside the click's branch, as the answer can come in a later pass than the click
    // that started the chooser.
    if (const auto picked = host::take_pick_answer(ui, kPickKey)) {
        s.open.folder_text = app::with_trailing_separator(*picked);
        // The box was already drawn with the old text, so another pass is needed to show the
        // picked folder.
        ui.ctx().request_repaint();
    }
    // Done in each pass that shows the editable box, so the edited settings follow the typing and
    // a picked folder without waiting for a button or a change of category.
    app::commit_category_folder(s.open, s.category, s.open.default_folder);
}

// The four ticks under the folder and the temporary directory's group flow down to the panel's end: a
// caption that needs a second line moves what is under it down, and the gaps (and the note's lines) close
// as far as that needs; a caption that still leaves too little room keeps one line and is shortened.
struct SaveToFlow {
    // The four arrays share one index: 0 and 1 are the ticks inside the group, 2 and 3 the ones
    // below it.
    std::array<std::string, 4> captions;
    std::array<float, 4> rights{};
    std::array<int, 4> lines{1, 1, 1, 1};
    // The tops for one-line captions and usual gaps. place_save_to_rows starts from ticks[0] and
    // works out the rest: 271 + 23 = 294, then 294 + 24 = 318 for group_end.
    std::array<float, 4> ticks{271, 294, 329, 352};
    float group_end = 318, temporary = 379, note_spacing = 14;
};

// plan_save_to measures this text and temporary_group draws it. Both must use the same text, or
// the planned line count would not fit what is drawn.
std::string temporary_note() {
    // The shipped line breaks suit the English width only: the text wraps to the group's room instead.
    std::string note(
        i18n::translate("Kivo Download Manager writes every connection straight into the final\n"
                        "file (a sparse part file next to it), so no temporary directory and no\n"
                        "assembling step are needed."));
    std::ranges::replace(note, '\n', ' ');
    return note;
}

// Adds up the block's height with the usual and with the nearest gaps, then picks gaps in between
// by how much must be saved. If even the nearest are too tall, it cuts one two-line caption to one
// line and starts over. Each restart uses up one such caption, so there are at most four.
void place_save_to_rows(SaveToFlow& f, std::size_t note_lines) {
    // A one-line caption adds nothing here; a two-line one adds one line's height under its row.
    const auto extra = [&](std::size_t i) { return caption_line() * static_cast<float>(f.lines[i] - 1); };
    // From one row to the next: the usual and the nearest gap, and the lines on top.
    const std::array<std::array<float, 3>, 5> steps{
        {{23, 18, extra(0)}, {24, 18, extra(1)}, {11, 8, 0}, {23, 18, extra(2)}, {27, 20, extra(3)}}};
    // Without the test, zero lines would wrap around to a huge unsigned number.
    const auto more = static_cast<float>(note_lines == 0 ? 0 : note_lines - 1);
    // 53 is the offset from the temporary group's top to the note, as temporary_group draws it;
    // further lines take 14 or 13 each, and 4 stay free below.
    float usual = 53 + 14 * more + 4, nearest = 53 + 13 * more + 4;
    for (const auto& [u, n, lines] : steps) {
        usual += u + lines;
        nearest += n + lines;
    }
    // From the fixed first tick at 271 down to 467, two short of the group's lower edge at 469.
    const float room = 467 - 271;
    // How far the gaps must close: 0 keeps the usual ones, 1 gives the nearest, above 1 nothing
    // fits. With one-line captions, a three-line note needs 57 + 28 + 108 = 193 of 196, so 0. A
    // four-line note needs 207, or 178 at the nearest, so 11 / 29, about 0.38, and a gap of 23
    // becomes about 21.1.
    const float close = usual <= room ? 0 : (usual - room) / std::max(usual - nearest, 1.0f);
    const auto gap = [&](float u, float n) { return u - std::min(close, 1.0f) * (u - n); };
    // Step i leads from tops[i] to tops[i + 1], so this list holds one entry more than steps and
    // must keep the order down the page, with group_end between the second and third tick. The
    // pointers let the loop write into f.
    std::array<float*, 6> tops{&f.ticks[0], &f.ticks[1], &f.group_end,
                               &f.ticks[2], &f.ticks[3], &f.temporary};
    for (std::size_t i = 0; i < steps.size(); ++i)
        *tops[i + 1] = std::round(*tops[i] + steps[i][2] + gap(steps[i][0], steps[i][1]));
    f.note_spacing = gap(14, 13);
    // Searches from the bottom, so lower captions lose their second line first. If none has two
    // lines, the nearest gaps stand although the block is still too tall.
    if (close > 1)
        for (std::size_t i = f.lines.size(); i-- > 0;)
            if (f.lines[i] == 2) {
                f.lines[i] = 1;
                place_save_to_rows(f, note_lines);
                return;
            }
}

SaveToFlow plan_save_to(Ui& ui, const OptionsState& s, Vec2 o, const std::string& name) {
    const model::Settings& e = s.open.edited;
    const std::string general = app::category_name(e, model::CategoryKind{});
    SaveToFlow f;
    // This reads one_folder before folder_checks draws its tick, so the first caption switches
    // between General and the chosen category one pass after the click.
    f.captions = {
        named("Change folder for \"{category}\" category on last selected", e.one_folder ? general : name),
        named("Save every download in \"{category}\" category's folder", general),
        std::string(i18n::translate("Set the file's modification time as provided by the server")),
        std::string(i18n::translate("Mark downloaded files as coming from the internet"))};
    // Inside the group the captions end before its frame; under it, where the page's rows end.
    f.rights = {o.x + 396, o.x + 396, o.x + 402, o.x + 402};
    // Measured before the rows are placed, because placing may still lower these counts.
    for (std::size_t i = 0; i < f.lines.size(); ++i)
        f.lines[i] = check_caption_lines(ui, o.x + 33, f.captions[i], f.rights[i]);
    // 366 is the room temporary_group gives the note, from 30 to 396; the two must change
    // together.
    place_save_to_rows(f, layout_lines(ui.ctx(), temporary_note(), ui_font(), 366).size());
    return f;
}

// Goes by the planned line count, not by the caption's length: a caption cut to one line must not
// wrap here, or its second line would run into the row below.
Response flowing_tick(Ui& ui, const SaveToFlow& f, Vec2 o, std::size_t i, bool& value) {
    if (f.lines[i] == 2)
        return wrapping_check_box(ui, o.x + 33, o.y + f.ticks[i], value, f.captions[i], true, f.rights[i])
            .response;
    return check_box(ui, o.x + 33, o.y + f.ticks[i], value, f.captions[i], true, f.rights[i]);
}

// The ticks write straight into the edited settings. folder_row has run by then, so ticking the
// one-folder mode makes the folder box read-only from the next pass on.
void folder_checks(Ui& ui, OptionsState& s, Vec2 o, const SaveToFlow& f) {
    model::Settings& e = s.open.edited;
    (void)flowing_tick(ui, f, o, 0, e.change_folder_on_last);
    const Response one = flowing_tick(ui, f, o, 1, e.one_folder);
    one.hover_text(i18n::translate(
        "New downloads of every category go to this one folder; their categories still sort the list. A "
        "download's folder can still be changed in the window that starts it, and the downloads already in "
        "the "
        "list stay where they are."));
    (void)flowing_tick(ui, f, o, 2, e.set_creation_date);
    const Response mark = flowing_tick(ui, f, o, 3, e.mark_downloads);
    mark.hover_text(i18n::translate(
        "Each file is marked with the address it came from (the user.xdg.origin.url attribute), which file "
        "managers and other programs can show. Unticked, no download is marked."));
}

// The group's top moves with the plan while its bottom stays at 469, so a longer block above
// leaves less height here. The note's line spacing comes from the plan for the same reason.
void temporary_group(Ui& ui, Vec2 o, const SaveToFlow& f) {
    const float top = f.temporary;
    group_box(ui, o, {{21, top}, {401, 469}}, "Temporary directory");
    const std::string browse(i18n::translate("Browse"));
    const float w = button_width(ui.ctx(), browse, 73, 160);
    const Rect button{{o.x + 390 - w, o.y + top + 16}, {o.x + 390, o.y + top + 37}};
    (void)readonly_field(ui, Rect{{o.x + 30, o.y + top + 15}, {button.min.x - 6, o.y + top + 38}},
                         i18n::translate("Not used: file parts are written next to the file"),
                         "opt-temp-folder");
    (void)push_button(ui, button, browse, ButtonKind::Disabled, false);
    (void)wrapped_text(ui, o.x + 30, o.y + top + 53, temporary_note(), colour(TR::Text), o.x + 396,
                       f.note_spacing);
}

}  // namespace

// Works through three stages over successive calls: asked but not opened, which sends the command;
// opened, which waits for the close count to change; and closed, which clears both flags and takes
// over a saved category.
void category_editor_requests(Ui& ui, OptionsState& s, WindowModel& door) {
    if (!s.editor_asked) return;
    if (!s.editor_opened) {
        // The editor is the core's and saves into the live settings; the page takes the saved category back.
        door.run(s.editor_category
                     ? app::Command::category(app::CommandKind::CategoryProps, *s.editor_category)
                     : app::Command::category(app::CommandKind::AddCategory, {}));
        s.editor_opened = true;
        return;
    }
    const CategoryEditorClose last = last_category_editor_close(ui.ctx());
    // An unchanged count means the editor asked for here has not closed yet.
    if (last.closes == s.editor_closes) return;
    s.editor_asked = s.editor_opened = false;
    // Closed without saving, so the page's copies and selection stay as they are.
    if (!last.saved) return;
    // Both copies take the categories as saved, so OK neither loses nor rewrites them.
    const model::Settings& live = *door.settings();
    for (model::Settings* copy : {&s.open.edited, &s.open.at_open}) {
        copy->custom_categories = live.custom_categories;
        copy->builtin_categories = live.builtin_categories;
        // A built-in category's own folder is looked up in the live category_dirs by name. Without
        // an entry there, nullopt is passed on, so the copies don't keep an older folder of their
        // own.
        if (last.saved->kind != Category::Custom) {
            const std::string key = app::builtin_category_name(live, *last.saved);
            const auto own = std::ranges::find(live.category_dirs, key, &model::CategoryDir::first);
            app::set_category_folder(
                *copy, *last.saved,
                own == live.category_dirs.end() ? std::nullopt : std::optional<std::string>(own->second));
        }
    }
    // The choices are built again from the updated copy, since a new category isn't in an earlier
    // list.
    const auto rows = app::category_choices(s.open.edited);
    const auto at = std::ranges::find(rows, *last.saved);
    if (at != rows.end()) s.category = static_cast<std::size_t>(at - rows.begin());
    // folder_text still held the former selection's folder; the next commit would write that into
    // the category selected now.
    s.open.folder_text = app::category_folder_text(s.open.edited, s.category, s.open.default_folder);
    ui.ctx().request_repaint();
}

void save_to_page(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    page_header(ui, o, OutlineIcon::PageSaveTo, "Categories, file types, folders",
                398 - text_width(ctx, ui_font_bold(), "Categories, file types, folders"), 58, 398);
    const std::vector<model::CategoryKind> rows = app::category_choices(s.open.edited);
    // Leaves before rows.size() - 1 below, which would wrap around for an empty list and lead to
    // an index past its end.
    if (rows.empty()) {
        group_box(ui, o, {{21, 94}, {401, 318}}, "Save To...");
        return;
    }
    // The index is kept between passes, and the list may have become shorter since.
    s.category = std::min(s.category, rows.size() - 1);
    category_combo(ui, s, o, rows);
    // Read after the combo box, which may have just moved s.category. Otherwise the rows below
    // would pair the former category's name with the new one's folder.
    const model::CategoryKind chosen = rows[std::min(s.category, rows.size() - 1)];
    category_buttons(ui, s, o, chosen);
    const std::string name = app::category_name(s.open.edited, chosen);
    // Planned before the frame is drawn, because the frame's lower edge depends on how many lines
    // the captions take.
    const SaveToFlow flow = plan_save_to(ui, s, o, name);
    group_box(ui, o, {{21, 94}, {401, flow.group_end}}, "Save To...");
    types_row(ui, s, o, chosen, name);
    folder_row(ui, s, o, chosen, name);
    folder_checks(ui, s, o, flow);
    temporary_group(ui, o, flow);
}

}  // namespace kzo::window

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "app/core/view/categories.hpp"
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
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/menu/combo_box.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;
using model::Category;

constexpr std::string_view kPickKey = "options-category-folder";

Rgba8 colour(TR role) {
    return theme::theme_colour(role);
}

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
    const std::vector<std::string_view> items(names.begin(), names.end());
    (void)caption_at(ui, o.x + 30, o.y + 127, i18n::translate("Category"), colour(TR::Text));
    const menu::ComboResult r = menu::combo_box(ui, Rect{{o.x + 30, o.y + 136}, {o.x + 242, o.y + 157}},
                                                items, icons, s.category, true, "opt-category");
    if (!r.changed || r.index == s.category) return;
    app::commit_category_folder(s.open, s.category, s.open.default_folder);
    s.category = r.index;
    s.open.folder_text = app::category_folder_text(s.open.edited, s.category, s.open.default_folder);
}

// "New" and "Edit..." keep the typed folder, then ask for the category editor on the chosen category.
void category_buttons(Ui& ui, OptionsState& s, Vec2 o, const model::CategoryKind& chosen) {
    const std::array<std::string_view, 2> labels{"New", "Edit..."};
    const float w = std::clamp(std::ceil(widest_text_width(labels, ui)) + 16, 73.0f, 142.0f);
    const auto at = [&](float top) { return Rect{{o.x + 392 - w, o.y + top}, {o.x + 392, o.y + top + 21}}; };
    const bool new_one =
        push_button(ui, at(105), i18n::translate("New"), ButtonKind::Normal, false).clicked();
    const bool edit =
        push_button(ui, at(137), i18n::translate("Edit..."), ButtonKind::Normal, false).clicked();
    if (!new_one && !edit) return;
    app::commit_category_folder(s.open, s.category, s.open.default_folder);
    s.editor_asked = true;
    s.editor_closes = last_category_editor_close(ui.ctx()).closes;
    s.editor_category = edit ? std::optional<model::CategoryKind>(chosen) : std::nullopt;
}

// The chosen category's types, read-only; General and Torrents say what they take instead.
void types_row(Ui& ui, OptionsState& s, Vec2 o, const model::CategoryKind& chosen, const std::string& name) {
    (void)window_label(ui, o.x + 31, o.y + 178,
                       named("Automatically put in \"{category}\" category the following file types:", name),
                       colour(TR::Text));
    const Rect box{{o.x + 31, o.y + 185}, {o.x + 393, o.y + 208}};
    (void)readonly_field(ui, box, app::category_description(s.open.edited, chosen), "opt-category-types");
}

// The folder box with "Browse"; under one-folder mode every category shows General's folder, read-only.
void folder_row(Ui& ui, OptionsState& s, Vec2 o, const model::CategoryKind& chosen, const std::string& name) {
    const std::string label = named("Default download directory for \"{category}\" category", name);
    (void)window_label(ui, o.x + 30, o.y + 230, label, colour(TR::Text));
    const std::string browse(i18n::translate("Browse"));
    const float w = button_width(ui.ctx(), browse, 73, 160);
    const Rect button{{o.x + 392 - w, o.y + 240}, {o.x + 392, o.y + 261}};
    const Rect box{{o.x + 31, o.y + 239}, {button.min.x - 7, o.y + 262}};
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
    if (const auto picked = host::take_pick_answer(ui, kPickKey)) {
        s.open.folder_text = app::with_trailing_separator(*picked);
        ui.ctx().request_repaint();
    }
    app::commit_category_folder(s.open, s.category, s.open.default_folder);
}

void folder_checks(Ui& ui, OptionsState& s, Vec2 o, const std::string& name) {
    model::Settings& e = s.open.edited;
    const std::string general = app::category_name(e, model::CategoryKind{});
    (void)check_box(
        ui, o.x + 33, o.y + 271, e.change_folder_on_last,
        named("Change folder for \"{category}\" category on last selected", e.one_folder ? general : name));
    const Response one = check_box(ui, o.x + 33, o.y + 294, e.one_folder,
                                   named("Save every download in \"{category}\" category's folder", general));
    one.hover_text(i18n::translate(
        "New downloads of every category go to this one folder; their categories still sort the list. A "
        "download's folder can still be changed in the window that starts it, and the downloads already in "
        "the "
        "list stay where they are."));
    (void)check_box(ui, o.x + 33, o.y + 329, e.set_creation_date,
                    "Set the file's modification time as provided by the server");
    const Response mark = check_box(ui, o.x + 33, o.y + 352, e.mark_downloads,
                                    "Mark downloaded files as coming from the internet");
    mark.hover_text(i18n::translate(
        "Each file is marked with the address it came from (the user.xdg.origin.url attribute), which file "
        "managers and other programs can show. Unticked, no download is marked."));
}

void temporary_group(Ui& ui, Vec2 o) {
    group_box(ui, o, {{21, 379}, {401, 469}}, "Temporary directory");
    const std::string browse(i18n::translate("Browse"));
    const float w = button_width(ui.ctx(), browse, 73, 160);
    const Rect button{{o.x + 390 - w, o.y + 395}, {o.x + 390, o.y + 416}};
    (void)readonly_field(ui, Rect{{o.x + 30, o.y + 394}, {button.min.x - 6, o.y + 417}},
                         i18n::translate("Not used: file parts are written next to the file"),
                         "opt-temp-folder");
    (void)push_button(ui, button, browse, ButtonKind::Disabled, false);
    // The shipped line breaks suit the English width only: the text wraps to the group's room instead.
    std::string note(
        i18n::translate("Kivo Download Manager writes every connection straight into the final\n"
                        "file (a sparse part file next to it), so no temporary directory and no\n"
                        "assembling step are needed."));
    std::ranges::replace(note, '\n', ' ');
    (void)wrapped_text(ui, o.x + 30, o.y + 432, note, colour(TR::Text), o.x + 396, 14);
}

}  // namespace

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
    if (last.closes == s.editor_closes) return;
    s.editor_asked = s.editor_opened = false;
    if (!last.saved) return;
    // Both copies take the categories as saved, so OK neither loses nor rewrites them.
    const model::Settings& live = *door.settings();
    for (model::Settings* copy : {&s.open.edited, &s.open.at_open}) {
        copy->custom_categories = live.custom_categories;
        copy->builtin_categories = live.builtin_categories;
        if (last.saved->kind != Category::Custom) {
            const std::string key = app::builtin_category_name(live, *last.saved);
            const auto own = std::ranges::find(live.category_dirs, key, &model::CategoryDir::first);
            app::set_category_folder(
                *copy, *last.saved,
                own == live.category_dirs.end() ? std::nullopt : std::optional<std::string>(own->second));
        }
    }
    const auto rows = app::category_choices(s.open.edited);
    const auto at = std::ranges::find(rows, *last.saved);
    if (at != rows.end()) s.category = static_cast<std::size_t>(at - rows.begin());
    s.open.folder_text = app::category_folder_text(s.open.edited, s.category, s.open.default_folder);
    ui.ctx().request_repaint();
}

void save_to_page(Ui& ui, OptionsState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    page_header(ui, o, OutlineIcon::PageSaveTo, "Categories, file types, folders",
                398 - text_width(ctx, ui_font_bold(), "Categories, file types, folders"), 58, 398);
    group_box(ui, o, {{21, 94}, {401, 318}}, "Save To...");
    const std::vector<model::CategoryKind> rows = app::category_choices(s.open.edited);
    if (rows.empty()) return;
    s.category = std::min(s.category, rows.size() - 1);
    category_combo(ui, s, o, rows);
    const model::CategoryKind chosen = rows[std::min(s.category, rows.size() - 1)];
    category_buttons(ui, s, o, chosen);
    const std::string name = app::category_name(s.open.edited, chosen);
    types_row(ui, s, o, chosen, name);
    folder_row(ui, s, o, chosen, name);
    folder_checks(ui, s, o, name);
    temporary_group(ui, o);
}

}  // namespace kzo::window

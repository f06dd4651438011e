/*
 * Draws the category editor and turns its keys and buttons into one answer for the door. On each
 * pass category_editor_step asks the door for the open editor's state, gathers the names to check
 * against and runs category_dialog inside a secondary window, whose text boxes write straight into
 * that state. An answer of Saved or Cancelled, or a click on the close box, goes to the door
 * through answer_category_editor. The outcome is also counted in the context's memory, where
 * last_category_editor_close finds it on a later pass.
 */
#include "app/window/dialogs/categories/category_editor_window.hpp"

#include <algorithm>

#include "app/core/view/categories.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/frames/dialog_frame.hpp"
#include "i18n/translate.hpp"
#include "platform/text/text.hpp"
#include "ui/core/access.hpp"
#include "ui/host/file_dialogs.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/text_box.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Ties the chooser started by the button to the answer collected in a later pass, so both calls
// must use the same key.
constexpr std::string_view kPickKey = "category-folder";

Id close_key() {
    return Id::of("category-edit-close");
}

// The caller gives the box in left-to-right coordinates and mirror() flips it, so a MirrorScope
// must be in force. The label may run to 90, which leaves 8 before boxes that start at 98. The
// translated label also becomes the box's accessible name, as the painted one is not tied to it.
Response labelled_box(Ui& ui, Vec2 o, float label_y, Rect box, std::string_view label, std::string& text,
                      bool enabled, BoxReading reading = BoxReading::Interface) {
    const std::string_view shown = i18n::translate(label);
    (void)short_label(ui, o.x + 11, o.y + label_y, shown, theme::theme_colour(TR::Text), o.x + 90);
    const Response r = framed_text_box(ui, mirror(box), text, enabled, false, reading);
    a11y_text(ui.ctx(), r.id, shown);
    return r;
}

// Laid out from the right edge, because the button grows with its translated label. With a button
// 73 wide it starts at 335 and the box runs from 98 to 327, 8 short of it. The row takes no lock:
// the folder can be changed even where the name and types cannot.
void folder_row(Ui& ui, app::CategoryEditorState& s, Vec2 o) {
    Context& ctx = ui.ctx();
    const float w = button_width(ctx, "Browse...", 73, 160);
    const float right = o.x + 408;
    const Rect button = Rect::from_size({right - w, o.y + 99}, {w, 21});
    (void)labelled_box(ui, o, 112, {{o.x + 98, o.y + 98}, {right - w - 8, o.y + 121}},
                       "Folder:", s.folder_text, true, BoxReading::LeftToRight);
    if (push_button(ui, button, i18n::translate("Browse..."), ButtonKind::Normal, false).clicked()) {
        // Trimmed and expanded for the chooser's starting folder alone; the text in the box stays
        // as typed.
        const std::string start(platform::trim_unicode_space(s.folder_text));
        (void)host::start_file_dialog(
            ui, kPickKey,
            host::existing_folder_request(std::string(i18n::translate("Category folder")),
                                          app::expand_user_folder(start)));
    }
    // Asked on every pass, outside the click's branch, since the answer can arrive long after the
    // click. Without a picked folder the text is left alone.
    if (const auto picked = host::take_pick_answer(ui, kPickKey)) s.folder_text = picked->string();
}

}  // namespace

CategoryEditAnswer category_dialog(Ui& ui, app::CategoryEditorState& s, const std::vector<std::string>& names,
                                   std::string_view own_name, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    // Read before the widgets: a focused widget takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    // Must come before the first box, as mirror() flips positions within this span: in Arabic a
    // box from 98 to 408 lands at 12 to 322.
    MirrorScope span(o.x, o.x + kCategoryEditWidth);
    const bool locked = app::category_locked(s);
    const Response name =
        labelled_box(ui, o, 26, {{o.x + 98, o.y + 12}, {o.x + 408, o.y + 35}}, "Name:", s.name_text, !locked);
    // Asked for once per editor. Repeating it on each pass would pull the focus back to the name
    // whenever the user moved to another box.
    if (!locked && !s.focus_sent) {
        ctx.request_focus(name.id);
        s.focus_sent = true;
    }
    (void)labelled_box(ui, o, 57, {{o.x + 98, o.y + 43}, {o.x + 408, o.y + 66}}, "File types:", s.types_text,
                       !locked);
    (void)show_fitted_label(ui, o.x + 98, o.y + 80,
                            i18n::translate("Extensions separated by spaces, for example MP4 MKV R0*"),
                            theme::theme_colour(TR::TextDisabled), o.x + 408, "category-types-hint");
    folder_row(ui, s, o);

    // Checked after the boxes have run, so it judges what was typed in this pass. The category's
    // own name is passed along so that an edit does not clash with itself.
    const app::CategoryNameProblem problem = app::category_name_problem(s, names, own_name);
    // An empty name says so on OK's hover only; the others are said under the folder.
    if (problem != app::CategoryNameProblem::None && problem != app::CategoryNameProblem::Empty) {
        const std::string text = app::category_name_problem_text(problem);
        const Rect at = show_fitted_label(ui, o.x + 98, o.y + 142, text, theme::theme_colour(TR::Error),
                                          o.x + 408, "category-taken");
        // Screen readers read no paint.
        AccessNode& node = ctx.access().node(Id::of(kCategoryEditId).with("name-problem"));
        node.role = Role::Label;
        node.label = text;
        node.bounds = at;
    }
    const bool allowed = problem == app::CategoryNameProblem::None;
    const auto button = [&](float x) { return Rect::from_size({o.x + x, o.y + 164}, {73, 21}); };
    const Response ok = push_button(ui, button(254), i18n::translate("OK"),
                                    allowed ? ButtonKind::Default : ButtonKind::Disabled, allowed);
    hover_text_if(ctx, ok, problem == app::CategoryNameProblem::Empty, "Type the category's name");
    const bool cancel =
        push_button(ui, button(335), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    // Cancelling is tested first, so Escape wins over Enter in the same pass. Enter was read apart
    // from the OK button, so it needs the check on allowed itself.
    if (cancel || escape) return CategoryEditAnswer::Cancelled;
    if (allowed && (ok.clicked() || enter)) return CategoryEditAnswer::Saved;
    return CategoryEditAnswer::StillOpen;
}

std::optional<model::CategoryKind> category_editor_step(WindowModel& door, WindowsState& windows, Ui& root) {
    app::CategoryEditorState* open = door.options().category_editor();
    if (open == nullptr) return std::nullopt;
    Context& ctx = root.ctx();
    const std::shared_ptr<const model::Settings> settings = door.settings();
    const std::vector<std::string> names = app::category_name_list(*settings);
    const std::string own = app::category_own_name(*settings, *open);
    const std::string_view title = open->category ? "Category properties" : "Add category";
    const Vec2 size{kCategoryEditWidth, kCategoryEditHeight};
    const SecondaryWindow w{kCategoryEditId, native_bidi_text(i18n::translate(title)), size};
    const auto frame = run_secondary_window(
        root, windows, w,
        [&](Ui& ui, float cw, float x, float y) {
            return category_dialog(ui, *open, names, own, Rect::from_size({x, y}, {cw, size.y}));
        },
        [](CategoryEditAnswer a) { return a != CategoryEditAnswer::StillOpen; });
    if (frame.kept) return std::nullopt;
    // The close box ends the editor without any answer from the body, so StillOpen alone is not
    // enough to go on.
    if (!frame.closed && frame.result == CategoryEditAnswer::StillOpen) return std::nullopt;
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
    // A closed window counts as dropped even if the body answered Saved in the same pass.
    const std::optional<model::CategoryKind> saved =
        door.options().answer_category_editor(!frame.closed && frame.result == CategoryEditAnswer::Saved);
    // The count lets a waiting window tell a new close from an old one, since two dropped edits
    // leave the same empty saved value.
    CategoryEditorClose& last = ctx.memory().get_or<CategoryEditorClose>(close_key());
    ++last.closes;
    last.saved = saved;
    return saved;
}

CategoryEditorClose last_category_editor_close(Context& ctx) {
    // Null until an editor has closed in this context; the caller then gets zero closes.
    const CategoryEditorClose* last = ctx.memory().get_mut<CategoryEditorClose>(close_key());
    return last ? *last : CategoryEditorClose{};
}

}  // namespace kzo::window

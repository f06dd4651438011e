/*
 * Runs the question asked before a category goes, one pass at a time. delete_category_step takes
 * the question from the door, has run_secondary_window call delete_category_dialog for the body,
 * then hands a changed choice and finally the answer back to the door. The body holds no state:
 * the choice lives behind the door between passes. The height a long question needs travels
 * through the growth record in the context, which the body writes and the step reads before it
 * sizes the window.
 */
#include "app/window/dialogs/confirm/category_window.hpp"

#include <array>
#include <string>
#include <utility>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/translate.hpp"
#include "ui/core/access.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

// Draws the body and turns the pass's input into one answer. `grown` was read before this pass, so
// a line count found here moves the controls only once a later pass hands in the new height.
DeleteCategoryAnswer delete_category_dialog(Ui& ui, std::string_view question, bool& remove_downloads,
                                            float grown, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    MirrorScope span(o.x, o.x + kDeleteCategoryWidth);
    // Read before the widgets: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const float line = scaled_text_size(kMessageLine);
    const float right = o.x + 489;
    const auto lines =
        wrapped_text(ui, o.x + 11, o.y + 22, question, theme::theme_colour(theme::Role::Text), right, line);
    // Screen readers read no paint: the question is the window's label.
    auto& node = ctx.access().node(Id::of(kDeleteCategoryId).with("question"));
    node.role = Role::Label;
    node.label = std::string(question);
    node.bounds = mirror(Rect{{o.x + 11, o.y + 22}, {right, o.y + 22 + static_cast<float>(lines) * line}});
    grow_by_lines(ctx, kDeleteCategoryId, static_cast<int>(lines), 2);

    // Both buttons take their state from the one bool, so exactly one of them is shown as set.
    const std::array<Response, 2> choices{
        radio_button(ui, o.x + 14, o.y + 52 + grown, !remove_downloads, "Move its downloads to General"),
        radio_button(ui, o.x + 14, o.y + 75 + grown, remove_downloads,
                     "Remove its downloads from the list (running ones move to General)")};
    if (choices[0].clicked()) remove_downloads = false;
    if (choices[1].clicked()) remove_downloads = true;
    // The keys give the index of the button moved to: 1 is removal, 0 the move to General. They
    // come after the clicks, so a key move wins when both fall in one pass.
    if (const auto moved = radio_group_keys(ui, choices)) remove_downloads = *moved == 1;

    const std::array<std::pair<std::string_view, float>, 2> captions{{{"Delete", 73}, {"Cancel", 73}}};
    const std::vector<ButtonSlot> slots = right_aligned_button_row(ui, captions, o.x + 488, 8, 140);
    const float y = o.y + 118 + grown;
    // The row gives only left edges and widths; the height is fixed here. With no growth the
    // buttons span 118 to 139 of the 150 pt, and `grown` shifts them together with the window's
    // lower edge.
    const auto at = [&](std::size_t i) { return Rect::from_size({slots[i].left, y}, {slots[i].width, 21}); };
    const bool chosen =
        push_button(ui, at(0), i18n::translate("Delete"), ButtonKind::Default, true).clicked();
    const bool cancel =
        push_button(ui, at(1), i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    // Cancel and Escape are tested first, so a pass that also sees Enter or a click on Delete
    // deletes nothing.
    if (cancel || escape) return DeleteCategoryAnswer::Cancelled;
    if (chosen || enter) return DeleteCategoryAnswer::Chosen;
    return DeleteCategoryAnswer::StillOpen;
}

std::optional<model::CategoryKind> delete_category_step(QuestionDoor& door, WindowsState& state, Ui& root) {
    const app::DeleteCategoryConfirmation* asked = door.delete_category_question();
    if (asked == nullptr) return std::nullopt;
    Context& ctx = root.ctx();
    const float grown = grown_height(ctx, kDeleteCategoryId).value_or(0);
    const std::string question = asked->question;
    const bool before = asked->remove_downloads;
    bool remove_downloads = before;
    const Vec2 size{kDeleteCategoryWidth, kDeleteCategoryHeight + grown};
    const SecondaryWindow w{kDeleteCategoryId, native_bidi_text(i18n::translate("Delete category")), size};
    const auto frame = run_secondary_window(
        root, state, w,
        [&](Ui& ui, float cw, float x, float y) {
            return delete_category_dialog(ui, question, remove_downloads, grown,
                                          Rect::from_size({x, y}, {cw, size.y}));
        },
        [](DeleteCategoryAnswer a) { return a != DeleteCategoryAnswer::StillOpen; });
    if (frame.kept) return std::nullopt;
    // Must come before the answer, which carries only yes or no: a choice changed in the same pass
    // as Delete has to be behind the door by then.
    if (remove_downloads != before) door.choose_delete_category(remove_downloads);
    if (!frame.closed && frame.result != DeleteCategoryAnswer::Cancelled &&
        frame.result != DeleteCategoryAnswer::Chosen)
        return std::nullopt;
    // A closed window counts as no, whatever result came with it.
    const bool yes = !frame.closed && frame.result == DeleteCategoryAnswer::Chosen;
    // The next pass no longer asks for the window, which closes it.
    ctx.request_repaint();
    return door.answer_delete_category(yes);
}

}  // namespace kzo::window

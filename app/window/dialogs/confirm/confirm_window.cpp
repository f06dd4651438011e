/*
 * Shows a Yes/No question worded by its caller and reports the answer of the current pass.
 * confirm_window derives the window's id from the title, adds the height recorded under that id to
 * the base height, and runs confirm_dialog as the body. The body measures the question and records
 * its growth under the same id, which closes the loop for later passes. A caller such as
 * confirmation_step calls it again each pass while it gets Keep.
 */
#include "app/window/dialogs/confirm/confirm_window.hpp"

#include "app/window/base/window_namespace.hpp"
#include "app/window/messages/download/message_windows.hpp"
#include "i18n/translate.hpp"
#include "ui/core/access.hpp"
#include "ui/host/native_bidi.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_growth.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

ConfirmAnswer confirm_dialog(Ui& ui, const YesNoQuestion& question, Rect content) {
    Context& ctx = ui.ctx();
    const Vec2 o = content.min;
    MirrorScope span(o.x, o.x + kConfirmWidth);
    // Read before the buttons: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const float line = scaled_text_size(kMessageLine);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    const float right = o.x + kConfirmWidth - 11;
    const auto lines = wrapped_text(ui, o.x + 11, o.y + 22, question.question, text, right, line);
    // Screen readers read no paint: the question is the window's label.
    auto& node = ctx.access().node(Id::of(question.window_id).with("question"));
    node.role = Role::Label;
    node.label = std::string(question.question);
    node.bounds = mirror(Rect{{o.x + 11, o.y + 22}, {right, o.y + 22 + static_cast<float>(lines) * line}});
    // Three lines fit the base height. A question of five lines records the height of two more,
    // which comes back as `extra_height` in a later pass.
    grow_by_lines(ctx, question.window_id, static_cast<int>(lines), 3);
    // Without growth the buttons span 64 to 85 of the 96 pt. No ends at 389 of 400, the same 11 pt
    // margin that the text keeps.
    const float y = o.y + 64 + question.extra_height;
    const bool yes = push_button(ui, {{o.x + 234, y}, {o.x + 307, y + 21}}, i18n::translate("Yes"),
                                 ButtonKind::Default, true)
                         .clicked();
    const bool no = push_button(ui, {{o.x + 316, y}, {o.x + 389, y + 21}}, i18n::translate("No"),
                                ButtonKind::Normal, false)
                        .clicked();
    // No goes first, so a pass with both Escape and Enter answers No.
    if (no || escape) return ConfirmAnswer::No;
    if (yes || enter) return ConfirmAnswer::Yes;
    return ConfirmAnswer::Keep;
}

// Questions with the same title share one id, and with it one recorded height. The title has to be
// passed untranslated.
std::string confirm_window_id(std::string_view title) {
    return "confirm-" + std::string(title);
}

ConfirmAnswer confirm_window(Ui& root, WindowsState& state, std::string_view message,
                             std::string_view title) {
    // Kept in a local that outlives the call below, since YesNoQuestion holds only a view of it.
    const std::string id = confirm_window_id(title);
    const float grown = grown_height(root.ctx(), id).value_or(0);
    SecondaryWindow w{id, native_bidi_text(i18n::translate(title)), {kConfirmWidth, kConfirmHeight + grown}};
    // A question its caller waits for: not lost behind the window that asked it.
    w.on_top = true;
    const auto frame = run_secondary_window(
        root, state, w,
        [&](Ui& ui, float cw, float x, float y) {
            return confirm_dialog(ui, YesNoQuestion{message, id, grown},
                                  Rect::from_size({x, y}, {cw, w.size.y}));
        },
        [](ConfirmAnswer a) { return a != ConfirmAnswer::Keep; });
    if (frame.kept) return ConfirmAnswer::Keep;
    // Tested before the result, so the close box decides even if the body gave an answer too.
    if (frame.closed) return ConfirmAnswer::No;
    return frame.result;
}

}  // namespace kzo::window

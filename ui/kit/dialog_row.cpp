#include "ui/kit/dialog_row.hpp"

#include <variant>

#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/widget_ops.hpp"

namespace kzo::ui {

bool escape_pressed(Context& ctx) {
    if (key_held_by_widget(ctx, Key::Escape)) return false;
    for (const auto& e : ctx.input().events()) {
        const auto* k = std::get_if<Event::KeyE>(&e.what);
        if (k != nullptr && k->pressed && k->key == Key::Escape) return true;
    }
    return false;
}

DialogAnswer ok_cancel_buttons(Ui& ui, float x, float y, float dx, float dy, bool ok_enabled) {
    const Rect ok_rect = Rect::from_size({x + dx, y + dy}, {73, 21});
    const Rect cancel_rect = ok_rect.translated({81, 0});
    const bool ok = push_button(ui, ok_rect, i18n::translate("OK"),
                                ok_enabled ? ButtonKind::Default : ButtonKind::Disabled, false)
                        .clicked();
    const bool cancel =
        push_button(ui, cancel_rect, i18n::translate("Cancel"), ButtonKind::Normal, false).clicked();
    if (cancel || escape_pressed(ui.ctx())) return DialogAnswer::Cancel;
    if (!ok_enabled) return DialogAnswer::None;
    if (ok || enter_pressed(ui.ctx())) return DialogAnswer::Ok;
    return DialogAnswer::None;
}

}  // namespace kzo::ui

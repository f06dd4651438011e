/*
 * Shows one of three states, tested in this order: no address to reach the program by, a device
 * just paired, or waiting for one. The closing button is drawn before the choice, because each
 * state returns its own answer. While waiting, the body shows the symbol, an address to copy and
 * either the live code or an offer of a new one. A new code is made by a job whose pointer belongs
 * to the caller and is replaced here through a reference.
 */
#include "app/window/dialogs/options/subwindows/pairing_window.hpp"

#include <memory>
#include <string>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/options_fields.hpp"
#include "app/window/dialogs/tools/text_line.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/snapped.hpp"
#include "ui/kit/ui_text.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

Rgba8 colour(TR r) {
    return theme::theme_colour(r);
}

// A wrapped line from x 14 to 346, also read as one line by screen readers.
void pairing_text(Ui& ui, Vec2 o, float y, std::string_view text, TR role, std::string_view id) {
    (void)wrapped_text(ui, o.x + 14, o.y + y, text, colour(role), o.x + 346, 14);
    // The node's box covers only the first line, 16 points high, but carries the whole text. `id`
    // must be different for each text shown in one frame.
    accessible_text_line(ui, mirror(Rect{{o.x + 14, o.y + y - 12}, {o.x + 346, o.y + y + 4}}), id, text);
}

// The symbol on white with its quiet zone, one mesh of whole-pixel squares. Never mirrored: its box is
// centred, and a mirrored code does not scan.
void qr_code(Ui& ui, Vec2 o, const std::string& link) {
    const std::optional<app::QrSymbol> symbol = app::qr_symbol_m(link);
    // A link that yields no symbol leaves this area empty; the address field and the code are
    // still drawn by the caller.
    if (!symbol) return;
    const app::QrPlacement at = app::qr_placement(symbol->size);
    Painter p = ui.painter();
    const float left = o.x + at.left, top = o.y + at.top;
    // Painted before the mesh, so the dark squares lie on top of the white.
    fill_rect_snapped(p, Rect{{left, top}, {left + at.side, top + at.side}}, Rgba8{255, 255, 255, 255});
    auto mesh = std::make_shared<ShapeMesh>();
    for (int row = 0; row < symbol->size; ++row) {
        for (int column = 0; column < symbol->size; ++column) {
            if (!symbol->at(column, row)) continue;
            // Three modules of white come before the first column and row. With a module of 4,
            // column 0 starts 12 points in. A symbol of 25 ends 28 modules in, so `at.side` has to
            // span 31 for an equal margin on the far side.
            const float x = left + static_cast<float>(column + 3) * at.module;
            const float y = top + static_cast<float>(row + 3) * at.module;
            // Each square ends where its neighbour starts, and snapping both to whole pixels
            // leaves no light seams inside dark areas.
            add_rect_snapped(*mesh, p.ppp(), Rect{{x, y}, {x + at.module, y + at.module}},
                             Rgba8{0, 0, 0, 255});
        }
    }
    p.mesh(std::move(mesh));
}

// "Code:" and the code in large digits, then how long it still works.
void code_lines(Ui& ui, Vec2 o, const app::PairingWindowView& view) {
    // `view.code` must be set, as it is dereferenced without a check; `waiting` tests it first.
    Context& ctx = ui.ctx();
    (void)caption_at(ui, o.x + 14, o.y + 300, i18n::translate("Code:"), colour(TR::Text));
    // The isolate keeps the groups of the code in order inside right-to-left text.
    const std::string code = i18n::isolate_text(i18n::kLri, app::grouped_code(*view.code));
    const FontId big{scaled_text_size(26), ui_font_bold().family};
    const auto block = layout_text(ctx, big, code, colour(TR::Text));
    const float width = block->rect.width();
    // The block is placed by its left edge, so under mirroring its width is taken off by hand: if
    // x 80 mirrors to 280 and the code is 120 wide, it is painted from 160 to 280.
    const float left = mirror_axis() ? mirror_x(o.x + 80) - width : o.x + 80;
    Painter p = ui.painter();
    const Rect painted = paint_text_block(ctx, p, left, o.y + 304, block, colour(TR::Text));
    // `painted` is already where the text stands on screen, so it is not mirrored again.
    accessible_text_line(ui, painted, "pair-code", code);
    const std::string left_text = i18n::format_named(
        i18n::translate("Waiting for the device. The code works for {time}."),
        {{"time", i18n::isolate_text(i18n::kLri, app::time_left_text(view.seconds_left))}});
    pairing_text(ui, o, 336, left_text, TR::Text, "pair-time");
}

// Waiting for a phone: Close (Escape) answers Cancel; Enter does nothing.
void waiting(Ui& ui, const app::PairingWindowView& view, std::shared_ptr<app::PairingCodeJob>& job, Vec2 o,
             const NewPairingCode& new_code) {
    // Needs at least one address, as `front()` is used below; pairing_dialog returns earlier when
    // the list is empty.
    pairing_text(ui, o, 24,
                 i18n::translate("On the phone, scan this code with the camera, or open the address and "
                                 "enter the code."),
                 TR::Text, "pair-how");
    qr_code(ui, o, app::pairing_link(view));
    (void)copyable_field_at(ui, Rect{{o.x + 14, o.y + 246}, {o.x + 346, o.y + 267}}, view.addresses.front());
    // With no code and a job still running, neither the code nor the expired message is drawn, so
    // a second job can't be started over the first. A job that finished without a code brings the
    // button back.
    const bool making = job && !job->done;
    if (view.code) {
        code_lines(ui, o, view);
    } else if (!making) {
        pairing_text(ui, o, 300, i18n::translate("This code can't be used any more."), TR::ErrorStrong,
                     "pair-gone");
        if (push_button(ui, Rect{{o.x + 14, o.y + 318}, {o.x + 114, o.y + 339}}, i18n::translate("New code"),
                        ButtonKind::Normal, false)
                .clicked())
            job = new_code();
    }
}

}  // namespace

SubwindowAnswer pairing_dialog(Ui& ui, const app::PairingWindowView& view,
                               std::shared_ptr<app::PairingCodeJob>& job, Vec2 o,
                               const NewPairingCode& new_code) {
    Context& ctx = ui.ctx();
    const bool escape = escape_pressed(ctx), enter = enter_pressed(ctx);
    MirrorScope span(o.x, o.x + kPairingSize.x);
    // Being unreachable wins over being paired: with no address the button reads "Close" even if a
    // device name is set.
    const bool paired = !view.addresses.empty() && view.paired.has_value();
    const bool pressed = push_button(ui, Rect{{o.x + 274, o.y + 387}, {o.x + 347, o.y + 408}},
                                     i18n::translate(paired ? "Done" : "Close"), ButtonKind::Default, false)
                             .clicked();
    if (view.addresses.empty()) {
        pairing_text(
            ui, o, 30,
            i18n::translate("KZO can't be reached on the network now: Options \u2192 Remote says why."),
            TR::ErrorStrong, "pair-unreachable");
        // Enter is left out here, so only the button or Escape closes the window.
        return pressed || escape ? SubwindowAnswer::Cancel : SubwindowAnswer::None;
    }
    if (paired) {
        const std::string text =
            i18n::format_named(i18n::translate("{device} is paired. It can control KZO now."),
                               {{"device", i18n::isolate_text(i18n::kFsi, *view.paired)}});
        pairing_text(ui, o, 30, text, TR::Text, "pair-done");
        // The pairing has already happened, so Escape answers OK just as Enter and the button do;
        // there is nothing left to cancel.
        return pressed || escape || enter ? SubwindowAnswer::Ok : SubwindowAnswer::None;
    }
    waiting(ui, view, job, o, new_code);
    return pressed || escape ? SubwindowAnswer::Cancel : SubwindowAnswer::None;
}

}  // namespace kzo::window

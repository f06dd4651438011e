/*
 * Draws the body of the duplicate window and reads its input in the same call, once per frame.
 * Nothing is kept here between frames: the selection lives in the caller's `choice`, and the
 * return value says whether the window is still open. Painted texts are also registered as access
 * nodes, and keys are read before the widgets run.
 */
#include "app/window/frames/duplicate_window.hpp"

#include <array>
#include <span>

#include "app/window/base/window_namespace.hpp"
#include "i18n/message_format.hpp"
#include "i18n/translate.hpp"
#include "ui/core/access.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/push_button.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/dialog_row.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/widget_ops.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

// The order carries meaning: an entry's index plus 1 is the value stored in `choice`, and the file
// form offers the first two, so the address-only entry has to stay last.
constexpr std::array<std::string_view, 3> kChoices{
    "Add the duplicate with a numbered file name", "Add the duplicate and overwrite the existing file",
    "If existing file is complete, show download complete dialog; otherwise resume it."};

// The texts as screen readers read them.
void readable(Ui& ui, std::string_view id, Rect r, std::string_view text) {
    // The rectangle comes in left-to-right points, so it is mirrored here to lie over the text as
    // painted.
    auto& node = ui.ctx().access().node(Id::of(id));
    node.role = Role::Label;
    node.label = std::string(text);
    node.bounds = mirror(r);
}

}  // namespace

DuplicateAnswer duplicate_dialog(Ui& ui, float width, std::string_view name, std::uint8_t& choice, float x,
                                 float y, DuplicateForm form) {
    const bool file = form == DuplicateForm::File;
    Context& ctx = ui.ctx();
    MirrorScope span(x, x + width);
    // Read before the widgets: a focused button takes its own Enter.
    const bool enter = enter_pressed(ctx);
    const bool escape = escape_pressed(ctx);
    const Rgba8 text = theme::theme_colour(theme::Role::Text);
    const std::string_view heading =
        i18n::translate(file ? "A file with this name is already there:"
                             : "This address is already in the list of downloads:");
    readable(ui, "duplicate-heading", caption_at(ui, x + 11, y + 21, heading, text), heading);
    // A path reads left to right; a file name in the language it is written in.
    const std::string shown = i18n::isolate_text(file ? i18n::kLri : i18n::kFsi, name);
    // The painted text carries direction marks around the name; the access node gets the plain
    // name without them.
    readable(ui, "duplicate-shown",
             show_fitted_label(ui, x + 11, y + 39, shown, text, x + 449, "duplicate-name"), name);
    const std::size_t offered = file ? 2 : kChoices.size();
    std::array<Response, kChoices.size()> all;
    // The span covers just the choices drawn, so arrow keys in the file form cannot move to the
    // third.
    const std::span<Response> responses(all.data(), offered);
    // A choice too long for the window takes a second line (the third one in German), the next below it.
    float row = y + 52;
    for (std::size_t i = 0; i < offered; ++i) {
        const WrappedRadio shown_choice =
            wrapping_radio_button(ui, x + 14, row, choice == i + 1, i18n::translate(kChoices[i]));
        responses[i] = shown_choice.response;
        if (responses[i].clicked()) choice = static_cast<std::uint8_t>(i + 1);
        // A choice on one line advances by 20 pt, one on two lines by 20 pt plus one
        // caption_line().
        row += 20 + caption_line() * static_cast<float>(shown_choice.lines - 1);
    }
    // Runs after the loop because it needs the response of each choice drawn. The index it gives
    // starts at 0, hence the 1 added, and it overrides a click from the same frame.
    if (const auto moved = radio_group_keys(ui, responses)) choice = static_cast<std::uint8_t>(*moved + 1);
    // Button tops are at y + 124, or y + 104 in the file form, which has one 20 pt row less; they
    // do not follow `row`.
    const float top = y + 124 - (file ? 20.0f : 0.0f);
    const Response ok = push_button(ui, {{x + 295, top}, {x + 368, top + 21}}, i18n::translate("OK"),
                                    ButtonKind::Default, true);
    const Response cancel = push_button(ui, {{x + 376, top}, {x + 449, top + 21}}, i18n::translate("Cancel"),
                                        ButtonKind::Normal, false);
    // Cancelling is tested first: Enter on a focused Cancel button also leaves `enter` set, and
    // would otherwise be answered as Chosen.
    if (cancel.clicked() || escape) return DuplicateAnswer::Cancelled;
    if (ok.clicked() || enter) return DuplicateAnswer::Chosen;
    return DuplicateAnswer::StillOpen;
}

}  // namespace kzo::window

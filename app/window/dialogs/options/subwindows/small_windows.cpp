/*
 * Draws the small option windows: two that edit a text in a multi-line box, one with a single
 * check box and one with three radio buttons. Each call is one frame that writes changes straight
 * into the caller's references and returns what the OK and Cancel row answered. Nothing is put
 * back here on Cancel, so the caller must pass values it can throw away. The two text windows
 * share one layout, text_list_window, and differ in note, box height and id.
 */
#include "app/window/dialogs/options/subwindows/small_windows.hpp"

#include <array>

#include "app/core/view/options.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/dialogs/options/option_widgets.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/check_box.hpp"
#include "ui/kit/controls/multiline_box.hpp"
#include "ui/kit/controls/radio_button.hpp"
#include "ui/kit/labels.hpp"
#include "ui/kit/mirror.hpp"
#include "ui/kit/sentence.hpp"
#include "ui/theme/theme_access.hpp"

namespace kzo::window {

namespace {

using TR = theme::Role;

// Looked up at each call and not stored, so the windows follow a change of theme.
Rgba8 text_colour() {
    return theme::theme_colour(TR::Text);
}

// A note over a text area, both from x 14 to 406; OK always enabled.
SubwindowAnswer text_list_window(Ui& ui, std::string& text, Vec2 o, std::string_view note, float area_top,
                                 std::string_view id) {
    // Both callers are mirrored by the width of kAddressesSize. kArchivePasswordsSize has the same
    // 420; if one of them changes, the width must come in as a parameter.
    MirrorScope span(o.x, o.x + kAddressesSize.x);
    const std::string_view shown = i18n::translate(note);
    (void)wrapped_text(ui, o.x + 14, o.y + 20, shown, text_colour(), o.x + 406, 14);
    // The note names the box for a screen reader.
    const Response box = multiline_text_box(
        ui, mirror(Rect{{o.x + 14, o.y + area_top}, {o.x + 406, o.y + 174}}), text, id, true);
    a11y_text(ui.ctx(), box.id, shown);
    return ok_cancel_buttons(ui, o.x, o.y, 252, 192, true);
}

}  // namespace

SubwindowAnswer archive_passwords_dialog(Ui& ui, std::string& text, Vec2 o) {
    return text_list_window(ui, text, o,
                            "One password per line, tried in this order on an encrypted archive before KZO "
                            "asks. The one that fits moves to the top.",
                            52, "archive-passwords");
}

SubwindowAnswer address_list_dialog(Ui& ui, std::string& text, Vec2 o) {
    // The area starts at 44 and not at 52 as for the passwords, which makes the box 130 points
    // high instead of 122.
    return text_list_window(ui, text, o, "One address per line; * stands for any text: example.com/private/*",
                            44, "addresses");
}

SubwindowAnswer click_keys_dialog(Ui& ui, bool& take_opened, Vec2 o) {
    MirrorScope span(o.x, o.x + kKeysSize.x);
    (void)wrapped_text(
        ui, o.x + 14, o.y + 22,
        i18n::translate("Hold Alt while clicking a link to let the browser download it instead "
                        "of Kivo Download Manager."),
        text_colour(), o.x + 386, 14);
    (void)wrapping_check_box(ui, o.x + 14, o.y + 70, take_opened,
                             "Also take files the browser would open (PDF, music, video)", true, o.x + 386);
    return ok_cancel_buttons(ui, o.x, o.y, 232, 127, true);
}

SubwindowAnswer progress_option_dialog(Ui& ui, bool& show, bool& minimized, Vec2 o) {
    using app::ProgressChoice;
    MirrorScope span(o.x, o.x + kProgressOptionSize.x);
    (void)wrapped_text(ui, o.x + 14, o.y + 16,
                       i18n::translate("Show download progress dialog when a download starts"), text_colour(),
                       o.x + 386, 14);
    // The index of a text is cast to ProgressChoice, here and for the arrow keys, so the order
    // must match the enumerators.
    constexpr std::array<std::string_view, 3> kChoices{"Show normally", "Show minimized", "Don't show"};
    // Worked out from the two switches in each frame; the window keeps no choice of its own that
    // could drift from them.
    ProgressChoice chosen = app::progress_choice(show, minimized);
    std::array<Response, 3> buttons;
    // Kept apart from `chosen` so that the switches are written only after a real pick; opening
    // the window and pressing OK leaves both as they came.
    std::optional<ProgressChoice> picked;
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        const auto choice = static_cast<ProgressChoice>(i);
        buttons[i] = radio_button(ui, o.x + 28, o.y + 44 + 22 * static_cast<float>(i), chosen == choice,
                                  kChoices[i], true, o.x + 386);
        if (buttons[i].clicked()) picked = choice;
    }
    // The arrow keys win over a click in the same frame.
    if (const auto moved = radio_group_keys(ui, buttons)) picked = static_cast<ProgressChoice>(*moved);
    if (picked) {
        // The radio buttons above were drawn with the old choice, but the note below already goes
        // by the new one.
        chosen = *picked;
        std::tie(show, minimized) = app::progress_switches(chosen);
    }
    const std::string_view note =
        chosen == ProgressChoice::Minimized
            ? "Minimized, the window waits on the taskbar and doesn't take the focus."
        : chosen == ProgressChoice::Hidden
            ? "When it is off, downloads go on in the main window's list. Double-click one there to see its "
              "progress."
            : "";
    // "Show normally" has no note; its place stays blank and the buttons don't move.
    if (!note.empty())
        (void)wrapped_text(ui, o.x + 14, o.y + 120, i18n::translate(note), text_colour(), o.x + 386, 14);
    return ok_cancel_buttons(ui, o.x, o.y, 232, 164, true);
}

}  // namespace kzo::window

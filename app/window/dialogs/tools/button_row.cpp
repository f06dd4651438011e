/*
 * Lays the buttons out in two passes: the first measures the captions, the second places each
 * button from the row's left end onwards. The responses stand at the same indexes as the buttons
 * given, so callers match clicks by position.
 */
#include "app/window/dialogs/tools/button_row.hpp"

#include "app/window/base/window_namespace.hpp"
#include "i18n/translate.hpp"
#include "ui/kit/controls/push_button.hpp"

namespace kzo::window {

std::vector<Response> dialog_button_row(Ui& ui, float left, float top, float right, float y,
                                        std::span<const DialogButton> buttons) {
    constexpr float kGap = 8;
    std::vector<float> widths;
    float total = 0;
    for (const DialogButton& b : buttons) {
        widths.push_back(fit_label_width(ui.ctx(), b.caption, 73));
        total += widths.back();
    }
    // Skipped for an empty row, where the unsigned size() - 1 would wrap round.
    if (!buttons.empty()) total += kGap * static_cast<float>(buttons.size() - 1);
    // Three buttons of 73 pt with two gaps take 235 pt, so a row ending at 409 starts at 174.
    float x = left + right - total;
    std::vector<Response> out;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // push_button mirrors its rectangle itself.
        const Rect r = Rect::from_size({x, top + y}, {widths[i], 21});
        // No access letter: a "&" of a translation is shown as it is.
        std::string caption;
        for (char c : i18n::translate(buttons[i].caption))
            caption += c == '&' ? std::string("&&") : std::string(1, c);
        const ButtonKind kind = buttons[i].disabled     ? ButtonKind::Disabled
                                : buttons[i].is_default ? ButtonKind::Default
                                                        : ButtonKind::Normal;
        out.push_back(push_button(ui, r, caption, kind, false));
        x += widths[i] + kGap;
    }
    return out;
}

}  // namespace kzo::window

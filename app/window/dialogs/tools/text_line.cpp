/*
 * Registers a line of text as a hoverable, focusable widget and describes it to assistive
 * technology as a label; nothing is drawn here.
 */
#include "app/window/dialogs/tools/text_line.hpp"

#include "app/window/base/window_namespace.hpp"
#include "ui/kit/widget_ops.hpp"

namespace kzo::window {

void accessible_text_line(Ui& ui, Rect r, std::string_view id_text, std::string_view text) {
    const Response resp = ui.interact(r, Id::of(id_text), Sense{.hover = true, .focus = true});
    describe_widget(ui.ctx(), resp, Role::Label, text, true);
}

}  // namespace kzo::window

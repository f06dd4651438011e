#pragma once
// A row of push buttons, each normal, the default or disabled, that ends at a given right edge: each as wide
// as its translated caption needs (at least 73 pt), 8 pt apart, mirrored under right-to-left layout. The
// small questions' button rows use it; window thread only.

#include <span>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

struct DialogButton {
    std::string_view caption;  // English, without an access mark
    bool is_default = false;
    bool disabled = false;  // greyed and not to be pressed; over `is_default`
};

// The row at `top` + `y`, ending at `left` + `right`; the buttons' responses in the order given.
std::vector<Response> dialog_button_row(Ui& ui, float left, float top, float right, float y,
                                        std::span<const DialogButton> buttons);

}  // namespace kzo::window

/*
 * Gives a window description the program's application id and its icon at size 48.
 */
#include "ui/host/viewport_builder.hpp"

#include <string>

#include "ui/kit/kit_image.hpp"

namespace kzo::ui {

WindowBuilder viewport_builder() {
    WindowBuilder b;
    b.app_id = std::string(kAppId);
    b.icon = app_icon_image(48);
    return b;
}

}  // namespace kzo::ui

#include "ui/host/viewport_builder.hpp"

#include <string>

namespace kzo::ui {

WindowBuilder viewport_builder() {
    WindowBuilder b;
    b.app_id = std::string(kAppId);
    return b;
}

}  // namespace kzo::ui

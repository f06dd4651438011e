#pragma once
// A window's settings change over the core, shared by the door and the family doors that change settings.

#include <functional>

#include "app/window/base/window_namespace.hpp"
#include "model/settings.hpp"

namespace kzo::app {
struct AppCore;
}

namespace kzo::window {

// Merged over the live record as the Options window's OK merges, swapped in and saved with the list.
void edit_core_settings(app::AppCore& core, const std::function<void(model::Settings&)>& edit);

}  // namespace kzo::window

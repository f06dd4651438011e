#pragma once
// One command of the main window, from its menus, toolbar, keys or the list's row menu: the core carries
// out its own kinds (app::run_command); the kinds that belong to a window are answered here.

#include <cstdint>
#include <optional>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"

namespace kzo::window {

void run_window_command(WindowModel& door, MainWindow& window, const app::Command& command,
                        std::optional<std::uint64_t> target = std::nullopt);
}  // namespace kzo::window

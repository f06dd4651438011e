#pragma once
// The window's commands and frame over a real core, through the door the program wires: for the tests that
// need what the core does with them.

#include <cstdint>
#include <optional>

#include "app/window/base/window_namespace.hpp"
#include "app/window/main/main_frame.hpp"
#include "app/window/main/main_window.hpp"
#include "app/window/main/window_commands.hpp"
#include "app/window/tests/window_testing_namespace.hpp"
#include "app/windowed/tests/real_core.hpp"

namespace kzo::window::testing {

inline void run_on_core(RealCore& core, MainWindow& window, const app::Command& command,
                        std::optional<std::uint64_t> target = std::nullopt) {
    auto door = core.door(window.face);
    run_window_command(door, window, command, target);
}

inline void frame_on_core(RealCore& core, MainWindow& window, Ui& root) {
    auto door = core.door(window.face);
    main_frame(door, window, root);
}

// Over a core that the tests' older fixtures build themselves (the command fixture's).
template <class Core>
void run_on_core(Core& core, MainWindow& window, const app::Command& command,
                 std::optional<std::uint64_t> target = std::nullopt) {
    CoreWindowModel door(core, window.face);
    run_window_command(door, window, command, target);
}

template <class Core>
void frame_on_core(Core& core, MainWindow& window, Ui& root) {
    CoreWindowModel door(core, window.face);
    main_frame(door, window, root);
}

}  // namespace kzo::window::testing

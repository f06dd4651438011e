#pragma once
// Commands carried by menu entries: a menu entry's action is a number, so a command whose payload is none,
// an index, an optional column or a flag is packed into one and read back when the entry is chosen.

#include <cstdint>
#include <optional>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"

namespace kzo::window {

// 0 is no command (the entries that do nothing); a command with a text payload gives 0 too.
std::uint64_t command_action(const app::Command& command);
std::optional<app::Command> action_command(std::uint64_t action);

}  // namespace kzo::window

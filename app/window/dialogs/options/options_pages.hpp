#pragma once
// The Options window's pages drawn here, each on the window's state at content origin `o`.

#include "app/window/dialogs/options/options_state.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui {

// "Connection": the default connections with their cap, the download limits.
void connection_page(Ui& ui, OptionsState& s, Vec2 o);

// Turning "Allow more than 32 connections" off: a count typed above 32 becomes 32, as does every
// exception's; a text that does not read as a number is left alone.
void cap_connections(app::OptionsOpening& open);

}  // namespace kzo::ui

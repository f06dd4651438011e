#pragma once
// Windows opened by name, as a request's `show` asks ("options", "about", "menu:1:font" ...). A text is the
// name, optionally ":" and an argument; names are whole words, letter case counting. With the crash-test
// switch on, "crash-test:hidden-..." and "crash-test:minimized-..." hide or minimise the window and go
// straight to the crash test. Otherwise the main window comes back first, then the name's entry runs: a
// command (on the first download where the name is about one), a window with prepared content, or (only
// in the off-screen test mode) a state that is hard to reach by hand. Unknown names, arguments that do not
// read and entries whose download or window is missing do nothing more; nothing is ever answered.

#include <optional>
#include <string_view>

#include "app/core/view/commands.hpp"
#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"
#include "ui/core/ui.hpp"

namespace kzo::window {

struct NamedCommand {
    app::Command command;
    bool on_first_download = false;
};
// The command a name stands for, or none.
std::optional<NamedCommand> command_for_window_name(std::string_view text);

// The Options page a page word opens (General, 0, for any other word).
std::size_t options_page_for(std::string_view word);

// `root` is the main window's region of this frame.
void open_window_by_name(WindowModel& door, MainWindow& window, std::string_view text, Ui& root);

// The off-screen test mode (KZO_OFFSCREEN exactly "1"), read once.
bool window_names_test_mode();

}  // namespace kzo::window

#pragma once
// The entries of windows opened by name, one small function each, in three tables: named arguments of
// commands, windows with prepared content, and the test mode's states.

#include <span>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/main_window.hpp"
#include "ui/core/ui.hpp"
#include "ui/menu/menu_entry.hpp"

namespace kzo::window {

struct NameCall {
    WindowModel& door;
    MainWindow& window;
    Ui& root;
    std::string_view name, argument;
    const model::Item* first = nullptr;  // in stored order, not as sorted
    const model::Item* last = nullptr;
};

struct NameEntry {
    std::string_view name;
    void (*run)(NameCall&);
};

std::span<const NameEntry> command_name_entries();
std::span<const NameEntry> prepared_name_entries();
std::span<const NameEntry> test_mode_name_entries();

// The row menu on `download` (none: on no row) at `at`, with the next popup serial; the menu bar's menu
// closes.
void open_row_menu(MainWindow& window, Ui& root, std::optional<std::uint64_t> download, Vec2 at);
// Opens the submenu labelled `label` inside the popup `popup` (its first such entry); false when there is
// none.
bool open_named_submenu(Ui& root, std::string_view popup, std::span<const menu::MenuEntry> entries,
                        std::string_view label);
// Hides the main window to the tray, as its close box does while the tray icon shows.
void hide_main_to_tray(MainWindow& window, Ui& root);
// The request of a window this build does not draw yet, as a name: kept waiting, once.
void keep_named_request(NameCall& call);
// The sample step of the name's window when it registered one, else the request waits.
void sample_or_wait(NameCall& call, std::string_view sample);

}  // namespace kzo::window

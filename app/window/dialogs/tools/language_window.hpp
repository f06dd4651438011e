#pragma once
// The Language window (id "language"): a search box over the list of interface languages the catalogue
// offers, each row with its flag, its own name and its English name, led by a row that follows the
// system's language. OK, Enter or a double click chooses; Cancel, Escape and the close box close it. The
// choice is saved in the settings through the door and the interface switches to it at once. The picker is
// reusable: the first-run setup shows it without the system row.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/frames/secondary_windows.hpp"
#include "ui/core/context.hpp"
#include "ui/kit/lists/row_list.hpp"

namespace kzo::window {

inline constexpr std::string_view kLanguageId = "language";
inline constexpr float kLanguageWidth = 380;   // pt
inline constexpr float kLanguageHeight = 452;  // pt

// The code of the catalogue language the user's environment asks for (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, negotiated once per process); "en" when none is offered. The user's choice does not change it.
std::string current_language_code();

// What the picker keeps between frames; its owner holds it.
struct LanguagePickerState {
    std::string search;
    std::optional<std::string> selected;  // none: follow the system's language
    bool hide_system_row = false;
    bool focus_requested = false;
    std::optional<Id> search_box;  // the search box's id last frame: a box that moved keeps its focus
    bool announce_selection = false;
    bool initial_scroll_done = false;
    RowListState list;
};

// The picker's area from the pane's corner, points.
struct PickerLayout {
    float x = 0, y = 0, width = 0, height = 0;
};

struct LanguagePickResult {
    bool changed = false;    // the selection moved this frame
    bool activated = false;  // a row was double-clicked
    bool enter = false;
    bool escape = false;
    bool empty = false;  // no row matches the search
};

// The rows for a search: the system row (none) first when shown and the search is empty, then the offered
// languages whose own name, English name or code holds the trimmed, lower-cased search, by English name.
std::vector<std::optional<std::string>> language_rows_for(std::string_view search, bool hide_system_row);

// One row's name and, when it differs, its English name.
struct LanguageRowTexts {
    std::string name;
    std::optional<std::string> second;
};
LanguageRowTexts language_row_texts(const std::optional<std::string>& code);

LanguagePickResult language_picker(Ui& ui, LanguagePickerState& state, Vec2 origin, PickerLayout layout);

struct LanguageDialogOutcome {
    enum class Kind : std::uint8_t { Open, Chosen, Cancelled } kind = Kind::Open;
    std::optional<std::string> code;  // with Chosen; none follows the system
};

// One frame of the body at the pane's corner.
LanguageDialogOutcome language_dialog(Ui& ui, LanguagePickerState& state, Vec2 origin);

// The window's step of the main window's frame: opened by the "language" request, the chosen language
// saved and applied when it closes with one.
void language_window_step(WindowModel& door, WindowsState& windows, Ui& root);

}  // namespace kzo::window

#pragma once
// The Find file window (window "find"): it edits one search (the text, three places to look and two
// options) and hands it back when Find is pressed; the search itself runs in the main window, which keeps
// it as the last search for Find next.

#include <cstdint>
#include <optional>

#include "app/core/view/list.hpp"
#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr Vec2 kFindWindowSize{345, 241};

struct FindWindow {
    // The window is open while this is present.
    std::optional<app::FindSearch> open;
    // Set once the text box has asked for the keyboard after opening.
    bool focused = false;
    // Find or Find next asked for the open window to come to the front.
    bool to_front = false;
    // The search the Find button ran, for the main window to carry out.
    std::optional<app::FindSearch> asked;
};

enum class FindAnswer : std::uint8_t { KeepOpen = 0, Find = 1, Cancel = 2 };

// The body at (x, y) of a window `width` wide: Cancel or Escape answer Cancel; Find or Enter (no
// modifier) answer Find while the trimmed text is not empty and a place to look is ticked.
FindAnswer find_dialog(Ui& ui, float width, app::FindSearch& search, bool& focused, float x, float y);

// Whether Find may run the search: some text to look for and a place to look in.
bool find_enabled(const app::FindSearch& search);

// The Find command: an open window comes to the front; otherwise it opens with the last search, or with
// the defaults when there is none.
void open_find_window(FindWindow& find, const std::optional<app::FindSearch>& last);
// The window with the defaults, replacing what it held (Find next before any search).
void open_empty_find_window(FindWindow& find);

}  // namespace kzo::window

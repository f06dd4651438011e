#pragma once
// Find file and Find next: a walk over the shown rows from after the focus row, wrapping once, that
// selects the first download whose name, description or addresses hold the text; when no shown row
// matches, the tree goes back to all downloads and the walk is tried once more.

#include <optional>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "app/window/door/window_model.hpp"
#include "app/window/main/list/find_search.hpp"
#include "app/window/main/list/list_gestures.hpp"

namespace kzo::window {

// The text against the trimmed needle: lower-cased both unless matching case, then equal (whole text)
// or contained.
bool find_match(const FindSearch& search, std::string_view text);

// Selects the hit and asks the list to scroll to it; without one, the notice "Cannot find ...".
void find_next(WindowModel& door, ListGestures& list, const FindSearch& search);

// The download the browser asked to see: the tree goes back to all downloads when its view hides it, the
// download becomes the only selection and the list is asked to scroll to its row. A download no longer in
// the list: nothing happens.
void reveal_download_row(WindowModel& door, ListGestures& list, std::uint64_t id);

// The shown downloads in display order: the tree choice, the sort and the column filters.
std::vector<std::uint64_t> shown_download_ids(const WindowModel& door);

}  // namespace kzo::window

#pragma once
// The editable combo field of the add windows: a text box with a drop-down arrow on its far side, the
// drop-down list of earlier entries under it (a popup menu owned by the field's window), and the Up and
// Down keys that step through those entries while the field has the focus. Window thread only; what the
// field shows is the caller's text, changed in place.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/window/base/window_namespace.hpp"
#include "ui/core/context.hpp"

namespace kzo::window {

inline constexpr std::size_t kComboListItems = 20;

// The text box of field `r` (design coordinates): its frame, its focus glow (which follows a focus change at
// once) and the arrow; the box itself runs 3 pt in from the leading edge and 20 pt in from the arrow side.
Response combo_edit_box(Ui& ui, Rect r, std::string& text);
// The arrow zone, the field's last 20 pt on the arrow side, as a button; a click that just closed the open
// list does not open it again.
Response combo_arrow_button(Ui& ui, Rect field, std::string_view id, bool open);
// Alt+Down, else F4, pressed while `field` has the focus (taken).
bool combo_open_keys(Ui& ui, const Response& field);

// With the focus on the field's box `field` and `count` entries: Down gives the next older entry after
// `current` (the last stays the last; with no match the first), Up the newer one (with no match, or at the
// first, the first). Read before the box runs, which would take the keys for its caret.
std::optional<std::size_t> history_key_step(Ui& ui, Id field, std::size_t count, bool found,
                                            std::size_t current);
// The id of the box inside field `r`, known before it runs.
Id combo_edit_id(const Ui& ui, Rect r);

// An entry as the list shows it: 73 characters or more as the first 36, "…" and the last 36.
std::string combo_entry_text(std::string_view entry);

// The list under `anchor`: the first 20 items, "&" shown as itself, the disabled placeholder when there are
// none. A pick gives its index and closes; a dismissal closes.
std::optional<std::size_t> combo_list_popup(Ui& ui, std::string_view id, Rect anchor,
                                            std::span<const std::string> items, std::string_view placeholder,
                                            bool& open);

}  // namespace kzo::window

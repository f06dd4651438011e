#pragma once
// What every widget does between its interaction and its painting: focus on press, focus handed on when
// disabled, Enter consumed or tested, the accessible description, and the inner span of a dialog's content.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/core/access.hpp"
#include "ui/core/context.hpp"

namespace kzo::ui {

// A pointer press on a widget that senses clicks takes the keyboard focus (on the press, not the release).
void focus_on_press(Context& ctx, const Response& r);
// A widget disabled while it held the focus hands it to the next focusable widget, as Tab would.
void release_focus_if_disabled(Context& ctx, Id id, bool enabled);
// Removes this frame's presses of the key without Ctrl; true when there was one.
bool consume_key_press(Context& ctx, Key key, ViewportId viewport);
// An Enter press in this frame with none of Alt, Ctrl, Shift and Super held now, that no widget holds (see
// below). Removes nothing.
bool enter_pressed(Context& ctx);
// A widget that acts on Enter or Escape itself says so in each pass it has the focus (a multi-line box's
// Enter); an open drop-down list holds both for its window while it is shown. Dialogs read their default and
// cancel keys before their widgets run, so a key held in the pass before is not theirs in this one.
void hold_dialog_keys(Context& ctx, Id focused_widget, bool enter, bool escape);
void hold_dialog_keys_for_list(Context& ctx, bool open);
// Whether a widget holds this key of the current window (Enter or Escape) for itself.
bool key_held_by_widget(Context& ctx, Key key);
// The toolkit's interaction, but Enter stays in the input for the dialog and never activates the widget.
Response interact_ignoring_enter(Ui& ui, Rect rect, Id id, Sense sense);
// While the condition holds, the translated text is the widget's tooltip (the toolkit's, shown after the
// pointer rests on it) and what hover_text answers; otherwise it has none.
void hover_text_if(Context& ctx, const Response& r, bool condition, std::string_view text);
std::optional<std::string> hover_text(Context& ctx, Id id);
// "&&" becomes "&", every other "&" goes.
std::string without_access_marks(std::string_view caption);
// Role, name without marks, enabled and (check boxes, radio buttons, tabs) selected state, and the event.
void describe_widget(Context& ctx, const Response& r, Role role, std::string_view name, bool enabled,
                     std::optional<bool> selected = {});
// A list row as a list-box option: "label, detail" (the label alone when there is no detail), enabled, with
// its selected state and its place in the list.
void describe_list_option(Context& ctx, const Response& r, std::size_t position, std::string_view label,
                          std::string_view detail, bool selected, std::size_t count);
// The inner span of a dialog's content: mirrored about the current axis, then inset by 6.
std::pair<float, float> mirror_rect(float left, float right);

}  // namespace kzo::ui

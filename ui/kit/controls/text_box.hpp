#pragma once
// The single-line text boxes every dialog uses (a path, an address, a user name, a masked password), the
// field painters they share with the multi-line, number and spin boxes, and the steps of the box that the
// multi-line box reuses: selection kept on a right click, the edit-menu request, naming after a caption.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/core/context.hpp"
#include "ui/core/text_edit.hpp"

namespace kzo::ui {

enum class FieldState : std::uint8_t { Normal = 0, Disabled = 1, ReadOnly = 2 };

void paint_field_frame(Painter& p, Rect r, FieldState state);
// The keyboard-focus mark in the theme's "field-focus" style ("line", "border" or "ring").
void paint_field_focus(Painter& p, Rect r);

// A pasted text as one line: line breaks at both ends go, inner line breaks ("\r\n" as one) and tabs
// become spaces, other control characters are dropped. The edit menu's Paste uses it too.
std::string flatten_pasted_line(std::string_view text);
// A pasted text for a multi-line box: "\r\n" and lone "\r" become "\n", other control characters but tabs
// are dropped.
std::string flatten_pasted_lines(std::string_view text);

// From the window, the box's unscrolled top-left corner in whole points and the window's dialog openings.
Id text_box_id(const Ui& ui, Rect r);

// How a box's text reads. Words follow the interface's direction; a path, an address or a number reads left
// to right in every interface as a paragraph of its own, while the box's place and alignment still mirror.
enum class BoxReading : std::uint8_t { Interface = 0, LeftToRight = 1 };

Response text_box_core(Ui& ui, Rect r, std::string& text, bool enabled, bool masked, float margin,
                       Rgba8 colour, Align align, BoxReading reading = BoxReading::Interface);
Response text_box(Ui& ui, Rect r, std::string& text, bool enabled, bool masked, float margin,
                  BoxReading reading = BoxReading::Interface);
Response framed_text_box(Ui& ui, Rect r, std::string& text, bool enabled, bool masked,
                         BoxReading reading = BoxReading::Interface);
Response plain_text_box(Ui& ui, Rect r, std::string& text, bool enabled,
                        BoxReading reading = BoxReading::Interface);
// framed_text_box with the text at the end side (the right, the left when mirrored), never masked; it holds a
// number, so it reads left to right.
Response end_aligned_text_box(Ui& ui, Rect r, std::string& text, bool enabled);

// The selection as byte offsets: anchor, caret.
using TextSelection = std::pair<std::size_t, std::size_t>;
void select_all_text(Context& ctx, Id id, std::string_view text);
std::optional<TextSelection> saved_selection(Context& ctx, Id id);
// A right click inside the selection keeps it; one elsewhere in the text collapses it to the click. True
// when the selection changed or the box asked for the focus (the frame is then run again).
bool keep_selection_on_right_click(Context& ctx, const TextEditOutput& edit, bool frame_had_pointer,
                                   std::optional<TextSelection> saved, std::string_view text, bool masked);

// Where a right click (or Shift+F10) asked for the edit menu, and the clipboard request taken then.
struct EditMenuRequest {
    Vec2 position;
    std::uint64_t clipboard_request = 0;
};
void open_edit_menu_at(Context& ctx, Id id, Vec2 position);
std::optional<EditMenuRequest> edit_menu_request(Context& ctx, Id id);
// A fresh clipboard request number; each call gives a larger one.
std::uint64_t request_clipboard_text(Context& ctx);

// The edit menu is drawn by the menus, a layer above the widgets: the program hands over its runner once
// at start-up, and from then on every enabled box runs it after drawing itself, so the menu shows while
// the box's request stands. Without a runner (the widgets' own tests) no box shows a menu.
using EditMenuRunner = bool (*)(Ui& ui, Id box, std::string& text, bool masked, bool multiline);
void set_edit_menu_runner(EditMenuRunner runner);
// The installed runner on the box's text; true when the menu changed the text.
bool run_edit_menu(Ui& ui, Id box, std::string& text, bool masked, bool multiline);

// The caption drawn this pass just before or beside the box, trailing ":" and "&" marks removed; taken so
// that one caption names one box.
std::optional<std::string> caption_label_for(Context& ctx, ViewportId window, Rect box);

// Typed text that follows an Alt press (without Ctrl or Super) kept from `body`: an access key never types.
void withhold_alt_text(Ui& ui, const std::function<void()>& body);

}  // namespace kzo::ui

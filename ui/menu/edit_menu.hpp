#pragma once
// The edit menu of every text box: opened by the box (right click, Shift+F10) through its stored request,
// run here after the box was drawn; and the two clipboard writers the program uses.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/core/context.hpp"
#include "ui/core/painter.hpp"
#include "ui/core/ui.hpp"

namespace kzo::ui::menu {

// What the clipboard watcher last saw, and its answer to the newest read asked for (by request number).
struct KnownClipboard {
    std::optional<std::string> last;
    std::uint64_t answered = 0;
    std::optional<std::string> answer;  // none: the clipboard held no text
};
// The watcher's side: a read answered (or, with request 0, a change seen).
void remember_clipboard_text(Context& ctx, std::uint64_t request, std::optional<std::string> text);
// The text the menu works with for that request: its answer once given, else the last known text.
std::optional<std::string> clipboard_text_for(Context& ctx, std::uint64_t request);

enum class EditAction : std::uint8_t { Undo = 0, Cut = 1, Copy = 2, Paste = 3, Delete = 4, SelectAll = 5 };

// While the box's "edit-menu" request stands: the eight entries, and the chosen action done on `text`, its
// selection and undo history; the box takes the focus again. True when the text changed.
bool edit_menu(Ui& ui, Id box, std::string& text, bool masked, bool multiline);

// Hands edit_menu to every text box of the toolkit (set_edit_menu_runner): called once at start-up, before
// the first frame; each enabled box then shows its menu on a right click or Shift+F10.
void install_edit_menu();

// The one-entry menu of a copyable text (its "copy-menu" request, see copyable_text): "&Copy" copies the
// whole text. True when it copied.
bool copy_menu(Ui& ui, Id widget, std::string_view text);
// A read-only field that can be copied from, after its frame and text are drawn: it takes the focus on a
// press, reads as a text box, shows its focus ring, and copies by keys and by copy_menu.
void copyable_field_answer(Ui& ui, Painter& p, const Response& resp, Rect shown, std::string_view text);

// In the off-screen mode the text is logged, not copied; otherwise it goes on the clipboard at the end of
// the pass.
void copy_to_clipboard(Context& ctx, std::string text);
std::optional<std::string> set_clipboard_text(bool offscreen, std::string text);

}  // namespace kzo::ui::menu

#pragma once
// The text this program last put on the clipboard. The desktop's clipboard watch sees the program's own
// copies come back like anyone's; it drops this one, so a link copied from the program's own menus (an
// address, a magnet link) is not offered for download again.

#include <string>
#include <string_view>

namespace kzo::ui {

// Any thread; the newest copy replaces the one noted before.
void note_own_clipboard_text(std::string text);
// True, and the note gone, when `text` is the noted one (white space around either is not compared).
bool take_own_clipboard_text(std::string_view text);

}  // namespace kzo::ui

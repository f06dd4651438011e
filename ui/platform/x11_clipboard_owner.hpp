#pragma once
// Putting files on the CLIPBOARD selection for pasting, as file managers read them: text/uri-list,
// x-special/gnome-copied-files ("copy" and the addresses) and the paths as text. The selection is served
// by a thread of our own on its own X connection, so a slow or hung requester never stalls the window;
// it serves until another program takes the clipboard or a new offer replaces it.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kzo::ui::x11 {

// Takes the clipboard on `display` (an X display name) for the files; the error text says why not.
std::expected<void, std::string> offer_files_on_clipboard(const std::string& display,
                                                          const std::vector<std::filesystem::path>& files);

// Whether a program holds the selection of that name ("CLIPBOARD"; "CLIPBOARD_MANAGER": a clipboard manager
// runs, which takes the clipboard over when its owner goes).
bool selection_has_owner(const std::string& display, const char* selection);

// Serves `text` on the CLIPBOARD selection on the calling thread, on a connection and window of its own,
// until another program takes the clipboard or `limit` passes. Only a clipboard nobody holds is taken (a
// newer copy of another program stays); false when it was not taken.
bool hold_text_on_clipboard(const std::string& display, const std::string& text,
                            std::chrono::steady_clock::duration limit);

// Ends the serving thread (the clipboard is given up); for tests and the program's end.
void stop_clipboard_offer();

}  // namespace kzo::ui::x11

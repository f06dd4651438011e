#pragma once
// Putting files on the CLIPBOARD selection for pasting, as file managers read them: text/uri-list,
// x-special/gnome-copied-files ("copy" and the addresses) and the paths as text. The selection is served
// by a thread of its owner's on its own X connection, so a slow or hung requester never stalls the window;
// it serves until another program takes the clipboard, a new offer replaces it or the owner stops.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kzo::ui::x11 {

// The files offered on the clipboard, served on a "clipboard offer" thread, one offer at a time. The window
// program holds one for its run; `stop` (also the destructor) gives the clipboard up and joins the thread.
class ClipboardOffers {
  public:
    ClipboardOffers() = default;
    ~ClipboardOffers();
    ClipboardOffers(const ClipboardOffers&) = delete;
    ClipboardOffers& operator=(const ClipboardOffers&) = delete;

    // Takes the clipboard on `display` (an X display name) for the files, ending the offer before it; the
    // error text says why not.
    std::expected<void, std::string> offer_files(const std::string& display,
                                                 const std::vector<std::filesystem::path>& files);
    // Ends the offer being served, if any.
    void stop();

  private:
    void stop_locked();
    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
};

// Whether a program holds the selection of that name ("CLIPBOARD"; "CLIPBOARD_MANAGER": a clipboard manager
// runs, which takes the clipboard over when its owner goes).
bool selection_has_owner(const std::string& display, const char* selection);

// Serves `text` on the CLIPBOARD selection on the calling thread, on a connection and window of its own,
// until another program takes the clipboard or `limit` passes. Only a clipboard nobody holds is taken (a
// newer copy of another program stays); false when it was not taken.
bool hold_text_on_clipboard(const std::string& display, const std::string& text,
                            std::chrono::steady_clock::duration limit);

}  // namespace kzo::ui::x11

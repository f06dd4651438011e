#pragma once
// Reading the CLIPBOARD selection's text without trusting its owner: the request goes out on a connection
// and thread of our own, and an owner that never answers (a hung program, a broken client) costs at most
// the time limit. GLFW's own read waits for the owner without limit, on the window thread, and would
// freeze every window; it is never used.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kzo::ui::x11 {

inline constexpr std::chrono::milliseconds kClipboardLimit{500};

// One read, on its own X connection to `display` (an X display name): the text as UTF-8 (UTF8_STRING, else
// Latin-1 STRING converted), or none when nobody owns the clipboard, the owner refuses, or no answer comes
// within `limit`. Large texts sent in pieces (INCR) are put together.
std::optional<std::string> read_clipboard_text(const std::string& display, std::chrono::milliseconds limit);

// The targets the CLIPBOARD's owner offers (atom names), or none when nobody owns it or no answer comes.
std::optional<std::vector<std::string>> clipboard_targets(const std::string& display,
                                                          std::chrono::milliseconds limit);

// Reads one at a time on a thread of its own; `on_done` (any thread) says a result is waiting.
class ClipboardReader {
  public:
    ClipboardReader(std::string display, std::chrono::milliseconds limit, std::function<void()> on_done);
    ~ClipboardReader();
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    // Starts a read unless one is under way.
    void request();
    // A read is asked for or under way and its result not yet taken.
    bool pending() const;
    // A finished read's result waits.
    bool ready() const;
    // The finished read's result (outer none: none finished yet).
    std::optional<std::optional<std::string>> take();

  private:
    void loop();

    const std::string display_;
    const std::chrono::milliseconds limit_;
    const std::function<void()> on_done_;
    mutable std::mutex mutex_;
    std::condition_variable wanted_;
    bool asked_ = false, busy_ = false, stop_ = false;
    std::optional<std::optional<std::string>> result_;
    std::thread thread_;
};

}  // namespace kzo::ui::x11

#pragma once
// Reading the CLIPBOARD selection's text without trusting its owner: the request goes out on a connection
// and thread of our own, and an owner that never answers (a hung program, a broken client) costs at most
// the time limit. GLFW's own read waits for the owner without limit, on the window thread, and would
// freeze every window; it is never used.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace kzo::ui::x11 {

inline constexpr std::chrono::milliseconds kClipboardLimit{500};

// What one read found: text, no text (nobody owns the clipboard, or the owner has none), or nothing known,
// because the read failed (no display, no answer within the limit).
struct ClipboardRead {
    enum class Kind : std::uint8_t { NoText, NotRead, Text };
    Kind kind = Kind::NoText;
    std::string text;  // Text: the text; NotRead: why
    bool operator==(const ClipboardRead&) const = default;
    // The text, else none.
    std::optional<std::string> text_or_none() const;
};

// One read, on its own X connection to `display` (an X display name): the text as UTF-8 (UTF8_STRING, else
// Latin-1 STRING converted). Large texts sent in pieces (INCR) are put together. A failed read is logged
// at debug level.
ClipboardRead read_clipboard(const std::string& display, std::chrono::milliseconds limit);
// The same, the text or none.
std::optional<std::string> read_clipboard_text(const std::string& display, std::chrono::milliseconds limit);

// The targets the CLIPBOARD's owner offers (atom names), or none when nobody owns it or no answer comes.
std::optional<std::vector<std::string>> clipboard_targets(const std::string& display,
                                                          std::chrono::milliseconds limit);

// Reads one at a time on its thread "clipboard read"; `on_done` (any thread) says a result is waiting. A
// request is answered by a read that begins after it: one asked for while a read is under way waits for
// the next. A reader whose thread could not start answers nothing.
class ClipboardReader {
  public:
    // Starts the thread into its first argument (tests give `start` to see a refusal); the error when none
    // started.
    using ThreadStart = std::function<std::error_code(std::thread&, std::function<void()>)>;
    ClipboardReader(std::string display, std::chrono::milliseconds limit, std::function<void()> on_done,
                    const ThreadStart& start = {});
    ~ClipboardReader();
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    void request();
    // A read is asked for or under way and its result not yet taken.
    bool pending() const;
    // The answer to the latest request waits.
    bool ready() const;
    // The answer to the latest request, once (none: not answered yet, or already taken).
    std::optional<ClipboardRead> take();

  private:
    void loop();

    const std::string display_;
    const std::chrono::milliseconds limit_;
    const std::function<void()> on_done_;
    mutable std::mutex mutex_;
    std::condition_variable wanted_;
    std::uint64_t requested_ = 0, done_ = 0;  // tickets: the latest asked for, the latest answered
    bool stop_ = false;
    std::optional<ClipboardRead> result_;  // the answer up to ticket `done_`, until taken
    std::thread thread_;
};

}  // namespace kzo::ui::x11

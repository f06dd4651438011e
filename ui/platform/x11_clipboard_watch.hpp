#pragma once
// Offers newly copied text to the window: a thread "clipboard watch" with its own X connection learns of
// every new CLIPBOARD owner through XFixes (the change count is its stamp) and, once a pass, reads the text
// of a changed clipboard while the option asks for it. The first look after the option is turned on only
// takes what is there as the baseline; a text equal to the last one, an empty clipboard, and an owner that
// marks its text as a password ("x-kde-passwordManagerHint") are never offered. The window thread only sets
// the switch and takes the offer; it never waits.

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "ui/platform/x11_clipboard.hpp"

namespace kzo::ui::x11 {

struct ClipboardWatchOptions {
    std::string display;  // an X display name
    std::chrono::milliseconds pass{1000};
    std::chrono::milliseconds read_limit = kClipboardLimit;
    // Longer texts are not offered (no links list is that long).
    std::size_t max_text = 1 << 20;
};

class ClipboardWatcher {
  public:
    // `on_offer` (on the watch thread) asks the window for a repaint.
    ClipboardWatcher(ClipboardWatchOptions options, std::function<void()> on_offer);
    ~ClipboardWatcher();
    ClipboardWatcher(const ClipboardWatcher&) = delete;
    ClipboardWatcher& operator=(const ClipboardWatcher&) = delete;

    // Every frame, from the option; off forgets the baseline.
    void set_enabled(bool on) { enabled_.store(on); }
    // The newest offer not yet taken (a newer one replaces it); dropped when the switch is off.
    std::optional<std::string> take_offer();
    // Whether the watch thread has its connection and XFixes.
    bool watching() const { return watching_.load(); }

  private:
    void loop();
    void look(std::uint64_t stamp);

    const ClipboardWatchOptions options_;
    const std::function<void()> on_offer_;
    std::atomic<bool> enabled_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> watching_{false};
    std::mutex mutex_;
    std::optional<std::string> offer_;
    int wake_pipe_[2] = {-1, -1};
    // The watch thread's own: the baseline.
    bool have_stamp_ = false;
    std::uint64_t last_stamp_ = 0;
    std::optional<std::optional<std::string>> last_text_;  // outer none: never read
    std::thread thread_;
};

}  // namespace kzo::ui::x11

/*
 * Holds one process-wide text slot behind a mutex: noting overwrites it with the trimmed text, and
 * a take that matches empties it, so one noted copy answers at most one take.
 */
#include "ui/core/own_clipboard.hpp"

#include <mutex>
#include <optional>

#include "platform/text/text.hpp"

namespace kzo::ui {

namespace {

struct OwnCopy {
    std::mutex mutex;
    std::optional<std::string> text;
};

OwnCopy& own_copy() {
    // Process-wide: the desktop's clipboard is one, whichever context copied to it.
    static OwnCopy slot;
    return slot;
}

}  // namespace

void note_own_clipboard_text(std::string text) {
    OwnCopy& slot = own_copy();
    const std::lock_guard lock(slot.mutex);
    slot.text = std::string(platform::trim_unicode_space(text));
}

bool take_own_clipboard_text(std::string_view text) {
    OwnCopy& slot = own_copy();
    const std::lock_guard lock(slot.mutex);
    // A mismatch keeps the note, so a later matching text still finds it.
    if (!slot.text || *slot.text != platform::trim_unicode_space(text)) return false;
    slot.text.reset();
    return true;
}

}  // namespace kzo::ui

#pragma once
// Why a file was not handed to the desktop, copied for pasting or shared: a value until the log line that
// tells it is written (in English); the browser panel that asked hears only that it failed.

#include <cstdint>
#include <string>

namespace kzo::app {

struct HandOffFailure {
    enum class Kind : std::uint8_t {
        NoDesktop,        // a program without a desktop (the headless server)
        ClipboardBusy,    // another copy was going onto the clipboard
        NoClipboard,      // no clipboard writer: no display to serve it from
        ClipboardFailed,  // the clipboard's own failure, in its words
        NoSharing,        // the desktop offers no share sheet
    };
    Kind kind = Kind::NoDesktop;
    std::string clipboard_words;  // ClipboardFailed

    bool operator==(const HandOffFailure&) const = default;
};

// "no desktop to hand it to", "the clipboard is in use in KZO", "no clipboard to put it on", the clipboard's
// words, "sharing isn't available on this system" (the share sheet's own). With the port's defaults.
std::string hand_off_log_text(const HandOffFailure& failure);

}  // namespace kzo::app

/*
 * Puts files on the clipboard through a writer set by the window program, and tells whether a file
 * can still be found. The writer sits in a process-wide slot behind a mutex, while a separate flag
 * lets one copy run at a time. A clipboard error is logged and then turned into the failure the
 * panel reports.
 */
#include "app/core/intake/panel/panel_files.hpp"

#include <atomic>
#include <mutex>
#include <system_error>

#include "app/core/intake/handoffs/window_links.hpp"
#include "platform/desktop/open_address.hpp"
#include "platform/runtime/log.hpp"

namespace kzo::app {

namespace {

struct WriterSlot {
    std::mutex mutex;
    FileClipboardWriter writer;
};
// A function's static is made at its first use, and C++ makes that safe when several threads
// arrive together.
WriterSlot& writer_slot() {
    // Process-wide: the system has one clipboard, so one writer serves every panel.
    static WriterSlot slot;
    return slot;
}
// Held while a file goes onto the clipboard, so two copies never interleave.
std::atomic<bool> clipboard_busy{false};

}  // namespace

void set_file_clipboard_writer(FileClipboardWriter writer) {
    WriterSlot& slot = writer_slot();
    std::lock_guard lock(slot.mutex);
    slot.writer = std::move(writer);
}

std::expected<void, HandOffFailure> copy_file_to_clipboard(const std::filesystem::path& file,
                                                           std::optional<bool> test_mode) {
    const std::filesystem::path path = absolute_or_given(file);
    // A given test mode wins over the platform's. This way out reports success without touching
    // the flag or the writer.
    if (test_mode.value_or(platform::offscreen_test_mode())) {
        log::info("kzo_app::fileclip", "clipboard (off-screen, not copied): the file " + path.string());
        return {};
    }
    // exchange returns the earlier value: true means another copy is under way, and this one is
    // refused rather than queued.
    if (clipboard_busy.exchange(true))
        return std::unexpected(HandOffFailure{HandOffFailure::Kind::ClipboardBusy, {}});
    FileClipboardWriter writer;
    {
        WriterSlot& slot = writer_slot();
        std::lock_guard lock(slot.mutex);
        // Copied so that the mutex is released before the writer runs; a slow copy then does not
        // hold up setting a new writer.
        writer = slot.writer;
    }
    // With no writer set, this gives Unsupported, which becomes NoClipboard below.
    std::expected<void, ClipboardError> done =
        writer ? writer(path) : std::unexpected(ClipboardError{ClipboardError::Kind::Unsupported, {}});
    // Cleared before the outcome is looked at, so a failed copy also lets the next one in.
    clipboard_busy = false;
    if (!done) {
        log_clipboard_failure(path, done.error());
        if (done.error().kind == ClipboardError::Kind::Unsupported)
            return std::unexpected(HandOffFailure{HandOffFailure::Kind::NoClipboard, {}});
        return std::unexpected(HandOffFailure{HandOffFailure::Kind::ClipboardFailed, done.error().text});
    }
    log::info("kzo_app::fileclip", "clipboard: the file " + path.string() + " copied");
    return {};
}

bool file_unavailable(std::optional<bool> cached, const std::filesystem::path& file) {
    // The cache says whether the file is there, so its answer is turned round.
    if (cached) return !*cached;
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // Any error counts as unavailable, including a folder that may not be read. status follows
    // links, so a link to a missing file is unavailable as well.
    return ec || !std::filesystem::exists(status);
}

std::filesystem::path absolute_or_given(const std::filesystem::path& file) {
    std::error_code ec;
    // This works on the path alone; the file need not exist.
    std::filesystem::path out = std::filesystem::absolute(file, ec);
    return ec ? file : out;
}

}  // namespace kzo::app

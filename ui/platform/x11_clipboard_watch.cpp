/*
 * Follows clipboard ownership on a thread of its own and passes on text that differs from the last
 * seen. The loop counts XFixes notices into a stamp and gives it to a look after each wakeup; the
 * look compares it with the baseline, reads the text within a time limit and leaves an offer under
 * the mutex for another thread to take. The switch and the stop request are atomics, while the
 * baseline needs no lock because only the watch thread touches it.
 */
#include "ui/platform/x11_clipboard_watch.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "platform/runtime/log.hpp"
#include "platform/runtime/thread.hpp"
#include "platform/text/text.hpp"

namespace kzo::ui::x11 {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

constexpr std::string_view kPasswordHint = "x-kde-passwordManagerHint";

}  // namespace

ClipboardWatcher::ClipboardWatcher(ClipboardWatchOptions options, std::function<void()> on_offer)
    : options_(std::move(options)), on_offer_(std::move(on_offer)) {
    // The pipe lets the destructor cut the loop's poll short. If it cannot be made, both ends stay
    // -1 and no thread starts.
    if (::pipe2(wake_pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
        kzo::log::warn("kzo::clipboard", "clipboard: no thread to watch it, copied links aren't offered");
        return;
    }
    try {
        thread_ = std::thread([this] {
            platform::set_thread_name("clipboard watch");
            loop();
        });
    } catch (const std::system_error& e) {
        kzo::log::warn("kzo::clipboard", std::string("clipboard: no thread to watch it (") + e.what() +
                                             "), copied links aren't offered");
    }
}

ClipboardWatcher::~ClipboardWatcher() {
    // The flag is set before the byte is written, so the woken loop finds it. The pipe is closed
    // only after the join, as the loop still polls it until then.
    stop_.store(true);
    if (wake_pipe_[1] >= 0) (void)::write(wake_pipe_[1], "x", 1);
    if (thread_.joinable()) thread_.join();
    for (int fd : wake_pipe_) {
        if (fd >= 0) ::close(fd);
    }
}

std::optional<std::string> ClipboardWatcher::take_offer() {
    std::lock_guard lock(mutex_);
    std::optional<std::string> offer = std::move(offer_);
    // A moved-from optional still holds a value, so it is emptied explicitly. This happens even
    // with the switch off, so a stale offer does not appear when it is turned on again.
    offer_.reset();
    if (!enabled_.load()) return std::nullopt;
    return offer;
}

void ClipboardWatcher::loop() {
    std::unique_ptr<Display, DisplayCloser> own(XOpenDisplay(options_.display.c_str()));
    Display* d = own.get();
    int event_base = 0, error_base = 0;
    if (d == nullptr || !XFixesQueryExtension(d, &event_base, &error_base)) {
        kzo::log::warn("kzo::clipboard", "clipboard: no XFixes on the display, copied links aren't offered");
        return;
    }
    // The loss of an owner counts as a change too, so an emptied clipboard also moves the stamp.
    XFixesSelectSelectionInput(d, DefaultRootWindow(d), XInternAtom(d, "CLIPBOARD", False),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask |
                                   XFixesSelectionClientCloseNotifyMask);
    XFlush(d);
    watching_.store(true);
    std::uint64_t stamp = 0;
    while (!stop_.load()) {
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
        (void)::poll(fds, 2, static_cast<int>(options_.pass.count()));
        if (stop_.load()) return;
        while (XPending(d) > 0) {
            XEvent ev{};
            XNextEvent(d, &ev);
            // Several changes before one look merge: if the stamp goes from 3 to 5, only the text
            // present at the look is read.
            if (ev.type == event_base + XFixesSelectionNotify) ++stamp;
        }
        look(stamp);
    }
}

void ClipboardWatcher::look(std::uint64_t stamp) {
    if (!enabled_.load()) {
        have_stamp_ = false;
        last_text_.reset();
        return;
    }
    if (have_stamp_ && stamp == last_stamp_ && last_text_) return;
    std::optional<std::string> current;
    const auto targets = clipboard_targets(options_.display, options_.read_limit);
    const bool password = targets && std::ranges::find(*targets, kPasswordHint) != targets->end();
    if (targets && !password) {
        const ClipboardRead read = read_clipboard(options_.display, options_.read_limit);
        // Returning before the baseline is stored keeps the old stamp, so the retry happens even
        // without a new notice.
        if (read.kind == ClipboardRead::Kind::NotRead)
            return;  // not read this time: the next pass asks again
        const std::string trimmed(platform::trim_unicode_space(read.text));
        if (read.kind == ClipboardRead::Kind::Text && !trimmed.empty() && trimmed.size() <= options_.max_text)
            current = trimmed;
    }
    // Outer none means no look yet, inner none a look that found nothing to offer. Copying "a",
    // "b", a password, then "b", each seen by its own look, gives baseline, offer, nothing, offer.
    const bool first_look = !last_text_;
    const bool is_new = current && (!last_text_ || *last_text_ != current);
    if (!first_look && is_new) {
        kzo::log::debug("kzo::clipboard",
                        "clipboard: offered a copied text of " + std::to_string(current->size()) + " bytes");
        {
            std::lock_guard lock(mutex_);
            offer_ = *current;
        }
        // Called after the lock is released, so the callback may call `take_offer` without a
        // deadlock.
        if (on_offer_) on_offer_();
    }
    last_text_ = current;
    last_stamp_ = stamp;
    have_stamp_ = true;
}

}  // namespace kzo::ui::x11

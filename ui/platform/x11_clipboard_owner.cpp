/*
 * Claims the CLIPBOARD selection with a tiny window that is never mapped and answers other
 * programs' requests from strings prepared beforehand. An offer of files is built and claimed on
 * the calling thread, then connection, window and strings go to a new thread that runs the serving
 * loop; held text runs the same loop on the caller's own thread. Whoever enters that loop hands
 * over the connection, which the loop closes on every way out, so callers close it themselves only
 * on earlier failures. One mutex covers stopping and starting, so two offers of one object never
 * overlap.
 */
#include "ui/platform/x11_clipboard_owner.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/runtime/thread.hpp"
#include "ui/platform/x11_drag_out.hpp"

namespace kzo::ui::x11 {

namespace {

// An empty `uris` marks an offer of text alone; the two file targets are then neither listed nor
// answered.
struct Offer {
    std::string uris, gnome, text;
};

// Atom numbers come from the X server, so they are looked up per connection, once before the loop.
// False makes the server create a name it does not know yet.
struct Atoms {
    Atom clipboard, targets, timestamp, uri_list, gnome, utf8, text, plain, plain_utf8, atom;
    explicit Atoms(Display* d)
        : clipboard(XInternAtom(d, "CLIPBOARD", False)),
          targets(XInternAtom(d, "TARGETS", False)),
          timestamp(XInternAtom(d, "TIMESTAMP", False)),
          uri_list(XInternAtom(d, "text/uri-list", False)),
          gnome(XInternAtom(d, "x-special/gnome-copied-files", False)),
          utf8(XInternAtom(d, "UTF8_STRING", False)),
          text(XInternAtom(d, "TEXT", False)),
          plain(XInternAtom(d, "text/plain", False)),
          plain_utf8(XInternAtom(d, "text/plain;charset=utf-8", False)),
          atom(XA_ATOM) {}
};

// Writes what `target` asks for onto the requester; false when we do not offer it.
bool answer(Display* d, const Atoms& a, const Offer& offer, const XSelectionRequestEvent& r, Atom property) {
    // Format 8 is plain bytes: the length is the byte count, without a terminating null.
    const auto put = [&](Atom type, const std::string& bytes) {
        XChangeProperty(d, r.requestor, property, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    };
    // A text alone offers no files.
    const bool files = !offer.uris.empty();
    if (r.target == a.targets) {
        // The two file targets must stay last, because a text-only offer drops them by shortening
        // the count: 9 entries with files, 7 without.
        const Atom list[] = {a.targets, a.timestamp, a.utf8,     XA_STRING, a.plain_utf8,
                             a.plain,   a.text,      a.uri_list, a.gnome};
        // Xlib takes format 32 data as an array of longs, even where a long has 64 bits; Atom is
        // an unsigned long, so the list fits as it is.
        XChangeProperty(d, r.requestor, property, a.atom, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list),
                        static_cast<int>(std::size(list)) - (files ? 0 : 2));
    } else if (r.target == a.timestamp) {
        const long now = CurrentTime;
        XChangeProperty(d, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&now), 1);
    } else if (!files && (r.target == a.uri_list || r.target == a.gnome)) {
        return false;
    } else if (r.target == a.uri_list) {
        put(a.uri_list, offer.uris);
    } else if (r.target == a.gnome) {
        put(a.gnome, offer.gnome);
    } else if (r.target == a.utf8 || r.target == a.text || r.target == a.plain_utf8 || r.target == a.plain) {
        // TEXT leaves the encoding to the owner, so the reply names the real type, UTF8_STRING.
        // The other three are answered under the type that was asked for.
        put(r.target == a.text ? a.utf8 : r.target, offer.text);
    } else if (r.target == XA_STRING) {
        put(XA_STRING, offer.text);
    } else {
        return false;
    }
    return true;
}

// Closes `d` however it ends, so the caller must not use the display or window afterwards. Without
// `until` only `stop` or the loss of the selection ends it.
void serve(Display* d, Window window, Offer offer, const std::atomic<bool>& stop,
           std::optional<std::chrono::steady_clock::time_point> until = std::nullopt) {
    const Atoms a(d);
    while (!stop.load() && (!until || std::chrono::steady_clock::now() < *until)) {
        // Events that Xlib has already read into its queue do not wake a poll on the socket, so
        // the queue is emptied before each sleep.
        while (XPending(d) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == SelectionClear) {
                // The selection is not set to None on this path: with CurrentTime that would take
                // it from the new owner. Closing the connection also destroys the window.
                XCloseDisplay(d);  // another program has the clipboard now
                return;
            }
            if (e.type != SelectionRequest) continue;
            const XSelectionRequestEvent& r = e.xselectionrequest;
            // Old requesters name no property: the target is the property then.
            const Atom property = r.property != None ? r.property : r.target;
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = d;
            reply.requestor = r.requestor;
            reply.selection = r.selection;
            reply.target = r.target;
            reply.time = r.time;
            // The data is written before the notice is sent, since the requester reads the
            // property on receiving it. Property None tells it that the request was refused.
            reply.property = r.selection == a.clipboard && answer(d, a, offer, r, property) ? property : None;
            XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
            XFlush(d);
        }
        // The sleep lasts at most 100 ms, which bounds how late an idle loop notices `stop` or the
        // deadline.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        (void)poll(&p, 1, 100);
    }
    XSetSelectionOwner(d, a.clipboard, None, CurrentTime);
    XDestroyWindow(d, window);
    XCloseDisplay(d);
}

}  // namespace

ClipboardOffers::~ClipboardOffers() {
    stop();
}

// Call with `mutex_` held. The flag falls back to false only after the join, so the old thread
// cannot miss it and the next does not start already stopped. A thread that ended by itself after
// losing the clipboard is still joinable and is collected here.
void ClipboardOffers::stop_locked() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    thread_.join();
    stopping_ = false;
}

void ClipboardOffers::stop() {
    std::lock_guard lock(mutex_);
    stop_locked();
}

std::expected<void, std::string> ClipboardOffers::offer_files(
    const std::string& display, const std::vector<std::filesystem::path>& files) {
    // For the paths /a and /b, `text` becomes "/a\n/b" without a final newline, each address in
    // `uris` ends in CRLF, and `gnome` is "copy" followed by one address per line. An empty list
    // leaves `uris` empty, which serves as a text-only offer.
    Offer offer;
    offer.gnome = "copy";
    for (const auto& file : files) {
        const std::string uri = file_uri(file);
        offer.uris += uri + "\r\n";
        offer.gnome += "\n" + uri;
        offer.text += (offer.text.empty() ? "" : "\n") + file.string();
    }
    std::lock_guard lock(mutex_);
    // The old thread is joined before the new claim, otherwise its parting XSetSelectionOwner to
    // None could clear the new ownership. A failure further down therefore leaves no offer at all.
    stop_locked();
    // A null name makes Xlib use the DISPLAY environment variable.
    Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!d) return std::unexpected("no connection to the display " + display);
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, window, CurrentTime);
    // XSetSelectionOwner reports no refusal, so the server is asked who owns the selection now.
    if (XGetSelectionOwner(d, clipboard) != window) {
        XDestroyWindow(d, window);
        XCloseDisplay(d);
        return std::unexpected(std::string("another program holds the clipboard"));
    }
    XFlush(d);
    try {
        thread_ = std::thread([this, d, window, offer = std::move(offer)]() mutable {
            platform::set_thread_name("clipboard offer");
            serve(d, window, std::move(offer), stopping_);
        });
    } catch (const std::system_error& e) {
        // No thread took the connection over, so it is still ours to release.
        XSetSelectionOwner(d, clipboard, None, CurrentTime);
        XDestroyWindow(d, window);
        XCloseDisplay(d);
        return std::unexpected(std::string("no thread to serve it on: ") + e.what());
    }
    return {};
}

bool selection_has_owner(const std::string& display, const char* selection) {
    Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!d) return false;
    const bool present = XGetSelectionOwner(d, XInternAtom(d, selection, False)) != None;
    XCloseDisplay(d);
    return present;
}

bool hold_text_on_clipboard(const std::string& display, const std::string& text,
                            std::chrono::steady_clock::duration limit) {
    Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (!d) return false;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    if (XGetSelectionOwner(d, clipboard) != None) {
        XCloseDisplay(d);
        return false;
    }
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(d, clipboard) != window) {
        XDestroyWindow(d, window);
        XCloseDisplay(d);
        return false;
    }
    XFlush(d);
    Offer offer;
    offer.text = text;
    // `serve` wants a stop flag; this one stays false, so only the deadline or another owner ends
    // the wait.
    const std::atomic<bool> never{false};
    serve(d, window, std::move(offer), never, std::chrono::steady_clock::now() + limit);
    // Also true when another program took the clipboard before the limit.
    return true;
}

}  // namespace kzo::ui::x11

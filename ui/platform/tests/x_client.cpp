// Plain X client requests for the window tests, apart from them: Xlib's macros (None, True, Status) clash
// with GoogleTest's and the core's names.

#include "ui/platform/tests/x_client.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xfixes.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ui/platform/x11_messages.hpp"

namespace kzo::ui::test_x {

namespace {

using Clock = std::chrono::steady_clock;

// A unique_ptr does not call its deleter on null, so a display that failed to open needs no check
// here.
struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};
using OwnDisplay = std::unique_ptr<Display, DisplayCloser>;

// Handles this connection's events until `done` says so or the time runs out.
bool pump(Display* d, Clock::time_point until, const std::function<bool(XEvent&)>& done) {
    for (;;) {
        // Events that Xlib has already read sit in its own queue and no longer make the socket
        // readable, so the queue is emptied before each poll. XPending also flushes requests still
        // waiting to go out.
        while (XPending(d) > 0) {
            XEvent ev{};
            XNextEvent(d, &ev);
            // Events behind the one that ended the wait stay queued for the next call on this
            // connection.
            if (done(ev)) return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        // The time is checked only once the queue is empty, so events that are already there are
        // handled even when `until` has passed.
        if (left <= 0) return false;
        // Waits in slices of at most 50 ms: with 120 ms left it polls for up to 50, 50 and 20 ms,
        // looking at the queue after each.
        pollfd p{ConnectionNumber(d), POLLIN, 0};
        (void)poll(&p, 1, static_cast<int>(std::min<long long>(left, 50)));
    }
}

}  // namespace

// What a pager or wmctrl -c does: ask the window manager to close the window, which then sends the window
// WM_DELETE_WINDOW. False when the display cannot be opened.
bool ask_window_manager_to_close(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    // 2: from a pager.
    x11::ask_window_manager(d, window, XInternAtom(d, "_NET_CLOSE_WINDOW", False), {CurrentTime, 2, 0, 0, 0});
    // Waits until the server has processed the request, not until the window manager has acted on
    // it; a caller has to wait for the closing itself.
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// Ends the window at the server without asking its owner, unlike a close request, which the owner
// can answer or ignore. True says that the request was sent and processed, not that the window had
// existed.
bool destroy_window(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    XDestroyWindow(d, window);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

// The connection has to stay open as long as the object lives: closing it destroys the window and
// with it the ownership of the clipboard.
struct SilentClipboardOwner::State {
    OwnDisplay display;
};

SilentClipboardOwner::SilentClipboardOwner(const std::string& display) : state_(std::make_unique<State>()) {
    state_->display.reset(XOpenDisplay(display.c_str()));
    Display* d = state_->display.get();
    if (d == nullptr) return;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    XSetSelectionOwner(d, clipboard, w, CurrentTime);
    XSync(d, False);
    // XSetSelectionOwner reports no result, so the server is asked who owns the clipboard now.
    owns_ = XGetSelectionOwner(d, clipboard) == w;
    // From here on no event of this connection is ever read: requests for the selection go unanswered.
}

SilentClipboardOwner::~SilentClipboardOwner() = default;

// The mutex guards the text, both flags, the held requests and the Xlib calls once the thread
// runs. `requests` and `stop` are atomic, so they are read and set without it.
struct TextClipboardOwner::State {
    OwnDisplay display;
    Window window = 0;
    std::mutex mutex;
    std::string text;
    bool hint = false;
    bool holding = false;
    std::vector<XSelectionRequestEvent> held;
    std::atomic<std::size_t> requests{0};
    std::atomic<bool> stop{false};
    std::thread thread;

    // Called with the mutex held, from the loop or from `answer_held`. The data goes into the
    // requestor's property first and the notice follows, because the requestor reads the property
    // as soon as it is notified.
    void answer(const XSelectionRequestEvent& request) {
        Display* d = display.get();
        XSelectionEvent reply{};
        reply.type = SelectionNotify;
        reply.display = d;
        reply.requestor = request.requestor;
        reply.selection = request.selection;
        reply.target = request.target;
        reply.time = request.time;
        reply.property = request.property;
        const Atom targets = XInternAtom(d, "TARGETS", False);
        const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
        if (request.target == targets) {
            // Format 32 means an array of long-sized items to Xlib, whatever the machine's word
            // size; Atom has that size, so the vector can be passed as it is.
            std::vector<Atom> offered = {targets, utf8};
            // The hint is only a name in the list of targets. A request for its content ends in
            // the last branch and is refused.
            if (hint) offered.push_back(XInternAtom(d, "x-kde-passwordManagerHint", False));
            XChangeProperty(d, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()),
                            static_cast<int>(offered.size()));
        } else if (request.target == utf8) {
            XChangeProperty(d, request.requestor, request.property, utf8, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
        } else {
            // A property of 0 is the refusal the protocol knows. The notice is sent all the same,
            // so that the requestor need not wait for its timeout.
            reply.property = 0;
        }
        // With an empty event mask the server delivers the event to the client that created the
        // requestor window.
        XSendEvent(d, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
        XFlush(d);
    }

    // Xlib calls on this connection all happen under the mutex: `copy` uses it from the test's thread.
    void loop() {
        Display* d = display.get();
        while (!stop.load()) {
            {
                // The lock covers one emptying of the queue and is released before the poll, so
                // that `copy`, `hold` and `answer_held` get their turn.
                std::lock_guard lock(mutex);
                while (XPending(d) > 0) {
                    XEvent ev{};
                    XNextEvent(d, &ev);
                    // Other events, such as the notice that another client took the clipboard
                    // over, are read and dropped.
                    if (ev.type != SelectionRequest) continue;
                    // Counted on arrival, before it is held or answered, so a test can wait for a
                    // request that is still without an answer.
                    ++requests;
                    if (holding) {
                        held.push_back(ev.xselectionrequest);
                    } else {
                        answer(ev.xselectionrequest);
                    }
                }
            }
            // The 20 ms limit bounds how long the destructor waits for the thread. It also covers
            // events that the XSync in `copy` moved into Xlib's queue from the other thread, for
            // which the socket would no longer wake this poll.
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            (void)poll(&p, 1, 20);
        }
    }
};

TextClipboardOwner::TextClipboardOwner(const std::string& display) : state_(std::make_unique<State>()) {
    state_->display.reset(XOpenDisplay(display.c_str()));
    Display* d = state_->display.get();
    // Without a display no thread is started; `copy` then returns false and the destructor finds
    // nothing to join.
    if (d == nullptr) return;
    state_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSync(d, False);
    // Started last, when the window exists. The thread holds a plain pointer to the state, which
    // stays valid because the destructor joins before the state goes.
    state_->thread = std::thread([s = state_.get()] { s->loop(); });
}

TextClipboardOwner::~TextClipboardOwner() {
    state_->stop.store(true);
    if (state_->thread.joinable()) state_->thread.join();
}

bool TextClipboardOwner::copy(const std::string& text, bool password_hint) {
    Display* d = state_->display.get();
    if (d == nullptr) return false;
    // Text, hint and ownership change under one lock, so the thread cannot answer a request with
    // the new text and the old hint.
    std::lock_guard lock(state_->mutex);
    state_->text = text;
    state_->hint = password_hint;
    const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
    // Claimed anew on each copy, also when this window already owns the clipboard.
    XSetSelectionOwner(d, clipboard, state_->window, CurrentTime);
    XSync(d, False);
    return XGetSelectionOwner(d, clipboard) == state_->window;
}

// Nothing switches this back: requests that arrive after `answer_held` are collected again until
// its next call.
void TextClipboardOwner::hold() {
    std::lock_guard lock(state_->mutex);
    state_->holding = true;
}

void TextClipboardOwner::answer_held(const std::string& text) {
    std::lock_guard lock(state_->mutex);
    state_->text = text;
    // Each held request gets the text given here, in the order of arrival, and not the text that
    // was set when the request came in.
    for (const XSelectionRequestEvent& request : state_->held) state_->answer(request);
    state_->held.clear();
}

std::size_t TextClipboardOwner::requests() const {
    return state_->requests.load();
}

// The window belongs to this connection, so closing it in the destructor also removes the window.
struct TestWindow::State {
    OwnDisplay display;
};

// The title, owner, pid and type are all set before the window is mapped, because a window manager
// reads them when it first handles the window. Without a display the constructor returns early and
// creates nothing.
TestWindow::TestWindow(const std::string& display, const std::string& title, const WindowTraits& traits)
    : state_(std::make_unique<State>()) {
    state_->display.reset(XOpenDisplay(display.c_str()));
    Display* d = state_->display.get();
    if (d == nullptr) return;
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0xFFFFFF);
    XStoreName(d, w, title.c_str());
    if (traits.owner != 0) XSetTransientForHint(d, w, traits.owner);
    if (traits.pid) {
        // Copied into an unsigned long because Xlib reads format 32 data as long-sized items; a
        // pointer to a narrower integer would make it read past the value.
        const unsigned long pid = *traits.pid;
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
    }
    if (traits.type) {
        const Atom type = XInternAtom(d, traits.type->c_str(), False);
        XChangeProperty(d, w, XInternAtom(d, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
    }
    XMapWindow(d, w);
    // Once this returns the server knows the window, so other connections and tools such as
    // xdotool can use its id right away.
    XSync(d, False);
    id_ = w;
}

TestWindow::~TestWindow() = default;

unsigned long active_window(const std::string& display) {
    OwnDisplay own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) != Success) {
        return 0;
    }
    // A missing property is no error: the call succeeds with type 0 and count 0, which gives 0
    // here, just as an unopened display does.
    const unsigned long id = (type == XA_WINDOW && count == 1) ? *reinterpret_cast<unsigned long*>(data) : 0;
    XFree(data);
    return id;
}

std::optional<CursorLook> pointer_cursor(const std::string& display) {
    OwnDisplay own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr) return std::nullopt;
    int event_base = 0, error_base = 0;
    // The extension has to be queried on a connection before its other requests are used.
    if (!XFixesQueryExtension(d, &event_base, &error_base)) return std::nullopt;
    XFixesCursorImage* image = XFixesGetCursorImage(d);
    if (image == nullptr) return std::nullopt;
    // The last value is the start of a running hash over the pixels, so two looks can be compared
    // without keeping the images.
    CursorLook look{image->width, image->height, image->xhot, image->yhot, 1469598103934665603ull};
    for (std::size_t i = 0; i < static_cast<std::size_t>(image->width) * image->height; ++i) {
        // Xlib stores each 32-bit pixel in an unsigned long, so the mask keeps the half that
        // carries the colour and alpha. Multiplying after each XOR makes the order of the pixels
        // count, not just their values.
        look.pixels =
            (look.pixels ^ static_cast<std::uint64_t>(image->pixels[i] & 0xFFFFFFFFul)) * 1099511628211ull;
    }
    XFree(image);
    return look;
}

// Learns how a font cursor looks by really showing it, so the result can be compared with what
// `pointer_cursor` reads over another window. The pointer is left where it was warped to; a test
// that needs it elsewhere has to move it again.
std::optional<CursorLook> font_cursor_look(const std::string& display, unsigned int shape) {
    OwnDisplay own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr) return std::nullopt;
    // A small window of our own, on top of everything, with the cursor; the pointer goes into it.
    XSetWindowAttributes attrs{};
    // Keeps the window manager from placing, framing or delaying this window, so it is at the
    // corner at once.
    attrs.override_redirect = True;
    const Window w = XCreateWindow(d, DefaultRootWindow(d), 0, 0, 40, 40, 0, CopyFromParent, InputOutput,
                                   CopyFromParent, CWOverrideRedirect, &attrs);
    const Cursor c = XCreateFontCursor(d, shape);
    XDefineCursor(d, w, c);
    XMapRaised(d, w);
    XSync(d, False);
    // To the middle of the 40 by 40 window, well inside its edges.
    XWarpPointer(d, 0, w, 0, 0, 0, 0, 20, 20);
    // `pointer_cursor` asks over a connection of its own, so the server must have handled the map
    // and the warp before it is called.
    XSync(d, False);
    auto look = pointer_cursor(display);
    XDestroyWindow(d, w);
    XFreeCursor(d, c);
    XSync(d, False);
    return look;
}

namespace {

// Where a source sends its messages: the window that `target`'s XdndProxy names, when that window names
// itself too, else `target` (as real sources do).
Window drop_proxy(Display* d, Window target) {
    const Atom proxy_atom = XInternAtom(d, "XdndProxy", False);
    // Gives 0 alike for a missing property, one of another type and a failed read.
    const auto read = [&](Window w) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window out = 0;
        if (XGetWindowProperty(d, w, proxy_atom, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                               &data) == Success &&
            data != nullptr && type == XA_WINDOW && count == 1) {
            out = *reinterpret_cast<Window*>(data);
        }
        if (data != nullptr) XFree(data);
        return out;
    };
    const Window proxy = read(target);
    // If window 5 names 9, then 9 must also name 9 to be used; when it names nothing or another
    // window, the messages go to 5.
    return proxy != 0 && read(proxy) == proxy ? proxy : target;
}

// Replies to each request, also to one it cannot serve. The property starts as 0, the refusal, and
// is filled in only after the list has been stored there.
void serve_uri_list(Display* d, const XSelectionRequestEvent& rq, Atom uris, const std::string& uri_list) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.requestor = rq.requestor;
    reply.xselection.selection = rq.selection;
    reply.xselection.target = rq.target;
    reply.xselection.time = rq.time;
    reply.xselection.property = 0;
    if (rq.target == uris && rq.property != 0) {
        XChangeProperty(d, rq.requestor, rq.property, uris, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri_list.data()),
                        static_cast<int>(uri_list.size()));
        reply.xselection.property = rq.property;
    }
    XSendEvent(d, rq.requestor, False, NoEventMask, &reply);
    XFlush(d);
}

// A client message of the drag from `source` about `target`, sent to `to` (the target or its proxy).
void send_xdnd(Display* d, Window to, Window target, Window source, Atom what, long l1, long l2, long l3,
               long l4) {
    // The first data item of a message from a source is its own window; that is where the target
    // sends its status.
    x11::send_client_message(d, to, target, what, {static_cast<long>(source), l1, l2, l3, l4});
    XFlush(d);
}

// Waits for the target's verdict on the position sent, handing the list over when asked: a target may
// read the data before it answers, so a refusal given before it had the data is not its last word, and
// one more position (`ask_again`) asks once it has. None: no status came in time.
std::optional<bool> await_status(Display* d, Clock::time_point until, Atom uris, const std::string& uri_list,
                                 const std::function<void()>& ask_again) {
    const Atom status = XInternAtom(d, "XdndStatus", False);
    // `accepted` follows the latest status, `answered` records that there was one at all, and
    // `served` that the target has asked for the list.
    bool accepted = false, served = false, answered = false, asked_again = false;
    for (;;) {
        // Once a refusal came, only a short while for a later acceptance.
        const auto wait_until =
            answered ? std::min(until, Clock::now() + std::chrono::milliseconds(300)) : until;
        const bool heard = pump(d, wait_until, [&](XEvent& ev) {
            if (ev.type == SelectionRequest) {
                serve_uri_list(d, ev.xselectionrequest, uris, uri_list);
                served = true;
                // Handing over the list does not end the wait; only a status does.
                return false;
            }
            if (ev.type != ClientMessage || ev.xclient.message_type != status) return false;
            answered = true;
            // The lowest bit of the second item says whether the target would take the drop here.
            accepted = (ev.xclient.data.l[1] & 1) != 0;
            return true;
        });
        // A target that reads first and refuses meanwhile leaves `served` set, so one more
        // position is sent and its answer is final. A plain refusal without a read goes round
        // again, hears nothing for 300 ms and ends as a refusal.
        if (accepted || !heard || (served && asked_again)) break;
        if (served) {
            asked_again = true;
            ask_again();
        }
    }
    if (!answered) return std::nullopt;
    return accepted;
}

}  // namespace

// Plays the source of a drag: announce the type, send a position, wait for the verdict, drop, then
// wait for the end. Both waits share the one deadline taken at the start, so the second gets only
// what the first left over. The result names the step at which it stopped.
DropResult drop_uri_list(const std::string& display, unsigned long target, int root_x, int root_y,
                         const std::string& uri_list, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    OwnDisplay own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr) return DropResult::NoDisplay;
    const Atom aware = XInternAtom(d, "XdndAware", False);
    const Atom finished = XInternAtom(d, "XdndFinished", False);
    const Atom copy = XInternAtom(d, "XdndActionCopy", False);
    const Atom uris = XInternAtom(d, "text/uri-list", False);

    // The target says which protocol version it speaks; its proxy, if any, hears the messages, which
    // still name the target.
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, target, aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &data) !=
            Success ||
        count == 0) {
        if (data != nullptr) XFree(data);
        return DropResult::NotAware;
    }
    // Speaks the lower of the two versions: a target that announces 3 is addressed with 3, one
    // that announces 7 with 5.
    const long version = std::min<long>(5, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    XFree(data);
    const Window to = drop_proxy(d, target);
    // Never mapped: it only serves as the sender's identity and as owner of the selection.
    const Window source = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Owned before the first message goes out, since a target may ask for the data as soon as it
    // hears of the drag.
    XSetSelectionOwner(d, XInternAtom(d, "XdndSelection", False), source, CurrentTime);
    const auto message = [&](const char* what, long l1, long l2, long l3, long l4) {
        send_xdnd(d, to, target, source, XInternAtom(d, what, False), l1, l2, l3, l4);
    };
    const auto position = [&] {
        // Both root coordinates share one item, x in the upper half: 100 and 50 become 100 * 65536
        // + 50 = 6553650.
        message("XdndPosition", 0, (static_cast<long>(root_x) << 16) | root_y, CurrentTime,
                static_cast<long>(copy));
    };
    // The version sits in the top byte of the 32-bit item, so 5 becomes 83886080. The lowest bit
    // stays 0, which says that the offered types are all in this message, here just one.
    message("XdndEnter", version << 24, static_cast<long>(uris), 0, 0);
    position();
    const std::optional<bool> accepted = await_status(d, until, uris, uri_list, position);
    if (!accepted) return DropResult::NoStatus;
    if (!*accepted) return DropResult::Refused;
    message("XdndDrop", 0, CurrentTime, 0, 0);
    // Hand the list over when asked, then wait for the target to say it is done.
    const bool done = pump(d, until, [&](XEvent& ev) {
        if (ev.type == SelectionRequest) {
            serve_uri_list(d, ev.xselectionrequest, uris, uri_list);
            return false;
        }
        return ev.type == ClientMessage && ev.xclient.message_type == finished;
    });
    return done ? DropResult::Finished : DropResult::NotFinished;
}

// The thread writes `received` and a test reads it, hence the mutex; the two flags are atomic.
// `source` is used by the thread alone, to remember whom to tell that the drop is done.
struct DropTarget::State {
    OwnDisplay display;
    Window window = 0;
    bool finishes = true;
    std::atomic<bool> stop{false}, dropped{false};
    mutable std::mutex mutex;
    std::string received;
    std::thread thread;

    void client_message(const XClientMessageEvent& m);
    void selection(const XSelectionEvent& e);
    void send(Window to, const char* type, long l1, long l2) {
        Display* d = display.get();
        x11::send_client_message(d, to, to, XInternAtom(d, type, False),
                                 {static_cast<long>(window), l1, l2, 0, 0});
        XFlush(d);
    }
    Window source = 0;
};

void DropTarget::State::client_message(const XClientMessageEvent& m) {
    Display* d = display.get();
    const Window from = static_cast<Window>(m.data.l[0]);
    if (m.message_type == XInternAtom(d, "XdndPosition", False)) {
        source = from;
        // The 1 accepts the drop at any position. The 0 leaves the rectangle's origin empty.
        send(from, "XdndStatus", 1, 0);
        return;
    }
    if (m.message_type == XInternAtom(d, "XdndDrop", False)) {
        source = from;
        // Set before the data has been asked for, so `dropped` can be true while `received` is
        // still empty.
        dropped.store(true);
        // Only starts the transfer: the source answers with a SelectionNotify, which the thread
        // passes to `selection`. The time is the one the source put into its drop message.
        XConvertSelection(d, XInternAtom(d, "XdndSelection", False), XInternAtom(d, "text/uri-list", False),
                          XInternAtom(d, "KZO_DROP", False), window, static_cast<Time>(m.data.l[2]));
        XFlush(d);
    }
}

void DropTarget::State::selection(const XSelectionEvent& e) {
    Display* d = display.get();
    // The source refused the conversion: nothing is stored and no finishing message is sent.
    if (e.property == 0) return;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 65536 * 4 = 262144 bytes are read. The 1 after it
    // deletes the property once it has been read to its end.
    if (XGetWindowProperty(d, window, e.property, 0, 1 << 16, 1, AnyPropertyType, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr) {
        std::lock_guard lock(mutex);
        received.assign(reinterpret_cast<char*>(data), count);
        XFree(data);
    }
    // Reports success with a move as the action, whatever the source offered. With `finishes`
    // false the source hears nothing and runs into its time limit.
    if (finishes) send(source, "XdndFinished", 1, static_cast<long>(XInternAtom(d, "XdndActionMove", False)));
}

DropTarget::DropTarget(const std::string& display, int x, int y, bool finishes)
    : state_(std::make_unique<State>()) {
    state_->display.reset(XOpenDisplay(display.c_str()));
    Display* d = state_->display.get();
    if (d == nullptr) return;
    state_->finishes = finishes;
    state_->window = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 200, 150, 0, 0, 0xFFFFFF);
    // A long, as Xlib expects for format 32, even though the version would fit a byte.
    const long version = 5;
    XChangeProperty(d, state_->window, XInternAtom(d, "XdndAware", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XMapWindow(d, state_->window);
    XSync(d, False);
    State* s = state_.get();
    // From here on the thread alone handles this connection's events. It ends by itself after two
    // minutes if nobody stops it.
    s->thread = std::thread([s] {
        pump(s->display.get(), Clock::now() + std::chrono::minutes(2), [s](XEvent& ev) {
            if (ev.type == ClientMessage) s->client_message(ev.xclient);
            if (ev.type == SelectionNotify) s->selection(ev.xselection);
            // The flag is looked at only when an event arrives, so setting it is not enough to end
            // the thread.
            return s->stop.load();
        });
    });
}

DropTarget::~DropTarget() {
    if (!state_->thread.joinable()) return;
    state_->stop.store(true);
    // An event of our own wakes the pump so it sees the stop.
    OwnDisplay other(XOpenDisplay(DisplayString(state_->display.get())));
    if (other) {
        XEvent ev{};
        // The message type stays 0 and matches neither drag message, so the event does nothing but
        // lead the thread to the stop flag.
        ev.xclient.type = ClientMessage;
        ev.xclient.window = state_->window;
        ev.xclient.format = 32;
        XSendEvent(other.get(), state_->window, False, NoEventMask, &ev);
        // Needed before the join: the event would otherwise stay in this connection's buffer,
        // which is closed only after the thread has ended.
        XFlush(other.get());
    }
    state_->thread.join();
}

unsigned long DropTarget::id() const {
    return state_->window;
}
bool DropTarget::dropped() const {
    return state_->dropped.load();
}
std::string DropTarget::received() const {
    std::lock_guard lock(state_->mutex);
    return state_->received;
}

struct Connection::State {
    OwnDisplay display;
};

Connection::Connection(const std::string& display) : state_(std::make_unique<State>()) {
    state_->display.reset(XOpenDisplay(display.c_str()));
}

Connection::~Connection() = default;

// Null when the display could not be opened. The plain pointer spares the callers Xlib's header
// and its macros.
void* Connection::display() const {
    return state_->display.get();
}

// The serial number the next request will get. Read before and after a piece of code on the same
// connection, the difference is the number of requests it made.
unsigned long next_request(void* display) {
    return XNextRequest(static_cast<Display*>(display));
}

// The window manager keeps this list from bottom to top, so the last id is the window in front.
// Empty when there is no display or no such property.
std::vector<unsigned long> stacking_order(const std::string& display) {
    OwnDisplay own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    std::vector<unsigned long> out;
    if (d == nullptr) return out;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), 0,
                           1024, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success)
        return out;
    if (data != nullptr && type == XA_WINDOW && format == 32) {
        // Format 32 items arrive as unsigned longs, so they can be copied straight into the
        // result.
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return out;
}

WindowPixels window_pixels(const std::string& display, unsigned long window) {
    OwnDisplay d(XOpenDisplay(display.c_str()));
    if (!d) return {};
    XWindowAttributes a{};
    // The size comes from the server just before the image is fetched, so the area asked for
    // matches the window.
    if (XGetWindowAttributes(d.get(), window, &a) == 0 || a.width <= 0 || a.height <= 0) return {};
    XImage* image = XGetImage(d.get(), window, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    WindowPixels out{a.width, a.height, {}};
    out.rgb.reserve(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    // Row by row from the top, so pixel (x, y) is at y * width + x: in a window 200 wide, (3, 2)
    // is item 403. The mask drops what lies above the 24 colour bits.
    for (int y = 0; y < a.height; ++y) {
        for (int x = 0; x < a.width; ++x)
            out.rgb.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xffffffu);
    }
    XDestroyImage(image);
    return out;
}

// Draws into the window over a connection of its own, without its owner knowing; the black stays
// until the owner paints there again.
bool fill_black(const std::string& display, unsigned long window, int x, int y, int w, int h) {
    OwnDisplay d(XOpenDisplay(display.c_str()));
    if (!d) return false;
    GC gc = XCreateGC(d.get(), window, 0, nullptr);
    XSetForeground(d.get(), gc, BlackPixel(d.get(), DefaultScreen(d.get())));
    XFillRectangle(d.get(), window, gc, x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    XFreeGC(d.get(), gc);
    // When this returns the pixels are drawn, so a following `window_pixels` on another connection
    // sees them.
    XSync(d.get(), False);
    return true;
}

}  // namespace kzo::ui::test_x

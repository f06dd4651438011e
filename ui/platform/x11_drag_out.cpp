/*
 * Runs a drag of files out of the program as an XDND source. start_drag_out claims the single drag
 * slot, releases the window's pointer grab and starts drag_out_thread, which resolves the paths,
 * calls run_xdnd_drag and, after a drop, goes on to follow the files. Source holds the X state of
 * one drag: grab must succeed before run, whose event loop turns pointer motion into enter,
 * position and leave messages and serves the file list on request. g_in_progress and g_last_end
 * decide whether another drag may start; g_stop asks a running one to end.
 */
#include "ui/platform/x11_drag_out.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <poll.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <optional>

#include "platform/desktop/desktop_open.hpp"
#include "platform/runtime/log.hpp"
#include "platform/runtime/owned_threads.hpp"
#include "ui/platform/x11_errors.hpp"
#include "ui/platform/x11_messages.hpp"

namespace kzo::ui::x11 {

namespace fs = std::filesystem;
using platform::DropAction;

namespace {

// The highest XDND version spoken here. A target's own version is capped to it, so one announcing
// 4 is spoken to in 4 and one announcing 6 in 5.
constexpr long kVersion = 5;
constexpr auto kBusyAfter = std::chrono::milliseconds(500);

// Process-wide: one drag out of the program at a time, and the next waits a moment after one ends.
std::atomic<bool> g_in_progress{false};
// Guards g_last_end, which the drag thread writes and drag_out_busy reads.
std::mutex g_end_mutex;
std::optional<std::chrono::steady_clock::time_point> g_last_end;
// Asked by the window's end: a drag under way ends as if Escape was pressed.
std::atomic<bool> g_stop{false};

// The "drag out" thread's owner; kept to the end of the process, so the drag never outlives it.
platform::OwnedThreads& drag_threads() {
    static auto* threads = new platform::OwnedThreads;
    return *threads;
}

// Atoms are interned once per Source, on the drag's own connection. The False argument creates a
// name the server doesn't know yet, so a missing name doesn't come back as None.
struct Atoms {
    Atom aware, selection, enter, position, status, leave, drop, finished, copy, move, link, type_list,
        uri_list, targets, proxy, pid;
    explicit Atoms(Display* d) {
        const auto a = [d](const char* n) { return XInternAtom(d, n, False); };
        aware = a("XdndAware"), selection = a("XdndSelection"), enter = a("XdndEnter");
        position = a("XdndPosition"), status = a("XdndStatus"), leave = a("XdndLeave"), drop = a("XdndDrop");
        finished = a("XdndFinished"), copy = a("XdndActionCopy"), move = a("XdndActionMove");
        link = a("XdndActionLink"), type_list = a("XdndTypeList"), uri_list = a("text/uri-list");
        targets = a("TARGETS"), proxy = a("XdndProxy"), pid = a("_NET_WM_PID");
    }
};

// A window property of one 32-bit value (CARDINAL, ATOM or WINDOW), under quiet errors.
std::optional<unsigned long> long_property(Display* d, Window w, Atom property) {
    QuietErrors quiet(d);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Asks for one 32-bit unit from offset 0, so a longer property still yields its first value.
    if (XGetWindowProperty(d, w, property, 0, 1, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success ||
        data == nullptr) {
        return std::nullopt;
    }
    std::optional<unsigned long> out;
    // Xlib hands format 32 data back as an array of long, whatever the size of long, hence the
    // cast to unsigned long. The count test covers a property that exists but is empty.
    if (format == 32 && count == 1) out = reinterpret_cast<unsigned long*>(data)[0];
    XFree(data);
    return out;
}

// A zero window means there is nothing to drop on; the messages are sent only while it is
// non-zero. Otherwise version lies between 3 and kVersion.
struct Target {
    Window window = 0;   // the XDND-aware window
    Window deliver = 0;  // where its messages go (its proxy, or itself)
    long version = 0;
};

// The XDND-aware window under the pointer: down the window tree from the root; windows of this process
// (the program's own) take no drop.
Target target_at(Display* d, const Atoms& atoms, int x, int y) {
    Window w = DefaultRootWindow(d), child = 0;
    int tx = 0, ty = 0;
    // Each pass goes one level down, from the root through a window manager's frame to the client
    // window, and stops at the first aware window. The bound ends the walk if the tree keeps
    // changing or is very deep.
    for (int depth = 0; depth < 32; ++depth) {
        if (w != DefaultRootWindow(d)) {
            if (const auto version = long_property(d, w, atoms.aware); version && *version >= 3) {
                // The process id is read from the aware window itself. A match ends the search
                // with no target, so nothing beneath the program's own window is tried either.
                if (long_property(d, w, atoms.pid) == static_cast<unsigned long>(::getpid())) return {};
                const auto proxy = long_property(d, w, atoms.proxy);
                return {w, proxy ? static_cast<Window>(*proxy) : w,
                        std::min<long>(kVersion, static_cast<long>(*version))};
            }
        }
        {
            // This scope must close before the next long_property call: QuietErrors holds a
            // non-recursive mutex, and taking it twice on one thread would deadlock. A window that
            // went meanwhile makes the call return False, which counts as no target.
            QuietErrors quiet(d);
            if (!XTranslateCoordinates(d, DefaultRootWindow(d), w, x, y, &tx, &ty, &child)) return {};
        }
        if (child == 0) return {};
        w = child;
    }
    return {};
}

// One drag on one connection. The constructor prepares the offer, the destructor gives everything
// back, so the connection must outlive the object.
class Source {
  public:
    Source(Display* d, const std::vector<fs::path>& files) : d_(d), atoms_(d), list_(uri_list(files)) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        // An input-only window outside the screen, never mapped here. It owns the selection, and
        // its id is the source named in every message sent to a target.
        window_ = XCreateWindow(d, DefaultRootWindow(d), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                CWOverrideRedirect, &attrs);
        Atom types[1] = {atoms_.uri_list};
        XChangeProperty(d, window_, atoms_.type_list, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(types), 1);
        // Ownership is taken before any enter message, since a target may ask for the data as soon
        // as it knows of the drag.
        XSetSelectionOwner(d, atoms_.selection, window_, CurrentTime);
        cursor_ = XCreateFontCursor(d, XC_hand2);
    }
    ~Source() {
        XUngrabPointer(d_, CurrentTime);
        XUngrabKeyboard(d_, CurrentTime);
        XFreeCursor(d_, cursor_);
        XDestroyWindow(d_, window_);
        XSync(d_, False);
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;

    bool grab(std::chrono::milliseconds limit);
    XdndResult run(const XdndOptions& options);

  private:
    void send(Atom type, long l1, long l2, long l3, long l4);
    void answer(const XSelectionRequestEvent& request);
    void moved(int x, int y, unsigned state, Time time);
    bool wait_event(XEvent& ev, std::chrono::steady_clock::time_point until);
    XdndResult finish(Time time, std::chrono::milliseconds limit);
    std::optional<XdndResult> released(int x, int y, unsigned state, Time time, const XdndOptions& options);
    std::optional<std::pair<int, int>> button_up() const;
    // An atom other than these three, None included, becomes Unknown.
    DropAction action_of(Atom atom) const {
        if (atom == atoms_.move) return DropAction::Move;
        if (atom == atoms_.copy) return DropAction::Copy;
        if (atom == atoms_.link) return DropAction::Link;
        return DropAction::Unknown;
    }

    Display* d_;
    Atoms atoms_;
    std::string list_;
    Window window_ = 0;
    Cursor cursor_ = 0;
    Target target_;
    // accepted_ is the target's latest answer, waiting_status_ marks a position not yet answered,
    // and pending_position_ says the pointer moved on during that wait.
    bool accepted_ = false, waiting_status_ = false, pending_position_ = false;
    int last_x_ = 0, last_y_ = 0;
    unsigned last_state_ = 0;
    Time last_time_ = CurrentTime;
};

// Puts this source's window in the first data slot, so l1 to l4 land in data.l[1] to data.l[4]. It
// reads target_, which must therefore still be the window addressed.
void Source::send(Atom type, long l1, long l2, long l3, long l4) {
    QuietErrors quiet(d_);
    send_client_message(d_, target_.deliver, target_.window, type,
                        {static_cast<long>(window_), l1, l2, l3, l4});
}

void Source::answer(const XSelectionRequestEvent& request) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.requestor = request.requestor;
    reply.selection = request.selection;
    reply.target = request.target;
    reply.time = request.time;
    // None tells the requestor the conversion was refused. It stays so for an unsupported target,
    // and the reply is still sent so that the requestor isn't left waiting.
    reply.property = None;
    // ICCCM lets old requestors leave the property out; the target atom then serves as its name.
    const Atom property = request.property == None ? request.target : request.property;
    QuietErrors quiet(d_);
    if (request.target == atoms_.uri_list) {
        XChangeProperty(d_, request.requestor, property, atoms_.uri_list, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list_.data()), static_cast<int>(list_.size()));
        reply.property = property;
    } else if (request.target == atoms_.targets) {
        Atom offered[2] = {atoms_.targets, atoms_.uri_list};
        XChangeProperty(d_, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(offered), 2);
        reply.property = property;
    }
    // Sent after the property is written, because the requestor reads it on receiving this event.
    XEvent ev{};
    ev.xselection = reply;
    XSendEvent(d_, request.requestor, False, NoEventMask, &ev);
}

bool Source::grab(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const unsigned mask = ButtonReleaseMask | PointerMotionMask;
    // The grab fails while the window's connection still holds the pointer from the button press,
    // so it is retried every 10 ms. At least one attempt is made, even with a limit of zero.
    while (XGrabPointer(d_, DefaultRootWindow(d_), False, mask, GrabModeAsync, GrabModeAsync, None, cursor_,
                        CurrentTime) != GrabSuccess) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Escape cancels; without the keyboard the drag still runs.
    XGrabKeyboard(d_, DefaultRootWindow(d_), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    return true;
}

void Source::moved(int x, int y, unsigned state, Time time) {
    // Remembered so that run can repeat the latest position once a status arrives, and so that a
    // release found by polling has modifiers to go with it.
    last_x_ = x, last_y_ = y, last_state_ = state, last_time_ = time;
    const Target now = target_at(d_, atoms_, x, y);
    if (now.window != target_.window) {
        // The leave goes out before target_ changes, since send addresses whatever target_ holds.
        if (target_.window != 0) send(atoms_.leave, 0, 0, 0, 0);
        target_ = now;
        log::debug(platform::kDragOutLog, "drag out: over window " + std::to_string(now.window) + " (XDND " +
                                              std::to_string(now.version) + ")");
        // Answers belong to one target: a new one starts as not accepting, and the old one's
        // unanswered position no longer holds back the next.
        accepted_ = false;
        waiting_status_ = false;
        if (target_.window != 0)
            send(atoms_.enter, target_.version << 24, static_cast<long>(atoms_.uri_list), 0, 0);
    }
    if (target_.window == 0) return;
    // One position at a time: the next waits for the target's status.
    if (waiting_status_) {
        pending_position_ = true;
        return;
    }
    const bool shift = (state & ShiftMask) != 0, ctrl = (state & ControlMask) != 0;
    // Ctrl alone still offers a copy; only together with Shift does it offer a link.
    const Atom action = shift && ctrl ? atoms_.link : shift ? atoms_.move : atoms_.copy;
    // Root coordinates share one value, x in the high 16 bits and y in the low: 300, 200 gives 300
    // * 65536 + 200 = 19661000. The mask keeps a negative y from overwriting x.
    send(atoms_.position, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), static_cast<long>(time),
         static_cast<long>(action));
    waiting_status_ = true;
    pending_position_ = false;
}

bool Source::wait_event(XEvent& ev, std::chrono::steady_clock::time_point until) {
    // XPending flushes the requests and looks in Xlib's queue first. An event already read from
    // the socket would not wake poll, and one already queued is returned even after the deadline.
    while (XPending(d_) == 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd pfd{ConnectionNumber(d_), POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
    }
    XNextEvent(d_, &ev);
    return true;
}

// Sends the drop and keeps serving the file list, as a target commonly fetches it only now. The
// deadline is fixed at the start, so requests don't extend it.
XdndResult Source::finish(Time time, std::chrono::milliseconds limit) {
    send(atoms_.drop, 0, static_cast<long>(time), 0, 0);
    XFlush(d_);
    const auto until = std::chrono::steady_clock::now() + limit;
    XEvent ev;
    while (wait_event(ev, until)) {
        if (ev.type == SelectionRequest) answer(ev.xselectionrequest);
        if (ev.type == ClientMessage && ev.xclient.message_type == atoms_.finished &&
            static_cast<Window>(ev.xclient.data.l[0]) == target_.window) {
            // The accepted bit and the action performed exist from version 5 on. An older target's
            // finish counts as taken, with the action Unknown.
            const bool took = target_.version < 5 || (ev.xclient.data.l[1] & 1) != 0;
            log::debug(platform::kDragOutLog,
                       std::string("drag out: the target finished, ") + (took ? "taken" : "refused"));
            const auto action = target_.version >= 5 ? action_of(static_cast<Atom>(ev.xclient.data.l[2]))
                                                     : DropAction::Unknown;
            return {took, action, {}};
        }
    }
    // A target that never finishes: the drop happened as far as we can tell; what it did stays unknown.
    return {true, DropAction::Unknown, {}};
}

std::optional<XdndResult> Source::released(int x, int y, unsigned state, Time time,
                                           const XdndOptions& options) {
    // Brings the target up to date with the release point first, so the window under the pointer
    // at that moment decides, not the one last moved over.
    moved(x, y, state, time);
    if (target_.window != 0 && waiting_status_) {
        // A status still on its way: give it a moment before deciding.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        XEvent st;
        // The file list is still served here, because a target may want to read it before it
        // answers. If no status comes in time, accepted_ keeps its previous value.
        while (waiting_status_ && wait_event(st, until)) {
            if (st.type == ClientMessage && st.xclient.message_type == atoms_.status) {
                accepted_ = (st.xclient.data.l[1] & 1) != 0;
                waiting_status_ = false;
            } else if (st.type == SelectionRequest) {
                answer(st.xselectionrequest);
            }
        }
    }
    if (target_.window != 0 && accepted_) return finish(time, options.finish_limit);
    if (target_.window != 0) send(atoms_.leave, 0, 0, 0, 0);
    // No drop and no error: the caller treats it like a cancelled drag. Every path of this method
    // returns a value, which is why run dereferences the result unchecked.
    return XdndResult{};
}

// The button's state as the server has it: a release the grab missed (it came before the grab) ends the
// drag too.
std::optional<std::pair<int, int>> Source::button_up() const {
    Window root = 0, child = 0;
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    // False means the pointer is on another screen, where the coordinates would mean nothing, so
    // the drag goes on.
    if (!XQueryPointer(d_, DefaultRootWindow(d_), &root, &child, &x, &y, &wx, &wy, &mask))
        return std::nullopt;
    if ((mask & Button1Mask) != 0) return std::nullopt;
    return std::make_pair(x, y);
}

XdndResult Source::run(const XdndOptions& options) {
    XEvent ev;
    for (;;) {
        if (g_stop.load()) {
            if (target_.window != 0) send(atoms_.leave, 0, 0, 0, 0);
            return {false, DropAction::Unknown, "the window closed"};
        }
        // The short wait bounds how long a stop request or a missed release goes unnoticed while
        // no events arrive: about 200 ms.
        if (!wait_event(ev, std::chrono::steady_clock::now() + std::chrono::milliseconds(200))) {
            if (const auto at = button_up())
                return *released(at->first, at->second, last_state_, CurrentTime, options);
            continue;
        }
        switch (ev.type) {
            case MotionNotify: {
                // Skips to the newest queued motion, so a slow walk of the window tree doesn't
                // fall behind the pointer. Events of other types stay queued.
                while (XCheckTypedEvent(d_, MotionNotify, &ev)) {
                }
                moved(ev.xmotion.x_root, ev.xmotion.y_root, ev.xmotion.state, ev.xmotion.time);
                break;
            }
            case ClientMessage:
                // A late status from a window already left is ignored, or it would count as the
                // new target's answer.
                if (ev.xclient.message_type == atoms_.status &&
                    static_cast<Window>(ev.xclient.data.l[0]) == target_.window) {
                    accepted_ = (ev.xclient.data.l[1] & 1) != 0;
                    waiting_status_ = false;
                    // waiting_status_ must be cleared before this call, or moved would only mark
                    // the position as pending again.
                    if (pending_position_) moved(last_x_, last_y_, last_state_, last_time_);
                }
                break;
            case SelectionRequest:
                answer(ev.xselectionrequest);
                break;
            case KeyPress:
                // Column 0 is the key without modifiers, so Escape also cancels while Shift is
                // held for a move.
                if (XLookupKeysym(&ev.xkey, 0) == XK_Escape) {
                    if (target_.window != 0) send(atoms_.leave, 0, 0, 0, 0);
                    return {};
                }
                break;
            case ButtonRelease:
                // Releases of other buttons, among them the wheel's, which X reports as buttons,
                // don't end the drag.
                if (ev.xbutton.button != Button1) break;
                return *released(ev.xbutton.x_root, ev.xbutton.y_root, ev.xbutton.state, ev.xbutton.time,
                                 options);
            default:
                break;
        }
    }
}

std::string drop_action_name(DropAction a) {
    switch (a) {
        case DropAction::Copy:
            return "copy";
        case DropAction::Move:
            return "move";
        case DropAction::Link:
            return "link";
        case DropAction::Unknown:
            break;
    }
    return "not said";
}

// The thread's body. Whatever happens to the drag, it records the end time, frees the slot and
// calls on_drag_end before any return.
void drag_out_thread(DragOutRequest request) {
    std::vector<std::pair<fs::path, fs::path>> pairs;
    std::vector<fs::path> real;
    for (const auto& p : request.paths) {
        std::error_code ec;
        if (!fs::exists(p, ec)) continue;  // gone meanwhile: left out
        auto canonical = fs::canonical(p, ec);
        if (ec) {
            log::warn(platform::kDragOutLog, "drag out: " + ec.message());
            // One path that can't be resolved calls off the whole drag: empty pairs skip it below.
            // A path that is merely gone is dropped from the list, so two of three files can still
            // go.
            pairs.clear();
            break;
        }
        pairs.emplace_back(p, canonical);
        real.push_back(canonical);
    }
    XdndResult result;
    std::unique_ptr<platform::FolderWatch> watch;
    // Tracking and the folder watch are set up before the drag, while the files are still in their
    // places; after the drop a target may already have moved them.
    auto tracked = platform::track_before_drag(pairs);
    if (!pairs.empty()) {
        watch = platform::FolderWatch::start(platform::drag_watch_folders(real));
        if (!watch) log::warn(platform::kDragOutLog, "drag out: no folder watch: a move isn't followed");
        result = run_xdnd_drag(request.display, real, request.options);
    }
    {
        // The end time is stored before the slot is freed. The other way round, drag_out_busy
        // could find neither set and let a new drag start at once.
        std::lock_guard lock(g_end_mutex);
        g_last_end = std::chrono::steady_clock::now();
    }
    // From here another drag may start while this thread is still following its files.
    g_in_progress.store(false, std::memory_order_release);
    if (request.on_drag_end) request.on_drag_end();
    if (!result.error.empty()) log::warn(platform::kDragOutLog, "drag out: " + result.error);
    if (!result.dropped) return;
    log::info(platform::kDragOutLog, "drag out: " + std::to_string(real.size()) + " dropped, action " +
                                         drop_action_name(result.action));
    platform::FollowLimits follow = request.follow;
    if (!follow.stopped) follow.stopped = [] { return g_stop.load(); };
    platform::follow_after_drop(std::move(tracked), result.action, std::move(watch), request.target, follow);
}

}  // namespace

std::string file_uri(const fs::path& path) {
    return platform::file_uri(path);
}

std::string uri_list(const std::vector<fs::path>& files) {
    std::string out;
    for (const auto& f : files) out += file_uri(f) + "\r\n";
    return out;
}

XdndResult run_xdnd_drag(const std::string& display, const std::vector<fs::path>& files,
                         const XdndOptions& options) {
    // A null name makes Xlib use the DISPLAY environment variable.
    Display* d = XOpenDisplay(display.empty() ? nullptr : display.c_str());
    if (d == nullptr) return {false, DropAction::Unknown, "no X display " + display};
    XdndResult result;
    {
        // The inner block ends Source before XCloseDisplay, since its destructor still makes
        // requests on this connection.
        Source source(d, files);
        if (!source.grab(options.grab_limit)) {
            result.error = "the window kept the pointer";
        } else {
            result = source.run(options);
        }
    }
    XCloseDisplay(d);
    return result;
}

bool drag_out_busy() {
    if (g_in_progress.load(std::memory_order_acquire)) return true;
    std::lock_guard lock(g_end_mutex);
    // A drag that ended 300 ms ago still counts as busy, one that ended 500 ms ago doesn't. Before
    // the first drag there is no end time, so the answer is false.
    return g_last_end && std::chrono::steady_clock::now() - *g_last_end < kBusyAfter;
}

bool start_drag_out(DragOutRequest request) {
    // The exchange makes the claim: of two callers that both found it idle, only one gets false
    // back and goes on.
    if (drag_out_busy() || g_in_progress.exchange(true)) return false;
    // The window's press holds the pointer on the window's connection; the drag thread grabs it anew.
    if (request.window_display != nullptr) {
        auto* window = static_cast<Display*>(request.window_display);
        XUngrabPointer(window, CurrentTime);
        // Without the flush the ungrab could sit in Xlib's buffer while the drag thread's grab
        // attempts run out.
        XFlush(window);
    }
    // The thread's body must be copyable: the request moves into a shared holder.
    auto held = std::make_shared<DragOutRequest>(std::move(request));
    if (auto started = drag_threads().start("drag out", [held] { drag_out_thread(std::move(*held)); });
        !started) {
        log::warn(platform::kDragOutLog, "drag out: no thread to run it on: " +
                                             platform::thread_start_failure_text(started.error()));
        // The slot was claimed above and no thread will free it; left set, it would refuse every
        // later drag. No end time is recorded, so a retry may follow at once.
        g_in_progress.store(false);
        return false;
    }
    return true;
}

void end_drag_out() {
    // The flag stays up until the threads are joined, so that run, and a follow step without its
    // own stop test, can see it. It is then lowered so that later drags can run.
    g_stop.store(true);
    drag_threads().join_all();
    g_stop.store(false);
}

std::size_t drag_out_threads_kept() {
    return drag_threads().kept();
}

}  // namespace kzo::ui::x11

/*
 * Keeps a cached description of the active window and refreshes it only when X events call for it.
 * open() makes a private connection, interns the atoms and listens on the root window. current()
 * empties the event queue, lets tells_change() mark the cache dirty, and only then has
 * read_facts() query the server. read_facts() also moves the event selection to the window that is
 * active now, so that window's later changes reach the same queue. Everything shared between these
 * steps sits in State, with no lock.
 */
#include "ui/platform/x11_active_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <vector>

#include "ui/platform/x11_errors.hpp"

namespace kzo::ui::x11 {

struct ActiveWindowReader::State {
    Display* display = nullptr;
    Window root = 0;
    Window active = 0;  // the window whose events we take, 0 for none
    // Starts true so that the first current() reads without waiting for an event.
    bool dirty = true;
    std::optional<ActiveWindowFacts> facts;
    Atom net_active = 0, wm_pid = 0, wm_state = 0, full_screen = 0, max_vert = 0, max_horz = 0, hidden = 0;
    Atom frame_extents = 0, window_type = 0, type_desktop = 0, type_dock = 0;
};

namespace {

// The 32-bit items of a property (Xlib hands them as longs); empty when there are none.
std::vector<unsigned long> long_property(Display* d, Window w, Atom property, Atom type) {
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // Reads from the start of the property, at most 64 items; a longer list is cut there.
    if (XGetWindowProperty(d, w, property, 0, 64, False, type, &got, &format, &count, &after, &data) !=
        Success)
        return {};
    std::vector<unsigned long> items;
    // If the property has another type than asked for, the server reports that type and no items,
    // so the type is compared as well. The cast is to long, not to a 32-bit type, because Xlib
    // widens each item to a long, 8 bytes on 64-bit Linux.
    if (data != nullptr && format == 32 && got == type) {
        const auto* values = reinterpret_cast<const unsigned long*>(data);
        items.assign(values, values + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

bool has(const std::vector<unsigned long>& items, Atom atom) {
    return std::ranges::find(items, atom) != items.end();
}

std::optional<ScreenRect> where(Display* d, Window root, Window w) {
    XWindowAttributes a;
    if (XGetWindowAttributes(d, w, &a) == 0) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be the window manager's
    // frame, so the window's own corner is translated to root coordinates instead. Right and
    // bottom are exclusive: x 100 and width 800 give right 900.
    if (XTranslateCoordinates(d, w, root, 0, 0, &x, &y, &child) == 0) return std::nullopt;
    return ScreenRect{x, y, x + a.width, y + a.height};
}

int overlap(const ScreenRect& a, const ScreenRect& b) {
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    // Both sides are tested before multiplying, as two negative lengths would give a positive
    // area.
    return w > 0 && h > 0 ? w * h : 0;
}

// The monitor the window overlaps most; the whole screen when the server names no monitors.
std::optional<ScreenRect> monitor_of(Display* d, Window root, const ScreenRect& window) {
    int event_base = 0, error_base = 0, count = 0;
    std::vector<ScreenRect> monitors;
    if (XRRQueryExtension(d, &event_base, &error_base)) {
        XRRMonitorInfo* info = XRRGetMonitors(d, root, True, &count);
        for (int i = 0; info != nullptr && i < count; ++i)
            monitors.push_back({info[i].x, info[i].y, info[i].x + info[i].width, info[i].y + info[i].height});
        if (info != nullptr) XRRFreeMonitors(info);
    }
    // The list must not be empty below, where the result of max_element is dereferenced.
    if (monitors.empty()) {
        const int screen = DefaultScreen(d);
        monitors.push_back({0, 0, DisplayWidth(d, screen), DisplayHeight(d, screen)});
    }
    // A window from x 1800 to 2100, 500 high, on two 1920x1080 monitors side by side covers 120 x
    // 500 = 60000 on the left and 180 x 500 = 90000 on the right, so the right one is chosen. On a
    // tie the first in the list wins.
    auto best = std::ranges::max_element(monitors, [&](const ScreenRect& a, const ScreenRect& b) {
        return overlap(a, window) < overlap(b, window);
    });
    // max_element names a monitor even when all overlaps are 0; a window wholly off the screen
    // gets none.
    if (overlap(*best, window) == 0) return std::nullopt;
    return *best;
}

Window active_window(ActiveWindowReader::State& s) {
    const std::vector<unsigned long> v = long_property(s.display, s.root, s.net_active, XA_WINDOW);
    return v.empty() ? 0 : static_cast<Window>(v.front());
}

// Follows the events of the new active window only.
void follow(ActiveWindowReader::State& s, Window w) {
    // An unchanged id is taken as already followed, which is why current() resets `active` when
    // the window is destroyed.
    if (w == s.active) return;
    // Changes only this connection's selection; other clients keep theirs. The old window may
    // already be gone, so this relies on the QuietErrors held by read_facts().
    if (s.active != 0) XSelectInput(s.display, s.active, NoEventMask);
    if (w != 0) XSelectInput(s.display, w, PropertyChangeMask | StructureNotifyMask);
    s.active = w;
}

std::optional<ActiveWindowFacts> read_facts(ActiveWindowReader::State& s) {
    QuietErrors quiet(s.display);
    // Events are selected before the properties are read. A change during the reads then queues an
    // event and leads to another read on a later call; the other order could miss it.
    follow(s, active_window(s));
    if (s.active == 0) return std::nullopt;
    Display* d = s.display;
    const Window w = s.active;
    std::optional<ScreenRect> box = where(d, s.root, w);
    // The window went meanwhile.
    if (!box) return std::nullopt;
    ActiveWindowFacts f;
    f.window = *box;
    const std::vector<unsigned long> pid = long_property(d, w, s.wm_pid, XA_CARDINAL);
    if (!pid.empty()) f.pid = static_cast<std::uint32_t>(pid.front());
    const std::vector<unsigned long> types = long_property(d, w, s.window_type, XA_ATOM);
    f.desktop_or_dock = has(types, s.type_desktop) || has(types, s.type_dock);
    const std::vector<unsigned long> state = long_property(d, w, s.wm_state, XA_ATOM);
    f.full_screen = has(state, s.full_screen);
    f.maximized = has(state, s.max_vert) && has(state, s.max_horz);
    f.minimized = has(state, s.hidden);
    const std::vector<unsigned long> frame = long_property(d, w, s.frame_extents, XA_CARDINAL);
    f.framed = std::ranges::any_of(frame, [](unsigned long side) { return side > 0; });
    f.monitor = monitor_of(d, s.root, f.window);
    return f;
}

// On the root only the active window property counts. Structure events are not checked for their
// window, so a late one from the window followed before costs just one extra read.
bool tells_change(const ActiveWindowReader::State& s, const XEvent& e) {
    if (e.type == PropertyNotify) {
        const Atom a = e.xproperty.atom;
        if (e.xproperty.window == s.root) return a == s.net_active;
        return a == s.wm_state || a == s.frame_extents || a == s.window_type || a == s.wm_pid;
    }
    return e.type == ConfigureNotify || e.type == UnmapNotify || e.type == MapNotify ||
           e.type == DestroyNotify;
}

}  // namespace

std::unique_ptr<ActiveWindowReader> ActiveWindowReader::open(const std::string& display_name) {
    Display* d = XOpenDisplay(display_name.c_str());
    if (d == nullptr) return nullptr;
    std::unique_ptr<ActiveWindowReader> reader(new ActiveWindowReader());
    reader->state_ = std::make_unique<State>();
    State& s = *reader->state_;
    s.display = d;
    s.root = DefaultRootWindow(d);
    // False creates an atom that does not exist yet, so the ids are valid even if a window manager
    // starts later.
    auto atom = [d](const char* name) { return XInternAtom(d, name, False); };
    s.net_active = atom("_NET_ACTIVE_WINDOW");
    s.wm_pid = atom("_NET_WM_PID");
    s.wm_state = atom("_NET_WM_STATE");
    s.full_screen = atom("_NET_WM_STATE_FULLSCREEN");
    s.max_vert = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    s.max_horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    s.hidden = atom("_NET_WM_STATE_HIDDEN");
    s.frame_extents = atom("_NET_FRAME_EXTENTS");
    s.window_type = atom("_NET_WM_WINDOW_TYPE");
    s.type_desktop = atom("_NET_WM_WINDOW_TYPE_DESKTOP");
    s.type_dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    XSelectInput(d, s.root, PropertyChangeMask);
    XFlush(d);
    return reader;
}

ActiveWindowReader::~ActiveWindowReader() {
    // Closing the connection also ends its event selections on the server.
    if (state_ && state_->display != nullptr) XCloseDisplay(state_->display);
}

std::optional<ActiveWindowFacts> ActiveWindowReader::current() {
    State& s = *state_;
    // The queue is emptied before anything is read, so a burst of fifty events costs one read.
    // XPending does not wait for events.
    while (XPending(s.display) > 0) {
        XEvent e;
        XNextEvent(s.display, &e);
        // The server hands a gone window's id out again (a new client gets the old one's id range): the
        // next window by that id must be followed anew, its events are not ours yet.
        if (e.type == DestroyNotify && e.xdestroywindow.window == s.active) s.active = 0;
        if (tells_change(s, e)) s.dirty = true;
    }
    if (!s.dirty) return s.facts;
    // Cleared before the read and not set again by it. A result of none is cached too and returned
    // until the next telling event.
    s.dirty = false;
    ++reads_;
    s.facts = read_facts(s);
    return s.facts;
}

}  // namespace kzo::ui::x11

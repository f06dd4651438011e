/*
 * Asks and changes how windows stand on the desktop: attention, theme variant, which is in front,
 * and raising. The small helpers read properties and attributes and turn failure into an empty or
 * zero result, which the public functions treat as an ordinary case. State that belongs to the
 * window manager is requested by message rather than written. The public functions work on the
 * caller's connection, and those that change something flush it, so the request leaves without
 * waiting for the next event read.
 */
#include "ui/platform/x11_dialog_ops.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ui/platform/x11_errors.hpp"
#include "ui/platform/x11_messages.hpp"

namespace kzo::ui::x11 {

namespace {

Display* dpy(void* display) {
    return static_cast<Display*>(display);
}

Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// Empty for a missing property, another type, a format other than 32 or a failed request alike, so
// callers test only for emptiness. At most 1024 items are read, copied out before Xlib's buffer is
// freed.
std::vector<unsigned long> longs(Display* d, Window w, Atom property, Atom type) {
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, property, 0, 1024, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data != nullptr && actual == type && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        out.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return out;
}

// Also serves as the test that a window still exists; 0 is answered without asking the server.
std::optional<XWindowAttributes> attributes(Display* d, Window w) {
    if (w == 0) return std::nullopt;
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0) return std::nullopt;
    return a;
}

Window active(Display* d) {
    const auto items = longs(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    return items.empty() ? 0 : static_cast<Window>(items[0]);
}

bool has_state(Display* d, Window w, const char* name) {
    const Atom wanted = atom(d, name);
    for (unsigned long a : longs(d, w, atom(d, "_NET_WM_STATE"), XA_ATOM))
        if (a == wanted) return true;
    return false;
}

// Minimised: ICCCM's IconicState, or the window manager's hidden state.
bool iconic(Display* d, Window w) {
    // The WM_STATE property has a type of the same name, so the atom is passed twice.
    const Atom wm_state = atom(d, "WM_STATE");
    const auto state = longs(d, w, wm_state, wm_state);
    return (!state.empty() && state[0] == IconicState) || has_state(d, w, "_NET_WM_STATE_HIDDEN");
}

bool viewable(Display* d, Window w) {
    const auto a = attributes(d, w);
    return a && a->map_state == IsViewable;
}

void client_message(Display* d, Window w, const char* type, const MessageItems& items) {
    ask_window_manager(d, w, atom(d, type), items);
}

// The window this one is transient for, or 0, which ends a walk up the chain.
Window owner_of(Display* d, Window w) {
    Window owner = 0;
    if (XGetTransientForHint(d, w, &owner) == 0) return 0;
    return owner;
}

std::optional<std::string> window_type(Display* d, Window w) {
    const auto types = longs(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM);
    if (types.empty()) return std::nullopt;
    char* name = XGetAtomName(d, static_cast<Atom>(types[0]));
    if (name == nullptr) return std::nullopt;
    std::string out(name);
    XFree(name);
    return out;
}

// A window of this process: its _NET_WM_PID names us.
bool ours(Display* d, Window w) {
    const auto pid = longs(d, w, atom(d, "_NET_WM_PID"), XA_CARDINAL);
    return !pid.empty() && pid[0] == static_cast<unsigned long>(::getpid());
}

// Per thread: the variant last set on each window of the display used on this thread.
thread_local std::map<std::pair<Display*, Window>, bool> t_variants;

}  // namespace

// False only when the window cannot be found. In the message, action 1 adds the state and 0
// removes it; the final 1 names a normal application as the source.
bool set_attention(void* display, unsigned long window, bool on) {
    Display* d = dpy(display);
    const QuietErrors quiet(d);
    const auto a = attributes(d, window);
    if (!a) return false;
    XWMHints* hints = XGetWMHints(d, window);
    XWMHints fresh{};
    // Existing hints are edited in place, so the icon, input and group hints survive; a window
    // without hints starts from a zeroed set.
    XWMHints* use = hints != nullptr ? hints : &fresh;
    if (on)
        use->flags |= XUrgencyHint;
    else
        use->flags &= ~XUrgencyHint;
    XSetWMHints(d, window, use);
    if (hints != nullptr) XFree(hints);
    // Mapped, the state belongs to the window manager and is asked for; unmapped, it is written.
    if (a->map_state == IsViewable)
        client_message(d, window, "_NET_WM_STATE",
                       {on ? 1 : 0, static_cast<long>(atom(d, "_NET_WM_STATE_DEMANDS_ATTENTION")), 0, 1});
    XFlush(d);
    return true;
}

bool set_theme_variant(void* display, unsigned long window, bool dark) {
    Display* d = dpy(display);
    const auto key = std::make_pair(d, static_cast<Window>(window));
    // Asked every frame of every window: the same variant again costs no round trip.
    if (auto at = t_variants.find(key); at != t_variants.end() && at->second == dark) return true;
    const QuietErrors quiet(d);
    // Nothing is remembered for a missing window, so the next call tries again.
    if (!attributes(d, window)) return false;
    // Reached only for a new or changed variant, so the round trip per remembered window stays
    // rare. Entries of other displays are left alone.
    std::erase_if(t_variants,
                  [&](const auto& e) { return e.first.first == d && !attributes(d, e.first.second); });
    t_variants[key] = dark;
    const char* text = dark ? "dark" : "light";
    XChangeProperty(d, window, atom(d, "_GTK_THEME_VARIANT"), atom(d, "UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
    XFlush(d);
    return true;
}

// Climbs from the active window through its owners, so a dialog of the main window counts as the
// main window. With a dialog on a dialog on `main`, the third step matches. Four windows at most
// are compared, which also ends a loop of owners pointing at each other.
bool main_in_front(void* display, unsigned long main) {
    Display* d = dpy(display);
    const QuietErrors quiet(d);
    if (main == 0) return false;
    Window w = active(d);
    for (int step = 0; step < 4 && w != 0; ++step) {
        if (w == main) return true;
        w = owner_of(d, w);
    }
    return false;
}

// Permits raising only over our own windows or the desktop and its panels, so another program's
// window is not covered. With no known active window the answer is no.
bool may_raise(void* display, unsigned long main) {
    Display* d = dpy(display);
    const QuietErrors quiet(d);
    if (!viewable(d, main) || iconic(d, main)) return false;
    const Window front = active(d);
    if (front == 0 || front == main) return false;
    if (ours(d, front)) return true;
    const auto type = window_type(d, front);
    // A front window without a type compares unequal to both names and gives false.
    return type == "_NET_WM_WINDOW_TYPE_DESKTOP" || type == "_NET_WM_WINDOW_TYPE_DOCK";
}

Lift lift_if_behind(void* display, unsigned long window) {
    Display* d = dpy(display);
    const QuietErrors quiet(d);
    if (!viewable(d, window)) return Lift::Absent;
    // A window kept above the rest needs no lifting, and a minimised one is not brought back by
    // this call.
    if (active(d) == window || iconic(d, window) || has_state(d, window, "_NET_WM_STATE_ABOVE"))
        return Lift::NothingToDo;
    const auto stacking = longs(d, DefaultRootWindow(d), atom(d, "_NET_CLIENT_LIST_STACKING"), XA_WINDOW);
    // The list runs from bottom to top, so the last entry is the topmost window.
    if (!stacking.empty() && stacking.back() == window) return Lift::NothingToDo;
    // Only our own windows above it (one that asked for the front, say): it stays under them.
    if (const auto at = std::ranges::find(stacking, window);
        at != stacking.end() &&
        std::all_of(std::next(at), stacking.end(), [&](unsigned long w) { return ours(d, w); }))
        return Lift::NothingToDo;
    if (stacking.empty()) {
        // No window manager keeps a stacking order: the window is raised by hand.
        XRaiseWindow(d, window);
    } else {
        // Source 2 marks a direct user action, and sibling 0 with Above asks for the top of the
        // whole stack rather than a place over one window.
        client_message(d, window, "_NET_RESTACK_WINDOW", {2, 0, Above});
    }
    XFlush(d);
    return Lift::Lifted;
}

Flash flash_window(void* display, unsigned long window) {
    Display* d = dpy(display);
    {
        // The block ends this QuietErrors before `set_attention` makes its own.
        const QuietErrors quiet(d);
        if (!viewable(d, window)) return Flash::Absent;
        if (active(d) == window) return Flash::InFront;
    }
    // The window can vanish after the checks above, so a failure here is reported as Absent too.
    return set_attention(display, window, true) ? Flash::Flashed : Flash::Absent;
}

}  // namespace kzo::ui::x11

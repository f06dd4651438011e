/*
 * Reads the window manager's stacking list and tests the windows above ours one by one until one
 * is found to cover it. Every call opens its own connection and closes it on return. Doubt about
 * our own window gives true, while an upper window that cannot be measured does not count as
 * covering.
 */
#include "ui/platform/x11_covered.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ui/platform/x11_errors.hpp"

namespace kzo::ui::x11 {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// Counted in 32-bit units, as XGetWindowProperty expects; items past the 4096th are not read.
constexpr long kMostWindows = 4096;

// A property of 32-bit items (XLib hands them as longs).
std::vector<unsigned long> long_property(Display* d, Window w, Atom name, Atom type) {
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, kMostWindows, False, type, &got, &format, &count, &after, &data) !=
        Success) {
        return {};
    }
    // Takes ownership before the type check, so the early return frees the data as well.
    std::unique_ptr<unsigned char, int (*)(void*)> hold(data, XFree);
    if (got != type || format != 32 || data == nullptr) return {};
    const auto* items = reinterpret_cast<const unsigned long*>(data);
    return std::vector<unsigned long>(items, items + count);
}

// The right and bottom edges are exclusive: boxes spanning x 0 to 100 and 100 to 200 touch but do
// not overlap.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    bool overlaps(const Box& o) const { return x0 < o.x1 && o.x0 < x1 && y0 < o.y1 && o.y0 < y1; }
};

// Where a shown window lies on the root; none when it is not shown or cannot be read.
std::optional<Box> shown_box(Display* d, Window w) {
    XWindowAttributes a{};
    if (XGetWindowAttributes(d, w, &a) == 0 || a.map_state != IsViewable) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The position in the attributes is relative to the parent, which may be a window manager's
    // frame, so the origin is translated to root coordinates.
    if (!XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child)) return std::nullopt;
    return Box{x, y, x + a.width, y + a.height};
}

// A window over ours that counts: shown, not minimized, not kept above, another process's.
bool counts_over(Display* d, Window w, const Box& ours) {
    const Atom state = XInternAtom(d, "_NET_WM_STATE", False);
    const Atom hidden = XInternAtom(d, "_NET_WM_STATE_HIDDEN", False);
    const Atom above = XInternAtom(d, "_NET_WM_STATE_ABOVE", False);
    for (const unsigned long s : long_property(d, w, state, XA_ATOM))
        if (s == hidden || s == above) return false;
    const auto pid = long_property(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL);
    // A window without _NET_WM_PID is taken as another process's.
    if (!pid.empty() && pid.front() == static_cast<unsigned long>(getpid())) return false;
    const auto box = shown_box(d, w);
    return box && !box->empty() && box->overlaps(ours);
}

}  // namespace

bool window_covered(const std::string& display, unsigned long window) {
    std::unique_ptr<Display, DisplayCloser> own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr || window == 0) return true;
    // Windows can vanish between the requests below, and Xlib's default error handler would end
    // the program. Declared after `own`, it is destroyed before the connection closes.
    const QuietErrors quiet(d);
    const auto ours = shown_box(d, window);
    if (!ours || ours->empty()) return true;
    const auto stack =
        long_property(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW);
    // Bottom to top: what follows ours lies above it.
    const auto at = std::find(stack.begin(), stack.end(), window);
    // Without a stacking list, or when ours is not in it, there is no order to judge by.
    if (at == stack.end()) return true;
    return std::any_of(std::next(at), stack.end(), [&](unsigned long w) { return counts_over(d, w, *ours); });
}

}  // namespace kzo::ui::x11

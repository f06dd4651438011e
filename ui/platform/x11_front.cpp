#include "ui/platform/x11_front.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <optional>
#include <thread>

#include "ui/platform/x11_dialog_ops.hpp"
#include "ui/platform/x11_errors.hpp"
#include "ui/platform/x11_messages.hpp"

namespace kzo::ui::x11 {

namespace {

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

// The window manager's _NET_ACTIVE_WINDOW; none without one.
std::optional<Window> active_window(Display* d, Atom active) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, DefaultRootWindow(d), active, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success) {
        return std::nullopt;
    }
    std::unique_ptr<unsigned char, int (*)(void*)> hold(data, XFree);
    if (type != XA_WINDOW || count != 1 || data == nullptr) return std::nullopt;
    return static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
}

bool has_window_manager(Display* d) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False);
    if (XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success) {
        return false;
    }
    std::unique_ptr<unsigned char, int (*)(void*)> hold(data, XFree);
    return type == XA_WINDOW && count == 1;
}

}  // namespace

bool bring_window_to_front(const std::string& display, unsigned long window,
                           std::chrono::milliseconds settle) {
    std::unique_ptr<Display, DisplayCloser> own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr || window == 0) return false;
    const QuietErrors quiet(d);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(d, window, &attributes) == 0) return false;
    if (attributes.map_state != IsViewable) XMapWindow(d, window);  // restores a minimised window
    XRaiseWindow(d, window);
    const Atom active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    if (!has_window_manager(d)) {
        XSync(d, False);
        XSetInputFocus(d, window, RevertToParent, CurrentTime);
        XSync(d, False);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == window;
    }
    ask_window_manager(d, window, active, {2, CurrentTime, 0, 0, 0});  // 2: a pager's request
    XFlush(d);
    const auto until = std::chrono::steady_clock::now() + settle;
    do {
        XSync(d, False);
        if (active_window(d, active) == window) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

bool bring_to_front_or_flash(const std::string& display, unsigned long window,
                             std::chrono::milliseconds settle) {
    if (bring_window_to_front(display, window, settle)) return true;
    std::unique_ptr<Display, DisplayCloser> own(XOpenDisplay(display.c_str()));
    if (own) (void)set_attention(own.get(), window, true);
    return false;
}

}  // namespace kzo::ui::x11

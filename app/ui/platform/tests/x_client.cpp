// Plain X client requests for the window tests, apart from them: Xlib's macros (None, True, Status) clash
// with GoogleTest's and the core's names.

#include <X11/Xlib.h>

#include <string>

namespace kzo::ui::test_x {

// What a pager or wmctrl -c does: ask the window manager to close the window, which then sends the window
// WM_DELETE_WINDOW. False when the display cannot be opened.
bool ask_window_manager_to_close(const std::string& display, unsigned long window) {
    Display* d = XOpenDisplay(display.c_str());
    if (d == nullptr) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = XInternAtom(d, "_NET_CLOSE_WINDOW", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = CurrentTime;
    ev.xclient.data.l[1] = 2;  // from a pager
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
    XSync(d, False);
    XCloseDisplay(d);
    return true;
}

}  // namespace kzo::ui::test_x

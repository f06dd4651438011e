#include "ui/platform/x11_messages.hpp"

namespace kzo::ui::x11 {

namespace {

XEvent message(Window window, Atom type, const MessageItems& items) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    for (std::size_t i = 0; i < items.size(); ++i) ev.xclient.data.l[i] = items[i];
    return ev;
}

}  // namespace

void send_client_message(Display* d, Window to, Window window, Atom type, const MessageItems& items) {
    XEvent ev = message(window, type, items);
    XSendEvent(d, to, False, NoEventMask, &ev);
}

void ask_window_manager(Display* d, Window window, Atom type, const MessageItems& items) {
    XEvent ev = message(window, type, items);
    XSendEvent(d, DefaultRootWindow(d), False, SubstructureNotifyMask | SubstructureRedirectMask, &ev);
}

}  // namespace kzo::ui::x11

#include "ui/platform/x11_window.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <unistd.h>

#include <mutex>
#include <string_view>
#include <vector>

#include "ui/platform/x11_messages.hpp"

namespace kzo::ui::x11 {

namespace {

Display* dpy(void* display) {
    return static_cast<Display*>(display);
}

Atom atom(Display* d, const char* name) {
    return XInternAtom(d, name, False);
}

// Xlib's default handler ends the process on any error; a window named by another client may be gone by the
// time we look at it, so such reads run with errors caught.
std::mutex g_trap_mutex;
bool g_trapped = false;
int trap_handler(Display*, XErrorEvent*) {
    g_trapped = true;
    return 0;
}

struct ErrorTrap {
    Display* d;
    std::lock_guard<std::mutex> lock{g_trap_mutex};
    int (*previous)(Display*, XErrorEvent*);
    explicit ErrorTrap(Display* display) : d(display) {
        XSync(d, False);
        g_trapped = false;
        previous = XSetErrorHandler(trap_handler);
    }
    bool failed() {
        XSync(d, False);
        return g_trapped;
    }
    ~ErrorTrap() {
        XSync(d, False);
        XSetErrorHandler(previous);
    }
};

// The 32-bit items of a property (Xlib hands them over as longs), empty when it is not there.
std::vector<unsigned long> read_longs(Display* d, Window w, Atom property, Atom type) {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> out;
    if (XGetWindowProperty(d, w, property, 0, 64, False, type, &actual, &format, &count, &after, &data) ==
            Success &&
        data != nullptr) {
        if (actual == type && format == 32) {
            const auto* items = reinterpret_cast<const unsigned long*>(data);
            out.assign(items, items + count);
        }
    }
    if (data != nullptr) XFree(data);
    return out;
}

void write_atoms(Display* d, Window w, Atom property, const std::vector<Atom>& atoms) {
    if (atoms.empty()) {
        XDeleteProperty(d, w, property);
        return;
    }
    XChangeProperty(d, w, property, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
}

const char* type_name(WindowKind kind) {
    switch (kind) {
        case WindowKind::PopupMenu:
            return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
        case WindowKind::DropDown:
            return "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU";
        case WindowKind::Utility:
            return "_NET_WM_WINDOW_TYPE_UTILITY";
        case WindowKind::Dialog:
            return "_NET_WM_WINDOW_TYPE_DIALOG";
        case WindowKind::Normal:
            break;
    }
    return "_NET_WM_WINDOW_TYPE_NORMAL";
}

std::vector<const char*> state_names(const Hints& h) {
    std::vector<const char*> out;
    if (!h.taskbar || h.kind == WindowKind::Utility) {
        out.push_back("_NET_WM_STATE_SKIP_TASKBAR");
        out.push_back("_NET_WM_STATE_SKIP_PAGER");
    }
    if (h.always_on_top || h.kind == WindowKind::Utility) out.push_back("_NET_WM_STATE_ABOVE");
    return out;
}

void write_type(Display* d, Window w, const Hints& h) {
    write_atoms(d, w, atom(d, "_NET_WM_WINDOW_TYPE"), {atom(d, type_name(h.kind))});
}

void write_motif(Display* d, Window w, const Hints& h) {
    enum : unsigned long { kFunctions = 1, kDecorations = 2 };
    enum : unsigned long {
        kFuncResize = 2,
        kFuncMove = 4,
        kFuncMinimize = 8,
        kFuncMaximize = 16,
        kFuncClose = 32
    };
    enum : unsigned long {
        kDecorBorder = 2,
        kDecorResize = 4,
        kDecorTitle = 8,
        kDecorMenu = 16,
        kDecorMinimize = 32,
        kDecorMaximize = 64,
    };
    unsigned long functions = kFuncMove | kFuncClose;
    unsigned long decorations = kDecorBorder | kDecorTitle | kDecorMenu;
    if (h.resizable) {
        functions |= kFuncResize;
        decorations |= kDecorResize;
    }
    if (h.minimize_button) {
        functions |= kFuncMinimize;
        decorations |= kDecorMinimize;
    }
    if (h.maximize_button && h.resizable) {
        functions |= kFuncMaximize;
        decorations |= kDecorMaximize;
    }
    if (!h.decorated) decorations = 0;
    const unsigned long hints[5] = {kFunctions | kDecorations, functions, decorations, 0, 0};
    const Atom motif = atom(d, "_MOTIF_WM_HINTS");
    XChangeProperty(d, w, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(hints),
                    5);
}

void write_input_hint(Display* d, Window w, bool takes_input) {
    XWMHints* wm = XGetWMHints(d, w);
    XWMHints fresh{};
    XWMHints* use = wm != nullptr ? wm : &fresh;
    use->flags |= InputHint;
    use->input = takes_input ? True : False;
    XSetWMHints(d, w, use);
    if (wm != nullptr) XFree(wm);
}

void send_state(Display* d, Window w, bool add, const char* name) {
    // The fourth item: an ordinary application asks.
    ask_window_manager(d, w, atom(d, "_NET_WM_STATE"),
                       {add ? 1 : 0, static_cast<long>(atom(d, name)), 0, 1, 0});
}

}  // namespace

bool is_override_redirect(WindowKind kind) {
    return kind == WindowKind::PopupMenu || kind == WindowKind::DropDown;
}

Hints hints_of(const WindowBuilder& b, unsigned long owner, bool offscreen) {
    Hints h;
    h.kind = b.kind.value_or(WindowKind::Normal);
    h.taskbar = b.taskbar.value_or(true);
    h.decorated = b.decorated.value_or(true) && !is_override_redirect(h.kind);
    h.resizable = b.resizable.value_or(true);
    h.minimize_button = b.minimize_button.value_or(true);
    h.maximize_button = b.maximize_button.value_or(true);
    h.always_on_top = b.always_on_top.value_or(false);
    h.no_activation = offscreen || !b.activate.value_or(true) || is_override_redirect(h.kind);
    h.owner = owner;
    return h;
}

void apply_before_map(void* display, unsigned long window, const Hints& h) {
    Display* d = dpy(display);
    if (is_override_redirect(h.kind)) {
        XSetWindowAttributes attrs{};
        attrs.override_redirect = True;
        XChangeWindowAttributes(d, window, CWOverrideRedirect, &attrs);
        write_input_hint(d, window, false);
    }
    write_type(d, window, h);
    std::vector<Atom> states;
    for (const char* name : state_names(h)) states.push_back(atom(d, name));
    write_atoms(d, window, atom(d, "_NET_WM_STATE"), states);
    if (h.owner != 0) XSetTransientForHint(d, window, h.owner);
    write_motif(d, window, h);
    // Who owns a window is told by its process id: the dialogs' focus rules ask it of the active window.
    const unsigned long pid = static_cast<unsigned long>(::getpid());
    XChangeProperty(d, window, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    if (h.no_activation) {
        const unsigned long zero = 0;
        XChangeProperty(d, window, atom(d, "_NET_WM_USER_TIME"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&zero), 1);
    }
    XFlush(d);
}

void apply_changes(void* display, unsigned long window, bool mapped, const Hints& was, const Hints& now) {
    Display* d = dpy(display);
    if (was.kind != now.kind) write_type(d, window, now);
    const auto old_states = state_names(was), new_states = state_names(now);
    if (old_states != new_states) {
        if (!mapped) {
            std::vector<Atom> states;
            for (const char* name : new_states) states.push_back(atom(d, name));
            write_atoms(d, window, atom(d, "_NET_WM_STATE"), states);
        } else {
            const auto has = [](const std::vector<const char*>& v, std::string_view name) {
                for (const char* s : v) {
                    if (name == s) return true;
                }
                return false;
            };
            for (const char* s : old_states) {
                if (!has(new_states, s)) send_state(d, window, false, s);
            }
            for (const char* s : new_states) {
                if (!has(old_states, s)) send_state(d, window, true, s);
            }
        }
    }
    if (was.owner != now.owner) {
        if (now.owner != 0) {
            XSetTransientForHint(d, window, now.owner);
        } else {
            XDeleteProperty(d, window, XA_WM_TRANSIENT_FOR);
        }
    }
    if (was.decorated != now.decorated || was.resizable != now.resizable ||
        was.minimize_button != now.minimize_button || was.maximize_button != now.maximize_button) {
        write_motif(d, window, now);
    }
    XFlush(d);
}

bool window_manager_running(void* display) {
    Display* d = dpy(display);
    const Atom check = atom(d, "_NET_SUPPORTING_WM_CHECK");
    const auto root_items = read_longs(d, DefaultRootWindow(d), check, XA_WINDOW);
    if (root_items.empty()) return false;
    // A window manager that died leaves the property behind: the window it names must name itself.
    ErrorTrap trap(d);
    const auto child_items = read_longs(d, root_items[0], check, XA_WINDOW);
    return !trap.failed() && !child_items.empty() && child_items[0] == root_items[0];
}

std::optional<unsigned long> active_window(void* display) {
    Display* d = dpy(display);
    const auto items = read_longs(d, DefaultRootWindow(d), atom(d, "_NET_ACTIVE_WINDOW"), XA_WINDOW);
    if (items.empty()) return std::nullopt;
    return items[0];
}

void withdraw(void* display, unsigned long window) {
    Display* d = dpy(display);
    XWithdrawWindow(d, window, DefaultScreen(d));
    XFlush(d);
}

std::optional<std::array<long, 4>> frame_extents(void* display, unsigned long window) {
    Display* d = dpy(display);
    const auto items = read_longs(d, window, atom(d, "_NET_FRAME_EXTENTS"), XA_CARDINAL);
    if (items.size() < 4) return std::nullopt;
    return std::array<long, 4>{static_cast<long>(items[0]), static_cast<long>(items[1]),
                               static_cast<long>(items[2]), static_cast<long>(items[3])};
}

void start_move_resize(void* display, unsigned long window, MoveResize how, int root_x, int root_y,
                       int button) {
    Display* d = dpy(display);
    // The press grabbed the pointer for us; the window manager cannot take the drag over while we hold it.
    XUngrabPointer(d, CurrentTime);
    ask_window_manager(d, window, atom(d, "_NET_WM_MOVERESIZE"),
                       {root_x, root_y, static_cast<long>(how), button, 1});
    XFlush(d);
}

unsigned long font_cursor(void* display, CursorIcon icon) {
    unsigned int shape = 0;
    switch (icon) {
        case CursorIcon::ResizeNwSe:
            shape = XC_bottom_right_corner;
            break;
        case CursorIcon::ResizeNeSw:
            shape = XC_bottom_left_corner;
            break;
        case CursorIcon::Move:
            shape = XC_fleur;
            break;
        case CursorIcon::OpenHand:
            // The core name cursor themes show as their open hand ("grab").
            shape = XC_hand1;
            break;
        default:
            return 0;
    }
    return XCreateFontCursor(dpy(display), shape);
}

void define_cursor(void* display, unsigned long window, unsigned long cursor) {
    XDefineCursor(dpy(display), window, cursor);
    XFlush(dpy(display));
}

void free_cursor(void* display, unsigned long cursor) {
    if (cursor != 0) XFreeCursor(dpy(display), cursor);
}

}  // namespace kzo::ui::x11

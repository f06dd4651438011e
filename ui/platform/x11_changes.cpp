#include "ui/platform/x11_changes.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

// Xlibint.h is where the wire-to-event hook lives; it brings min and max macros along.
#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min
#undef max

namespace kzo::ui::x11 {

namespace {

using WireToEvent = Bool (*)(Display*, XEvent*, xEvent*);

constexpr std::array<int, 9> kWatched{ConfigureNotify, MapNotify,      UnmapNotify,
                                      ReparentNotify,  PropertyNotify, FocusIn,
                                      FocusOut,        GravityNotify,  CirculateNotify};

// Process-wide: Xlib calls the hook without a context, so its count and the display it watches live here.
std::atomic<std::uint64_t> g_changes{0};
// Process-wide, for the same hook: the frames' moves.
std::atomic<std::uint64_t> g_frame_moves{0};
constexpr std::size_t kFrames = 16;
// Process-wide, for the same hook: the frames watched, a handful, the newest kept.
std::array<std::atomic<unsigned long>, kFrames> g_frames{};
// Process-wide, with the frames: the slot the next one takes.
std::atomic<std::size_t> g_next_frame{0};
std::mutex g_mutex;
// Process-wide: the one display whose converters are hooked, and the converters it had before.
Display* g_display = nullptr;
std::array<WireToEvent, kWatched.size()> g_previous{};
// Properties whose change moves nothing a window's info reports: the names a new title writes (a progress
// window's figure, several times a second) and our own theme variant.
constexpr std::array<const char*, 9> kQuietNames{
    "WM_NAME",           "WM_ICON_NAME",      "WM_LOCALE_NAME",       "WM_CLIENT_MACHINE",
    "_NET_WM_NAME",      "_NET_WM_ICON_NAME", "_NET_WM_VISIBLE_NAME", "_NET_WM_VISIBLE_ICON_NAME",
    "_GTK_THEME_VARIANT"};
// Process-wide, as the hook that reads it: those names' atoms on the watched display.
std::array<Atom, kQuietNames.size()> g_quiet{};

bool quiet_property(const xEvent* wire) {
    if ((wire->u.u.type & 0x7f) != PropertyNotify) return false;
    const Atom atom = wire->u.property.atom;
    return std::find(g_quiet.begin(), g_quiet.end(), atom) != g_quiet.end();
}

WireToEvent previous_of(int type) {
    for (std::size_t i = 0; i < kWatched.size(); ++i)
        if (kWatched[i] == type) return g_previous[i];
    return nullptr;
}

// Called by Xlib with the display locked, for every watched event read, before anyone takes it.
Bool on_wire(Display* d, XEvent* out, xEvent* wire) {
    if (!quiet_property(wire)) g_changes.fetch_add(1, std::memory_order_relaxed);
    if ((wire->u.u.type & 0x7f) == ConfigureNotify) {
        const unsigned long window = wire->u.configureNotify.window;
        for (const auto& f : g_frames)
            if (window != 0 && f.load(std::memory_order_relaxed) == window)
                g_frame_moves.fetch_add(1, std::memory_order_relaxed);
    }
    const WireToEvent previous = previous_of(wire->u.u.type & 0x7f);
    return previous != nullptr ? previous(d, out, wire) : False;
}

}  // namespace

void watch_changes(void* display) {
    auto* d = static_cast<Display*>(display);
    if (d == nullptr) return;
    std::lock_guard lock(g_mutex);
    if (g_display == d) return;
    g_display = d;
    for (std::size_t i = 0; i < kQuietNames.size(); ++i) g_quiet[i] = XInternAtom(d, kQuietNames[i], False);
    XLockDisplay(d);
    for (std::size_t i = 0; i < kWatched.size(); ++i)
        g_previous[i] = XESetWireToEvent(d, kWatched[i], on_wire);
    XUnlockDisplay(d);
    const Window root = DefaultRootWindow(d);
    XWindowAttributes attrs{};
    const long mask = XGetWindowAttributes(d, root, &attrs) != 0 ? attrs.your_event_mask : 0;
    XSelectInput(d, root, mask | PropertyChangeMask | StructureNotifyMask);
    g_changes.fetch_add(1, std::memory_order_relaxed);
}

void unwatch_changes(void* display) {
    auto* d = static_cast<Display*>(display);
    std::lock_guard lock(g_mutex);
    if (d == nullptr || g_display != d) return;
    XLockDisplay(d);
    for (std::size_t i = 0; i < kWatched.size(); ++i) XESetWireToEvent(d, kWatched[i], g_previous[i]);
    XUnlockDisplay(d);
    g_display = nullptr;
    g_changes.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t changes(void* display) {
    if (auto* d = static_cast<Display*>(display)) XEventsQueued(d, QueuedAfterReading);
    return g_changes.load(std::memory_order_relaxed);
}

void note_change() {
    g_changes.fetch_add(1, std::memory_order_relaxed);
}

void watch_frame_moves(unsigned long frame) {
    for (const auto& f : g_frames)
        if (f.load() == frame) return;
    g_frames[g_next_frame.fetch_add(1) % kFrames].store(frame);
}

std::uint64_t frame_moves() {
    return g_frame_moves.load(std::memory_order_relaxed);
}

}  // namespace kzo::ui::x11

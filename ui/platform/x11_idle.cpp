#include "ui/platform/x11_idle.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdlib>

namespace kzo::ui::x11 {

bool wayland_session() {
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland != nullptr && *wayland != '\0';
}

std::optional<std::chrono::milliseconds> input_idle_time(void* display) {
    auto* dpy = static_cast<Display*>(display);
    // Under Wayland the X server (Xwayland) sees only the input that went to X windows: typing elsewhere
    // would look idle.
    if (dpy == nullptr || wayland_session()) return std::nullopt;
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(dpy, &event_base, &error_base)) return std::nullopt;
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info == nullptr) return std::nullopt;
    std::optional<std::chrono::milliseconds> idle;
    if (XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info) != 0)
        idle = std::chrono::milliseconds(info->idle);
    XFree(info);
    return idle;
}

std::optional<std::chrono::milliseconds> input_idle_time_on(const std::string& display_name) {
    Display* dpy = XOpenDisplay(display_name.c_str());
    if (dpy == nullptr) return std::nullopt;
    const auto idle = input_idle_time(dpy);
    XCloseDisplay(dpy);
    return idle;
}

}  // namespace kzo::ui::x11

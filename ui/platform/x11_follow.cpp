#include "ui/platform/x11_follow.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

#include "platform/runtime/log.hpp"
#include "platform/text/text.hpp"
#include "ui/platform/x11_errors.hpp"
#include "ui/platform/x11_front.hpp"

namespace kzo::ui::x11 {

namespace {

constexpr std::string_view kTarget = "kzo::open";
constexpr std::size_t kTitleChars = 511;

struct DisplayCloser {
    void operator()(Display* d) const { XCloseDisplay(d); }
};

struct Property {
    std::unique_ptr<unsigned char, int (*)(void*)> data{nullptr, XFree};
    unsigned long count = 0;
    Atom type = 0;
};

Property read_property(Display* d, Window w, Atom name, Atom type, long length) {
    Property p;
    int format = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, name, 0, length, False, type, &p.type, &format, &p.count, &after, &data) ==
        Success)
        p.data.reset(data);
    if (!p.data) p.count = 0;
    return p;
}

// Top of the stacking order first: the window manager's list of its windows, else the root's children.
std::vector<Window> top_level_windows(Display* d) {
    const Property listed = read_property(
        d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 4096);
    std::vector<Window> windows;
    if (listed.type == XA_WINDOW && listed.count > 0) {
        const auto* ids = reinterpret_cast<const unsigned long*>(listed.data.get());
        windows.assign(ids, ids + listed.count);
    } else {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count) != 0 && children) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes a{};
                if (XGetWindowAttributes(d, children[i], &a) != 0 && a.map_state == IsViewable)
                    windows.push_back(children[i]);
            }
            XFree(children);
        }
    }
    std::reverse(windows.begin(), windows.end());
    return windows;
}

std::optional<long> window_pid(Display* d, Window w) {
    const Property pid = read_property(d, w, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 1);
    if (pid.type != XA_CARDINAL || pid.count != 1) return std::nullopt;
    return static_cast<long>(*reinterpret_cast<const unsigned long*>(pid.data.get()));
}

std::string window_title(Display* d, Window w) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Property name = read_property(d, w, XInternAtom(d, "_NET_WM_NAME", False), utf8, 1024);
    std::string title;
    if (name.type == utf8 && name.count > 0) {
        title.assign(reinterpret_cast<const char*>(name.data.get()), name.count);
    } else if (char* plain = nullptr; XFetchName(d, w, &plain) != 0 && plain) {
        title = plain;
        XFree(plain);
    }
    // Cut after whole characters: a byte that does not continue one starts the next.
    std::size_t chars = 0;
    for (std::size_t i = 0; i < title.size(); ++i) {
        if ((static_cast<unsigned char>(title[i]) & 0xC0) == 0x80) continue;
        if (++chars > kTitleChars) return platform::lossy_utf8(title.substr(0, i));
    }
    return platform::lossy_utf8(title);
}

std::vector<std::string> needles(const std::string& name) {
    std::vector<std::string> found;
    for (std::string n : {name, std::filesystem::path(name).stem().string()})
        if (!n.empty()) found.push_back(platform::to_ascii_lower(n));
    return found;
}

}  // namespace

std::vector<NamedWindow> find_windows_named(const std::string& display, const std::string& name) {
    std::vector<NamedWindow> found;
    const std::vector<std::string> wanted = needles(name);
    std::unique_ptr<Display, DisplayCloser> own(XOpenDisplay(display.c_str()));
    Display* d = own.get();
    if (d == nullptr || wanted.empty()) return found;
    const QuietErrors quiet(d);
    for (const Window w : top_level_windows(d)) {
        if (window_pid(d, w) == static_cast<long>(::getpid())) continue;
        std::string title = window_title(d, w);
        const std::string lower = platform::to_ascii_lower(title);
        if (std::ranges::any_of(wanted, [&](const std::string& n) { return lower.contains(n); }))
            found.push_back({w, std::move(title)});
    }
    return found;
}

void follow_new_window(const std::string& display, const std::string& name,
                       const std::vector<NamedWindow>& before, FollowTimes times) {
    const auto started = std::chrono::steady_clock::now();
    for (;;) {
        if (std::chrono::steady_clock::now() - started >= times.limit) {
            log::info(kTarget, "open: no window named " + name + " came within " +
                                   std::to_string(times.limit.count() / 1000) + " s");
            return;
        }
        std::this_thread::sleep_for(times.poll);
        const std::vector<NamedWindow> after = find_windows_named(display, name);
        if (after.empty()) continue;
        auto chosen = std::ranges::find_if(
            after, [&](const NamedWindow& w) { return std::ranges::find(before, w) == before.end(); });
        if (chosen == after.end()) chosen = after.begin();
        std::this_thread::sleep_for(times.pause);
        const bool front = bring_window_to_front(display, chosen->window);
        log::info(kTarget,
                  "open: " + chosen->title + " brought in front (" + (front ? "true" : "false") + ")");
        return;
    }
}

}  // namespace kzo::ui::x11
